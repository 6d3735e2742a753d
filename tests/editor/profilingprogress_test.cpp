// The tone-matching capture's progress dialog over a live editor: the engine opens it when a capture starts, it shows
// the engine's progress reading, its button stops the capture, and a complete run closes it and starts its follow-up.
#include "engine/engine.h"
#include "gui/editor/profilenaming.h"
#include "gui/tonematch/inputtmxreset.h"
#include "gui/tonematch/profilingprogress.h"
#include "gui/editor/titlebar.h"
#include "gui/presets/bankpanel.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/banklist.h"
#include "gui/presets/choosefile.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/presetstrip.h"
#include "gui/controls/textdisplay.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/kinds/mixerdialog.h"
#include "gui/kinds/mixerpanel.h"
#include "tonematch/profiler/profilerfiles.h"
#include "tests/editor/editorfixture.h"
#include "tests/engine/loudness.h"

#include <gtest/gtest.h>

#include <iostream>

namespace tubeforge::test
{
namespace
{
struct captureCase
{
    const char* label;
    const char* message;
    const char* title;
    const char* cancel;
    const char* progress;
    bool input;
};

const captureCase outputCapture { "output", "profilenow", "Profiling sound of preset...", "profilecancel",
                                  "profileprogress", false };
const captureCase inputCapture { "input", "pickupprofilenow", "Profiling sound of guitar...", "pickupprofilecancel",
                                 "pickupprofileprogress", true };

// Plays seconds of white noise (full scale unless a level is given) through the processor, as a host would.
void playNoise (editorWorld& w, double seconds, int seed, float level = 1.0f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float s = level * (random.nextFloat() * 2.0f - 1.0f);
            block.setSample (0, i, s);
            block.setSample (1, i, s);
        }
        w.processor->processBlock (block, midi);
    }
}

double progressOf (editorWorld& w, const captureCase& c)
{
    return (double) w.engine().getParameterValue (c.progress);
}

int routing (editorWorld& w)
{
    return (int) w.engine().getParameterValue ("global_streaming_routing");
}

class captureDialog : public ::testing::TestWithParam<captureCase>
{
};
} // namespace

TEST_P (captureDialog, opensWhenTheCaptureStartsAndShowsTheEnginesProgress)
{
    const auto& c = GetParam();
    editorWorld w;
    const int before = routing (w);
    w.engine().paramToCore (c.message, 1, true, true);
    auto* dialog = findOpen<profilingprogress> (w.window->content());
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (dialog->getTitleBar(), nullptr);
    EXPECT_EQ (dialog->getTitleBar()->getTitle(), juce::String (c.title));
    EXPECT_EQ (dialog->getCancelMessageName(), juce::String (c.cancel));
    EXPECT_EQ (dialog->getProgressMessageName(), juce::String (c.progress));
    EXPECT_EQ (dialog->isInputProfiling(), c.input);
    EXPECT_EQ (dialog->getWidth(), 500);
    EXPECT_EQ (dialog->getHeight(), 200);
    EXPECT_EQ (routing (w), c.input ? 3 : before);

    playNoise (w, 5.0, 7);
    const double p = progressOf (w, c);
    // Five seconds of a ten-second capture: the bar has moved and not finished.
    ASSERT_GT (p, 0.0);
    ASSERT_LT (p, 0.8);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getShownProgress() == p; }));
    // Full-scale noise is loud enough for the instrument's capture, and the default preset plays it loud enough for
    // the output's: neither dialog asks to play louder.
    const bool quiet = (int) w.engine().getParameterValue (juce::String (c.progress) + "_status") == 1;
    EXPECT_FALSE (quiet);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStatusText().isEmpty(); }));
    EXPECT_FALSE (dialog->isProgressFinished());
    snapshot (w.window->content(), juce::String ("profiling_progress_") + c.label);
}

