// jEngineGUI's messages: what the picker, the drop overlay and the dialogs say to it, the circuits' real-time items
// and the posted commands that carry work from other threads to the message thread.

#include "gui/editor/enginegui.h"

#include "engine/engine.h"
#include "framework/circuit.h"
#include "gui/editor/moduleselectoverlay.h"
#include "gui/presets/rtgui.h"
#include "gui/tonematch/inputtmxreset.h"
#include "gui/tonematch/profilerchooser.h"
#include "gui/tonematch/profilingprogress.h"
#include "gui/editor/titlebar.h"
#include "storage/catalogue.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
// Ids for postCommandMessage, told apart in handleCommandMessage together with rebuildCommand, so
// a new id has to differ from that one too.
enum commandId
{
    realtimeShowCommand = 999,
    realtimeDeliverCommand = 1000,
    chooseFileCommand = 1002
};

// The speaker cabinet an amplifier gets when its sub-chain has none, and the modules that need none.
const char* const cabinetModuleName = "Cabinet";
const char* const modulesWithoutCabinet[] = { "72567205a391445b843917788bd6700e", "9b2d49cca5f74477b7070843faaa2291",
                                              "f540afd2028f48c39547522e44fb7d31" };

// Either category is enough. insertModule asks this about the new module and about the modules
// already in the sub-chain.
bool isSpeaker (const juce::String& uuid)
{
    return moduleHasCategory (uuid, "Speakers") || moduleHasCategory (uuid, "Cabinets");
}

// Both the "[1]" and the "[2]" entry have to be in the catalogue: a module with just one of them
// is inserted like a single module.
bool isMultiPart (const juce::String& name)
{
    return getModuleUuidByName (name + " [2]").isNotEmpty() && getModuleUuidByName (name + " [1]").isNotEmpty();
}

// Compares addresses and never follows the circuit pointer, so it can be called with a circuit
// that has already been deleted.
bool ownsCircuit (jcEngine& engine, II_circuit* circuit)
{
    for (int chain = 0; chain < jcEngine::numChains; ++chain)
        for (int sub = 0; sub < jcEngine::numSubChains; ++sub)
            for (int i = 0; i < engine.getNumModules (chain, sub); ++i)
                if (auto* m = engine.getModuleAt (chain, sub, i))
                {
                    // Kept in a local so that begin() and end() come from the same container.
                    const auto circuits = m->getCircuits();
                    if (std::find (circuits.begin(), circuits.end(), circuit) != circuits.end())
                        return true;
                }
    return false;
}

// The parts of a multi-part module, each inserted at the same place: they end up in the order [1] to [5].
void insertParts (jcEngine& engine, const juce::String& name, int chain, int sub, int at)
{
    for (const char* part : { " [5]", " [4]", " [3]", " [2]", " [1]" })
    {
        // Part names without an entry in the catalogue are passed over, so a module of two parts
        // inserts "[2]" and then "[1]".
        const auto partUuid = getModuleUuidByName (name + part);
        if (partUuid.isNotEmpty())
            engine.insertModule (partUuid, chain, sub, {}, {}, at, false);
    }
}
} // namespace

// The engine's side of the conversation. "pickupprofilenow" travels both ways: say() hands it to
// the engine, while here the same key opens the progress window.
void jEngineGUI::sayFromEngine (const juce::String& key, const juce::var&)
{
    if (key == "profilenow" || key == "pickupprofilenow")
        profilingprogress::openFor (key, content.get(), &engine);
    else if (key == "input_tmx_reset_ir")
        new input_tmx_reset_ir (content.get(), this);
}

