// The optical compressor circuits: three feedback compressors around the cores simpleOptoCompressor,
// simpleOptoCompressor2 and simpleOptoCompressor3, and the flat compressor around flatOptoCompressor, which is lit
// by a control input.

#include "circuits/effects/dynamics/dynamicscircuit.h"
#include "circuits/effects/dynamics/optocompressor.h"
#include "circuits/spice/tables/pottaper.h"

namespace tubeforge::dynamics
{
namespace
{
// What the threshold and attack settings drive beyond the shared core, per core.
void applyThreshold (simpleOptoCompressor&, float) {}
void applyThreshold (simpleOptoCompressor2& core, float t) { core.setThresholdMakeup (t); }
void applyThreshold (simpleOptoCompressor3& core, float t) { core.setThresholdTone (t); }
void applyAttack (simpleOptoCompressor&, float) {}
void applyAttack (simpleOptoCompressor2& core, float ms) { core.setFollowerAttackMs (ms); }

// One feedback compressor core between "In" and "Out"; the core is single precision in both instances. Traits
// give the core class, the registry texts and the defaults of amount, bass and attack.
template <typename T, typename Traits>
class feedbackOptoCircuit : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified opto compressor feedback";
    static constexpr const char* description = Traits::description;
    static constexpr const char* version = "140618";

    feedbackOptoCircuit (const juce::String& type, int suid, juce::ValueTree parameters, jSimpleArchive* archive,
                         II_module* module)
        : dynamicsCircuit<T> (type, suid, std::move (parameters), archive, module)
    {
        this->nameInput (0, "In");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fThresholdLin01", 0.08);
        this->declare ("fGainDb", 4.0);
        this->declare ("fAmountLin01", Traits::amount);
        this->declare ("fBassHz", Traits::bassHz);
        this->declare ("fAttackMs", Traits::attackMs);
    }

    void prepare() override
    {
        const auto fs = (float) this->sampleRate;
        core.prepare (fs, true, value ("fThresholdLin01"), value ("fGainDb"), value ("fAmountLin01"),
                      value ("fBassHz"), value ("fAttackMs"));
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "fThresholdLin01"))
        {
            core.setThresholdLin01 (value ("fThresholdLin01"));
            applyThreshold (core, value ("fThresholdLin01"));
        }
        if (nameMatches (name, "fGainDb"))
            core.setGainDb (value ("fGainDb"));
        if (nameMatches (name, "fAmountLin01"))
            core.setAmountLin01 (value ("fAmountLin01"));
        if (nameMatches (name, "fBassHz"))
            core.setBassHz (value ("fBassHz"));
        if (nameMatches (name, "fAttackMs"))
        {
            core.setAttackMs (value ("fAttackMs"));
            applyAttack (core, value ("fAttackMs"));
        }
        return 0;
    }

    void processMono() override { this->writeBoth (0, core.processSample (this->in (0).left, 0)); }

    void processStereo() override
    {
        const auto x = this->in (0);
        const float l = core.processSample (x.left, 0);
        const float r = core.processSample (x.right, 1);
        this->out (0) = { l, r };
    }

private:
    float value (const char* name) { return (float) this->readDouble (name); }

    typename Traits::core core;
};

struct plainFeedback
{
    using core = simpleOptoCompressor;
    static constexpr const char* description = "A simplified model of an optical compressor.";
    static constexpr double amount = 0.0, attackMs = 20.0;
    static constexpr int bassHz = 80;
};

struct colouringFeedback
{
    using core = simpleOptoCompressor2;
    static constexpr const char* description = "A simplified model of an optical compressor with colouring.";
    static constexpr double amount = 0.0, attackMs = 20.0;
    static constexpr int bassHz = 80;
};

struct toneFeedback
{
    using core = simpleOptoCompressor3;
    static constexpr const char* description =
        "A simplified model of an optical compressor with just a tiny bit of coloration.";
    static constexpr double amount = 0.25, attackMs = 15.0;
    static constexpr int bassHz = 10;
};

template <typename T>
using simplified_optical_compressor = feedbackOptoCircuit<T, plainFeedback>;
template <typename T>
using simplified_optical_compressor2 = feedbackOptoCircuit<T, colouringFeedback>;
template <typename T>
using simplified_optical_compressor3 = feedbackOptoCircuit<T, toneFeedback>;

