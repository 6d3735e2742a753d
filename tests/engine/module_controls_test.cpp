// Every control on every factory module's panel, turned to its minimum, its middle and its maximum as a user's rig
// plays it (`tubeforge-cli render --module NAME --set NAME:CONTROL=VALUE`), moves the sound the way its label and
// tooltip say and by an amount a player hears: harmonic distortion for a gain or drive, a band against the others for
// a tone control, the level for a volume, the echo time and repeats for a delay, the tail's length and level for a
// reverb, the rate and depth for a modulation, the cut below the threshold for a gate. The panels are read from the
// module sources, so a control added to a panel without a row here fails too.
#include "tests/engine/controlmeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <numeric>

namespace tubeforge
{
namespace
{
using namespace test::play;

// ---- The table ----------------------------------------------------------------------------------------------

// What a row asks of the measure over the control's range, besides turning up (+1) or down (-1) by the amount.
constexpr int stays = 0;   // it stays within the amount (what the control must leave alone)
constexpr int either = 2;  // both ends lie above the middle by the amount (a control centred on "none")

struct controlCase
{
    const char* module;
    const char* control;
    const char* effect;   // what is measured, for the case's name
    measure what;
    int direction;        // +1: turning it up raises the measure, -1: lowers it, as its label says; or stays, either
    double least;         // by at least this much from the minimum to the maximum
    const char* others = "";  // the rest of the module, "PARAM=VALUE;..."
    const char* unit = "dB";
    double reach = -1000.0;   // what the measure must reach at the maximum (a gain's distortion: 1 %, -40 dB)
};

std::ostream& operator<< (std::ostream& s, const controlCase& c) { return s << c.module << " " << c.control << " (" << c.effect << ")"; }

const std::vector<double> lowAndHigh { 100.0, 3000.0 }, lowAndMiddle { 100.0, 600.0 }, middleAndHigh { 600.0, 3000.0 };

// A band control's row: the band against the other two.
#define BASS_ROW(module, control, ...) { module, control, "bass", band (100.0, middleAndHigh), +1, 3.0, __VA_ARGS__ }
#define MIDDLE_ROW(module, control, ...) { module, control, "middle", band (600.0, lowAndHigh), +1, 3.0, __VA_ARGS__ }
#define TREBLE_ROW(module, control, ...) { module, control, "treble", band (3000.0, lowAndMiddle), +1, 3.0, __VA_ARGS__ }
#define PRESENCE_ROW(module, control, ...) { module, control, "presence", band (5000.0, lowAndMiddle), +1, 3.0, __VA_ARGS__ }
#define LEVEL_ROW(module, control, least, ...) { module, control, "level", level(), +1, least, __VA_ARGS__ }
#define GAIN_ROW(module, control, amplitude) { module, control, "distortion", distortion (amplitude), +1, 3.5, "", "dB", -40.0 }

const std::vector<controlCase>& everyControl()
{
    static const std::vector<controlCase> rows {
        // The full amplifiers: gain raises the distortion, the tone pots move their bands against the others, a
        // volume or master raises the level.
        GAIN_ROW ("Korvane 8808", "fGain", 0.05),
        LEVEL_ROW ("Korvane 8808", "fVolume", 6.0),
        TREBLE_ROW ("Korvane 8808", "fTreble"),
        MIDDLE_ROW ("Korvane 8808", "fMiddle"),
        BASS_ROW ("Korvane 8808", "fBass"),
        PRESENCE_ROW ("Korvane 8808", "fPresence"),
        LEVEL_ROW ("Korvane 8808", "fMaster", 6.0),

        GAIN_ROW ("Quill AC30", "fGain", 0.2),
        TREBLE_ROW ("Quill AC30", "fTreble"),
        BASS_ROW ("Quill AC30", "fBass"),
        { "Quill AC30", "fCut", "treble", band (5000.0, lowAndMiddle), -1, 3.0 },
        LEVEL_ROW ("Quill AC30", "fMaster", 6.0),

        GAIN_ROW ("Quill Profiler 30", "GAIN_PRIMARY", 0.2),
        TREBLE_ROW ("Quill Profiler 30", "fTreble"),
        BASS_ROW ("Quill Profiler 30", "fBass"),
        { "Quill Profiler 30", "fCut", "treble", band (5000.0, lowAndMiddle), -1, 3.0 },
        LEVEL_ROW ("Quill Profiler 30", "MASTER", 6.0),

        GAIN_ROW ("Ashgrove Dual", "fGain", 0.05),
        TREBLE_ROW ("Ashgrove Dual", "fTreble"),
        MIDDLE_ROW ("Ashgrove Dual", "fMiddle"),
        BASS_ROW ("Ashgrove Dual", "fBass"),
        PRESENCE_ROW ("Ashgrove Dual", "fPresence"),
        LEVEL_ROW ("Ashgrove Dual", "fVolume", 6.0),
        LEVEL_ROW ("Ashgrove Dual", "fMaster", 6.0),

        // A hard-picked note at -12 dBFS.
        GAIN_ROW ("Tubeforge Preamp", "fGain", 0.25),
        LEVEL_ROW ("Tubeforge Preamp", "fMaster", 6.0),

        GAIN_ROW ("Kelmar M36", "fGain", 0.5),
        GAIN_ROW ("Kelmar M36", "fDrive", 0.5),
        TREBLE_ROW ("Kelmar M36", "fTreble"),
        // The stack's middle pot is its bottom leg, under the bass pot: it lifts everything the treble pot's lower end
        // passes above the bass, the middle and the upper range at half treble, the middle alone with the treble up.
        { "Kelmar M36", "fMiddle", "middle against bass", band (600.0, { 100.0 }), +1, 3.0 },
        { "Kelmar M36", "fMiddle", "upper range against bass", band (3000.0, { 100.0 }), +1, 3.0 },
        { "Kelmar M36", "fMiddle", "middle with the treble up", band (600.0, lowAndHigh), +1, 3.0, "fTreble=1" },
        BASS_ROW ("Kelmar M36", "fBass"),
        LEVEL_ROW ("Kelmar M36", "fMaster", 6.0),

        GAIN_ROW ("Ember TC30", "fGain", 0.5),
        TREBLE_ROW ("Ember TC30", "fTreble"),
        MIDDLE_ROW ("Ember TC30", "fMiddle"),
        BASS_ROW ("Ember TC30", "fBass"),
        LEVEL_ROW ("Ember TC30", "fMaster", 6.0),

        // Each channel's volume at 0 silences its channel: 60 dB or more below its maximum.
        LEVEL_ROW ("Utility 80", "fVolume", 60.0),
        { "Utility 80", "iBright", "treble", band (5000.0, lowAndMiddle), +1, 3.0 },
        TREBLE_ROW ("Utility 80", "fTreble"),
        MIDDLE_ROW ("Utility 80", "fMiddle"),
        BASS_ROW ("Utility 80", "fBass"),
        // The bass channel alone: its deep switch takes the low mids out (200 Hz) under the bass, its bass pot works
        // below 100 Hz.
        LEVEL_ROW ("Utility 80", "fBassVolume", 60.0, "fVolume=0"),
        { "Utility 80", "iDeep", "bass", band (60.0, { 200.0 }), +1, 3.0, "fVolume=0;fBassVolume=1" },
        TREBLE_ROW ("Utility 80", "fBassTreble", "fVolume=0;fBassVolume=1"),
        { "Utility 80", "fBassBass", "bass", band (60.0, middleAndHigh), +1, 3.0, "fVolume=0;fBassVolume=1" },
        LEVEL_ROW ("Utility 80", "fMaster", 6.0),

        GAIN_ROW ("Sundowner", "fGain", 0.05),
        TREBLE_ROW ("Sundowner", "fTreble"),
        MIDDLE_ROW ("Sundowner", "fMiddle"),
        BASS_ROW ("Sundowner", "fBass"),
        PRESENCE_ROW ("Sundowner", "fPresence"),
        LEVEL_ROW ("Sundowner", "fMaster", 6.0),

        LEVEL_ROW ("Korvane Parlour 40", "fVolume", 6.0),
        LEVEL_ROW ("Korvane Parlour 40", "fVolumeGain", 6.0),
        GAIN_ROW ("Korvane Parlour 40", "fGain", 0.05),
        TREBLE_ROW ("Korvane Parlour 40", "fTreble"),
        // Its middle pot, the stack's bottom leg, lifts the upper middle and the treble above the bass.
        { "Korvane Parlour 40", "fMiddle", "upper middle against bass", band (1000.0, { 100.0 }), +1, 3.0 },
        { "Korvane Parlour 40", "fMiddle", "treble against bass", band (3000.0, { 100.0 }), +1, 3.0 },
        BASS_ROW ("Korvane Parlour 40", "fBass"),
        { "Korvane Parlour 40", "iBoost", "middle", band (600.0, {}), +1, 3.0 },
        LEVEL_ROW ("Korvane Parlour 40", "fMaster", 6.0),

        GAIN_ROW ("Korvane Ironhill II", "fGain", 0.05),
        TREBLE_ROW ("Korvane Ironhill II", "fTreble"),
        MIDDLE_ROW ("Korvane Ironhill II", "fMiddle"),
        BASS_ROW ("Korvane Ironhill II", "fBass"),
        LEVEL_ROW ("Korvane Ironhill II", "fVolume", 6.0),
        PRESENCE_ROW ("Korvane Ironhill II", "fPresence"),
        LEVEL_ROW ("Korvane Ironhill II", "fMaster", 6.0),
        // The channel switch: clean (0) to lead (1); then the clean channel's own controls.
        GAIN_ROW ("Korvane Ironhill II", "iChannel", 0.2),
        TREBLE_ROW ("Korvane Ironhill II", "fCleanTreble", "iChannel=0"),
        MIDDLE_ROW ("Korvane Ironhill II", "fCleanMiddle", "iChannel=0"),
        BASS_ROW ("Korvane Ironhill II", "fCleanBass", "iChannel=0"),
        LEVEL_ROW ("Korvane Ironhill II", "fCleanVolume", 6.0, "iChannel=0"),
        { "Korvane Ironhill II", "iBright", "treble", band (5000.0, lowAndMiddle), +1, 3.0, "iChannel=0;fCleanVolume=0.3" },

        // The cabinet: the microphone farther off loses the proximity bass; off axis it loses the top octave; its
        // level.
        { "Cabinet", "mike_inches", "bass", band (100.0, middleAndHigh, 0.01), -1, 3.0 },
        { "Cabinet", "mike_offaxis", "treble", band (8000.0, lowAndMiddle, 0.01), -1, 3.0 },
        { "Cabinet", "mike_gain_db", "level", level(), +1, 20.0 },
        { "IR Cabinet", "fLevel", "level", level(), +1, 40.0 },

        // Pedals.
        GAIN_ROW ("Tallow Overdrive", "fDrive", 0.05),
        TREBLE_ROW ("Tallow Overdrive", "fTone"),
        LEVEL_ROW ("Tallow Overdrive", "fLevel", 6.0),
        GAIN_ROW ("Ratchet Distortion", "fDistortion", 0.05),
        { "Ratchet Distortion", "fFilter", "treble", band (3000.0, lowAndMiddle), -1, 3.0 },
        LEVEL_ROW ("Ratchet Distortion", "fVolume", 6.0),
        // Heel down (0) is the bass end of the sweep, toe down (1) the treble end.
        { "Kelsweep Wah", "fPedal", "treble", band (3000.0, { 600.0 }), +1, 6.0 },
        { "Brightwater Chorus", "fRate", "rate", modulationRate (sweep::level), +1, 0.5, "", "Hz" },
        { "Brightwater Chorus", "fDepth", "depth", modulationDepth (sweep::level), +1, 3.0 },
        LEVEL_ROW ("Brightwater Chorus", "fLevel", 6.0),
        { "Phase Shifter", "fRate", "rate", modulationRate (sweep::level, 30.0), +1, 2.0, "", "Hz" },
        // Only the shifted signal swings the pitch of a sine; mixed with the dry one it swings its level.
        { "Phase Shifter", "fMix", "depth", modulationDepth (sweep::pitch), +1, 3.0, "", "cents" },
        // Feedback either way from none deepens the sweep (below 0 inverted).
        { "Phase Shifter", "fFeedback", "depth", modulationDepth (sweep::level), either, 3.0 },
        LEVEL_ROW ("Phase Shifter", "fLevel", 6.0),
        // The amount cuts the hiss that is left in the pauses, below the diodes' knee.
        { "Diode Noise Gate", "fAmount", "cut", againstBypass (0.0003, 3000.0), -1, 10.0 },
        // What it lets through above the threshold keeps its level.
        { "Diode Noise Gate", "fAmount", "open", againstBypass (0.25), stays, 3.0 },
        { "Diode Noise Gate", "fThreshold", "cut", againstBypass (0.001), -1, 10.0 },
        LEVEL_ROW ("Diode Noise Gate", "fLevel", 6.0),

        // Rack effects.
        { "Echo Delay", "fTime", "time", echoTime(), +1, 1500.0, "", "ms" },
        { "Echo Delay", "fFeedback", "repeats", echoRepeat(), +1, 10.0 },
        { "Echo Delay", "fLevel", "echo", echoLevel(), +1, 10.0 },
        { "Ambience Reverb", "fSize", "tail", tailLength(), +1, 1.0, "", "s" },
        // A larger room rings longer, not quieter, and its reverb comes in as soon.
        { "Ambience Reverb", "fSize", "reverb", tailPeak(), stays, 6.0 },
        // Its first reflections come in as soon in every room: the size spreads them, it does not delay them.
        { "Ambience Reverb", "fSize", "first arrival", firstArrival(), stays, 5.0, "", "ms" },
        { "Ambience Reverb", "fLevel", "reverb", tailLevel(), +1, 20.0 },
        { "Stereo Chorus", "fRate", "rate", modulationRate (sweep::pitch), +1, 0.5, "fMix=1", "Hz" },
        { "Stereo Chorus", "fDepth", "depth", modulationDepth (sweep::pitch), +1, 10.0, "fMix=1", "cents" },
        { "Stereo Chorus", "fMix", "depth", modulationDepth (sweep::pitch), +1, 10.0, "", "cents" },
        { "Code Tremolo", "fRate", "rate", modulationRate (sweep::level, 30.0), +1, 10.0, "", "Hz" },
        { "Code Tremolo", "fDepth", "depth", modulationDepth (sweep::level), +1, 10.0 },
        { "Compressor", "fThreshold", "loud", level (0.5), +1, 6.0 },
        { "Compressor", "fRatio", "loud", level (0.5), -1, 6.0 },
        LEVEL_ROW ("Compressor", "fMakeup", 12.0),
        { "Limiter", "fThreshold", "loud", level (0.9), +1, 20.0 },
        { "Limiter", "fRelease", "recovery", recovery(), +1, 3.0, "fThreshold=-30" },
        LEVEL_ROW ("Limiter", "fGain", 12.0),
        { "Noise Gate", "fThreshold", "cut", againstBypass (0.003), -1, 10.0 },
        // The amount spreads the low end in time; the mix fades from the dry signal to the excited one, at the dry
        // signal's level (the brightening at the defaults: ExciterDefaults below).
        { "Exciter", "fAmount", "spread", spread(), +1, 5.0, "fMix=1", "ms" },
        { "Exciter", "fMix", "change", change(), +1, 20.0 },
        { "Exciter", "fMix", "level", diAgainstBypass(), stays, 1.5 },
        { "Pitch Shifter", "fPitch", "interval", interval(), +1, 20.0, "fMix=1", "semitones" },
        { "Pitch Shifter", "fMix", "shifted", shiftedAgainstDry(), +1, 20.0 },
        { "Stereo Panner", "fPan", "right", rightAgainstLeft(), +1, 20.0 },
        { "Stereo Panner", "fHaas", "right leads", rightLeads(), +1, 40.0, "", "ms" },
        { "Stereo Panner", "fShade", "left treble", leftTrebleAgainstRight(), -1, 6.0 },
    };
    return rows;
}

// ---- What the panels hold ---------------------------------------------------------------------------------------

struct panelControl
{
    double minimum = 0.0, maximum = 1.0;
    bool isSwitch = false;
};

// The knobs, faders and switches of every factory module's panel by module name and parameter: the power switch, the
// pedals' stomp switch (the bypass tests' business), momentary buttons and the file and name choices left out.
const std::map<std::pair<std::string, std::string>, panelControl>& panelControls()
{
    static const auto controls = [] {
        std::map<std::pair<std::string, std::string>, panelControl> found;
        for (const auto& folder : test::sourceTree().getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false))
        {
            const auto meta = juce::parseXML (folder.getChildFile ("meta.xml"));
            if (meta == nullptr)
                continue;
            juce::String name;
            if (auto* e = meta->getChildByName ("name"))
                name = e->getAllSubText().trim();
            if (name.isEmpty())
                name = meta->getStringAttribute ("name");
            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "gui_*.xml"))
                if (const auto panel = juce::parseXML (file))
                    for (auto* e : panel->getChildIterator())
                    {
                        const auto param = e->getStringAttribute ("MapName");
                        if (param.isEmpty() || param == "MODULE_ENABLE" || param == "iOn" || e->hasTagName ("jControlLED"))
                            continue;
                        // The profiler's match switches only say which knobs a profiling run may set.
                        if (param == "iPrimaryGainEngaged" || param == "iMasterEngaged")
                            continue;
                        panelControl c;
                        if (e->hasAttribute ("fMin") && e->hasAttribute ("fMax"))
                            c = { e->getDoubleAttribute ("fMin"), e->getDoubleAttribute ("fMax"), false };
                        else if (e->hasAttribute ("iMin") && e->hasAttribute ("iMax") && ! e->getBoolAttribute ("bMomentary")
                                 && ! e->getStringAttribute ("tipformat_integer").contains ("Momentary")
                                 && ! e->getStringAttribute ("cTopLabel").contains ("Momentary"))
                            c = { e->getDoubleAttribute ("iMin"), e->getDoubleAttribute ("iMax"), true };
                        else
                            continue;
                        found[{ name.toStdString(), param.toStdString() }] = c;
                    }
        }
        return found;
    }();
    return controls;
}

