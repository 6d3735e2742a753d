#include "circuits/spice/simulator/modellibrary.h"

#include <mutex>
#include <vector>

namespace tubeforge
{
namespace
{
using lines = std::initializer_list<const char*>;

// ---- tubes and the divider ------------------------------------------------------------------------------------

const lines triode12AT7dc {
    "Bp P K I=(0.0253900853m)*uramp(V(P,K)*ln(1.0+(-0.002225559277)+exp((2.167148412)+(2.167148412)*((98.41058113)+(-236.6932297m)*V(G,K))*V(G,K)/sqrt((21.28395113)**2+(V(P,K)-(-33.16307233))**2)))/(2.167148412))**(1.238709418)",
    "Cgp G P 1.5pF", "Cgk G K 2.2pF", "Cpk P K 0.5pF"
};
const lines triode12AT7pz { "G1 K P G K {gm}", "Cgp G P 1.7p" };

const lines triode12AU7dc {
    "Bp P K I=(0.01701593477m)*uramp(V(P,K)*ln(1.0+(-0.1251806139)+exp((1.234948774)+(1.234948774)*((34.50197863)+(-26.60747394m)*V(G,K))*V(G,K)/sqrt((22.53603268)**2+(V(P,K)-(-4.400778147))**2)))/(1.234948774))**(1.369425091)",
    "Cgp G P 1.5pF", "Cgk G K 1.6pF", "Cpk P K 0.4pF"
};
const lines triode12AU7pz { "G1 K P G K {gm}", "Cgk G K 1.6pF" };

const lines triode12AX7sjdc {
    "Bca\tca  0\tV=45+V(A,K)+95.43*V(G,K)",
    "Bre\tre  0\tV=URAMP(V(A,K)/5)-URAMP(V(A,K)/5-1)",
    "Baa\tA   K\tI=V(re,0)*0.000001147*(URAMP(V(ca,0))**1.5)",
    "Bgg\tG   K\tI=0.000005*(URAMP(V(G,K)+0.2)**1.5)",
    "Cgk G  K  1.6P",
    "Cgp G  A  1.7P",
    "Cpk A  K  0.46P"
};
const lines triode12AX7sjpz { "G1 K P G K {gm}", "Cgp G P 1.7p" };

const lines triode12AX7krdc {
    "Bp  P K  I=((0.001162961073m)+(0.0001179305949m)*V(G,K))*uramp((89.27317344)*V(G,K)+V(P,K)+(50.06656412))**1.5 * V(P,K)/(V(P,K)+(1.191219264))",
    "Cgk G K 1.6p", "Cgp G P 1.6p", "Cpk P K 0.33p"
};
const lines triode12AX7krpz { "G1 K P G K {gm}", "Cgp G P 1.6p" };

const lines tetrode6L6dc {
    "Bat\tat  0\tV=0.636*ATAN(V(A,K)/5)",
    "Bme\tme  0\tV=(URAMP(V(A,K))**1.5)/1750",
    "Bmup\tmup 0\tV=1-(URAMP(V(K,G)-30)/2000)",
    "Bmu\tmu  0\tV=V(G,K)*V(mup)",
    "Bgs\tgs  0\tV=URAMP(URAMP(V(A,K)/2.5)+V(S,K)*15.15+V(mu)*134)",
    "Bgs2\tgs2 0\tV=(V(gs)**1.5)*0.8E-6",
    "Bsd\tsd  0\tV=URAMP(V(gs2)*V(at)-V(me))",
    "Bcath\tcc  0\tV=V(gs2)*V(at)-V(sd)",
    "Ba\tA   K\tI=V(cc)",
    "Bscrn\tsc  0\tV=0.76*V(gs2)*(1.1-V(at))",
    "Bs\tS   K\tI=V(sc)",
    "Bg\tG   K\tI=(URAMP(V(G,K)+1)**1.5)*(1.25-V(at))*650E-6",
    "Cg1\tG   K\t5.0p",
    "Cgs\tG   S\t5.0p",
    "Cak\tA   K\t6.5p",
    "Cg1a\tG   A\t0.6p"
};
const lines tetrode6L6pz {
    "G1 K A G K {gm1}", "G3 K S G K {gm3}", "Cg1\tG   K\t5.0p", "Cgs\tG   S\t5.0p", "Cak\tA   K\t6.5p", "Cg1a\tG   A\t0.6p"
};

const lines tetrode6V6dc {
    "Bat\tat\t0\tV=0.636*ATAN(V(A,K)/10)",
    "Bme\tme\t0\tV=PWR(LIMIT(V(A,K),0,2000),1.5)/1300",
    "Bgs\tgs\t0\tV=LIMIT(V(A,K)/600+V(S,K)/14+V(G,K)*0.65,0,1E6)",
    "Bgs2\tgs2\t0\tV=PWRS(V(gs),1.5)*1.45E-3",
    "Bcath  \tcc    \t0 \tV=LIMIT(V(gs2)*V(at),0,V(me))",
    "Ba     \tA     \tK     \tI=V(cc)",
    "Bscrn\tsc\t0\tV=0.7*V(gs2)*(1.1-V(at))",
    "Bs     \tS     \tK\tI=V(sc)*LIMIT(V(S,K),0,10)/10",
    "Bg\tG\tK\tI=PWR(LIMIT(V(G,K)+1,0,1E6),1.5)*(1.25-V(at))*650E-6",
    "Cg1\tG\tK\t7.5p",
    "Cgs \tG  \tS  \t4.5p",
    "Cak\tA\tK\t9p",
    "Cg1a\tG\tA\t0.7p"
};
const lines tetrode6V6pz {
    "G1 K A G K {gm1}", "G3 K S G K {gm3}", "Cg1\tG   K\t7.5p", "Cgs\tG   S\t5.0p", "Cak\tA   K\t9p", "Cg1a\tG   A\t0.7p"
};

const lines dividerLines { "E1 Out 0 In 0 1", "R4 In 0 1meg" };

const lines pentodeEF86dc {
    "Bmu\tmu 0\tV=V(G,K)+URAMP(V(K,G)-3)*0.4",
    "Bat\tat  0\tV=0.636*ATAN(V(A,K)/15)",
    "Bgs\tgs  0\tV=URAMP(V(S,K)/27.5+V(mu)*1.32+1)",
    "Bgs2\tgs2 0\tV=URAMP(V(gs))**1.5",
    "Bcath  \tcc  0 \tV=V(gs2)*V(at)",
    "Ba     \tA   K  \tI=5.83E-4*V(cc)",
    "Bs\tS   K\tI=0.5E-3*V(gs2)*(1.1-V(at))",
    "Cg1\tG   K\t3.8p",
    "Cak\tA   K\t5.3p",
    "Cg1a\tG   A\t0.05p"
};
const lines pentodeEF86pz { "G1 K A G K {gm1}", "G3 K S G K {gm3}", "Cg1\tG   K\t3.8p", "Cak\tA   K\t5.3p",
                            "Cg1a\tG   A\t0.05p" };

const lines pentodeEL34dc {
    "Bat\tat\t0\tV=0.636*ATAN(V(A,K)/23)",
    "Bgs\tgs\t0\tV=LIMIT(V(S,K)/9.3+V(G,K)*0.95,0,1E6)",
    "Bgs2\tgs2\t0\tV=PWRS(V(gs),1.5)",
    "Bcath  \tcc    \t0 \tV=V(gs2)*V(at)",
    "Ba     \tA     \tK     \tI=1.86E-3*V(cc)",
    "Bscrn\tsc\t0\tV=V(gs2)*(1.1-V(at))",
    "Bs     \tS     \tK\tI=1.518E-3*V(sc)*LIMIT(V(S,K),0,10)/10",
    "Bg\tG\tK\tI=PWR(LIMIT(V(G,K)+1,0,1E6),1.5)*50E-6",
    "Cg1\tG\tK\t15.4p",
    "Cak\tA\tK\t8.4p",
    "Cg1a\tG\tA\t1.1p"
};
const lines pentodeEL34pz { "G1 K A G K {gm1}", "G3 K S G K {gm3}", "Cg1\tG\tK\t15.4p", "Cak\tA\tK\t8.4p",
                            "Cg1a\tG\tA\t1.1p" };

const lines pentodeEL84dc {
    "Eat\tat\t0\tVALUE={0.636*ATAN(V(A,K)/15)}",
    "Egs\tgs\t0\tVALUE={LIMIT(V(S,K)/19+V(G,K)+V(A,K)/1400,0,1E6)}",
    "Egs2\tgs2\t0\tVALUE={PWRS(V(gs),1.5)}",
    "Ecath  \tcc    \t0 \tVALUE={V(gs2)*V(at)}",
    "Ga     \tA     \tK     \tVALUE={3.2E-3*V(cc)}",
    "Escrn\tsc\t0\tVALUE={V(gs2)*(1.1-V(at))}",
    "Gs     \tS     \tK\tVALUE={2.0E-3*V(sc)*LIMIT(V(S,K),0,10)/10}",
    "Gg\tG\tK\tVALUE={PWR(LIMIT(V(G,K)+1,0,1E6),1.5)*50E-6}",
    "Cg1\tG\tK\t10.8p",
    "Cak\tA\tK\t6.5p",
    "Cg1a\tG\tA\t0.5p"
};
const lines pentodeEL84pz { "G1 K A G K {gm1}", "G3 K S G K {gm3}", "Cg1\tG\tK\t10.8p", "Cak\tA\tK\t6.5p",
                            "Cg1a\tG\tA\t0.5p" };

// ---- op-amps --------------------------------------------------------------------------------------------------

const lines idealOpamp { "G1 0 out neg pos {AOL}" };
const lines opampDcR { "G1 0 3 2 1 {AOL}", "R3 3 0 1" };
const lines opampDcRDot { "G1 0 3 2 1 {AOL}", "R3 3 0 1." };
const lines opampPzRDot { "G1 0 3 2 1 {AOL}", "R3 3 0 1.", "C3 3 0 {AOL/GBW/6.28318530717959}" };
const lines opampPzR { "G1 0 3 2 1 {AOL}", "R3 3 0 1", "C3 3 0 {AOL/GBW/6.28318530717959}" };

const lines triodePins { "P", "G", "K" };
const lines triodePinsA { "A", "G", "K" };
const lines tetrodePins { "A", "S", "G", "K" };
const lines dividerPins { "In", "Out" };
const lines idealPins { "pos", "neg", "out" };
const lines opampPins { "1", "2", "3" };

// ---- descriptions ---------------------------------------------------------------------------------------------

const char* d6L6 = "The 6L6 is interchangable with KT66. It's a relatively high power output tube rated at about 50-60W per pair.\n\nSuggested use (PP):\nIdle current: 44mA - 60mA.\nPlate voltage: 360V - 450V.\nTransformer impedance: 3.0k - 7.0k Ohm\nGrid bias: -25V to -40V\n";
const char* d6V6 = "The 6V6 is interchangable with KT63. It's a relatively low power output tube rated at about 12-15W per pair.\n\nSuggested use (PP):\nIdle current: 35mA\nPlate voltage: 250V - 290V\nTransformer impedance: 8k - 10k\nBias: -15V to -19V\n";
const char* dEF86 = "The EF86 is a very low power output tube that can also be used as a preamp tube.\n\nSuggested use (PP):\nIdle current: 3mA\nPlate voltage: 250V\nTransformer impedance: 100k - 200k\nCahode resistor: 1k\nBias: -2V\n";
const char* dEL34 = "The EL34 is interchangable with 6CA7, KT77. It's a high power output tube rated at about 50-100W per pair.\n\nSuggested use (PP):\nIdle current: 30mA - 40mA\nPlate voltage: 350V - 500V\nTransformer impedance: 2.0k - 4.0k Ohm\nGrid bias: -40V to -50V\n";
const char* dEL84 = "The EL84 is interchangable with 6BQ5. It's a relatively low power output tube rated at about 15-20W per pair.\n\nSuggested use (PP):\nIdle current: 30mA - 40mA.\nPlate voltage: 250V - 350V.\nTransformer impedance: 4.0k - 8.0k Ohm\nCahode resistor: 100 Ohm - 150 Ohm\nBias: -10V to -12V\n";
const char* dJcm = "Vintage opamp used found in many devices, for example the Tallow. It is claimed to possess a favourable sound.";
const char* dLm308 = "Classic opamp used in many devices, for example the Cinder Moth.";

struct entryData
{
    const char* modelName;
    const char* kind;
    const char* variant;
    juce::String description;
    const char* subcircuitName;
    const lines* pins;
    const lines* body;
    std::initializer_list<std::pair<const char*, const char*>> parameters;
};

std::vector<spice_model>& library()
{
    static std::vector<spice_model> entries;
    return entries;
}

void build()
{
    const juce::String jcm (dJcm), lm308 (dLm308);
    const entryData table[] = {
        { "12AT7_SJ", "triode", "dc", {}, "12AT7_SJ", &triodePins, &triode12AT7dc, {} },
        { "12at7_sj", "triode", "pz", {}, "12at7_sj", &triodePins, &triode12AT7pz, {} },
        { "12AU7A_SJ", "triode", "dc", {}, "12AU7A_SJ", &triodePins, &triode12AU7dc, {} },
        { "12AU7A_SJ", "triode", "pz", {}, "12AU7A_SJ", &triodePins, &triode12AU7pz, {} },
        { "12AX7A_SJ", "triode", "dc", {}, "12AX7A_SJ", &triodePinsA, &triode12AX7sjdc, {} },
        { "12AX7A_sj", "triode", "pz", {}, "12AX7A_sj", &triodePins, &triode12AX7sjpz, {} },
        { "12AX7A_kr", "triode", "dc", {}, "12AX7A_kr", &triodePins, &triode12AX7krdc, {} },
        { "12AX7A_kr", "triode", "pz", {}, "12AX7A_kr", &triodePins, &triode12AX7krpz, {} },
        { "6l6gc_sj", "tetrode", "dc", {}, "6l6gc_sj", &tetrodePins, &tetrode6L6dc, {} },
        { "6l6gc_sj", "tetrode", "pz", d6L6, "6L6GC", &tetrodePins, &tetrode6L6pz, {} },
        { "6v6_sj", "tetrode", "dc", {}, "6v6_sj", &tetrodePins, &tetrode6V6dc, {} },
        { "6v6_sj", "tetrode", "pz", d6V6, "6V6", &tetrodePins, &tetrode6V6pz, {} },
        { "divider", "misc", "dc", {}, "divider", &dividerPins, &dividerLines, {} },
        { "divider", "misc", "pz", {}, "divider", &dividerPins, &dividerLines, {} },
        { "ef86_sj", "tetrode", "dc", {}, "ef86_sj", &tetrodePins, &pentodeEF86dc, {} },
        { "ef86_sj", "tetrode", "pz", dEF86, "EF86", &tetrodePins, &pentodeEF86pz, {} },
        { "el34_sj", "tetrode", "dc", {}, "el34_sj", &tetrodePins, &pentodeEL34dc, {} },
        { "el34_sj", "tetrode", "pz", dEL34, "EL34", &tetrodePins, &pentodeEL34pz, {} },
        { "el84_sj", "tetrode", "dc", {}, "el84_sj", &tetrodePins, &pentodeEL84dc, {} },
        { "el84_sj", "tetrode", "pz", dEL84, "EL84", &tetrodePins, &pentodeEL84pz, {} },
        { "ideal_opamp", "opamp", "dc", {}, "ideal_opamp", &idealPins, &idealOpamp, { { "AOL", "100000" } } },
        { "ideal_opamp", "opamp", "pz", "Nearly ideal opamp with no characteristics", "ideal_opamp", &idealPins,
          &idealOpamp, { { "AOL", "100000" } } },
        { "jcm4558", "opamp", "dc", {}, "jcm4558", &opampPins, &opampDcR, { { "AOL", "100000" } } },
        { "jcm4558s", "opamp", "dc", {}, "jcm4558s", &opampPins, &opampDcR, { { "AOL", "100000" } } },
        { "jcm4558ss", "opamp", "dc", {}, "jcm4558ss", &opampPins, &opampDcR, { { "AOL", "100000" } } },
        { "jcm4558ss", "opamp", "pz",
          jcm.replace ("sound.", "sound. The 'ss' modification has super low slew rate and delivers crazy crunch on higher gains."),
          "jcm4558ss", &opampPins, &opampPzRDot, { { "slewrate", "500000" }, { "AOL", "100000" }, { "GBW", "1000000" } } },
        { "jcm4558s", "opamp", "pz",
          jcm.replace ("sound.", "sound. The 's' modification has extra low slew rate and delivers more crunch on higher gains."),
          "jcm4558s", &opampPins, &opampPzRDot, { { "slewrate", "1000000" }, { "AOL", "100000" }, { "GBW", "2200000" } } },
        { "jcm4558", "opamp", "pz", jcm, "jcm4558", &opampPins, &opampPzRDot,
          { { "slewrate", "2200000" }, { "AOL", "100000" }, { "GBW", "2800000" } } },
        { "lf347", "opamp", "dc", {}, "lf347", &opampPins, &opampDcR, { { "AOL", "200000" } } },
        { "lf347", "opamp", "pz", "High bandwidth and slewrate", "lf347", &opampPins, &opampPzRDot,
          { { "slewrate", "13000000" }, { "AOL", "200000" }, { "GBW", "3000000" } } },
        { "lm308", "opamp", "dc", {}, "lm308", &opampPins, &opampDcRDot, { { "AOL", "100000" } } },
        { "lm308s", "opamp", "dc", {}, "lm308s", &opampPins, &opampDcRDot, { { "AOL", "100000" } } },
        { "lm308ss", "opamp", "dc", {}, "lm308ss", &opampPins, &opampDcRDot, { { "AOL", "100000" } } },
        { "lm308ss", "opamp", "pz",
          lm308 + " The 'ss' modification has super low slew rate and delivers crazy crunch on higher gains.", "lm308ss",
          &opampPins, &opampPzR, { { "slewrate", "80000" }, { "AOL", "300000" }, { "GBW", "400000" } } },
        { "lm308s", "opamp", "pz",
          lm308 + " The 's' modification has extra low slew rate and delivers more crunch on higher gains.", "lm308s",
          &opampPins, &opampPzR, { { "slewrate", "120000" }, { "AOL", "300000" }, { "GBW", "400000" } } },
        { "lm308", "opamp", "pz", lm308 + " It has a very low slew rate.", "lm308", &opampPins, &opampPzR,
          { { "slewrate", "200000" }, { "AOL", "300000" }, { "GBW", "400000" } } },
        { "lm741", "opamp", "dc", {}, "lm741", &opampPins, &opampDcRDot, { { "AOL", "100000" } } },
        { "lm741", "opamp", "pz", "Relatively high bandwidth but medium slew rate.", "lm741", &opampPins, &opampPzR,
          { { "slewrate", "500000" }, { "AOL", "300000" }, { "GBW", "1000000" } } },
        { "op07", "opamp", "dc", {}, "op07", &opampPins, &opampDcRDot, { { "AOL", "100000" } } },
        { "op07", "opamp", "pz", "A bit higher slew rate and bandwidth than the lm308 which is found in the Cinder Moth.",
          "op07", &opampPins, &opampPzR, { { "slewrate", "300000" }, { "AOL", "300000" }, { "GBW", "600000" } } },
        { "tl071", "opamp", "dc", {}, "tl071", &opampPins, &opampDcRDot, { { "AOL", "100000" } } },
        { "tl071", "opamp", "pz", "Clean opamp with high bandwidth. Can be considered relatively hi-fi.", "tl071",
          &opampPins, &opampPzR, { { "slewrate", "1500000" }, { "AOL", "300000" }, { "GBW", "3000000" } } },
    };
    auto& entries = library();
    entries.reserve (std::size (table));
    for (auto& d : table)
    {
        spice_model m;
        m.modelName = d.modelName;
        m.kind = d.kind;
        m.variant = d.variant;
        m.description = d.description;
        m.subcircuitName = d.subcircuitName;
        for (auto* p : *d.pins)
            m.pins.add (p);
        for (auto* l : *d.body)
            m.lines.add (l);
        for (auto& [key, value] : d.parameters)
            m.parameters.set (key, value);
        entries.push_back (m);
    }
}

std::once_flag built;
} // namespace

void buildSpiceModelLibrary()
{
    std::call_once (built, build);
}

int getSpiceModelCount()
{
    return (int) library().size();
}

const spice_model* getSpiceModel (int index)
{
    auto& entries = library();
    return index >= 0 && index < (int) entries.size() ? &entries[(size_t) index] : nullptr;
}

const spice_model* findSpiceModelBySubcircuit (const juce::String& name)
{
    for (auto& m : library())
        if (m.subcircuitName.equalsIgnoreCase (name))
            return &m;
    return nullptr;
}

juce::String getSpiceModelDescription (const juce::String& modelName)
{
    for (auto& m : library())
        if (m.modelName.equalsIgnoreCase (modelName) && m.description.isNotEmpty())
            return m.description;
    return {};
}

juce::String getSpiceModelSubcircuit (const juce::String& modelName)
{
    for (auto& m : library())
        if (m.modelName.equalsIgnoreCase (modelName) && m.subcircuitName != m.modelName)
            return m.subcircuitName;
    for (auto& m : library())
        if (m.modelName.equalsIgnoreCase (modelName))
            return m.subcircuitName;
    return {};
}

namespace
{
const diode_model diodeRows[4] = {
    { "1N914 / 1N4148", "1N914",
      ".model 1N914 \tD(Is=2.52n Rs=.568 N=1.752 Cjo=4p M=.4 tt=20n Iave=200m Vpk=75 mfg=OnSemi type=silicon)" },
    { "Red LED", "REDLED1", ".model REDLED1 D(Is=1.0e-12 N=3.0 Rs=9.0 Eg=2.17 Tnom=27deg)" },
    { "1N4007", "1N4007", ".model 1N4007  D(Is=76.9p N=1.45 Rs=42.0m BV=1.00k IBV=5.00u CJO=26.5p M=0.333 TT=4.32u)" },
    { "Generic diode", "D", ".model D D" },
};
} // namespace

const diode_model* getDiodeModel (int index)
{
    return index >= 0 && index < 4 ? &diodeRows[index] : nullptr;
}

const diode_model* findDiodeModel (const juce::String& modelName)
{
    for (auto& row : diodeRows)
        if (row.modelName.equalsIgnoreCase (modelName))
            return &row;
    return nullptr;
}
} // namespace tubeforge
