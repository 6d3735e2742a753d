// What the rack editor shows over itself while it is open: notifications as dialogs, and the circuits' real-time
// items, asked and dropped as their circuits finish or their modules go.

#include "tests/editor/editorfixture.h"
#include "tests/editor/rackediting.h"

#include "engine/engine.h"
#include "gui/controls/control.h"
#include "gui/dialogs/dialognotifier.h"
#include "engine/module3rdparty.h"
#include "gui/editor/hostedpluginpanel.h"
#include "gui/editor/modulepicker.h"
#include "gui/editor/moduleselectoverlay.h"
#include "gui/editor/titlebar.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/look/palette.h"
#include "gui/panel/builderrules.h"
#include "gui/presets/rtgui.h"
#include "storage/options.h"

#include <atomic>
#include <set>
#include <thread>

namespace tubeforge::test
{
namespace
{
// The editor and the notifier are tied: jNotifier::get() yields a dialogNotifier while the editor
// lives, and no longer does once the editor is destroyed. The two casts check both ends of that.
TEST (rackEditor, notificationsShowAsDialogsOverTheEditorWhileItIsOpen)
{
    editorWorld w;
    auto* notifier = dynamic_cast<dialogNotifier*> (&jNotifier::get());
    ASSERT_NE (notifier, nullptr);
    // Both notifications come from a thread other than the message thread. The join puts them in
    // before the first pump, so the loop below finds one showing and exactly one pending.
    std::thread other ([&] {
        w.engine().notifyUser ("first");
        w.engine().notifyUser ("second");
    });
    other.join();
    EXPECT_TRUE (pumpUntil ([&] { return notifier->isShowing() && notifier->pendingCount() == 1; }));
    snapshot (w.window->content(), "editor_notification");
    // The editor goes while a dialog is still up and another notification waits. The notifier
    // pointer must not be used after this line.
    w.editor.reset();
    EXPECT_EQ (dynamic_cast<dialogNotifier*> (&jNotifier::get()), nullptr);
}

TEST (rackEditor, aRealtimeItemIsShownAskedAndDroppedWhenItsCircuitFinishes)
{
    editorWorld w;
    auto& gui = w.gui();
    // The item is opened and filled off the message thread, with no circuit behind it (nullptr),
    // so its name alone identifies it.
    std::thread audio ([&] {
        gui.openRealtimeItem (nullptr, "progress", {}, "Listening...", "Cancel", {}, {});
        gui.setRealtimeItem ("progress", "Captured", 3.0, 0.0, 10.0, "s");
    });
    audio.join();
    // Nothing has been pumped yet, so the answers must come from the item itself and not from a
    // dialog that shows it.
    EXPECT_EQ (gui.ask ("RTGUI", "progress", "TEXT").toString(), "Listening...");
    EXPECT_EQ ((double) gui.ask ("RTGUI", "progress", "PROGRESS_VALUE"), 3.0);
    EXPECT_EQ ((double) gui.ask ("RTGUI", "progress", "PROGRESS_TO"), 10.0);
    EXPECT_TRUE (gui.ask ("RTGUI", "progress", "NO_SUCH_FIELD").isVoid());
    pump (50);
    snapshot (w.window->content(), "editor_realtime_item");
    gui.postRealtimeMessage ("progress", "Next");
    EXPECT_TRUE (pumpUntil ([&] { return gui.getNumRealtimeItems() == 0; }));
    EXPECT_TRUE (gui.ask ("RTGUI", "progress", "TEXT").isVoid());
}

TEST (rackEditor, reopeningARealtimeItemKeepsItsDialogUnlessItsButtonsChange)
{
    editorWorld w;
    auto& gui = w.gui();
    // Counts the dialogs that are open at any depth below the content. Closing ones are skipped,
    // so one that is on its way out does not spoil the count. The std::function is there because
    // the scan calls itself.
    const auto dialogs = [&] {
        std::vector<rtgui_generic*> found;
        std::function<void (juce::Component&)> scan = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* d = dynamic_cast<rtgui_generic*> (child); d != nullptr && ! d->isClosing())
                    found.push_back (d);
                scan (*child);
            }
        };
        scan (w.window->content());
        return found;
    };
    gui.openRealtimeItem (nullptr, "pass", {}, "First pass", "Cancel", {}, {});
    ASSERT_TRUE (pumpUntil ([&] { return dialogs().size() == 1; }));
    // The safe pointer turns null when the dialog is deleted, which tells a destroyed dialog from
    // one that is merely closing.
    juce::Component::SafePointer<rtgui_generic> first (dialogs().front());
    // New texts, same buttons: the open dialog shows them.
    gui.openRealtimeItem (nullptr, "pass", {}, "Second pass", "Cancel", {}, {});
    // A fixed wait, because the check is that nothing changes: pumpUntil would return at once, as
    // one dialog is already open.
    pump (100);
    ASSERT_EQ (dialogs().size(), 1u);
    EXPECT_EQ (dialogs().front(), first.getComponent());
    EXPECT_EQ (gui.ask ("RTGUI", "pass", "TEXT").toString(), "Second pass");
    // Other buttons: a new dialog takes its place, and the old one goes without answering the item.
    gui.openRealtimeItem (nullptr, "pass", {}, "Done now", "Skip", "Play", {});
    ASSERT_TRUE (pumpUntil ([&] { return first == nullptr && dialogs().size() == 1; }));
    // Had the old dialog answered on its way out, the item would be gone and the count 0.
    EXPECT_EQ (gui.getNumRealtimeItems(), 1);
    ASSERT_NE (dialogs().front()->getButtonBar(), nullptr);
    EXPECT_EQ (dialogs().front()->getButtonBar()->getButtonCount(), 2);
    gui.postRealtimeMessage ("pass", "Next");
    EXPECT_TRUE (pumpUntil ([&] { return gui.getNumRealtimeItems() == 0; }));
}

TEST (rackEditor, theAnswerOfARealtimeItemWhoseModuleIsGoneIsDropped)
{
    editorWorld w;
    auto* module = w.engine().getModuleAt (0, 1, 0);
    ASSERT_NE (module, nullptr);
    ASSERT_FALSE (module->getCircuits().empty());
    auto* circuit = module->getCircuits().front();
    w.gui().openRealtimeItem (circuit, "capture", {}, "Play a chord", "Cancel", {}, {});
    pump (50);
    // From here module and circuit dangle and must not be touched. The item is still reached by
    // its name.
    w.engine().deleteModule (module, true);
    // The circuit is gone: the answer must not reach it (a delivery would call into freed memory).
    w.gui().postRealtimeMessage ("capture", "Next");
    EXPECT_TRUE (pumpUntil ([&] { return w.gui().getNumRealtimeItems() == 0; }));
}
} // namespace
} // namespace tubeforge::test
