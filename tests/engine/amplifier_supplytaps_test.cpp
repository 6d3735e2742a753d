// Each factory amplifier's supply with its power stage reporting the load its tubes put on it (META_REPORTEDDRAIN at
// 1; the classes play at 2, see standard_powerstage_01's comment): the voltage on every tap of its supply while it
// plays, against the same tap in the transient of its whole deck (tubeforge-cli module-deck), where the stages draw
// their own currents. The render's supply draws, in their place, the loads its stages report. Read at rest (the first millisecond, where both start from their operating point) and
// under a loud note (110 Hz at -12 dBFS through the engine's input gain, the last 50 ms of 0.25 s): every tap within
// a share of its circuit's.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/clitool.h"
#include "tests/engine/datafolderuse.h"
#include "tests/engine/decktransient.h"
#include "tests/engine/outputcomparison.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
// The engine's input gain at the default pickup level (0.3535).
constexpr double inputGain = 0.5;
constexpr int note = 12000;
// The windows read: the first millisecond, the end of the note (whole periods of the note and of full-wave rectified
// mains at 50 and 60 Hz).
constexpr int restFrom = 0, restTo = 48, loudFrom = note - 2400, loudTo = note;

std::vector<double> loudNote()
{
    std::vector<double> x ((size_t) note);
    const double pi = juce::MathConstants<double>::pi;
    for (int i = 0; i < note; ++i)
        x[(size_t) i] = std::pow (10.0, -12.0 / 20.0) * std::sin (2.0 * pi * 110.0 * i / rate);
    return x;
}

double meanOf (const std::vector<double>& y, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += y[(size_t) i];
    return sum / (to - from);
}

struct tapTraces
{
    juce::StringArray nodes;  // the supply's output nodes in the module's network, in pin order
    std::vector<std::vector<double>> volts;
};

// The module's supply taps as it plays the signal in the engine at 48 kHz at the default pickup level, one sample a
// block, from rest, its power stage reporting that multiple of its tubes' currents to its supply.
tapTraces playedTaps (const char* name, double reportedDrain, const std::vector<double>& signal, juce::String& error)
{
    std::unique_ptr<jAudioProcessor> processor;
    auto* module = test::outputdeck::moduleAlone (processor, name);
    tapTraces taps;
    if (module == nullptr)
        return error = juce::String ("no module ") + name, taps;
    II_circuit* supply = nullptr;
    for (auto* circuit : module->getCircuits())
        if (circuit->getTypeName().startsWith ("powersupply"))
            supply = circuit;
    if (supply == nullptr)
        return error = juce::String ("no supply in ") + name, taps;
    int powerStages = 0;
    for (auto* circuit : module->getCircuits())
        if (circuit->getParameter ("META_REPORTEDDRAIN").isDouble())
            circuit->setParameter ("META_REPORTEDDRAIN", reportedDrain, false), ++powerStages;
    if (powerStages != 1)
        return error = juce::String (powerStages) + " power stages in " + name, taps;
    module->reinitialise (1, true, true, false);
    for (int k = 0; k < jcCircuitCommon::numPins && supply->getOutputPinNode (k).isNotEmpty(); ++k)
        taps.nodes.add (supply->getOutputPinNode (k));
    taps.volts.resize ((size_t) taps.nodes.size());
    juce::AudioBuffer<float> buffer (2, 1);
    juce::MidiBuffer midi;
    for (double x : signal)
    {
        buffer.setSample (0, 0, (float) x);
        buffer.setSample (1, 0, (float) x);
        processor->processBlock (buffer, midi);
        for (int k = 0; k < taps.nodes.size(); ++k)
            taps.volts[(size_t) k].push_back (supply->getOutputPin (k)->value.left);
    }
    return taps;
}

struct tapComparison
{
    const char* module;
    // The most a tap may differ from its circuit's, as a share of the circuit's voltage: at rest, under the note.
    double rest, loud;
};

std::ostream& operator<< (std::ostream& s, const tapComparison& c) { return s << c.module; }

class supplyTapsAsTheCircuit : public ::testing::TestWithParam<tapComparison>
{
};