// What the three values mean depends on the key. A key that matches no branch is ignored.
void jEngineGUI::say (const juce::String& key, const juce::var& value1, const juce::var& value2, const juce::var& value3)
{
    if (key == "reset_input_tmx_on_reload")
        engine.paramToCore (key, value1, true, true);
    else if (key == "pickupprofilenow")
        engine.paramToCore (key, 1, true, true);
    else if (key == "user_profile_dropdown_load")
        engine.paramToCore (key, value1.toString(), true, true);
    else if (key == "RTGUI")
    {
        // Messages queued by postRealtimeMessage carry "async" and look for an item already marked
        // finished; other answers look for one still open. A finished and an open item of the same
        // name can exist side by side, so the name alone would not be enough.
        const bool finished = value3.toString() == "async";
        II_circuit* owner = nullptr;
        bool found = false;
        {
            // The lock covers just the search and the removal. The circuit is called further down
            // without it, so its handler can open a new item while other threads still reach the
            // list.
            const juce::ScopedLock sl (itemLock);
            for (auto it = items.begin(); it != items.end(); ++it)
                if (it->name == value1.toString() && it->finished == finished)
                {
                    // Copied before the erase, which destroys the item and makes the iterator
                    // unusable.
                    owner = it->owner;
                    items.erase (it);
                    found = true;
                    break;
                }
        }
        // The item's circuit may have gone with its module meanwhile: only a circuit of a module still in the
        // engine gets the answer.
        if (found && owner != nullptr && ownsCircuit (engine, owner))
            owner->parameterChanged (value1.toString(), juce::var (value2.toString()));
    }
    else if (key == "tmx_input_save_name_description" || key == "tmx_output_open_browser")
    {
        // The title bar is created by the first rebuildModuleViews; before that the message is
        // dropped.
        if (titleBar != nullptr)
            titleBar->say ("jControl", key, value1, value2);
    }
    else if (key == "Select a module")
    {
        auto* overlay = new moduleselectoverlay (content.get(), this);
        overlay->startInsert (this, findModuleByName (value1.toString()));
        overlay->updateLayout();
    }
    else if (key == "Insert UUID")
        insertModule (value1.toString(), (int) value2);
    else if (key == "Replace module")
        replaceModuleByName (value1.toString(), (int) value2);
}

// Reads two engine parameters and, under "RTGUI", one field of the open item named by value1. An
// unknown key, item or field gives a void value.
juce::var jEngineGUI::ask (const juce::String& key, const juce::var& value1, const juce::var& value2, const juce::var&)
{
    if (key == "reset_input_tmx_on_reload" || key == "pickupprofilenowquickenabled")
        return engine.getParameterValue (key);
    if (key != "RTGUI")
        return {};
    // Held until the return value has been built, so another thread cannot change the item's text
    // halfway through the copy.
    const juce::ScopedLock sl (itemLock);
    const auto field = value2.toString();
    for (auto& item : items)
    {
        // Finished items are passed over: one may still wait for its delivery while a new item of
        // the same name is being shown.
        if (item.finished || item.name != value1.toString())
            continue;
        if (field == "TEXT") return item.text;
        if (field == "IMAGE") return item.image;
        if (field == "PROGRESS_HEADER") return item.progressHeader;
        if (field == "PROGRESS_UNIT") return item.progressUnit;
        if (field == "PROGRESS_VALUE") return item.progressValue;
        if (field == "PROGRESS_FROM") return item.progressFrom;
        if (field == "PROGRESS_TO") return item.progressTo;
    }
    return {};
}

// The id is just a wake-up call; the work itself lies in the lists behind itemLock or in the
// engine. A second post for the same work finds the list empty or the flags cleared and does
// nothing.
void jEngineGUI::handleCommandMessage (int id)
{
    if (id == realtimeShowCommand)
        showRealtimeItems();
    else if (id == realtimeDeliverCommand)
        deliverDeferred();
    else if (id == chooseFileCommand)
        openPendingChoices();
    else if (id == rebuildCommand)
        rebuildModuleViews();
}