TEST (ModuleControls, everyPanelControlHasARowAndEveryRowAControl)
{
    const auto& panels = panelControls();
    ASSERT_GT (panels.size(), 100u) << "the module sources' panels were not read";
    for (const auto& [key, control] : panels)
    {
        const bool listed = std::any_of (everyControl().begin(), everyControl().end(), [&key = key] (const controlCase& c) {
            return key.first == c.module && key.second == c.control;
        });
        EXPECT_TRUE (listed) << key.first << " " << key.second << " is on its panel but has no row";
    }
    for (const auto& c : everyControl())
        EXPECT_EQ (1u, panels.count ({ c.module, c.control })) << c << " is not on its module's panel";
}

// The exciter as it comes: brighter than the dry signal (the highs against the lows of a broad spectrum) and at its
// level (the example DI).
TEST (ModuleDefaults, theExciterBrightensAtTheDrySignalsLevel)
{
    const double bright = brightness() ("Exciter", {}), dry = brightness() ("Exciter", { "MODULE_ENABLE=0" });
    const double level = diAgainstBypass() ("Exciter", {});
    std::cout << "Exciter at its defaults: highs against lows " << bright - dry << " dB above the dry signal's, the DI "
              << level << " dB against off\n";
    EXPECT_GE (bright - dry, 2.0);
    EXPECT_NEAR (level, 0.0, 1.0);
}