//==============================================================================
// The op-amp optical compressor: "InAudio" through a stage whose LDR is lit by "InControl".
template <typename T>
class simplified_optical_compressor4 : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "simplified opto compressor feedback";
    static constexpr const char* description =
        "A simplified model of an optical compressor with no coloration. Requires input from rectifier";
    static constexpr const char* version = "141219";

    simplified_optical_compressor4 (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "InAudio");
        this->nameInput (1, "InControl");
        this->nameOutput (0, "Out");
    }

    void declareParameters() override
    {
        this->declare ("fCompressorLin01", 0.5);
        this->declare ("fGainLin01", 0.5);
        this->declare ("fLDRSpeedCoeff", 1.0);
        this->declare ("fLDROhmCoeff", 10.0);
        this->declare ("fLDRLuminosityCoeff", 1.0);
        this->declare ("fOpampGainOhm", 500000.0);
        this->declare ("fOpampCompressorOhm", 110000.0);
    }

    void prepare() override
    {
        core.prepare ((float) this->sampleRate, true, value ("fCompressorLin01"), value ("fGainLin01"),
                      value ("fLDRSpeedCoeff"), value ("fLDROhmCoeff"), value ("fLDRLuminosityCoeff"),
                      value ("fOpampGainOhm"), value ("fOpampCompressorOhm"));
    }

    // The ohm coefficient and the two op-amp resistances take effect at the next prepare.
    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "fCompressorLin01"))
            core.setCompressorLin01 (value ("fCompressorLin01"));
        if (nameMatches (name, "fGainLin01"))
            core.setGainLin01 (value ("fGainLin01"));
        if (nameMatches (name, "fLDRSpeedCoeff"))
            core.setLDRSpeedCoeff (value ("fLDRSpeedCoeff"));
        if (nameMatches (name, "fLDRLuminosityCoeff"))
            core.setLDRLuminosityCoeff (value ("fLDRLuminosityCoeff"));
        return 0;
    }

    void processMono() override
    {
        this->writeBoth (0, core.processSample (this->in (0).left, this->in (1).left, 0));
    }

    // Channel 0 first: the core's shared ramps advance once per frame.
    void processStereo() override
    {
        const auto audio = this->in (0);
        const auto control = this->in (1);
        const float l = core.processSample (audio.left, control.left, 0);
        const float r = core.processSample (audio.right, control.right, 1);
        this->out (0) = { l, r };
    }

private:
    float value (const char* name) { return (float) this->readDouble (name); }

    flatOptoCompressor core;
};

} // namespace

circuitRegistryEntry simplifiedOptoEntry()
{
    return makeEntry<simplified_optical_compressor> ("simplified_optical_compressor");
}
circuitRegistryEntry simplifiedOpto2Entry()
{
    return makeEntry<simplified_optical_compressor2> ("simplified_optical_compressor2");
}
circuitRegistryEntry simplifiedOpto3Entry()
{
    return makeEntry<simplified_optical_compressor3> ("simplified_optical_compressor3");
}
circuitRegistryEntry simplifiedOpto4Entry()
{
    return makeEntry<simplified_optical_compressor4> ("simplified_optical_compressor4");
}
} // namespace tubeforge::dynamics

//==============================================================================
namespace tubeforge::dynamics
{
namespace
{
// A resistor or pot value as stored in a parameter: E24 series (code 2), mantissa index, power of ten, no
// deviation, the pot taper kind in byte 4.
juce::int64 packedE24 (int index, int power, int taper)
{
    return (juce::int64) 2 | ((juce::int64) index << 8) | ((juce::int64) power << 16) | ((juce::int64) taper << 32);
}

// The optical cell of an opto compressor: a control lights an LDR, whose resistance attenuates "InAudio" (with a
// make-up gain) to "OutAudio"; "OutControl" is the audio scaled by the cell (through the limit curve in limit mode)
// and by a "reduce" pot.
template <typename T>
class opto_compression_circuit : public dynamicsCircuit<T>
{
public:
    static constexpr const char* keywords = "opto LDR EL light";
    static constexpr const char* description = "The optical circuit in an opto compressor.";
    static constexpr const char* version = "140618";

    opto_compression_circuit (const juce::String& t, int s, juce::ValueTree p, jSimpleArchive* a, II_module* m)
        : dynamicsCircuit<T> (t, s, std::move (p), a, m)
    {
        this->nameInput (0, "InAudio");
        this->nameInput (1, "InControl");
        this->nameOutput (0, "OutAudio");
        this->nameOutput (1, "OutControl");
    }

    void declareParameters() override
    {
        const auto pot = packedE24 (0, 5, 7); // 100 kOhm, taper kind 7
        this->declare ("R1", packedE24 (20, 4, 0));
        this->declare ("R2", packedE24 (0, 3, 0));
        this->declare ("R3", packedE24 (16, 3, 0));
        this->declare ("RPOT_REDUCE_LEFT", pot);
        this->declare ("RPOT_GAIN_LEFT", pot);
        this->declare ("RPOT_REDUCE_RIGHT", pot);
        this->declare ("RPOT_GAIN_RIGHT", pot);
        this->declare ("iIsCompressor_left", 1);
        this->declare ("iIsCompressor_right", 1);
        // The pots start at mid rotation.
        for (auto* position : { "POSITION_RPOT_REDUCE_LEFT", "POSITION_RPOT_GAIN_LEFT", "POSITION_RPOT_REDUCE_RIGHT",
                                "POSITION_RPOT_GAIN_RIGHT" })
            this->declare (position, 0.5);
    }

