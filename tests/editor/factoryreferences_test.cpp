// The factory bundle of reference recordings, the way a player meets it: the output's capture ends in the profile
// browser, which lists "Factory Amps" with its recordings and picture; "Select" on a recording brings the sound of the
// preset played towards the recording's.
#include "framework/guitardi.h"
#include "gui/controls/textdisplay.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/editor/titlebar.h"
#include "gui/presets/bankpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/metainfo.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/presetstrip.h"
#include "storage/archive.h"
#include "storage/audioformats.h"
#include "tests/editor/editorfixture.h"
#include "tests/tonematch/noisesignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace tubeforge::test
{
namespace
{
constexpr const char* bundleId = "profiles/output/Factory Amps.sa";
constexpr double rate = 48000.0;

// What the preset plays for the synthetic DI (the left channel), as a host plays it in blocks of 512.
std::vector<float> play (editorWorld& w, const std::vector<float>& input)
{
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (size_t done = 0; done + 512 <= input.size(); done += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input.data() + done, 512);
        w.processor->processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }
    return out;
}

// A recording of the factory bundle, decoded (empty when it is missing or does not decode).
std::vector<float> recording (const juce::String& name)
{
    auto bundle = openSimpleArchive (editorDataFolder().getChildFile (bundleId).getFullPathName());
    if (bundle == nullptr)
        return {};
    OggOpusAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (bundle->createInputStream (name + ".opus").release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> audio (1, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, false);
    return { audio.getReadPointer (0), audio.getReadPointer (0) + audio.getNumSamples() };
}

// How far apart two sounds' spectral shapes are: the RMS difference of their third-octave levels (100 Hz to 10 kHz),
// each taken relative to its own mean, so that loudness does not count.
double shapeDistanceDb (const std::vector<float>& a, const std::vector<float>& b)
{
    auto shape = [] (const std::vector<float>& x) {
        auto bands = noisesignals::thirdOctaves (x);
        double mean = 0.0;
        for (double v : bands)
            mean += v / (double) bands.size();
        for (double& v : bands)
            v -= mean;
        return bands;
    };
    const auto sa = shape (a), sb = shape (b);
    double sum = 0.0;
    for (size_t k = 0; k < sa.size(); ++k)
        sum += (sa[k] - sb[k]) * (sa[k] - sb[k]);

    return std::sqrt (sum / (double) sa.size());
}

// The way a player goes: open the output mixer, capture the preset while playing the guitar (its capture runs to its
// end); the profile browser it brings is returned with the factory bundle's panel unfolded (null after a failure).
bankwithpresetspanel* captureThenBrowse (editorWorld& w)
{
    w.gui().getTitleBar()->say ("jControl", "mixer_out");
    pump (50);
    w.engine().paramToCore ("profilenow", 1, true, true);
    play (w, syntheticGuitarDi (rate, (int) (14 * rate)));
    if (! pumpUntil ([&] { return findOpen<presetmanagerTMX> (w.window->content()) != nullptr; }))
    {
        ADD_FAILURE() << "the end of the capture brought no profile browser";
        return nullptr;
    }
    auto* list = findOpen<presetmanagerTMX> (w.window->content())->getBankList();
    auto* factory = list->findBankPanel (bundleId);
    if (factory == nullptr)
    {
        ADD_FAILURE() << "the profile browser does not list the factory references";
        return nullptr;
    }
    factory->getBankStrip()->say ("jControl", "unfold", 1);
    pump (50);
    return factory;
}

juce::StringArray shownNames (const bankwithpresetspanel& panel)
{
    juce::StringArray names;
    for (auto* row : panel.getRows())
        names.add (row->getShownName());
    return names;
}
} // namespace

// The browser the capture brings lists the factory bundle first, under its name, read-only, with its four
// recordings; a recording unfolded shows the bundle's picture and the recording's text.
TEST (factoryReferences, theProfileBrowserListsThemWithTheirPictureAndText)
{
    editorWorld w;
    auto* factory = captureThenBrowse (w);
    ASSERT_NE (factory, nullptr);
    auto* list = findOpen<presetmanagerTMX> (w.window->content())->getBankList();
    ASSERT_FALSE (list->getBankPanels().empty());
    EXPECT_EQ (list->getBankPanels()[0], factory) << "packed bundles come first";
    EXPECT_TRUE (factory->getBank().isPacked) << "the factory bundle is not read-only";
    auto* title = dynamic_cast<jControlTextDisplay*> (factory->getBankStrip()->findControl ("bankname"));
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (title->getShownText(), "Factory Amps");
    EXPECT_EQ (shownNames (*factory).joinIntoString (", "), "8808 Clean, AC30 Clean, Ashgrove Crunch, Ironhill II Lead");

    factory->say ("unfold preset", "AC30 Clean.opus");
    factory->say ("refreshstrip");
    pump (50);
    auto* info = dynamic_cast<preset_metainfo_TMX*> (factory->getMetaPanel());
    ASSERT_NE (info, nullptr);
    const auto text = info->getDescriptionEditor().getText();
    EXPECT_TRUE (text.contains ("Four factory presets recorded from the program's own output")) << text;
    EXPECT_TRUE (text.contains ("The Quill AC30 into the cabinet")) << text;

    // The picture as the panel shows it, against the bundle's picture.
    auto bundle = openSimpleArchive (editorDataFolder().getChildFile (bundleId).getFullPathName());
    ASSERT_NE (bundle, nullptr);
    juce::MemoryBlock jpeg;
    ASSERT_TRUE (bundle->readMemoryBlock ("generic.jpg", jpeg));
    const auto picture = juce::ImageFileFormat::loadFrom (jpeg.getData(), jpeg.getSize());
    ASSERT_TRUE (picture.isValid());
    const auto shown = info->createComponentSnapshot (info->getLocalBounds());
    int alike = 0, compared = 0;
    for (int y = 0; y < picture.getHeight() && 2 + y < shown.getHeight(); y += 2)
        for (int x = 0; x < picture.getWidth() && 10 + x < shown.getWidth(); x += 2)
        {
            const auto p = picture.getPixelAt (x, y), s = shown.getPixelAt (10 + x, 2 + y);
            alike += std::abs (p.getRed() - s.getRed()) + std::abs (p.getGreen() - s.getGreen())
                         + std::abs (p.getBlue() - s.getBlue())
                     < 30;
            ++compared;
        }
    EXPECT_GT (alike, compared * 9 / 10) << "the recording's picture is not shown (" << alike << " of " << compared
                                          << " pixels alike)";
    snapshot (w.window->content(), "profile-browser-factory-references");
    findOpen<presetmanagerTMX> (w.window->content())->sayAndClose ({});
    pump (50);
}

// A recording, the factory preset it was made of, and the factory preset played when it is selected (one that sounds
// far from it).
struct referenceCase
{
    const char* recording;
    const char* madeOf;
    const char* playing;
};

// Each case starts with the recording decoded and an editor whose processor plays a factory preset.
class factoryReference : public ::testing::TestWithParam<referenceCase>
{
protected:
    void SetUp() override
    {
        wanted = recording (name);
        ASSERT_GT (wanted.size(), (size_t) (4 * rate)) << "no recording " << name;
        riff = syntheticGuitarDi (rate, (int) wanted.size());
    }
    bool loads (editorWorld& w, const char* presetId)
    {
        const bool loaded = w.engine().loadPreset ("factory_amps.sa", presetId);
        pump (200);
        return loaded;
    }

    const juce::String name { GetParam().recording };
    std::vector<float> wanted, riff;
};

// "Select" on a factory recording brings the third-octave shape of what the preset plays on the guitar close to the
// recording's, from several decibels apart. The guitar is the riff the recordings were made with, played from its
// start through the capture, so that what is left apart is the match's doing, not a different choice of notes. (The
// match caps its boosts: the default preset, dark, matched to the bright AC30 stays 2.5-4 dB short above 6 kHz, 1.7 dB
// in all; the presets played here are each far from their recording without needing that.)
TEST_P (factoryReference, selectBringsTheSoundToTheRecording)
{
    editorWorld w;
    ASSERT_TRUE (loads (w, GetParam().playing));
    const double before = shapeDistanceDb (play (w, riff), wanted);

    auto* factory = captureThenBrowse (w);
    ASSERT_NE (factory, nullptr);
    auto* row = factory->findRow (name + ".opus");
    ASSERT_NE (row, nullptr);
    auto* select = row->findControl ("file");
    ASSERT_NE (select, nullptr) << "the folded row has no Select";
    w.window->mouseMove (w.centreOf (*select));
    w.click (*select);
    ASSERT_TRUE (pumpUntil ([&] { return findOpen<dovivovaMessageDialog> (w.window->content()) != nullptr; }))
        << "the match was not made";
    snapshot (w.window->content(), "factory-reference-selected-" + name.removeCharacters (" "));
    findOpen<dovivovaMessageDialog> (w.window->content())->sayAndClose ({});
    if (auto* open = findOpen<presetmanagerTMX> (w.window->content()))
        open->sayAndClose ({});
    pump (100);

    const double after = shapeDistanceDb (play (w, riff), wanted);
    std::cout << name << ": third-octave shape " << before << " dB from the recording before, " << after
              << " dB after Select\n";
    EXPECT_LT (after, 1.5) << "Select did not bring the sound to the recording";
    EXPECT_LT (after, before / 4.0) << "Select did not bring the sound to the recording";
}

// A recording sounds as its preset plays the riff: the same spectral shape and level.
TEST_P (factoryReference, isItsPresetPlayingTheRiff)
{
    editorWorld w;
    ASSERT_TRUE (loads (w, GetParam().madeOf));
    const auto played = play (w, riff);
    auto rms = [] (const std::vector<float>& x) {
        double sum = 0.0;
        for (float v : x)
            sum += (double) v * v;
        return 10.0 * std::log10 (sum / (double) x.size());
    };
    const double apart = shapeDistanceDb (played, wanted);
    std::cout << name << ": " << apart << " dB from its preset's shape, levels " << rms (played) << " and "
              << rms (wanted) << " dB\n";
    EXPECT_LT (apart, 0.1) << name << " is not the sound of its preset";
    EXPECT_NEAR (rms (played), rms (wanted), 0.2) << name << " is not as loud as its preset";
}

INSTANTIATE_TEST_SUITE_P (recordings, factoryReference,
                          ::testing::Values (referenceCase { "8808 Clean", "8808_clean", "ac30_clean" },
                                             referenceCase { "AC30 Clean", "ac30_clean", "ironhill2_clean" },
                                             referenceCase { "Ashgrove Crunch", "ashgrove_crunch", "m36_crunch" },
                                             referenceCase { "Ironhill II Lead", "ironhill2_lead", "ac30_clean" }),
                          [] (const auto& info) {
                              return (juce::String (info.param.recording).removeCharacters (" ") + "_from_" + info.param.playing).toStdString();
                          });
} // namespace tubeforge::test
