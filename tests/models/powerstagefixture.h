#pragma once
// What the power-stage tests build on: the family's 15 classes with what each registers and measures at its
// defaults, a power stage of either precision made through the registry and driven sample by sample, and its
// small-signal push-pull gain against the simulator's.

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/netlist/valuecodes.h"
#include "circuits/spice/netlist/variablescope.h"
#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/simulator.h"
#include "platform/notifier.h"
#include "tests/netlist/testcircuits.h"
#include "tests/netlist/testcircuits.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>

namespace tubeforge::test::power
{
constexpr double rate = 48000.0;

inline const circuitRegistry& powerStages() { return test::registryOf<&registerPowerStageCircuits>(); }

// What a class registers and defines, and the values its measures give at the defaults.
struct powerClass
{
    const char* name;
    const char* keywords;     // of the registry entry (fb shows f's)
    const char* description;
    const char* version;
    const char* plates;       // the plate-current sense resistors, one per tube
    const char* screens;      // the screen resistors
    bool groundedCathodes;    // fixed bias with the cathodes on ground: the pair ("cathode", "0")
    int components;
    double vht, vht2;         // the class's own supply voltages
    double htInZmin;          // "<HTinZmin>" at the defaults
    double transformerGain;   // "<TransformerGain>" at the defaults
    double postLowPassHz;     // "<postlphz>" at the defaults; 0: none
};

inline std::ostream& operator<< (std::ostream& s, const powerClass& c) { return s << c.name; }

constexpr double gain4000 = -0.03162277660168379;
constexpr double gain2000 = -0.044721359549995794;
constexpr double gain9000 = -0.021081851067789197;
constexpr double gain1500 = -0.051639777949432225;
const char* const orange = "tube power pentode tetrode orange";
const char* const quill = "tube power pentode tetrode quill vox tonecut";
const char* const quillText = "Quill AC30 powersection with tonecut";

const powerClass familyOrder[] = {
    { "standard_powerstage_01", orange, "Standard poweramp 01", "140618", "R5 R6", "R29 R32", false, 30, 335, 325, 1150, gain4000, 0 },
    { "standard_powerstage_01b", orange, "Standard poweramp 01b", "140618", "R5 R6", "R29 R32", false, 29, 335, 325, 1240, gain4000, 0 },
    { "standard_powerstage_8808", "tube power pentode tetrode 8808", "8808 poweramp", "140618", "R5 R6", "R29 R32", true, 28, 505, 500, 500, gain2000, 0 },
    { "standard_powerstage_oberonii", "tube power pentode tetrode Oberon II Kestrel", "Oberon II poweramp", "140618", "R5 R6", "R29 R32",
      true, 29, 505, 500, 500, gain2000, 0 },
    { "standard_powerstage_02", orange, "Standard poweramp 02", "140618", "R6", "R29", false, 24, 335, 325, 2490, gain9000, 7528.873228832573 },
    { "standard_powerstage_02b", orange, "Standard poweramp 02b", "140618", "R6", "R29", false, 24, 335, 325, 2490, gain9000, 7528.873228832573 },
    { "standard_powerstage_u80", "tube power pentode tetrode utility 80", "Utility 80 poweramp", "140618", "R5 R6", "R29 R32", true, 28, 505, 500,
      500, gain2000, 0 },
    { "standard_powerstage_jcm900", "tube power pentode tetrode drav 900", "DRAV900 poweramp", "140618", "R5", "R32", true, 22, 505, 500, 1000,
      gain4000, 0 },
    { "standard_powerstage_03", "tube power pentode tetrode parlour 40", "Standard poweramp 03", "140618", "R5 R6", "R29 R32", false, 28, 335, 325,
      1001, gain4000, 0 },
    { "standard_powerstage_h", "tube power pentode tetrode diezel herbert", "Basalt poweramp", "140618", "R5 R6 R7", "R29 R32 R4", true, 37, 480, 475,
      375, gain1500, 0 },
    { "standard_powerstage_ashgrove_dual", "tube power pentode tetrode ashgrove dual", "Ashgrove Dual", "140618", "R5 R6", "R29 R32", true, 28, 505,
      500, 500, gain2000, 0 },
    { "standard_powerstage_f", quill, quillText, "140618", "R5 R6", "R29 R32", false, 32, 335, 325, 1100, gain4000, 0 },
    { "standard_powerstage_fb", quill, quillText, "140618", "R5 R6", "R29 R32", false, 32, 335, 325, 1240, gain4000, 0 },
    { "standard_powerstage_sundowner", "tube power pentode tetrode sundowner", "Sundowner", "140618", "R5", "R32", true, 22, 505, 500, 1000,
      gain4000, 0 },
    { "marigold_power", "tube power pentode tetrode marigold", "Marigold", "141114", "R5 R6", "R29 R32", true, 29, 435, 425, 500, gain2000, 0 },
};
constexpr size_t powerClassCount = 15;
static_assert (sizeof (familyOrder) / sizeof (familyOrder[0]) == powerClassCount);

inline const powerClass& classNamed (const juce::String& name)
{
    for (const auto& c : familyOrder)
        if (name == c.name)
            return c;
    throw std::invalid_argument (name.toStdString());
}

inline double valueNamed (const named_value_list& list, const juce::String& name)
{
    const auto* v = findNamedValue (&list, name);
    return v != nullptr ? v->value : std::numeric_limits<double>::quiet_NaN();
}

// A power stage of either precision, made through the registry and analysed as a module's update passes, rebuild
// and prepare would; its kernel driven sample by sample on InA and InA_neg.
template <typename T>
struct powerStage
{
    explicit powerStage (const juce::String& name, const juce::StringArray& settings = {}, test::fakeSupply* supply = nullptr,
                         double stageRate = rate)
        : sampleRate (stageRate),
          owner (createCircuitFrom (powerStages(), std::is_same_v<T, double>, name, 1, juce::ValueTree ("parameters"), nullptr,
                                    nullptr)),
          c (dynamic_cast<spicecircuit<T>*> (owner.get()))
    {
        if (c == nullptr)
            return;
        for (const auto& s : settings)
        {
            const auto key = s.upToFirstOccurrenceOf ("=", false, false);
            const auto text = s.fromFirstOccurrenceOf ("=", false, false);
            // Whole numbers are stored as integers (switch positions, value codes), the rest as doubles.
            const bool whole = text.isNotEmpty() && text.trimCharactersAtStart ("-").containsOnly ("0123456789");
            c->storeParameter (key, text == "nan" ? juce::var (std::nan (""))
                                                  : whole ? juce::var (text.getLargeIntValue()) : juce::var (text.getDoubleValue()),
                               true);
        }
        if (supply != nullptr)
        {
            test::wire (*supply, 0, *c, "HT", "ht");
            test::wire (*supply, 0, *c, "HT2", "ht");
        }
        c->getInputPin (0)->value = &a;
        c->getInputPin (3)->value = &b;
        analyse();
    }

