// A stereo chain stays stereo: every factory rack effect keeps the image it is given (played from the command line
// with a stereo input, alone and after the Stereo Chorus), the dynamics too, and the Stereo Panner starts at its set
// Haas delay and keeps a stereo input's level at its centre. A mono recording played into a rig with a stereo module
// comes out as a stereo file, spread by that module; into a rig of mono modules, as a mono file.
#include "platform/datafolder.h"
#include "tests/engine/moduleplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using namespace test::play;

using stereo = std::array<std::vector<float>, 2>;

// Renders a stereo signal through the rig (settings as "MODULE:PARAM=VALUE").
stereo renderStereo (const juce::StringArray& rig, const stereo& signal, const juce::StringArray& settings = {})
{
    test::temporaryFolder tmp;
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), rate, 2, 32, {}, 0));
        const float* channels[] = { signal[0].data(), signal[1].data() };
        writer->writeFromFloatArrays (channels, 2, (int) signal[0].size());
    }
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName() };
    for (const auto& m : rig)
        args.addArray ({ "--module", m });
    for (const auto& s : settings)
        args.addArray ({ "--set", s });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    int code = -1;
    const auto report = test::runTool (args, code);
    EXPECT_EQ (0, code) << report;
    return readStereo (out);
}

// Two tones, the right channel's a third of a turn later than the left's and with a tone of its own.
stereo wideSignal (double amplitude, double seconds)
{
    stereo x;
    for (size_t i = 0; i < (size_t) (seconds * rate); ++i)
    {
        const double t = (double) i / rate;
        x[0].push_back ((float) (amplitude * (0.6 * std::sin (2.0 * pi * 330.0 * t) + 0.4 * std::sin (2.0 * pi * 554.0 * t))));
        x[1].push_back ((float) (amplitude * (0.6 * std::sin (2.0 * pi * 330.0 * t + 2.1) + 0.4 * std::sin (2.0 * pi * 415.0 * t))));
    }
    return x;
}

double correlation (const stereo& y, double from, double to)
{
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (size_t i = (size_t) (from * rate); i < std::min (y[0].size(), (size_t) (to * rate)); ++i)
    {
        lr += (double) y[0][i] * y[1][i];
        ll += (double) y[0][i] * y[0][i];
        rr += (double) y[1][i] * y[1][i];
    }
    return ll > 0.0 && rr > 0.0 ? lr / std::sqrt (ll * rr) : 1.0;
}

double sideLevel (const stereo& y)
{
    std::vector<float> side (y[0].size());
    for (size_t i = 0; i < side.size(); ++i)
        side[i] = y[0][i] - y[1][i];
    return rms (side, (size_t) (0.5 * rate));
}

double totalLevel (const stereo& y) { return std::hypot (rms (y[0], (size_t) (0.5 * rate)), rms (y[1], (size_t) (0.5 * rate))); }

// The factory rack effects (they play both channels), from their sources.
std::vector<std::string> rackEffects()
{
    std::vector<std::string> names;
    auto folders = test::sourceTree().getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& folder : folders)
        if (auto meta = juce::parseXML (folder.getChildFile ("meta.xml")))
            if (meta->getStringAttribute ("categories").startsWith ("Effects|")
                && ! meta->getStringAttribute ("categories").contains ("Plug-ins"))
                names.push_back (meta->getStringAttribute ("name").toStdString());
    return names;
}

class stereoImage : public ::testing::TestWithParam<std::string>
{
};

// Loud enough for the dynamics to act (the limiter's threshold is -12 dBFS, the compressor's -30).
TEST_P (stereoImage, isKeptAloneAndAfterTheStereoChorus)
{
    const juce::String module (GetParam());
    const auto x = wideSignal (0.5, 1.5);
    for (bool afterChorus : { false, true })
    {
        juce::StringArray rig;
        if (afterChorus)
            rig.add ("Stereo Chorus");
        rig.add (module);
        const auto on = renderStereo (rig, x), off = renderStereo (rig, x, { module + ":MODULE_ENABLE=0" });
        const double kept = correlation (on, 0.5, 1.5), given = correlation (off, 0.5, 1.5);
        // The side (left minus right) against the whole: a module that plays both channels keeps the side in
        // proportion to what it does to the level (a mono voice mixed in adds to the middle only).
        const double width = dB (sideLevel (on) / sideLevel (off)) - dB (totalLevel (on) / totalLevel (off));
        std::cout << module << (afterChorus ? " after the Stereo Chorus" : " alone") << ": L/R correlation " << kept
                  << " (given " << given << "), side " << width << " dB against the level\n";
        if (given < 0.99)
            EXPECT_GT (width, -6.0) << module << (afterChorus ? " after the Stereo Chorus" : "");
        if (afterChorus)
            EXPECT_LT (kept, 0.9) << module << " leaves the chorus's image stereo";
    }
}

INSTANTIATE_TEST_SUITE_P (rackEffects, stereoImage, ::testing::ValuesIn (rackEffects()),
                          [] (const ::testing::TestParamInfo<std::string>& info) {
                              return juce::String (info.param).removeCharacters (" ").toStdString();
                          });