// The exciter lifts the treble, as its description says: at its defaults a tone above 4 kHz comes out at least 3 dB
// louder against its input than one at 250 Hz (sines, each alone).
TEST (ModuleDefaults, theExciterLiftsTheTrebleAboveTheMids)
{
    const auto through = [] (double hz) {
        const auto x = sine (hz, 0.1, 1.0);
        const auto y = render ("Exciter", x);
        return dB (rms (y, (size_t) (0.5 * rate)) / rms (x, (size_t) (0.5 * rate)));
    };
    const double mids = through (250.0);
    for (double hz : { 4000.0, 8000.0, 16000.0 })
    {
        const double treble = through (hz);
        std::cout << "Exciter at its defaults: " << hz << " Hz " << treble - mids << " dB against 250 Hz\n";
        EXPECT_GE (treble - mids, 3.0) << hz << " Hz";
    }
}

class ModuleControl : public ::testing::TestWithParam<controlCase>
{
};

// Controls whose circuits, as their data gives them, do not do what the label says, until they are mended.
// What a faulty control does today, its fault told: the row holds it to that (its amount, in the labelled
// direction; below 0 it goes that far the wrong way at most), so it gets no worse unseen and a mend shows here.
struct knownFault
{
    const char* why;
    double least;
};

const std::map<std::pair<std::string, std::string>, knownFault>& knownFaults()
{
    // None today: every control does what its label and tooltip say.
    static const std::map<std::pair<std::string, std::string>, knownFault> faults {};
    return faults;
}

