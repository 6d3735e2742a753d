// A player picks an impulse file for the IR Cabinet in the editor and the file turns out broken: a dialog over the
// editor says so, naming the file, and the cabinet plays on with the response it had.
#include "engine/engine.h"
#include "gui/dialogs/dialognotifier.h"
#include "gui/controls/fileselector.h"
#include "gui/dialogs/messagedialogs.h"
#include "tests/editor/editorfixture.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// The message of the message dialog open below root, or "" when none is open.
juce::String openMessage (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* d = dynamic_cast<dovivovaMessageDialog*> (c); d != nullptr && d->isShowing() && ! d->isClosing())
            return d->getMessage();
        if (const auto inner = openMessage (*c); inner.isNotEmpty())
            return inner;
    }
    return {};
}

template <typename T>
T* findControl (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (c))
            return found;
        if (auto* inner = findControl<T> (*c))
            return inner;
    }
    return nullptr;
}

TEST (irCabinetPanel, aBrokenFileChosenIsSaidInADialogOverTheEditor)
{
    editorWorld w;
    const auto broken = editorDataFolder().getChildFile ("impulses/My Cabinets/broken.wav");
    ASSERT_TRUE (broken.getParentDirectory().createDirectory());
    ASSERT_TRUE (broken.replaceWithText ("RIFF....WAVEfmt this is no recording"));
    auto* cabinet = w.engine().insertModule (nullptr, getModuleUuidByName ("IR Cabinet"), 0, 1, {}, {}, -1, false);
    ASSERT_NE (cabinet, nullptr);
    w.gui().rebuildModuleViews();
    pump (100);
    EXPECT_EQ (openMessage (w.window->content()), "") << "a dialog before any file was chosen";

    // The player picks the file in the panel's file selector (as its file tree says the choice).
    auto* panel = dynamic_cast<juce::Component*> (cabinet->getGUI());
    ASSERT_NE (panel, nullptr) << "the IR Cabinet has no panel";
    auto* selector = findControl<jControlFileSelector> (*panel);
    ASSERT_NE (selector, nullptr) << "the IR Cabinet's panel has no file selector";
    selector->say ("file", "My Cabinets/broken.wav", broken.getFullPathName(), "impulses/My Cabinets/broken.wav");
    EXPECT_TRUE (pumpUntil ([&] { return openMessage (w.window->content()).contains ("broken.wav"); }))
        << "no dialog names the file: \"" << openMessage (w.window->content()) << "\"";
    snapshot (w.window->content(), "editor_ircabinet_broken_file");
    broken.deleteFile();
}
} // namespace
} // namespace tubeforge::test