// The panner's delayed side plays at its set delay from the first note of a rig that loads with it.
TEST (stereoPanner, startsAtItsSetHaasDelay)
{
    const auto clicks = [] {
        stereo x;
        x[0].assign ((size_t) (3.0 * rate), 0.0f);
        x[1] = x[0];
        for (double t : { 0.05, 1.0, 2.5 })
            x[0][(size_t) (t * rate)] = x[1][(size_t) (t * rate)] = 0.5f;
        return x;
    }();
    const auto y = renderStereo ({ "Stereo Panner" }, clicks, { "Stereo Panner:fHaas=1" });
    // With the right channel as the reference, the left one's click comes 30 ms later at every click.
    for (double t : { 0.05, 1.0, 2.5 })
    {
        const auto at = [&] (int channel) {
            size_t best = 0;
            for (size_t i = (size_t) (t * rate) - 100; i < (size_t) ((t + 0.06) * rate); ++i)
                if (std::abs (y[(size_t) channel][i]) > std::abs (y[(size_t) channel][best]))
                    best = i;
            return (double) best / rate;
        };
        const double lag = at (0) - at (1);
        std::cout << "click at " << t << " s: left " << lag * 1000.0 << " ms after right\n";
        EXPECT_NEAR (lag * 1000.0, 30.0, 0.5) << "click at " << t << " s";
    }
}

TEST (stereoPanner, centreKeepsAStereoInputsLevel)
{
    const auto x = wideSignal (0.2, 1.0);
    const auto y = renderStereo ({ "Stereo Panner" }, x), off = renderStereo ({ "Stereo Panner" }, x, { "Stereo Panner:MODULE_ENABLE=0" });
    for (size_t c = 0; c < 2; ++c)
    {
        const double apart = dB (rms (y[c], (size_t) (0.3 * rate)) / rms (off[c], (size_t) (0.3 * rate)));
        std::cout << "channel " << c << ": centre " << apart << " dB against the panner switched off\n";
        EXPECT_NEAR (apart, 0.0, 0.5) << "channel " << c;
    }
}

// A mono recording through a rig, as a user renders a DI from the command line.
struct monoFileCase
{
    const char* name;
    juce::StringArray rig;
    juce::StringArray settings;
    int channels;         // of the file written
    double rightLow, rightHigh; // dB of the right channel's level against the left's (when stereo), between
    double apartAtLeast;  // dB of the channels' difference against the left's level, at least (when stereo)
};

std::ostream& operator<< (std::ostream& os, const monoFileCase& c) { return os << c.name; }

class monoFile : public ::testing::TestWithParam<monoFileCase>
{
};

TEST_P (monoFile, comesOutStereoWhereTheRigMakesIt)
{
    test::temporaryFolder tmp;
    const auto& di = exampleDi();
    const std::vector<float> x (di.begin(), di.begin() + (std::ptrdiff_t) (2.0 * rate));
    const auto in = tmp.file ("in.wav"), out = tmp.file ("out.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (in.createOutputStream().release(), rate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* channels[] = { x.data() };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) x.size()));
    }
    juce::StringArray args { "render", "--data", dataFolderLocation::factory().getFullPathName() };
    for (const auto& m : GetParam().rig)
        args.addArray ({ "--module", m });
    for (const auto& setting : GetParam().settings)
        args.addArray ({ "--set", setting });
    args.addArray ({ in.getFullPathName(), out.getFullPathName() });
    int code = -1;
    const auto report = test::runTool (args, code);
    ASSERT_EQ (code, 0) << report;
    const auto audio = test::readWavChannels (out);
    ASSERT_EQ (audio.getNumChannels(), GetParam().channels);
    if (GetParam().channels == 1)
        return;
    const auto y = readStereo (out);
    std::vector<float> difference (y[0].size());
    for (size_t i = 0; i < difference.size(); ++i)
        difference[i] = y[0][i] - y[1][i];
    const double left = std::max (rms (y[0], (size_t) (0.2 * rate)), 1e-12), right = std::max (rms (y[1], (size_t) (0.2 * rate)), 1e-12);
    const double apart = dB (rms (difference, (size_t) (0.2 * rate)) / std::max (left, right));
    std::cout << GetParam().name << ": right " << dB (right / left) << " dB against left, difference " << apart << " dB\n";
    EXPECT_GE (dB (right / left), GetParam().rightLow);
    EXPECT_LE (dB (right / left), GetParam().rightHigh);
    EXPECT_GT (apart, GetParam().apartAtLeast) << "the channels are the same";
}

INSTANTIATE_TEST_SUITE_P (
    rigs, monoFile,
    ::testing::Values (monoFileCase { "theStereoChorus", { "Stereo Chorus" }, {}, 2, -3.0, 3.0, -20.0 },
                       monoFileCase { "thePannerHardLeft", { "Stereo Panner" }, { "Stereo Panner:fPan=-1" }, 2, -400.0, -20.0, -3.0 },
                       monoFileCase { "thePannerHardRight", { "Stereo Panner" }, { "Stereo Panner:fPan=1" }, 2, 20.0, 400.0, -3.0 },
                       monoFileCase { "anAmplifierIntoItsCabinet", { "Korvane 8808", "Cabinet" }, {}, 1, 0.0, 0.0, 0.0 }),
    [] (const ::testing::TestParamInfo<monoFileCase>& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
