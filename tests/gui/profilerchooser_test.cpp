// The profiler's file choices on screen: the framework's own chooser with its title, its folder and, when loading,
// the audition preview; a file picked in it is answered with its full path, a cancelled one with nothing, and the
// audition stops when the chooser goes. Snapshots go to build/gui-screenshots.
#include "guitestsupport.h"

#include "gui/tonematch/auditionpreview.h"
#include "gui/tonematch/profilerchooser.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace tubeforge::test
{
namespace
{
// Opens real chooser windows through profilerFileChooser, works them as a user would and compares
// what the callback delivers. Each wait pumps the message loop until a condition holds, because
// clicks and closing are handled by messages. Answers land in std::optional locals captured by
// reference, which keeps "not answered yet" apart from the empty answer of a cancelled choice. The
// listener records what the audition preview says to the engine, in order.
struct engineEar : genericlistener
{
    void say (const juce::String& key, const juce::var& value1, const juce::var&, const juce::var&) override
    {
        heard.add (key + "=" + value1.toString());
    }
    juce::StringArray heard;
};

// Returns the first match among the desktop's top-level windows. Null is also the tests' sign that
// the chooser has closed.
juce::FileChooserDialogBox* openDialogBox()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
            return box;
    return nullptr;
}

// Searches depth first, comparing each child before its own children; the root itself is not
// compared. The text must match exactly, including case.
juce::TextButton* buttonNamed (juce::Component& root, const juce::String& text)
{
    for (auto* c : root.getChildren())
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* inner = buttonNamed (*c, text))
            return inner;
    }
    return nullptr;
}

// Checks the condition before each of at most 300 rounds and once more at the end, so it must have
// no side effects. A condition that never holds gives false, and the caller's ASSERT ends the test
// instead of hanging.
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 300 && ! condition(); ++i)
        pumpMessages (10);
    return condition();
}

// Baseline request for a load with audition; the save and multi-file tests copy it and change just
// the fields they are about.
realtimeItemHost::fileRequest loadRequest (const juce::File& folder)
{
    realtimeItemHost::fileRequest r;
    r.answerName = "tmxprofiler_import_file";
    r.title = "Load audio file containing only the desired amp sound.";
    r.folder = folder;
    r.patterns = "*.wav;*.ogg;*.opus";
    r.audition = true;
    return r;
}
} // namespace

TEST (profilerChooser, aLoadChoiceCarriesTheAuditionPreviewAndAnswersThePickedFile)
{
    temporaryFolder folder;
    const auto take = folder.path().getChildFile ("amp take.wav");
    take.replaceWithText ("RIFF");
    engineEar engine;
    std::optional<juce::String> answer;
    profilerFileChooser::open (loadRequest (folder.path()), &engine, [&] (const juce::String& p) { answer = p; });
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() != nullptr && openDialogBox()->isShowing(); }));
    auto* box = openDialogBox();
    EXPECT_EQ (box->getName(), "Load audio file containing only the desired amp sound.");
    auto* preview = findChild<audioAuditionFilePreviewComponent> (*box);
    ASSERT_NE (preview, nullptr);
    // An out-of-range index into a juce::StringArray gives an empty string, so a silent preview
    // fails here rather than crashing.
    EXPECT_EQ (engine.heard[0], "audition_gain=0.0");
    auto* browser = findChild<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder.path());
    browser->setFileName (take.getFileName());
    pumpMessages (100);
    writePng (box->createComponentSnapshot (box->getLocalBounds()), "profiler_chooser_load");
    auto* open = buttonNamed (*box, "Open");
    ASSERT_NE (open, nullptr);
    // triggerClick posts the click as a message, so nothing has happened yet when it returns; the
    // pump below delivers it.
    open->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, take.getFullPathName());
    // The chooser goes after its answer, and with it the preview, which stops any audition.
    ASSERT_TRUE (pumpUntil ([] { return profilerFileChooser::current() == nullptr; }));
    // Pointers such as box and preview are dead by now, so the window is looked up afresh.
    EXPECT_EQ (openDialogBox(), nullptr);
    // Looks at the last message, not just any, so an audition path said after the stop would fail.
    EXPECT_EQ (engine.heard[engine.heard.size() - 1], "audition_absolute_path=");
}

