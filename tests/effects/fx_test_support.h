/*
 * Builds one effect circuit by type name, prepares it at a chosen sample rate and lets a test feed
 * it sample by sample. Parameters and the rate go in before the circuit is prepared; after that
 * each sample is written to the input pins, the process function is called and output pin 0 is
 * read. The circuit's state carries over from one step or run to the next. The signal generators
 * and level or frequency measures at the end supply input and judge output.
 */
#pragma once
// A digital effect circuit created through its registry entry, owned by a small recording module, with its pins
// driven directly.

#include "circuits/registry/registerall.h"
#include "circuits/effects/fx/anti_aliasing.h"
#include "circuits/effects/fx/chorus_circuit.h"
#include "circuits/effects/fx/delay_circuit.h"
#include "circuits/effects/fx/envelopematcher.h"
#include "circuits/effects/fx/exciter_circuit.h"
#include "circuits/effects/fx/reverb_ambience_a.h"
#include "circuits/effects/fx/stft_pitchshifter.h"
#include "circuits/effects/fx/super_pan.h"
#include "circuits/effects/fx/true_bypass.h"
#include "circuits/effects/fx/wah_circuit.h"
#include "tests/support/registrysupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace tubeforge::fxtest
{
inline const circuitRegistry& effectsRegistry()
{
    return test::registryOf<&registerPitchShifterCircuits, &registerAmbienceExciterCircuits, &registerModulationCircuits>();
}

// Records what a circuit asks of its module.
class recordingModule : public II_module
{
public:
    void reinitialise (int, bool, bool, bool) override {}
    void refreshGUI() override { ++guiRefreshes; }
    juce::CriticalSection* getEngineLock() override { return &chainLock; }
    II_engine* getEngine() override { return nullptr; }
    juce::String getName() override { return "test"; }
    void showMessage (const juce::String& text) override { messages.add (text); }
    void setMeta (const juce::String&, const juce::var&) override {}
    void subscribeMeta (const juce::String&) override {}
    void requestMeta() override {}
    void sendMetaToCircuits (const juce::String&, const juce::var&) override {}
    // Only counted, so a test compares the count before and after a change; nothing is rebuilt
    // here.
    void refreshCircuitStepFunctions (II_circuit*) override { ++stepRefreshes; }
    bool paramToCoreInternal (const juce::String&, const juce::var&, bool) override { return true; }
    // Fixed whatever rate the test asks for: the circuit under test takes its rate from its own
    // sampleRate field.
    float getSampleRate() override { return 44100.0f; }
    int getChannelsInUse() override { return channels; }
    void setChannelsInUse (int c) override { channels = c; }
    void toggleTrueBypass() override { ++toggles; }

    juce::CriticalSection chainLock;
    juce::StringArray messages;
    int guiRefreshes = 0, stepRefreshes = 0, toggles = 0, channels = 1;
};

class fxUnderTest
{
public:
    fxUnderTest (const char* type, bool doublePrecision, double sampleRate = 44100.0,
                 std::initializer_list<std::pair<const char*, juce::var>> parameters = {})
    {
        juce::ValueTree tree ("parameters");
        for (const auto& p : parameters)
            tree.setProperty (p.first, p.second, nullptr);
        circuit.reset (createCircuitFrom (effectsRegistry(), doublePrecision, type, 7, tree, nullptr, &module));
        // An unsuccessful creation leaves the pointer null and valid() false; the other accessors
        // dereference it unchecked, so they need a created circuit.
        if (circuit != nullptr)
        {
            // Must precede prepare(), which would otherwise set the circuit up for the wrong rate.
            circuit->sampleRate = sampleRate;
            circuit->prepare();
        }
    }

    II_circuit* operator->() const { return circuit.get(); }
    II_circuit& get() const { return *circuit; }
    bool valid() const { return circuit != nullptr; }
    template <class C>
    C& as() const
    {
        // Throws std::bad_cast if C is not the circuit's class, for example the float class asked
        // of a circuit created in double precision.
        return dynamic_cast<C&> (*circuit);
    }

    // Stores a value and notifies the circuit, as a parameter change does.
    int set (const char* name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        return circuit->parameterChanged (name, value);
    }

    void input (int pin, float left, float right) { circuit->getInputPin (pin)->zero = { left, right }; }
    void input (int pin, float value) { input (pin, value, value); }

    pinValue step (bool mono = true)
    {
        // Fetched again for every sample, so a parameter change that selects another process
        // function takes effect at the next step.
        circuit->getProcessFunction (mono)();
        return circuit->getOutputPin (0)->value;
    }

    // Runs a mono signal through input 0 (other inputs as set); returns the left outputs.
    std::vector<float> run (const std::vector<float>& x, bool mono = true)
    {
        std::vector<float> y;
        y.reserve (x.size());
        for (float v : x)
        {
            input (0, v);
            y.push_back (step (mono).left);
        }
        return y;
    }

    // Declared before the circuit, so it exists when its address is handed over and is destroyed
    // after the circuit that may still use it.
    recordingModule module;

private:
    std::unique_ptr<II_circuit> circuit;
};

inline std::vector<float> sine (double hz, double fs, int n, double amplitude = 0.5)
{
    std::vector<float> x ((size_t) n);
    // The phase is computed from i, not accumulated, so rounding does not build up. It starts at
    // zero: 11025 Hz at 44100 Hz gives 0, 0.5, 0, -0.5 at the default amplitude.
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.141592653589793 * hz * i / fs));
    return x;
}

inline std::vector<float> impulse (int n, float value = 1.0f)
{
    std::vector<float> x ((size_t) n, 0.0f);
    // Needs n of at least 1.
    x[0] = value;
    return x;
}

inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double) x[i] * x[i];
    // The range excludes to; an empty one divides by 1 and gives 0.
    return std::sqrt (s / (double) std::max<size_t> (1, to - from));
}

// The frequency of the strongest component of x[from, from + n) (a Hann-windowed DFT scan, 1 Hz steps).
inline double dominantFrequency (const std::vector<float>& x, size_t from, size_t n, double fs, double lo, double hi)
{
    // Starting below zero lets silence, whose power is 0, still return lo; on equal powers the
    // lower frequency stays.
    double best = 0.0, bestPower = -1.0;
    for (double f = lo; f <= hi; f += 1.0)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            // The window falls to zero at the ends, which keeps a tone between bins from leaking
            // widely. Its gain is not divided out, since only powers under the same window are
            // compared.
            const double w = 0.5 - 0.5 * std::cos (2.0 * 3.141592653589793 * (double) i / (double) n);
            const double a = 2.0 * 3.141592653589793 * f * (double) i / fs;
            re += w * x[from + i] * std::cos (a);
            im -= w * x[from + i] * std::sin (a);
        }
        const double p = re * re + im * im;
        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }
    return best;
}

inline double toDb (double ratio)
{
    // For amplitude ratios: 0.5 gives about -6.02 dB, and 0 gives minus infinity.
    return 20.0 * std::log10 (ratio);
}
} // namespace tubeforge::fxtest