    void prepare() override
    {
        const double fs = this->sampleRate;
        table.build (fs, 1.0, T (4700), true);
        detector.setup (fs, "lp", 1000.0, 0.0, 0.5, 0.0);
        lightFactor = T (1);
        riseSpeed = T (3);
        ldr[0] = ldr[1] = T (1.0e7);
        readModes();
        readReduce();
        readGainTargets();
        smoother.setup (fs, "lp", 10.0, 0.0, 0.5, 0.0);
        for (int ch = 0; ch < 2; ++ch)
            smoother.inputHistory[1][ch] = smoother.outputHistory[1][ch] = gainTarget[ch];
    }

    int parameterChanged (const juce::String& name, const juce::var&) override
    {
        optionalScopedLock lock (this->circuitLock);
        if (nameMatches (name, "POSITION_RPOT_REDUCE"))
            readReduce();
        else if (nameMatches (name, "POSITION_RPOT_GAIN"))
            readGainTargets(); // the smoother glides to the new targets
        else if (nameMatches (name, "iIsCompressor"))
            readModes();
        return 0;
    }

    void processMono() override
    {
        const auto r = step (this->in (0).left, this->in (1).left, 0);
        this->writeBoth (0, r.audio);
        this->writeBoth (1, r.control);
    }

    void processStereo() override
    {
        const auto audio = this->in (0);
        const auto control = this->in (1);
        const auto l = step (audio.left, control.left, 0);
        const auto r = step (audio.right, control.right, 1);
        this->out (0) = { l.audio, r.audio };
        this->out (1) = { l.control, r.control };
    }

private:
    struct result
    {
        float audio, control;
    };

    result step (float audio, float control, int ch) noexcept
    {
        const T a = (T) audio;
        const T env = firstOrderStep (detector, std::abs ((T) control), ch);
        const T light = std::min (T (0.99), (T) ((double) (lightFactor * env) * ldrLightScale));
        const auto v = table.lookup (ldr[ch]);
        ldr[ch] = riseSpeed * v.rise + (T) ((double) (T (1) - light) * (double) ldr[ch]);
        const T cell = limitMode[ch] ? v.series : v.audio;
        const T g = firstOrderStep (smoother, gainTarget[ch], ch);
        return { (float) (v.audio * a * g), (float) (cell * reduce[ch] * a) };
    }

    // The taper kind carried by a pot parameter's raw stored value (0 when it is not a 64-bit integer).
    std::uint32_t taperOf (const char* pot)
    {
        juce::String leaf;
        const auto node = this->resolveParameterPath (pot, leaf);
        const auto raw = node.isValid() ? node.getProperty (leaf) : juce::var();
        return raw.isInt64() ? taperKindOfPackedResistor ((std::int64_t) (juce::int64) raw) : 0u;
    }

    T potFraction (std::uint32_t taper, const char* position)
    {
        return (T) potTaperFraction (taper, this->readDouble (position));
    }

    void readModes()
    {
        limitMode[0] = this->readInt ("iIsCompressor_left") == 0;
        limitMode[1] = this->readInt ("iIsCompressor_right") == 0;
    }

    // Both channels use the left pot's taper.
    void readReduce()
    {
        const auto taper = taperOf ("RPOT_REDUCE_LEFT");
        reduce[0] = potFraction (taper, "POSITION_RPOT_REDUCE_LEFT");
        reduce[1] = potFraction (taper, "POSITION_RPOT_REDUCE_RIGHT");
    }

    // Make-up gain (1 + 50 v) / 51: from about -34 dB to unity.
    void readGainTargets()
    {
        const auto taper = taperOf ("RPOT_GAIN_LEFT");
        gainTarget[0] = (T (1) + T (50) * potFraction (taper, "POSITION_RPOT_GAIN_LEFT")) / T (51);
        gainTarget[1] = (T (1) + T (50) * potFraction (taper, "POSITION_RPOT_GAIN_RIGHT")) / T (51);
    }

    ldrTable<T> table;
    genfilter<T> detector;
    genfilter<T> smoother;
    T ldr[2] { T (1.0e7), T (1.0e7) };
    T lightFactor = T (1);
    T riseSpeed = T (3);
    T reduce[2] {};
    T gainTarget[2] { T (1), T (1) };
    bool limitMode[2] {};
};
} // namespace

circuitRegistryEntry optoCellEntry() { return makeEntry<opto_compression_circuit> ("opto_compression_circuit"); }
} // namespace tubeforge::dynamics