// Inserts into the sub-chain on view and rebuilds the panels at once, so it has to be called on
// the message thread.
void jEngineGUI::insertModule (const juce::String& uuid, int index)
{
    const auto name = getModuleNameByUuid (uuid);
    const int chain = shownChain, sub = shownSubChain;
    if (isMultiPart (name))
    {
        // The parts need one fixed place, so a negative index becomes 0. The module goes in first
        // and the parts push it back: with at = 2 and five parts, they take places 2 to 6 and the
        // module ends at 7.
        const int at = juce::jmax (index, 0);
        engine.insertModule (uuid, chain, sub, {}, {}, at, false);
        insertParts (engine, name, chain, sub, at);
    }
    else
    {
        auto* inserted = dynamic_cast<jcModule*> (engine.insertModule (uuid, chain, sub, {}, {}, index, false));
        // Sub-chain 1 is the amp rack. A module there that is no speaker itself gets a cabinet,
        // unless it is on the exempt list or a speaker is already present.
        bool needsCabinet = inserted != nullptr && sub == 1 && ! isSpeaker (uuid);
        for (const char* exempt : modulesWithoutCabinet)
            needsCabinet = needsCabinet && ! uuid.equalsIgnoreCase (exempt);
        // The new module is already in this list, but it has just failed the speaker test and so
        // cannot stop the search. The loop ends at the first speaker found.
        for (int i = 0; needsCabinet && i < engine.getNumModules (chain, sub); ++i)
            if (auto* m = engine.getModuleAt (chain, sub, i))
                needsCabinet = ! isSpeaker (m->getModuleUuid());
        const auto cabinetUuid = getModuleUuidByName (cabinetModuleName);
        // Without a cabinet in the catalogue the amplifier is left on its own.
        if (needsCabinet && cabinetUuid.isNotEmpty())
        {
            auto* cabinet = dynamic_cast<jcModule*> (engine.insertModule (cabinetUuid, chain, sub, {}, {}, -1, false));
            if (cabinet != nullptr)
            {
                // The amplifier can name the cabinet and microphone it wants in its meta
                // attributes. An empty attribute leaves the new cabinet's own setting untouched.
                const auto cab = inserted->getMetaAttribute ("rir2cab");
                const auto mike = inserted->getMetaAttribute ("rir2mike");
                if (cab.isNotEmpty())
                    cabinet->setCircuitParameter ("cab_name", cab);
                if (mike.isNotEmpty())
                    cabinet->setCircuitParameter ("mike_name", mike);
            }
        }
    }
    // The rebuild comes last, when the module, its parts and the cabinet are all in the engine, so
    // one pass creates and places every new panel.
    engine.markPresetModified (true, "insertModule");
    rebuildModuleViews();
}

// Works like insertModule but passes true so that the engine replaces the module at the index, and
// it adds no cabinet. An unknown name changes nothing.
void jEngineGUI::replaceModuleByName (const juce::String& name, int index)
{
    const auto uuid = getModuleUuidByName (name);
    if (uuid.isEmpty())
        return;
    const int chain = shownChain, sub = shownSubChain;
    if (isMultiPart (name))
    {
        const int at = juce::jmax (index, 0);
        // Just this first call replaces; insertParts then inserts around the new module, so the
        // neighbours in the chain stay.
        engine.insertModule (uuid, chain, sub, {}, {}, at, true);
        insertParts (engine, name, chain, sub, at);
    }
    else
        engine.insertModule (uuid, chain, sub, {}, {}, index, true);
    engine.markPresetModified (true, "insertModule");
    rebuildModuleViews();
}

// Does not replace anything itself: it passes the module's index to the title bar. A module the
// engine cannot find is ignored.
void jEngineGUI::replaceModule (jcModule* module)
{
    int chain, sub, index;
    if (titleBar != nullptr && engine.findModule (module, chain, sub, index))
        titleBar->say ("jControl", "replacemodule", index);
}