TEST_P (supplyTapsAsTheCircuit, holdItsVoltagesAtRestAndSagAsTheCircuitOnALoudNote)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    ASSERT_TRUE (juce::File ("/usr/bin/ngspice").existsAsFile()) << "the ngspice program is not installed (scripts/setup installs it)";
    const auto x = loudNote();
    juce::String error;
    const auto played = playedTaps (c.module, 1.0, x, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_GE (played.nodes.size(), 3);

    test::temporaryFolder folder;
    std::vector<double> input (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        input[i] = inputGain * x[i];
    const auto lines = test::moduleDeckOn (c.module, input, folder, error);
    ASSERT_TRUE (error.isEmpty()) << error;
    juce::StringArray probes;
    for (const auto& node : played.nodes)
        probes.add ("v(n_" + node.toLowerCase() + ")");
    juce::String log;
    const auto deck = test::transientsOfDeck (lines, probes, folder, log);
    ASSERT_FALSE (log.containsIgnoreCase ("timestep too small")) << log.getLastCharacters (3000);

    juce::String table;
    table << c.module << "'s supply taps (render / circuit, V): at rest; under the note\n";
    for (int k = 0; k < played.nodes.size(); ++k)
    {
        const auto& d = deck[(size_t) k];
        const auto& m = played.volts[(size_t) k];
        ASSERT_GE (d.size(), x.size()) << probes[k] << ": no whole transient\n" << log.getLastCharacters (3000);
        const double restM = meanOf (m, restFrom, restTo), restD = meanOf (d, restFrom, restTo);
        const double loudM = meanOf (m, loudFrom, loudTo), loudD = meanOf (d, loudFrom, loudTo);
        table << "  " << played.nodes[k] << ": " << juce::String (restM, 2) << " / " << juce::String (restD, 2) << " ("
              << juce::String (100.0 * (restM / restD - 1.0), 2) << " %); " << juce::String (loudM, 2) << " / "
              << juce::String (loudD, 2) << " (" << juce::String (100.0 * (loudM / loudD - 1.0), 2) << " %), sagged "
              << juce::String (restM - loudM, 2) << " / " << juce::String (restD - loudD, 2) << " V\n";
        ASSERT_GT (restD, 1.0) << played.nodes[k];
        EXPECT_LE (std::abs (restM / restD - 1.0), c.rest) << played.nodes[k] << " at rest";
        EXPECT_LE (std::abs (loudM / loudD - 1.0), c.loud) << played.nodes[k] << " under the note";
    }
    std::cout << table;
}

// Bounds: at rest, the measured figures (within 0.10 %) with room; at the classes' 2 the render's taps sat 0.3 to
// 4.8 % under their circuits' (the Ember TC30 2.8 to 4.1 %, the Quill AC30 4.5 to 4.8 %, the Kelmar M36 2.8 to 4.6 %,
// the Utility 80 0.16 to 0.29 %). Under the note the circuits' taps drop at most 2.3 % (the Ironhill II's second
// tap, its preamplifier's stages drawing more as they clip) and their first taps 0.5 %, where the render's supplies
// that sag drop their first tap 1.2 to 2.3 % (the Ember TC30, the Quill AC30, the Kelmar M36: the drain stands for a
// current that grows with the output, where a cathode-biased EL84 pair at this level draws nearly its idle current)
// and the others do not sag at all; those amplifiers' bounds are their measured figures with room.
const tapComparison comparisons[] = {
    { "Kelmar M36", 0.0025, 0.015 },
    { "Korvane 8808", 0.0025, 0.015 },
    { "Ember TC30", 0.0025, 0.015 },
    { "Quill AC30", 0.0025, 0.026 },
    { "Ashgrove Dual", 0.0025, 0.016 },
    { "Utility 80", 0.0025, 0.01 },
    { "Sundowner", 0.0025, 0.01 },
    { "Korvane Parlour 40", 0.0025, 0.01 },
    { "Korvane Ironhill II", 0.0025, 0.025 },
};

INSTANTIATE_TEST_SUITE_P (factoryAmplifiers, supplyTapsAsTheCircuit, ::testing::ValuesIn (comparisons),
                          [] (const ::testing::TestParamInfo<tapComparison>& info) { return test::readableName (info.param.module); });
} // namespace
} // namespace tubeforge
