// The "Audition" preview of the profiler's file choosers: it follows the selection of a real file browser and tells
// the engine which file to play, and stops the audition when the selection moves or the chooser closes.
#include "guitestsupport.h"

#include "gui/tonematch/auditionpreview.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Drives the preview with files selected directly or through a real browser and records what it
// tells the engine. A recording listener turns each message into key=value text, which the browser
// test compares after each step and clears in between. Starting sends the file's path under
// audition_absolute_path, and stopping sends the same key with an empty value. The listener is
// declared before the preview because the preview still sends a message while it is destroyed.
class engineEar : public genericlistener
{
public:
    void say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&) override
    {
        // Doubles get one decimal, so a gain of 0 reads 0.0; an empty value leaves nothing after
        // the equals sign. The second and third values are dropped.
        heard.add (key + "=" + (value1.isDouble() ? juce::String ((double) value1, 1) : value1.toString()));
    }
    // Joined with bars, so comparing the whole string also catches an extra message or a wrong
    // order.
    juce::String said() const { return heard.joinIntoString ("|"); }
    juce::StringArray heard;
};

struct extensionCase
{
    // Becomes part of the test's name, so it must be unique among the cases and free of spaces and
    // punctuation.
    const char* name;
    const char* fileName;
    bool playable;
};

class auditionPreviewExtensions : public ::testing::TestWithParam<extensionCase>
{
};

TEST_P (auditionPreviewExtensions, theButtonLightsOnlyForFilesThePlayerReads)
{
    temporaryFolder folder;
    const auto file = folder.path().getChildFile (GetParam().fileName);
    // The content is no audio at all: the extension alone decides whether the button lights.
    file.replaceWithText ("x");
    engineEar engine;
    audioAuditionFilePreviewComponent preview (&engine);
    preview.selectedFileChanged (file);
    EXPECT_EQ (preview.getAuditionButton().isEnabled(), GetParam().playable);
    EXPECT_EQ (preview.getAuditionPath(), GetParam().playable ? file.getFullPathName() : juce::String());
}

// Matching is case-sensitive: .WAV in capitals is refused although .wav is accepted.
INSTANTIATE_TEST_SUITE_P (files, auditionPreviewExtensions,
                          ::testing::Values (extensionCase { "wav", "take.wav", true },
                                             extensionCase { "ogg", "take.ogg", true },
                                             extensionCase { "opus", "take.opus", true },
                                             extensionCase { "capitalWav", "TAKE.WAV", false },
                                             extensionCase { "mp3", "take.mp3", false },
                                             extensionCase { "noExtension", "take", false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (auditionPreview, playsTheSelectedFileFromARealBrowserAndStopsWhenItCloses)
{
    temporaryFolder folder;
    const auto take = folder.path().getChildFile ("take.wav");
    const auto notes = folder.path().getChildFile ("notes.txt");
    take.replaceWithText ("x");
    notes.replaceWithText ("x");

    engineEar engine;
    testWindow window (640, 480);
    auto preview = std::make_unique<audioAuditionFilePreviewComponent> (&engine);
    EXPECT_EQ (engine.said(), juce::String ("audition_gain=0.0")) << "the audition plays at 0 dB";
    EXPECT_FALSE (preview->getAuditionButton().isEnabled()) << "nothing is selected yet";
    {
        // The browser gets a plain pointer to the preview and does not own it. The inner block
        // ends the browser's life first, so the reset further down destroys a preview that nothing
        // refers to any more.
        juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                            folder.path(), nullptr, preview.get());
        browser.setBounds (0, 0, 640, 480);
        window.content().addAndMakeVisible (browser);

        // The browser lists its folder on a thread of its own: the file is selected once the list has it (on a
        // busy machine later than the first look).
        for (int tries = 0; tries < 12000 && browser.getHighlightedFile() != take; ++tries)
        {
            browser.setFileName (take.getFileName());
            browser.selectionChanged();
            if (browser.getHighlightedFile() != take)
                pumpMessages (10);
        }
        ASSERT_EQ (browser.getHighlightedFile(), take) << "the browser lists the folder and selects the file";
        // Told directly as well, so the checks below do not depend on when the browser passes on
        // its own notice.
        preview->selectedFileChanged (browser.getHighlightedFile());
        ASSERT_TRUE (preview->getAuditionButton().isEnabled());
        // The button sits inside the browser, so its centre is converted to the window's
        // coordinates before the click.
        const auto button = window.content().getLocalPoint (&preview->getAuditionButton(),
                                                            preview->getAuditionButton().getLocalBounds().getCentre());
        engine.heard.clear();
        window.click (button);
        EXPECT_EQ (engine.said(), "audition_absolute_path=" + take.getFullPathName())
            << "a click starts the selected file";
        snapshot (window.content(), "audition-preview");

        engine.heard.clear();
        preview->selectedFileChanged (notes);
        EXPECT_EQ (engine.said(), "audition_absolute_path=") << "a new selection stops the audition";
        EXPECT_FALSE (preview->getAuditionButton().isEnabled());

        engine.heard.clear();
        // The stop goes out again although the text file before it could not have been playing.
        preview->selectedFileChanged (juce::File());
        EXPECT_EQ (engine.said(), "audition_absolute_path=");
        EXPECT_FALSE (preview->getAuditionButton().isEnabled()) << "selecting nothing disables the button";
        window.content().removeChildComponent (&browser);
    }
    engine.heard.clear();
    preview.reset();
    EXPECT_EQ (engine.said(), "audition_absolute_path=") << "closing the chooser stops the audition";
}

// A null engine has to be tolerated wherever a message would go out: on construction, on a change
// of selection and on destruction as the test ends.
TEST (auditionPreview, withoutAnEngineItFollowsTheSelectionAndSendsNothing)
{
    temporaryFolder folder;
    const auto take = folder.path().getChildFile ("take.opus");
    take.replaceWithText ("x");
    audioAuditionFilePreviewComponent preview (nullptr);
    EXPECT_EQ (preview.getWidth(), 64);
    EXPECT_EQ (preview.getHeight(), 26);
    preview.selectedFileChanged (take);
    EXPECT_TRUE (preview.getAuditionButton().isEnabled());
    preview.selectedFileChanged (juce::File());
    EXPECT_FALSE (preview.getAuditionButton().isEnabled());
}
} // namespace
} // namespace tubeforge::test