TEST_P (captureDialog, itsButtonStopsTheCaptureAndRestoresTheRouting)
{
    const auto& c = GetParam();
    editorWorld w;
    const int before = routing (w);
    w.engine().paramToCore (c.message, 1, true, true);
    auto* dialog = findOpen<profilingprogress> (w.window->content());
    ASSERT_NE (dialog, nullptr);
    playNoise (w, 3.0, 8);
    const double p = progressOf (w, c);
    ASSERT_GT (p, 0.0);
    dialog->defaultButtonPressed();
    pump (60);
    EXPECT_EQ (findOpen<profilingprogress> (w.window->content()), nullptr);
    EXPECT_EQ (routing (w), before);
    // The stopped capture records no more.
    playNoise (w, 2.0, 9);
    EXPECT_EQ (progressOf (w, c), p);
}

INSTANTIATE_TEST_SUITE_P (captures, captureDialog, ::testing::Values (outputCapture, inputCapture),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (profilingProgress, aCompleteInstrumentRunClosesItAndOpensTheNamingDialog)
{
    editorWorld w;
    const int before = routing (w);
    w.engine().paramToCore ("pickupprofilenow", 1, true, true);
    ASSERT_NE (findOpen<profilingprogress> (w.window->content()), nullptr);
    playNoise (w, 14.0, 10);
    ASSERT_TRUE (pumpUntil ([&] { return findOpen<profilingprogress> (w.window->content()) == nullptr; }));
    EXPECT_EQ (routing (w), before);
    EXPECT_EQ ((double) w.engine().getParameterValue ("pickupprofileprogress"), 2.0);
    // The follow-up was taken by the dialog: nothing is left for another.
    EXPECT_FALSE (w.engine().takeDescribeAfterProfiling());
    auto* naming = findOpen<tmx_description_entry> (w.window->content());
    ASSERT_NE (naming, nullptr);
    snapshot (w.window->content(), "profiling_progress_then_naming");
}

TEST (profilingProgress, anInputCaptureStartedWithoutDescribingGoesOnAfterTheButton)
{
    editorWorld w;
    w.engine().paramToCore ("pickupprofilenow", 0, true, true);
    auto* dialog = findOpen<profilingprogress> (w.window->content());
    ASSERT_NE (dialog, nullptr);
    playNoise (w, 2.0, 11);
    const double p = progressOf (w, inputCapture);
    dialog->defaultButtonPressed();
    pump (60);
    EXPECT_EQ (findOpen<profilingprogress> (w.window->content()), nullptr);
    playNoise (w, 2.0, 12);
    EXPECT_GT (progressOf (w, inputCapture), p);
}

// An instrument played too softly: "Insufficient volume!" instead of the percentage until it is played louder; the
// run is not finished by the quiet part.
TEST (profilingProgress, aQuietInstrumentIsToldToPlayLouder)
{
    editorWorld w;
    w.engine().paramToCore ("pickupprofilenow", 0, true, true);
    auto* dialog = findOpen<profilingprogress> (w.window->content());
    ASSERT_NE (dialog, nullptr);
    playNoise (w, 2.0, 13, 0.01f);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStatusText() == "Insufficient volume!"; }));
    // No chunk was kept: the progress is at most the chunk being recorded (16384 of 10 s at 48 kHz).
    EXPECT_LT (progressOf (w, inputCapture), 16384.0 / 480000.0);
    snapshot (w.window->content(), "profiling_progress_quiet");
    playNoise (w, 2.0, 14);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStatusText().isEmpty(); }));
    EXPECT_GT (progressOf (w, inputCapture), 0.0);
    EXPECT_LT (progressOf (w, inputCapture), 1.0);
}

