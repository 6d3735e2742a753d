// Supply sag in a complete amplifier (the factory "Quill AC30", whose choke-filtered supply sags under its EL84 pair):
// a loud burst pulls the supply's first tap down and lowers the gain a quiet probe tone meets; both recover after the
// burst at the pace of the supply's reservoir. The same amplifier with sag off (every circuit "bIsSaggy" 0) keeps its
// tap and its gain.
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tubeforge
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr double pi = 3.14159265358979323846;
const char* const saglessName = "Quill AC30 without sag";
const char* const saglessUuid = "5a9000000000000000000000000000a1";

// The factory data folder plus the sag-free copy of the amplifier, in the module catalogue; made once per program.
const juce::File& sagDataFolder()
{
    static test::temporaryFolder holder;
    static const juce::File folder = [] {
        const auto f = holder.path();
        dataFolderLocation::factory().copyDirectoryTo (f);
        const auto source = holder.file ("sagless_source");
        test::sourceTree().getChildFile ("content/modules/quill_ac30").copyDirectoryTo (source);
        const auto network = source.getChildFile ("circuitnetwork.xml");
        network.replaceWithText (network.loadFileAsString().replace ("<circuit stockname=", "<circuit bIsSaggy=\"0\" stockname="));
        const auto meta = source.getChildFile ("meta.xml");
        auto xml = juce::parseXML (meta);
        xml->setAttribute ("name", saglessName);
        xml->setAttribute ("UUID", saglessUuid);
        xml->writeTo (meta);
        int code = -1;
        test::runTool ({ "pack-module", source.getFullPathName(), f.getChildFile ("modules/quill_ac30_sagless.sa").getFullPathName() }, code);
        EXPECT_EQ (0, code);
        dataFolderLocation::setOverride (f);
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
        return f;
    }();
    return folder;
}

// Per window of 20 ms: the highest output and the lowest first-tap voltage.
struct trace
{
    std::vector<double> outputPeak, tap;
};

struct amplifierRun
{
    explicit amplifierRun (const juce::String& nameOrUuid)
    {
        sagDataFolder();
        processor.reset (createPluginFilter());
        engine = processor->getEngine();
        processor->prepareToPlay (rate, block);
        engine->paramToCore ("pickup_rms", 0.707, true, true);
        auto uuid = findModuleByUuid (nameOrUuid).uuid.isNotEmpty() ? nameOrUuid : getModuleUuidByName (nameOrUuid);
        module = engine->insertModule (nullptr, uuid, 0, 0, {}, {}, -1, false);
        if (module == nullptr)
            return;
        module->paramToCoreInternal ("fMaster", 30.0, false);
        engine->getParamThread().drainQueue();
        for (auto* c : module->getCircuits())
            if (c->getTypeName() == "powersupply_f")
                supply = c;
    }

    // Plays a sine of the amplitude for the seconds, appending 20 ms windows to the trace.
    void play (trace& t, double amplitude, double seconds)
    {
        const int windowBlocks = (int) (0.02 * rate) / block;
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        double peak = 0.0, tap = 1e9;
        for (int b = 0; b < (int) (seconds * rate) / block; ++b)
        {
            for (int i = 0; i < block; ++i, ++sample)
            {
                const auto x = (float) (amplitude * std::sin (2.0 * pi * 220.0 * (double) sample / rate));
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, x);
            }
            processor->processBlock (buffer, midi);
            for (int i = 0; i < block; ++i)
                peak = std::max (peak, (double) std::abs (buffer.getSample (0, i)));
            tap = std::min (tap, (double) supply->getOutputPin (0)->value.left);
            if ((b + 1) % windowBlocks == 0)
            {
                t.outputPeak.push_back (peak);
                t.tap.push_back (tap);
                peak = 0.0;
                tap = 1e9;
            }
        }
    }

    std::unique_ptr<jAudioProcessor> processor;
    jcEngine* engine = nullptr;
    jcModule* module = nullptr;
    II_circuit* supply = nullptr;
    long sample = 0;
};

constexpr double probe = 0.01, burst = 0.7;

// Settles on the probe, plays a 1 s burst, then the probe again for 3 s; the windows before the burst are dropped
// but the last 0.2 s of them, which give the references.
struct burstResult
{
    double tapIdle = 0, gainIdle = 0;
    trace after, during;
};