    void analyse()
    {
        runNetlistUpdatePasses (*c, sampleRate);
        c->rebuild();
        c->prepare();
        step = c->getProcessFunction (false);
    }

    // One sample of the push-pull drive x (InA) and -x (InA_neg).
    void drive (double x)
    {
        a.left = a.right = static_cast<float> (x);
        b.left = b.right = static_cast<float> (-x);
        step.function (step.object);
    }
    float out (int pin) const { return c->getOutputPin (pin)->value.left; }

    // The meta value the analyses stored for a measure (its name without brackets).
    double meta (const char* name) const
    {
        for (const auto& mv : c->modelA.definition.metaValues)
            if (mv.name.equalsIgnoreCase (name))
                return mv.value;
        return std::numeric_limits<double>::quiet_NaN();
    }

    double sampleRate;
    std::unique_ptr<II_circuit> owner;
    spicecircuit<T>* c;
    pinValue a, b;
    processFunction step;
};

// The kernel's small-signal push-pull gain (dB) at a frequency, from rest.
template <typename T>
double pushPullGainDb (powerStage<T>& s, double hz)
{
    s.c->prepare();
    constexpr double amplitude = 0.01;
    constexpr int settle = 24000, window = 9600;
    double sum = 0.0;
    for (int i = 0; i < settle + window; ++i)
    {
        s.drive (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        if (i >= settle)
            sum += (double) s.out (0) * s.out (0);
    }
    return 20.0 * std::log10 (std::sqrt (2.0 * sum / window) / amplitude);
}

// Twice the simulator's gain (dB) from InA to the plates over the stage's full deck (both halves, push-pull).
template <typename T>
double deckPushPullGainDb (powerStage<T>& s, double hz)
{
    s.c->buildDeck (s.c->modelA, deckOutputImpedance | deckAc, 0, T (1));
    std::vector<std::complex<double>> g;
    EXPECT_EQ (0, spiceAcGains (s.c->modelA.outputImpedanceDeck.lines, { hz }, "InA", "OutA", g)) << spiceLastError().message;
    return g.empty() ? 0.0 : 20.0 * std::log10 (2.0 * std::abs (g[0]));
}
} // namespace tubeforge::test::power