TEST (profilingProgress, aQuickCaptureOpensNoDialog)
{
    editorWorld w;
    w.engine().paramToCore ("profilenowquick", 0, true, true);
    pump (60);
    EXPECT_EQ (findOpen<profilingprogress> (w.window->content()), nullptr);
}
// The reset dialog's "Record..." profiles the instrument now and ends in the naming step; the named profile is then
// offered by the next reset dialog.
TEST (profilingProgress, recordInTheResetDialogEndsInTheNamingStepWhoseNameIsOfferedNextTime)
{
    editorWorld w;
    const auto folder = editorDataFolder().getChildFile ("profiles/input_options");
    const auto saved = folder.getChildFile ("Strat bridge.tmxprofile");
    saved.deleteFile();
    w.engine().showInputProfileDialog ("guitar");
    auto* reset = findOpen<input_tmx_reset_ir> (w.window->content());
    ASSERT_NE (reset, nullptr);
    w.click (reset->getRecordButton());
    ASSERT_TRUE (pumpUntil ([&] { return findOpen<profilingprogress> (w.window->content()) != nullptr; }));
    EXPECT_EQ (findOpen<input_tmx_reset_ir> (w.window->content()), nullptr);
    EXPECT_TRUE (findOpen<profilingprogress> (w.window->content())->isInputProfiling());
    playNoise (w, 14.0, 13);
    ASSERT_TRUE (pumpUntil ([&] { return findOpen<tmx_description_entry> (w.window->content()) != nullptr; }));
    EXPECT_EQ (findOpen<profilingprogress> (w.window->content()), nullptr);
    auto* naming = findOpen<tmx_description_entry> (w.window->content());
    naming->getNameField().setText ("Strat bridge", true);
    snapshot (w.window->content(), "reset_record_then_naming");
    naming->defaultButtonPressed();
    ASSERT_TRUE (pumpUntil ([&] { return saved.existsAsFile(); }));
    EXPECT_EQ (findOpen<tmx_description_entry> (w.window->content()), nullptr);

    w.engine().showInputProfileDialog ("guitar");
    auto* again = findOpen<input_tmx_reset_ir> (w.window->content());
    ASSERT_NE (again, nullptr);
    auto& combo = again->getProfiles().getCombo();
    juce::StringArray offered;
    for (int i = 0; i < combo.getNumItems(); ++i)
        offered.add (combo.getItemText (i));
    EXPECT_TRUE (offered.contains ("Strat bridge")) << offered.joinIntoString (", ");
}

TEST (profilingProgress, theEnginesResetQuestionOpensTheResetDialogOverTheEditor)
{
    editorWorld w;
    w.engine().showInputProfileDialog ("guitar");
    EXPECT_NE (findOpen<input_tmx_reset_ir> (w.window->content()), nullptr);
}
namespace
{
// The share of a signal's power in its sample-to-sample differences: higher for a brighter sound.
double brightness (const std::vector<float>& x)
{
    double all = 0.0, diff = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        all += (double) x[i] * x[i];
        diff += (double) (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    }
    return all > 0.0 ? diff / all : 0.0;
}

// What the preset plays for seconds of white noise (the left channel).
std::vector<float> outputForNoise (editorWorld& w, double seconds, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float s = 0.5f * (random.nextFloat() * 2.0f - 1.0f);
            block.setSample (0, i, s);
            block.setSample (1, i, s);
        }
        w.processor->processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
    }
    return out;
}
// The wanted sound: noise through a gentle low-pass, much darker than the preset.
std::vector<float> darkRecording()
{
    std::vector<float> wanted ((size_t) (12 * 48000));
    juce::Random random (77);
    float y = 0.0f;
    for (auto& v : wanted)
    {
        y += 0.02f * ((random.nextFloat() * 2.0f - 1.0f) - y);
        v = 4.0f * y;
    }
    return wanted;
}