TEST (profilerChooser, aSaveChoiceHasNoPreviewAndACancelledOneAnswersNothing)
{
    temporaryFolder folder;
    engineEar engine;
    auto request = loadRequest (folder.path());
    request.title = "Save A/B demo audio clip (*.wav)";
    request.patterns = "*.wav";
    request.save = true;
    request.audition = false;
    std::optional<juce::String> answer;
    // The engine is passed although nothing is auditioned, so that its silence can be checked
    // below.
    profilerFileChooser::open (request, &engine, [&] (const juce::String& p) { answer = p; });
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() != nullptr && openDialogBox()->isShowing(); }));
    auto* box = openDialogBox();
    EXPECT_EQ (box->getName(), "Save A/B demo audio clip (*.wav)");
    EXPECT_EQ (findChild<audioAuditionFilePreviewComponent> (*box), nullptr);
    EXPECT_TRUE (engine.heard.isEmpty());
    writePng (box->createComponentSnapshot (box->getLocalBounds()), "profiler_chooser_save");
    auto* cancel = buttonNamed (*box, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, "");
    // The answer can arrive before the window is gone, so its removal is awaited separately.
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() == nullptr; }));
}

TEST (profilerChooser, aNewChoiceAnswersTheOpenOneAsCancelled)
{
    temporaryFolder folder;
    std::optional<juce::String> first, second;
    profilerFileChooser::open (loadRequest (folder.path()), nullptr, [&] (const juce::String& p) { first = p; });
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() != nullptr; }));
    profilerFileChooser::open (loadRequest (folder.path()), nullptr, [&] (const juce::String& p) { second = p; });
    // No messages are pumped after the second open, so the first callback must have run inside
    // that call. cancel() below is held to the same rule.
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (*first, "");
    EXPECT_FALSE (second.has_value());
    profilerFileChooser::cancel();
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (*second, "");
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() == nullptr; }));
}
struct selectionCase
{
    // Becomes part of the test's name and of the snapshot's, so it must be unique and hold letters
    // and digits only.
    const char* name;
    bool several;
    juce::StringArray expected; // the files answered, in order
};

class profilerChooserSelection : public ::testing::TestWithParam<selectionCase>
{
};

TEST_P (profilerChooserSelection, answersTheFilesPickedInTheList)
{
    const auto& c = GetParam();
    temporaryFolder folder;
    // notes.txt matches none of the request's patterns, which shows that the list is filtered.
    for (auto* n : { "clean.wav", "crunch.ogg", "lead.opus", "notes.txt" })
        folder.path().getChildFile (n).replaceWithText ("RIFF");
    auto request = loadRequest (folder.path());
    request.several = c.several;
    std::optional<juce::StringArray> answer;
    profilerFileChooser::openSeveral (request, nullptr, [&] (const juce::StringArray& p) { answer = p; });
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() != nullptr && openDialogBox()->isShowing(); }));
    auto* box = openDialogBox();
    auto* list = findChild<juce::FileListComponent> (*box);
    ASSERT_NE (list, nullptr);
    // The three recordings are listed (the text file is not), then all of them are picked.
    ASSERT_TRUE (pumpUntil ([&] { return static_cast<juce::ListBox&> (*list).getModel()->getNumRows() == 3; }));
    // The model can report three rows before the list box has taken over that count, and a
    // selection is clipped to the box's own count.
    list->updateContent();
    // Both ends are inclusive. With multiple selection off, a list box selects just the last row
    // of the range, which is why the oneFile case expects lead.opus, third in name order.
    list->selectRangeOfRows (0, 2);
    pumpMessages (100);
    writePng (box->createComponentSnapshot (box->getLocalBounds()), juce::String ("profiler_chooser_") + c.name);
    auto* open = buttonNamed (*box, "Open");
    ASSERT_NE (open, nullptr);
    open->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return answer.has_value(); }));
    juce::StringArray expected;
    for (const auto& n : c.expected)
        expected.add (folder.path().getChildFile (n).getFullPathName());
    // The joined text compares order as well as content and prints both lists whole on a failure.
    EXPECT_EQ (answer->joinIntoString ("|"), expected.joinIntoString ("|"));
    ASSERT_TRUE (pumpUntil ([] { return openDialogBox() == nullptr; }));
}

INSTANTIATE_TEST_SUITE_P (
    modes, profilerChooserSelection,
    ::testing::Values (selectionCase { "severalFiles", true, { "clean.wav", "crunch.ogg", "lead.opus" } },
                       selectionCase { "oneFile", false, { "lead.opus" } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace tubeforge::test