// Creates or updates the one unfinished item of this name and leaves the drawing to
// showRealtimeItems. No component is created here, so a circuit can call it from another thread.
void jEngineGUI::openRealtimeItem (II_circuit* owner, const juce::String& name, const juce::String& image,
                                   const juce::String& text, const juce::String& button1, const juce::String& button2,
                                   const juce::String& button3)
{
    // Carries the outdated dialog out of the locked block, so that it is dismissed after the lock
    // is released.
    juce::Component::SafePointer<jpseudomodaldialog> stale;
    {
        const juce::ScopedLock sl (itemLock);
        realtimeItem* item = nullptr;
        for (auto& i : items)
            if (! i.finished && i.name == name)
            {
                item = &i;
                break;
            }
        if (item == nullptr)
        {
            // The pointer into the list is used before anything else is added or removed, all
            // under the same lock.
            items.emplace_back();
            item = &items.back();
            item->name = name;
        }
        // An open dialog of the item shows the new texts; one with other buttons makes way for a new dialog.
        if (item->dialog != nullptr
            && (item->buttons[0] != button1 || item->buttons[1] != button2 || item->buttons[2] != button3))
        {
            // For example, an open dialog with "OK" and "Cancel" differs in its second button from
            // a request with "OK" alone. Clearing the pointer makes showRealtimeItems build a new
            // dialog.
            stale = item->dialog;
            item->dialog = nullptr;
        }
        item->owner = owner;
        item->needsShow = true;
        item->finished = false;
        item->image = image;
        item->text = text;
        item->buttons[0] = button1;
        item->buttons[1] = button2;
        item->buttons[2] = button3;
    }
    if (stale != nullptr)
    {
        // Closing it from here would answer the item: it goes without a word, on the message thread.
        juce::MessageManager::callAsync ([stale] {
            // Asked again on the message thread, because the user may have closed the dialog
            // before this call runs.
            if (auto* d = stale.getComponent())
                d->discardAsync();
        });
    }
    postCommandMessage (realtimeShowCommand);
}

// The request waits in pendingChoices until the message thread opens the chooser in
// openPendingChoices.
void jEngineGUI::chooseFile (II_circuit* owner, const fileRequest& request)
{
    {
        const juce::ScopedLock sl (itemLock);
        pendingChoices.push_back ({ owner, request });
    }
    postCommandMessage (chooseFileCommand);
}

void jEngineGUI::openPendingChoices()
{
    std::vector<pendingChoice> choices;
    {
        const juce::ScopedLock sl (itemLock);
        // The swap empties the shared list in one step. Requests that arrive while the choosers
        // open go into the next batch, with their own posted command.
        choices.swap (pendingChoices);
    }
    // One chooser at a time: the latest request wins, the others are answered as cancelled.
    juce::Component::SafePointer<jEngineGUI> self (this);
    // The callback can run long after this function has returned, so it holds copies of the
    // request's fields and a SafePointer that turns null with the editor.
    for (auto& c : choices)
        profilerFileChooser::openSeveral (c.request, &engine, [self, owner = c.owner, name = c.request.answerName,
                                                               several = c.request.several] (const juce::StringArray& paths) {
            // The circuit may have gone with its module while the chooser was open.
            if (self == nullptr || owner == nullptr || ! ownsCircuit (self->engine, owner))
                return;
            // The circuit gets an array just when several files were allowed and some were chosen.
            // A cancelled choice arrives as an empty string in both modes.
            if (several && ! paths.isEmpty())
                owner->parameterChanged (name, juce::var (paths));
            else
                owner->parameterChanged (name, paths.isEmpty() ? juce::String() : paths[0]);
        });
}

// Updates the progress of an open item; an unknown or finished name changes nothing. With an empty
// unit, from and to are ignored: after a call with 0, 100 and "%", later calls can pass the value
// alone.
void jEngineGUI::setRealtimeItem (const juce::String& name, const juce::String& header, double value, double from,
                                  double to, const juce::String& unit)
{
    int changed = 0;
    {
        const juce::ScopedLock sl (itemLock);
        for (auto& item : items)
            if (! item.finished && item.name == name)
            {
                item.progressHeader = header;
                item.progressValue = value;
                item.needsShow = true;
                if (unit.isNotEmpty())
                {
                    item.progressUnit = unit;
                    item.progressFrom = from;
                    item.progressTo = to;
                }
                ++changed;
            }
    }
    for (int i = 0; i < changed; ++i)
        postCommandMessage (realtimeShowCommand);
}