// The way a player goes from the output mixer: profile the preset (its capture runs to its end), DONE brings the
// profile browser, the recording is imported into it and its bundle unfolded (its rows folded), which is returned.
bankwithpresetspanel* profileThenImport (editorWorld& w, const juce::File& reference)
{
    w.gui().getTitleBar()->say ("jControl", "mixer_out");
    pump (50);
    EXPECT_NE (w.gui().getTitleBar()->getOpenMixer(), nullptr);
    w.engine().paramToCore ("profilenow", 1, true, true);
    EXPECT_NE (findOpen<profilingprogress> (w.window->content()), nullptr);
    playNoise (w, 14.0, 10, 0.5f);
    if (! pumpUntil ([&] { return findOpen<presetmanagerTMX> (w.window->content()) != nullptr; }))
    {
        ADD_FAILURE() << "the end of the capture brought no profile browser";
        return nullptr;
    }
    auto* browser = findOpen<presetmanagerTMX> (w.window->content());
    auto* list = dynamic_cast<bankbackgroundpanelTMX*> (browser->getBankList());
    if (list == nullptr)
        return nullptr;
    setFileChoiceForTesting ({ [reference] (const juce::String&, bool, const juce::File&) { return reference; } });
    w.window->mouseMove (w.centreOf (list->getImportButton()));
    w.click (list->getImportButton());
    pump (100);
    clearFileChoiceForTesting();
    auto* own = list->findBankPanel ("profiles/output/My recordings");
    if (own == nullptr)
    {
        ADD_FAILURE() << "the imported recording is not listed";
        return nullptr;
    }
    own->getBankStrip()->say ("jControl", "unfold", 1);
    pump (50);
    EXPECT_EQ (own->getRows().size(), 1u);
    return own;
}

// The message dialog open below root (null when none is open) and its message ("" when none is open).
dovivovaMessageDialog* openMessageDialog (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* d = dynamic_cast<dovivovaMessageDialog*> (c); d != nullptr && d->isShowing() && ! d->isClosing())
            return d;
        if (auto* inner = openMessageDialog (*c))
            return inner;
    }
    return nullptr;
}

juce::String openMessage (juce::Component& root)
{
    auto* d = openMessageDialog (root);
    return d != nullptr ? d->getMessage() : juce::String();
}
} // namespace