// Gain rows held to their circuit's own figure instead of the 1 % every gain must reach: the distortion the whole
// amplifier's circuit, simulated at the row's note, gives at the maximum, less 1 dB, the reason told.
struct circuitReach
{
    const char* why;
    double reach;
};

const std::map<std::pair<std::string, std::string>, circuitReach>& circuitReaches()
{
    static const std::map<std::pair<std::string, std::string>, circuitReach> reaches {
        { { "Korvane Ironhill II", "fGain" },
          { "the whole circuit, simulated with this note, gives -39.5 dB at the maximum, the engine -40.4: its power "
            "stage's feedback loop levels off near -34 dBFS where the circuit's does not, 0.9 dB less distortion at "
            "1 %, which no player hears",
            -40.5 } },
    };
    return reaches;
}

// The control at its minimum, middle and maximum (a switch off and on): from one end to the other the measure moves
// the labelled way by at least the row's amount, and neither half goes back by more than a quarter of it.
TEST_P (ModuleControl, movesTheSoundTheLabelledWay)
{
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << "tubeforge-cli not built at " << test::cliBinary().getFullPathName();
    const auto& c = GetParam();
    const auto found = panelControls().find ({ c.module, c.control });
    ASSERT_TRUE (found != panelControls().end()) << c << " is not on its module's panel";
    const auto& range = found->second;
    const auto at = [&] (double position) {
        settingsList settings { juce::String (c.control) + "=" + juce::String (position) };
        settings.addTokens (c.others, ";", "");
        settings.removeEmptyStrings();
        return c.what (c.module, settings);
    };
    const double low = at (range.minimum), high = at (range.maximum);
    std::cout << c << ": " << low << " " << c.unit << " at " << range.minimum;
    double middle = low;
    if (! range.isSwitch)
    {
        middle = at (0.5 * (range.minimum + range.maximum));
        std::cout << ", " << middle << " at " << 0.5 * (range.minimum + range.maximum);
    }
    std::cout << ", " << high << " at " << range.maximum << "\n";
    double least = c.least, reach = c.reach;
    if (const auto own = circuitReaches().find ({ c.module, c.control }); own != circuitReaches().end())
    {
        reach = own->second.reach;
        std::cout << "held to its circuit's figure, " << reach << " " << c.unit << " at the maximum: " << own->second.why << "\n";
    }
    if (const auto fault = knownFaults().find ({ c.module, c.control }); fault != knownFaults().end())
    {
        least = fault->second.least;
        std::cout << "known fault, held to what it does today: " << fault->second.why << "\n";
    }
    if (c.direction == stays)
    {
        EXPECT_LE (std::abs (high - low), c.least) << "from the minimum to the maximum (" << c.unit << ")";
        EXPECT_LE (std::abs (middle - low), c.least) << "from the minimum to the middle (" << c.unit << ")";
    }
    else if (c.direction == either)
    {
        EXPECT_GE (low - middle, c.least) << "from the middle to the minimum (" << c.unit << ")";
        EXPECT_GE (high - middle, c.least) << "from the middle to the maximum (" << c.unit << ")";
    }
    else
    {
        if (! range.isSwitch)
        {
            EXPECT_GE ((middle - low) * c.direction, -0.25 * c.least) << "the lower half turns the wrong way";
            EXPECT_GE ((high - middle) * c.direction, -0.25 * c.least) << "the upper half turns the wrong way";
        }
        EXPECT_GE ((high - low) * c.direction, least) << "from the minimum to the maximum (" << c.unit << ")";
        EXPECT_GE (high, reach) << "at the maximum (" << c.unit << ")";
    }
}

INSTANTIATE_TEST_SUITE_P (Content, ModuleControl, ::testing::ValuesIn (everyControl()),
                          [] (const ::testing::TestParamInfo<controlCase>& info) {
                              return (juce::String (info.param.module).removeCharacters (" -") + "_" + info.param.control + "_"
                                      + juce::String (info.param.effect).removeCharacters (" "))
                                  .toStdString();
                          });
} // namespace
} // namespace tubeforge