// Ends each open item of this name with the given value. With a dialog on screen the answer goes
// through the dialog; without one it is queued for deliverDeferred.
void jEngineGUI::postRealtimeMessage (const juce::String& name, const juce::String& value)
{
    std::vector<juce::Component::SafePointer<jpseudomodaldialog>> toClose;
    bool queued = false;
    {
        const juce::ScopedLock sl (itemLock);
        for (auto& item : items)
        {
            if (item.finished || item.name != name)
                continue;
            // From here on openRealtimeItem no longer finds the item and starts a new one, and
            // "async" answers can match it.
            item.finished = true;
            if (item.dialog != nullptr)
                toClose.push_back (item.dialog);
            else
            {
                deferred.push_back ({ "RTGUI", { name, value, "async" } });
                queued = true;
            }
        }
    }
    // closeAsync only posts: the dialog closes on the message thread and says its result to the editor.
    for (auto& dialog : toClose)
        if (auto* d = dialog.getComponent())
            d->closeAsync (value);
    if (queued)
        postCommandMessage (realtimeDeliverCommand);
}

// The items go first, so an answer that arrives later finds no entry and cannot reach the circuit.
// The dialogs are then dismissed outside the lock.
void jEngineGUI::dropRealtimeItemsOf (II_circuit* owner)
{
    std::vector<juce::Component::SafePointer<jpseudomodaldialog>> dialogs;
    {
        const juce::ScopedLock sl (itemLock);
        for (auto it = items.begin(); it != items.end();)
            if (it->owner == owner)
            {
                dialogs.push_back (it->dialog);
                it = items.erase (it);
            }
            else
                ++it;
    }
    for (auto& d : dialogs)
        if (d != nullptr)
            d->discardAsync();
}

// Also counts finished items whose answer has not been delivered yet.
int jEngineGUI::getNumRealtimeItems() const
{
    const juce::ScopedLock sl (itemLock);
    return (int) items.size();
}

// Works on copies, so that dialogs are created without holding the lock.
void jEngineGUI::showRealtimeItems()
{
    std::vector<realtimeItem> shown;
    {
        const juce::ScopedLock sl (itemLock);
        for (auto& item : items)
            if (item.needsShow)
            {
                shown.push_back (item);
                // Cleared under the same lock as the copy: a change that comes later sets it again
                // and posts its own command, so it is not lost.
                item.needsShow = false;
            }
    }
    for (auto& copy : shown)
    {
        jpseudomodaldialog* dialog = copy.dialog.getComponent();
        if (dialog == nullptr)
        {
            dialog = new rtgui_generic (content.get(), this, copy.name, copy.buttons[0], copy.buttons[1],
                                        copy.buttons[2]);
            // The loop works on a copy, so the new dialog has to be entered in the real item,
            // which is looked up again by name because the list may have changed.
            const juce::ScopedLock sl (itemLock);
            for (auto& item : items)
                if (! item.finished && item.name == copy.name)
                    item.dialog = dialog;
        }
        // Posted for new and existing dialogs alike; one that is already open is kept and
        // refreshed, not rebuilt.
        dialog->postCommandMessage (rtgui_generic::refreshCommand);
    }
}

void jEngineGUI::deliverDeferred()
{
    std::vector<deferredMessage> copies;
    {
        const juce::ScopedLock sl (itemLock);
        // Copied, not taken out: say() runs without the lock, and the entries stay listed until
        // they have been delivered.
        copies = deferred;
    }
    // The message queued last is delivered first.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it)
        say (it->key, it->values[0], it->values[1], it->values[2]);
    const juce::ScopedLock sl (itemLock);
    // New messages are added at the end, so the delivered ones are still at the front. If three
    // were copied and a fourth came in meanwhile, the first three go and the fourth waits for its
    // own command. The minimum keeps the range inside the list.
    deferred.erase (deferred.begin(), deferred.begin() + (std::ptrdiff_t) juce::jmin (copies.size(), deferred.size()));
}
} // namespace tubeforge