// The whole way a player takes: profile the preset (its capture runs to its end), DONE brings the profile browser,
// a recording of the wanted sound is imported into it and matched with its row's quick compute; the preset then sounds
// closer to the recording than before.
TEST (toneMatching, profilingThePresetThenMatchingAnImportedRecordingMovesTheSoundTowardIt)
{
    editorWorld w;
    const auto wanted = darkRecording();
    temporaryFolder elsewhere;
    const auto reference = elsewhere.file ("Dark amp.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (reference, wanted, 48000.0, 24).wasOk());
    const double target = brightness (wanted);
    const double before = brightness (outputForNoise (w, 2.0, 21));

    auto* own = profileThenImport (w, reference);
    ASSERT_NE (own, nullptr);
    own->say ("unfold preset", "Dark amp.wav");
    own->say ("refreshstrip");
    pump (50);
    auto* row = own->findRow ("Dark amp.wav");
    ASSERT_NE (row, nullptr);
    auto* quick = row->findControl ("quick compute");
    ASSERT_NE (quick, nullptr) << "the imported recording cannot be matched";
    w.window->mouseMove (w.centreOf (*quick));
    w.click (*quick);
    pump (200);
    snapshot (w.window->content(), "tone_matching_imported_and_matched");
    if (auto* open = findOpen<presetmanagerTMX> (w.window->content()))
        open->sayAndClose ({});
    pump (100);
    const double after = brightness (outputForNoise (w, 2.0, 21));
    std::cout << "brightness: preset " << before << ", matched " << after << ", recording " << target << "\n";
    EXPECT_LT (std::abs (after - target), 0.5 * std::abs (before - target))
        << "the match did not move the sound toward the recording";
}

// "Select", the one button of a folded recording's row, matches the preset to it: the sound moves toward the
// recording, the output mixer shows the match by the recording's name, and the level change is said over the editor,
// the figure what the preset's level does.
TEST (toneMatching, selectOnAFoldedRecordingAppliesTheMatchShowsItAndSaysTheLevel)
{
    editorWorld w;
    const auto wanted = darkRecording();
    temporaryFolder elsewhere;
    const auto reference = elsewhere.file ("Dark amp.wav");
    ASSERT_TRUE (tonematch::writeMonoWav (reference, wanted, 48000.0, 24).wasOk());
    const double target = brightness (wanted);
    const auto plainOutput = outputForNoise (w, 2.0, 21);
    const double before = brightness (plainOutput);

    auto* own = profileThenImport (w, reference);
    ASSERT_NE (own, nullptr);
    auto* row = own->findRow ("Dark amp.wav");
    ASSERT_NE (row, nullptr);
    auto* mixer = dynamic_cast<mixerio_forced*> (w.gui().getTitleBar()->getOpenMixer());
    ASSERT_NE (mixer, nullptr);
    auto* status = dynamic_cast<jControlTextDisplay*> (mixer->getPanel().findControl ("tmx_match_status"));
    ASSERT_NE (status, nullptr) << "the output mixer shows no match state";
    EXPECT_EQ (status->getShownText(), "No tone match");
    const auto statusBefore = status->createComponentSnapshot (status->getLocalBounds());
    auto* select = row->findControl ("file");
    ASSERT_NE (select, nullptr) << "the folded row has no Select";
    EXPECT_EQ (row->findControl ("quick compute"), nullptr) << "the row is not folded";
    w.window->mouseMove (w.centreOf (*select));
    w.click (*select);
    ASSERT_TRUE (pumpUntil ([&] { return openMessage (w.window->content()).isNotEmpty(); }, 10000))
        << "the match's level change was not said";
    const auto said = openMessage (w.window->content());
    snapshot (w.window->content(), "tone_matching_select_says_level");
    openMessageDialog (w.window->content())->sayAndClose ({});
    if (auto* open = findOpen<presetmanagerTMX> (w.window->content()))
        open->sayAndClose ({});
    pump (200);

    // The sound moved toward the recording.
    const auto matchedOutput = outputForNoise (w, 2.0, 21);
    const double after = brightness (matchedOutput);
    std::cout << "brightness: preset " << before << ", matched " << after << ", recording " << target << "\n";
    EXPECT_LT (std::abs (after - target), 0.5 * std::abs (before - target)) << "Select did not apply the match";

    // The mixer shows it.
    mixer->getPanel().repollControls (false);
    pump (100);
    EXPECT_TRUE (status->getShownText().contains ("Dark amp")) << status->getShownText();
    const auto statusAfter = status->createComponentSnapshot (status->getLocalBounds());
    int changed = 0;
    for (int y = 0; y < statusAfter.getHeight(); ++y)
        for (int x = 0; x < statusAfter.getWidth(); ++x)
            changed += statusBefore.getPixelAt (x, y) != statusAfter.getPixelAt (x, y);
    EXPECT_GT (changed, 50) << "the mixer's match field looks as it did without a match";
    snapshot (w.window->content(), "tone_matching_select_shown_on_mixer");

    // The figure said is what the preset's level did on what was played for the match (the same noise).
    const auto settled = [] (const std::vector<float>& x) { return std::vector<float> (x.begin() + (std::ptrdiff_t) (x.size() / 4), x.end()); };
    const double measured = integratedLoudness ({ settled (matchedOutput) }) - integratedLoudness ({ settled (plainOutput) });
    std::cout << "said: " << said << "; measured " << measured << " LU\n";
    ASSERT_TRUE (said.contains (" dB louder") || said.contains (" dB quieter")) << said;
    const auto figure = said.fromFirstOccurrenceOf ("recorded for it ", false, false);
    const double saidDb = figure.getDoubleValue() * (said.contains (" dB louder") ? 1.0 : -1.0);
    EXPECT_NEAR (measured, saidDb, 1.0) << said;
}
} // namespace tubeforge::test
