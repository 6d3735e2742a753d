/*
 * Builds the column of bank panels and answers the messages that rise from them. A rebuild throws
 * the panels away, asks the subclass for its entries through fillBankList, makes new panels and
 * stacks them with layoutBanks. Because that deletes the very rows that send messages, requests
 * made from inside a row go through a posted command instead of a direct call. During a drag the
 * list and its panels share the state returned by presetDrag: the list clears the target, the
 * panels fill it in, and the list shows the result as a bubble.
 */
#include "gui/presets/banklist.h"

#include "gui/presets/unsavedchanges.h"

#include "gui/look/childbounds.h"

#include "gui/controls/bubble.h"
#include "gui/presets/bankpanel.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/metainfo.h"
#include "gui/presets/presetstrip.h"
#include "gui/presets/searchstrip.h"
#include "gui/presets/choosefile.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "storage/settings.h"

namespace tubeforge
{
// The list starts empty: fillBankList is pure virtual here and cannot be reached from this
// constructor, so the creator calls rebuildBanks once the object is complete.
bankbackgroundpanel::bankbackgroundpanel (juce::Component* p, jcEngine* e, genericlistener* l, int w, int minH,
                                          bool pick, const juce::String& f, const juce::String& wild, bool inputProfiles)
    : folder (f), engine (e), listener (l), parentEditor (p), listWidth (w), minHeight (minH), pickOnly (pick),
      wildcard (wild), forInputProfiles (inputProfiles)
{
    addPresetStorageListener (this);
}

// Unregisters first, so no storage change is reported to a half-destroyed list. The panels are
// deleted by hand because a juce::Component does not delete its children.
bankbackgroundpanel::~bankbackgroundpanel()
{
    removePresetStorageListener (this);
    clearPanels();
    searchStrip.reset();
}

// Deleting a component also removes it from its parent, so only the vector is left to empty.
// Pointers obtained earlier from getBankPanels or findBankPanel dangle after this.
void bankbackgroundpanel::clearPanels()
{
    for (auto* panel : bankPanels)
        delete panel;
    bankPanels.clear();
}

// Ids are compared without regard to case. The new-bank row holds an empty entry and is skipped,
// so an empty id cannot find it.
bankwithpresetspanel* bankbackgroundpanel::findBankPanel (const juce::String& bankId) const
{
    for (auto* panel : bankPanels)
        if (! panel->isNewBankRow() && panel->getBank().id.equalsIgnoreCase (bankId))
            return panel;
    return nullptr;
}

// Replaces the panels at once, so it must not be called from code that still runs inside one of
// them. A non-empty bankToEdit opens the name editor of that bank; an empty one opens none.
void bankbackgroundpanel::rebuildBanks (const juce::String& bankToEdit)
{
    clearPanels();
    // The search strip is made once and outlives later rebuilds, so the field being typed in is
    // kept when "searchfilter" rebuilds the list.
    if (searchStrip == nullptr)
    {
        searchStrip = std::make_unique<presetsearchstrip> (this, parentEditor);
        addAndMakeVisible (*searchStrip);
        searchStrip->setBounds (5, 5, listWidth - 10, 24);
    }
    std::vector<bankentry> entries;
    fillBankList (entries);
    // The row for a new bank is left out while searching and in a pick-only list, where nothing is
    // to be created.
    if (searchFilter.isEmpty() && ! pickOnly)
    {
        auto* panel = new bankwithpresetspanel ({}, this, listWidth, true, pickOnly, searchFilter, parentEditor,
                                                forInputProfiles, false);
        addAndMakeVisible (panel);
        bankPanels.push_back (panel);
    }
    for (const auto& entry : entries)
    {
        auto* panel = new bankwithpresetspanel (entry, this, listWidth, false, pickOnly, searchFilter, parentEditor,
                                                forInputProfiles, entry.isProfileBundle);
        if (bankToEdit.isNotEmpty() && entry.id.equalsIgnoreCase (bankToEdit))
            panel->getBankStrip()->startRename();
        addAndMakeVisible (panel);
        bankPanels.push_back (panel);
    }
    layoutBanks();
}

// Stacks the panels by the heights they have given themselves, so it has to follow any change of a
// panel's height. With the strip 24 high the first panel starts at 24 + 30 = 54.
void bankbackgroundpanel::layoutBanks()
{
    int y = searchStrip != nullptr ? searchStrip->getHeight() + 30 : 0;
    for (auto* panel : bankPanels)
    {
        panel->setBounds (5, y, listWidth - 10, panel->getHeight());
        y += panel->getHeight();
    }
    // Moves the children together until their common box starts at (5, 5), which keeps the spacing
    // between them.
    const auto box = visibleChildrenBounds (*this);
    const auto shift = juce::Point<int> (5, 5) - box.getPosition();
    if (! shift.isOrigin())
        for (auto* child : getChildren())
            child->setTopLeftPosition (child->getPosition() + shift);
    setSize (box.getWidth() + 10, box.getHeight() + 10);
    // The width returns to listWidth whatever the children need, and the height computed above is
    // kept if it is large enough. With minHeight 400, a height of 310 becomes 401 and one of 700
    // stays.
    setSize (listWidth, juce::jmax (getHeight(), minHeight + 1));
}

// Command 1 arrives from the message loop, after the row that asked for the rebuild has returned,
// so that row can be deleted.
void bankbackgroundpanel::handleCommandMessage (int id)
{
    if (id == 1)
        say ("recreatebanks");
}

// Runs for each pointer move of a drag. The old target is dropped first, so a target from an
// earlier position cannot be used for the drop.
void bankbackgroundpanel::dragOver()
{
    auto& drag = presetDrag();
    const auto screen = drag.pointer;
    const bool copy = drag.ctrlHeld;
    drag.clearTarget();
    // Panels the pointer is not over are told as well, since this is how they notice that it has
    // left and stop drawing their marker. Each gets the position in its own coordinates.
    for (auto* panel : bankPanels)
    {
        const auto local = panel->getLocalPoint (nullptr, screen);
        panel->say ("dnd_hover", local.x, local.y, copy ? 1 : 0);
    }
    if (drag.hoverAccepted)
    {
        // A bubble already on screen is moved and reworded, so a drag does not pile up bubbles.
        const auto text = copy ? "Copy preset here" : "Move preset here";
        if (drag.bubble != nullptr)
            updateBubbleMessage (drag.bubble.getComponent(), text, screen.x + 20, drag.bubbleY);
        else
            drag.bubble = showBubbleMessage (text, screen.x + 20, drag.bubbleY);
    }
    else
        dismissBubbleMessage (drag.bubble.getComponent());
    // Within 20 pixels of the viewport's edge the list scrolls by up to 10 pixels per call, which
    // brings banks outside the view into reach.
    if (viewport != nullptr)
    {
        const auto inViewport = viewport->getLocalPoint (nullptr, screen);
        viewport->autoScroll (inViewport.x, inViewport.y, 20, 10);
    }
}

// Names are matched without regard to case. Storage operations need the engine: without one, "load
// preset" goes to the listener and the others change nothing in storage. A name not handled here
// goes on to the listener with its values.
void bankbackgroundpanel::say (const juce::String& name, const juce::var& value1, const juce::var& value2,
                               const juce::var& value3)
{
    const auto is = [&name] (const char* n) { return name.equalsIgnoreCase (n); };
    if (is ("recreatebanks"))
        rebuildBanks (value1.isVoid() ? juce::String() : value1.toString());
    else if (is ("recreatebanks async"))
        postCommandMessage (1);
    else if (is ("refresh_banks_async"))
        for (auto* panel : bankPanels)
            panel->say ("refreshstrip async");
    else if (is ("dnd_banks_clear_stuff"))
        for (auto* panel : bankPanels)
            panel->say ("dnd_clear_stuff");
    else if (is ("unfoldbanks"))
        layoutBanks();
    else if (is ("cancel all editors"))
    {
        for (auto* panel : bankPanels)
        {
            if (auto* strip = panel->getBankStrip())
                strip->commitRename();
            for (auto* row : panel->getRows())
                row->closeNameEditor (true);
        }
    }
    else if (is ("load preset"))
    {
        if (engine != nullptr)
            loadPresetAskingFirst (*this, *engine, value1.toString(), value2.toString());
        else if (listener != nullptr)
            listener->say ("load preset", value1, value2);
    }
    else if (is ("delete preset"))
    {
        if (engine != nullptr)
            engine->deletePreset (value1.toString(), value2.toString());
    }
    else if (is ("export_preset"))
    {
        if (engine != nullptr)
            engine->exportPreset (value1.toString(), value2.toString(), value3.toString());
    }
    else if (is ("import_preset"))
    {
        if (engine != nullptr)
            engine->importPreset (value1.toString(), value2.toString());
        // Posted, because the sender may be a row that a direct rebuild would delete. An import
        // that ends later causes a further rebuild through presetStorageChanged.
        say ("recreatebanks async");
    }
    else if (is ("export_bank"))
    {
        if (engine != nullptr)
            engine->exportBank (value1.toString(), value2.toString());
    }
    else if (is ("import_bank"))
    {
        if (engine != nullptr)
            engine->importBank (value1.toString());
        say ("recreatebanks async");
    }
    else if (is ("renamed"))
    {
        // The title bar shows the playing preset and its bank by name.
        if (engine != nullptr)
            engine->refreshPresetOrigin();
    }
    else if (is ("searchfilter"))
    {
        // Stored before the rebuild, which hands the filter to the new panels.
        searchFilter = value1.toString();
        rebuildBanks ({});
    }
    else if (is ("dnd_drag"))
        dragOver();
    else if (listener != nullptr)
        listener->say (name, value1, value2, value3);
}

juce::var bankbackgroundpanel::ask (const juce::String& name, const juce::var& value1, const juce::var& value2,
                                    const juce::var& value3)
{
    // The first value is the bank to save into. Without an engine the answer is an empty string.
    if (name.equalsIgnoreCase ("new preset"))
        return engine != nullptr ? juce::var (engine->savePresetAs (value1.toString(), "Preset with no name", true))
                                 : juce::var (juce::String());
    return listener != nullptr ? listener->ask (name, value1, value2, value3) : juce::var();
}

void bankbackgroundpanelPRESETS::fillBankList (std::vector<bankentry>& out)
{
    listBanks (out);
}

bankbackgroundpanelTMX::bankbackgroundpanelTMX (juce::Component* p, jcEngine* e, genericlistener* l, int w, int minH,
                                                bool pick, const juce::String& f, const juce::String& wild,
                                                bool inputProfiles)
    : bankbackgroundpanel (p, e, l, w, minH, pick, f, wild, inputProfiles)
{
    importButton.setTooltip ("Import a recording^Adds a recording of the sound you want (wav, ogg or opus) to \""
                             + juce::String (ownBundleName) + "\", where you can choose it to match.");
    // Between the search strip and the first bundle.
    importButton.setBounds (5, 31, 190, 20);
    addAndMakeVisible (importButton);
    // The chooser answers through a callback that may come after the list is gone; the SafePointer
    // is then null and the choice is dropped.
    juce::Component::SafePointer<bankbackgroundpanelTMX> self (this);
    importButton.onClick = [self] {
        chooseFileToOpen ("Import a recording of the sound to match", ".wav;*.ogg;*.opus", {},
                          [self] (const juce::String& path) {
                              if (self != nullptr)
                                  self->importRecording (juce::File (path));
                          });
    };
}

// Runs the checks that write nothing before it makes the bundle, so a wrong file leaves no empty
// folder behind.
bool bankbackgroundpanelTMX::importRecording (const juce::File& recording)
{
    const auto refuse = [&recording] (const juce::String& why) {
        jNotifier::showAlert ("The recording \"" + recording.getFullPathName() + "\" was not imported: " + why,
                              jNotifier::programTitle);
        return false;
    };
    if (! recording.existsAsFile())
        return refuse ("there is no such file.");
    // Lower case lets "Take.WAV" pass, and the copy is named "Take.wav".
    const auto extension = recording.getFileExtension().toLowerCase();
    if (extension != ".wav" && extension != ".ogg" && extension != ".opus")
        return refuse ("only wav, ogg and opus recordings can be listed.");
    juce::File listed;
    if (resolveInside (dataFolder(), folder, listed).failed())
        return refuse ("the profile folder lies outside the data folder.");
    const auto bundle = listed.getChildFile (ownBundleName);
    if (! bundle.isDirectory() && ! bundle.createDirectory())
        return refuse ("the folder " + bundle.getFullPathName() + " could not be made.");
    // A bundle without text in its "meta.xml" is skipped by fillBankList, so the copy would not be
    // listed. An existing file is left as it is.
    const auto meta = bundle.getChildFile ("meta.xml");
    if (! meta.existsAsFile()
        && ! meta.replaceWithText ("<bundle description=\"The recordings you imported.\"/>\n", false, false, "\n"))
        return refuse ("the file " + meta.getFullPathName() + " could not be written.");
    // A taken name gets a number: with "Take.wav" present, the copy becomes "Take2.wav".
    const auto target = bundle.getNonexistentChildFile (recording.getFileNameWithoutExtension(), extension, false);
    if (! recording.copyFileTo (target))
    {
        target.deleteFile();
        return refuse ("it could not be copied to " + target.getFullPathName() + ".");
    }
    rebuildBanks ({});
    return true;
}

// A folder that is missing or fails resolveInside gives an empty list. Packed bundles come before
// plain folders, and subfolders are not searched.
void bankbackgroundpanelTMX::fillBankList (std::vector<bankentry>& out)
{
    out.clear();
    juce::File dir;
    if (resolveInside (dataFolder(), folder, dir).failed() || ! dir.isDirectory())
        return;
    juce::Array<juce::File> items;
    for (const auto& f : dir.findChildFiles (juce::File::findFiles, false, "*.sa"))
        items.add (f);
    for (const auto& f : dir.findChildFiles (juce::File::findDirectories, false, "*"))
        items.add (f);
    for (const auto& item : items)
    {
        bankentry entry;
        // In the folder "tones", "Clean.sa" gets the id "tones/Clean.sa" and the title "Clean".
        // The title must not be empty, since bankwithpresetspanel tells a bundle from a preset
        // bank by it.
        entry.id = folder + "/" + item.getFileName();
        entry.title = item.getFileNameWithoutExtension();
        entry.isProfileBundle = true;
        if (checkPathId (item.getFileName()).failed())
            continue;
        if (auto archive = openBundle (entry.id))
        {
            entry.metaXml = archive->readText ("meta.xml");
            entry.isPacked = ! archive->isFolder();
        }
        // An item that cannot be opened, or has no text in its "meta.xml", ends here with an empty
        // metaXml and is left out.
        if (entry.metaXml.isNotEmpty())
            out.push_back (entry);
    }
}
} // namespace tubeforge