burstResult runBurst (amplifierRun& r)
{
    burstResult result;
    trace before;
    r.play (before, probe, 2.0);
    const auto last = [] (const std::vector<double>& v) { return std::vector<double> (v.end() - 10, v.end()); };
    const auto tail = last (before.tap), gains = last (before.outputPeak);
    result.tapIdle = *std::min_element (tail.begin(), tail.end());
    result.gainIdle = *std::max_element (gains.begin(), gains.end()) / probe;
    r.play (result.during, burst, 1.0);
    r.play (result.after, probe, 3.0);
    return result;
}

double meanOfLast (const std::vector<double>& v, size_t n)
{
    double sum = 0.0;
    for (size_t k = v.size() - n; k < v.size(); ++k)
        sum += v[k];
    return sum / (double) n;
}

// The amplifier with sag and its sag-free copy play the same burst: the supply's tap sinks and recovers at the pace
// of its reservoir, the output under the burst falls below that of the copy, and after the burst the two play the
// probe alike again. The copy's tap does not move.
TEST (AmplifierSag, aLoudBurstLowersTheTapAndTheGainAndBothRecover)
{
    amplifierRun saggy ("Quill AC30"), stiff (saglessUuid);
    ASSERT_NE (nullptr, saggy.module);
    ASSERT_NE (nullptr, saggy.supply);
    ASSERT_NE (nullptr, stiff.module);
    ASSERT_NE (nullptr, stiff.supply);
    const auto on = runBurst (saggy), off = runBurst (stiff);

    // The tap: down by more than 3 % under the burst, back within 0.5 % three seconds later, half way back after
    // about the reservoir's time constant (its two 22 uF capacitors on the load the power stage reported).
    const auto& tap = on.after.tap;
    const double deepest = *std::min_element (on.during.tap.begin(), on.during.tap.end());
    const double tau = (double) saggy.supply->getParameterValue ("RLOADHT") * 44e-6;
    int halfWindows = -1;
    for (size_t k = 0; k < tap.size() && halfWindows < 0; ++k)
        if (on.tapIdle - tap[k] < 0.5 * (on.tapIdle - tap.front()))
            halfWindows = (int) k;
    const double half = halfWindows * 0.02;
    std::cout << "tap idle " << on.tapIdle << " V, deepest " << deepest << " V, end " << tap.back() << " V, half way back after "
              << half << " s (reservoir time constant " << tau << " s)\n";
    EXPECT_LT (deepest, 0.97 * on.tapIdle);
    EXPECT_NEAR (on.tapIdle, tap.back(), 0.005 * on.tapIdle);
    ASSERT_GT (halfWindows, 0);
    EXPECT_GT (half, 0.25 * tau * std::log (2.0));
    EXPECT_LT (half, 4.0 * tau * std::log (2.0));

    // The output: under the end of the burst at least 2 % below the sag-free copy; after it, the probe's gain is back
    // to the copy's within 1 %.
    const double underBurst = meanOfLast (on.during.outputPeak, 10) / meanOfLast (off.during.outputPeak, 10);
    const double afterwards = meanOfLast (on.after.outputPeak, 10) / meanOfLast (off.after.outputPeak, 10);
    std::cout << "output with sag / without: under the burst " << underBurst << ", three seconds later " << afterwards << "\n";
    EXPECT_LT (underBurst, 0.98);
    EXPECT_NEAR (1.0, afterwards, 0.01);

    // The sag-free copy: its tap stays where it idles.
    EXPECT_NEAR (off.tapIdle, *std::min_element (off.during.tap.begin(), off.during.tap.end()), 1e-3 * off.tapIdle);
    EXPECT_NEAR (off.tapIdle, *std::min_element (off.after.tap.begin(), off.after.tap.end()), 1e-3 * off.tapIdle);
}

// Without sag, the output under the burst keeps the level it has when the burst begins (no slow compression).
TEST (AmplifierSag, withSagOffTheGainStaysPutUnderTheBurst)
{
    amplifierRun stiff (saglessUuid);
    ASSERT_NE (nullptr, stiff.module);
    ASSERT_NE (nullptr, stiff.supply);
    const auto off = runBurst (stiff);
    const auto& peaks = off.during.outputPeak;
    const double early = (peaks[5] + peaks[6] + peaks[7] + peaks[8] + peaks[9]) / 5.0, late = meanOfLast (peaks, 10);
    std::cout << "sag off: output 0.1 s into the burst " << early << ", at its end " << late << "\n";
    EXPECT_NEAR (early, late, 0.02 * early);
}
} // namespace
} // namespace tubeforge
