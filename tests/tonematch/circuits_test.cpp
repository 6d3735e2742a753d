// The tone-matching circuits: their registration, the spectrum analyser's levels and the parameter matrix.

#include "framework/circuit.h"
#include "tests/support/registrysupport.h"
#include "tonematch/circuits/fft_analyzer.h"
#include "tonematch/circuits/tmxcircuits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tubeforge::tonematch
{
namespace
{
// The registry that registerTmxCircuits fills. Every circuit in these tests is made from it, so a
// circuit that isn't registered can't be tested by name here.
const circuitRegistry& tmxRegistry() { return test::registryOf<&registerTmxCircuits>(); }

// A circuit of the registry at a rate, prepared, its pins driven directly.
struct circuitUnderTest
{
    circuitUnderTest (const char* type, bool doublePrecision, double rate = 44100.0)
        : circuit (createCircuitFrom (tmxRegistry(), doublePrecision, type, 3, juce::ValueTree ("parameters"), nullptr,
                                      nullptr))
    {
        circuit->declareParameters();
        // The rate goes in after the parameters are declared and before prepare(), which therefore
        // runs with both in place.
        circuit->sampleRate = rate;
        circuit->prepare();
    }

    // Stores the value before announcing it, so that the circuit finds the new value if it reads
    // the parameter back while handling the change. Returns the answer of parameterChanged.
    int set (const char* name, const juce::var& value)
    {
        circuit->storeParameter (name, value, true);
        return circuit->parameterChanged (name, value);
    }

    // Runs one sample: writes the frame to input pin 0, calls the process function once and reads
    // output pin 0. The function is fetched on each call, so one circuit can take mono and stereo
    // steps in turn.
    pinValue step (float left, float right, bool mono = true)
    {
        circuit->getInputPin (0)->zero = { left, right };
        circuit->getProcessFunction (mono)();
        return circuit->getOutputPin (0)->value;
    }

    std::vector<float> levels()
    {
        // The variant stays in a local because the block pointer taken from it points into its
        // data, which has to live until the floats are copied.
        const auto v = circuit->getParameter ("FETCH_FFT");
        const auto* block = v.getBinaryData();
        if (block == nullptr)
            return {};
        const auto* f = static_cast<const float*> (block->getData());
        // The block's size is in bytes: 8192 bytes give 2048 levels.
        return std::vector<float> (f, f + block->getSize() / sizeof (float));
    }

    std::unique_ptr<II_circuit> circuit;
};

TEST (tmxCircuits, registerTheProfilerTheAnalyserTheMatrixAndTheMasterFilterInOrder)
{
    const auto& r = tmxRegistry();
    // A wrong count ends the test here, since the checks below index up to r[3].
    ASSERT_EQ (r.size(), 4u);
    EXPECT_EQ (r[0].name, "tmx_profiler");
    EXPECT_EQ (r[1].name, "fft_analyzer");
    EXPECT_EQ (r[1].searchText, "fft_analyzer fft analyzer");
    EXPECT_EQ (r[1].categories, juce::StringArray ("Misc"));
    EXPECT_EQ (r[1].description, "fft analyzer.");
    EXPECT_EQ (r[1].version, "150402");
    EXPECT_EQ (r[2].name, "parameter_matrix");
    EXPECT_EQ (r[2].searchText, "parameter_matrix internal parameter matrix transform");
    EXPECT_EQ (r[2].description, "Parameter matrix.");
    EXPECT_EQ (r[2].version, "150106");
    EXPECT_EQ (r[3].name, "tmx_profiler_v2");
    for (const auto* name : { "fft_analyzer", "parameter_matrix" })
        for (const bool dbl : { false, true })
        {
            // Both precisions register under the same name, so the flag passed in picks the
            // variant and bIs64bit shows which one was made.
            std::unique_ptr<II_circuit> c (createCircuitFrom (r, dbl, name, 1, juce::ValueTree ("p"), nullptr, nullptr));
            ASSERT_NE (c, nullptr) << name;
            EXPECT_EQ (c->bIs64bit, dbl);
            EXPECT_TRUE (c->isDigital());
        }
}

// One value for iFFTSIZE and the size the analyser should settle on.
struct sizeCase
{
    const char* name;
    int requested;
    int size;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of sizeCase.
// Without it a failing case is printed as raw bytes.
void PrintTo (const sizeCase& c, std::ostream* os) { *os << c.name; }

class analyserSize : public ::testing::TestWithParam<sizeCase>
{
};

TEST_P (analyserSize, roundsUpToAPowerOfTwo)
{
    for (const bool dbl : { false, true })
    {
        circuitUnderTest c ("fft_analyzer", dbl);
        c.set ("iFFTSIZE", GetParam().requested);
        // There are half as many levels as samples in a frame: 1000 becomes 1024 and gives 512.
        // For size 1 the integer division gives 0, so an empty result is expected.
        EXPECT_EQ (c.levels().size(), (size_t) GetParam().size / 2);
        // Whatever the size, the signal passes on.
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (c.step (0.25f, 0.5f).left, 0.25f);
    }
}

// The cases pin both ends of the range: 0 and -50 end at 1, and 1 << 24 (16777216) is held at
// 65536. Exact powers such as 2 and 4096 stay as they are.
INSTANTIATE_TEST_SUITE_P (sizes, analyserSize,
                          ::testing::Values (sizeCase { "thousand", 1000, 1024 }, sizeCase { "default", 4096, 4096 },
                                             sizeCase { "one", 1, 1 }, sizeCase { "zero", 0, 1 },
                                             sizeCase { "negative", -50, 1 }, sizeCase { "two", 2, 2 },
                                             sizeCase { "huge", 1 << 24, 65536 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (fftAnalyzer, silenceMovesEveryLevelTowardTheFloor)
{
    for (const bool dbl : { false, true })
    {
        circuitUnderTest c ("fft_analyzer", dbl, 44100.0);
        // The share of the distance to the floor that is left after one frame of 4096 samples. It
        // shrinks by a factor of 10 per second, so the expected values depend on the rate.
        const double s = std::pow (0.1, 4096.0 / 44100.0);
        EXPECT_NEAR (s, 0.8075, 1e-4);
        for (int k = 1; k <= 3; ++k)
        {
            for (int i = 0; i < 4096; ++i)
                c.step (0.0f, 0.0f);
            // Levels start at 0 and close in on -192: about -36.96 after the first frame, -66.80
            // after the second and -90.90 after the third.
            for (const float l : c.levels())
                ASSERT_NEAR (l, -192.0 * (1.0 - std::pow (s, k)), 1e-3) << "frame " << k;
        }
    }
}

TEST (fftAnalyzer, aSineRaisesItsOwnBinAboveTheRest)
{
    circuitUnderTest c ("fft_analyzer", true, 44100.0);
    const int bin = 100;
    // The sine makes exactly 100 periods in 4096 samples, so it falls on the centre of a bin.
    // After 20 frames the smoothing has about 1.4 % of its way left (0.8075 to the 20th power).
    for (int i = 0; i < 4096 * 20; ++i)
        c.step ((float) std::sin (2.0 * M_PI * bin * i / 4096.0), 0.0f);
    const auto l = c.levels();
    // Levels are in bin order from bin 0, so the offset of the largest one is its bin number.
    const auto peak = std::max_element (l.begin(), l.end()) - l.begin();
    EXPECT_EQ (peak, bin);
    EXPECT_GT (l[bin] - l[bin + 20], 40.0f);
}

// A constant input has its energy at frequency zero, yet in this display mode bin 0 has to read
// what one frame of silence gives, about -36.96, while bin 1 lies above it.
TEST (fftAnalyzer, weightedDisplayLeavesBinZeroSilent)
{
    circuitUnderTest c ("fft_analyzer", false, 44100.0);
    c.set ("iDisplayMode", 1);
    for (int i = 0; i < 4096; ++i)
        c.step (0.5f, 0.0f);
    const auto l = c.levels();
    EXPECT_NEAR (l[0], -192.0 * (1.0 - std::pow (0.1, 4096.0 / 44100.0)), 1e-3);
    EXPECT_GT (l[1], l[0]);
}

TEST (fftAnalyzer, stereoPassesBothChannelsAndMonoSilencesTheRight)
{
    circuitUnderTest c ("fft_analyzer", false);
    for (int i = 0; i < 5000; ++i)
    {
        const auto s = c.step (0.3f, -0.2f, false);
        ASSERT_EQ (s.left, 0.3f);
        ASSERT_EQ (s.right, -0.2f);
    }
    // 5000 stereo steps are more than a frame of 4096, and even silence would have moved the
    // levels to about -36.96. Levels of exactly 0 show that the stereo path fed nothing to the
    // analysis.
    for (const float l : c.levels())
        ASSERT_EQ (l, 0.0f);
    const auto m = c.step (0.3f, -0.2f, true);
    EXPECT_EQ (m.left, 0.3f);
    EXPECT_EQ (m.right, 0.0f);
}

TEST (fftAnalyzer, answersTheFetchNameInAnyCase)
{
    circuitUnderTest c ("fft_analyzer", false);
    EXPECT_NE (c.circuit->getParameter ("fetch_fft").getBinaryData(), nullptr);
    // The default size of 4096 gives 2048 levels.
    EXPECT_EQ (c.circuit->getParameter ("fetch_fft").getBinaryData()->getSize(), 2048 * sizeof (float));
}

TEST (parameterMatrix, keepsItsParametersAndChangesNoPin)
{
    for (const bool dbl : { false, true })
    {
        circuitUnderTest c ("parameter_matrix", dbl);
        // The name is not one the circuit declares for a purpose of its own; it is accepted,
        // answered with 0 and kept.
        EXPECT_EQ (c.set ("fAnything", 0.75), 0);
        EXPECT_EQ ((double) c.circuit->getParameter ("fAnything"), 0.75);
        EXPECT_TRUE (c.circuit->getInputPinName (0).isEmpty());
        EXPECT_FALSE (c.circuit->hasInputPin ("In"));
        // The output is primed with values that differ from the input, so both a write and a
        // pass-through would show. They are exact in binary, which allows the equality checks.
        c.circuit->getOutputPin (0)->value = { 0.125f, -0.5f };
        c.circuit->getInputPin (0)->zero = { 0.9f, 0.9f };
        for (const bool mono : { true, false })
        {
            c.circuit->getProcessFunction (mono)();
            EXPECT_EQ (c.circuit->getOutputPin (0)->value.left, 0.125f);
            EXPECT_EQ (c.circuit->getOutputPin (0)->value.right, -0.5f);
        }
    }
}
} // namespace
} // namespace tubeforge::tonematch
