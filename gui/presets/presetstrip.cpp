/*
 * Implements one preset or recording row of the bank list, and the rows that offer a new preset.
 * Controls and mouse events are turned into messages to the listener, carrying the bank's and the
 * preset's id; apart from renaming, which calls renamePreset directly, the row leaves the work to
 * that listener. Two timers share the mouse presses: one arms a drag after a held press, the other
 * starts a rename after a slow second click. A name editor may be open at any of these points, so
 * each path decides whether its text is stored or dropped.
 */
#include "gui/presets/presetstrip.h"

#include "gui/controls/button.h"
#include "gui/controls/control.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/presets/choosefile.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/panelfiles.h"
#include "storage/archive.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
const char* const presetFileTitle = "Please select a preset file";
const char* const presetExtension = ".tbf4preset.sa";

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

// Ignores case and accepts a hit only when no letter or digit touches it on either side. For the
// word "Example", "Example 1" matches because a space follows at index 7, while "Examples" does
// not because an "s" does.
bool containsWholeWord (const juce::String& text, const juce::String& word)
{
    const auto lower = text.toLowerCase();
    const auto w = word.toLowerCase();
    // Restarts one character after a rejected hit, so a later whole word is still found behind an
    // earlier partial one.
    for (int at = lower.indexOf (w); at >= 0; at = lower.indexOf (at + 1, w))
    {
        const bool startOk = at == 0 || ! juce::CharacterFunctions::isLetterOrDigit (lower[at - 1]);
        const int end = at + w.length();
        const bool endOk = end >= lower.length() || ! juce::CharacterFunctions::isLetterOrDigit (lower[end]);
        if (startOk && endOk)
            return true;
    }
    return false;
}

// Loads no panel file, so the row has no controls; the new-preset rows below use this and draw
// themselves.
presetstrip::presetstrip (const bankentry& b, int w, genericlistener* l, juce::Component* p)
    : bank (b), width (w), listener (l), parentEditor (p)
{
    setOwner (parentEditor);
}

presetstrip::presetstrip (const bankentry& b, presetentry pr, int w, genericlistener* l, bool pick, bool unfold,
                          juce::Component* p, bool inputProfiles)
    : bank (b), preset (std::move (pr)), width (w), listener (l), parentEditor (p), pickOnly (pick), unfolded (unfold),
      forInputProfiles (inputProfiles)
{
    setOwner (parentEditor);
    // A preset entry with a title is a recording; ordinary presets carry their name in the meta
    // data instead.
    recording = preset.title.isNotEmpty();
    // The bank's title is tested first, so a bundle's row gets the library strip even in a picker
    // or when packed.
    const auto file = bank.title.isNotEmpty() ? "presetstrip_salibrary.xml"
                      : (pickOnly || preset.isPacked) ? "presetstrip_loadonly.xml"
                                                      : "presetstrip.xml";
    loadPresetPanel (*this, file);
    // The delete control is optional, since not every strip has one.
    if (bank.isPacked)
        if (auto* del = findControl ("delete"))
            del->setEnabled (false);
    auto shown = preset.title.isNotEmpty() ? preset.title : preset.meta.getProperty ("name").toString();
    if (shown.isEmpty())
        shown = "Unnamed preset";
    deliverValue ("presetname", shown);
    nameLabel = findControl ("presetname");
    // Must stay ahead of the tool controls created below: they get no listener from this call,
    // which keeps their presses out of mouseDown.
    listenToAllChildren (*this, *this);
    unfoldControl = findControl ("unfold");
    if (unfoldControl != nullptr)
    {
        // A folded row hides its switch until the pointer enters; an unfolded one shows "-" all
        // the time.
        unfoldControl->receiveValue ("unfold", unfolded ? 1 : 0);
        unfoldControl->setVisible (unfolded);
    }
    if (unfolded && recording)
    {
        // The tool panel's controls join the row's controls; they do not start drags or renames.
        std::vector<jControl*> before;
        getControls (before);
        const auto tools = forInputProfiles ? "presettoolstrip_salibrary_input_tmx.xml" : "presettoolstrip_salibrary.xml";
        auto* archive = guiArchive();
        const auto text = archive != nullptr && archive->contains (tools) ? archive->readText (tools)
                                                                          : builtinPresetPanelText (tools);
        // Only the children of the root are created, so the size in the tool file has no effect on
        // the row.
        if (auto root = parseXml (text))
            for (auto* child : root->getChildIterator())
                createControlFromXml (child->getTagName(), archive, child);
        // A title such as "Example Clean" loses both compute buttons and keeps "audition". The
        // inner loop removes every control of that name and ends only when findControl finds none,
        // so giveUp has to take the control out of that lookup.
        if (containsWholeWord (preset.title, "Example"))
            for (const auto* name : { "compute", "quick compute" })
                while (auto* c = findControl (name))
                    giveUp (c);
    }
    // Comes last because ask answers from nameLabel and unfolded, which are set above.
    repollControls (false);
}

// A row deleted during a rename still stores the typed name and may send "renamed", so the
// listener must still be alive here.
presetstrip::~presetstrip()
{
    if (nameEditor != nullptr)
        closeNameEditor (true);
}

juce::String presetstrip::getShownName()
{
    return getControlValue ("presetname").toString();
}

void presetstrip::tell (const juce::String& name, const juce::var& v1, const juce::var& v2, const juce::var& v3)
{
    if (listener != nullptr)
        listener->say (name, v1, v2, v3);
}

void presetstrip::startRename()
{
    // Goes out before this row opens its own editor, so the request cannot concern the new one. A
    // picker sends it too and then stops.
    tell ("cancel all editors");
    if (pickOnly)
        return;
    // The fixed rectangle serves a panel file without a name control.
    const auto label = nameLabel != nullptr ? nameLabel->getBounds() : juce::Rectangle<int> (4, 2, 200, 20);
    nameEditor = openNameEditor (*this, label, getControlValue ("presetname").toString(), juce::Colour (nameEditorOutline),
                                 this);
}

void presetstrip::handleCommandMessage (int id)
{
    focusNameEditor (*this, nameEditor.get(), id);
}

// Does nothing without an open editor, so callers need no test. With commit the text takes the
// same path as the Return key; without it the text is dropped.
void presetstrip::closeNameEditor (bool commit)
{
    if (nameEditor == nullptr)
        return;
    if (commit)
        textEditorReturnKeyPressed (*nameEditor);
    retireTextEditor (nameEditor, this);
}

void presetstrip::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (nameEditor == nullptr)
        return;
    const auto text = nameEditor->getText();
    deliverValue ("presetname", text);
    // Only an untitled bank's preset is really renamed; in a bundle the new text is merely shown.
    if (bank.title.isEmpty())
    {
        renamePreset (bank, preset, text);
        tell ("renamed"); // the playing preset's name is shown elsewhere too
    }
    retireTextEditor (nameEditor, this);
}

void presetstrip::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    retireTextEditor (nameEditor, this);
}

void presetstrip::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void presetstrip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    if (! unfolded && unfoldControl != nullptr)
        unfoldControl->setVisible (true);
    repaint();
}

// Events of the controls arrive here too, in the control's own coordinates, so the position is
// converted to the row's first. Without the test the fold switch would vanish as the pointer moved
// onto it.
void presetstrip::mouseExit (const juce::MouseEvent& e)
{
    // Moving from the row onto one of its controls is no exit.
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    hovered = false;
    if (! unfolded && unfoldControl != nullptr)
        unfoldControl->setVisible (false);
    repaint();
}

// A bundle's row folds or unfolds on a press. Any other row may start the drag wait, then either
// closes an open editor or checks for a slow second click.
void presetstrip::mouseDown (const juce::MouseEvent& e)
{
    const bool onRowOrName = e.eventComponent == this || (nameLabel != nullptr && e.eventComponent == nameLabel);
    if (bank.title.isNotEmpty() && onRowOrName)
    {
        // A press with the same time as the last one is the same event arriving again; handling it
        // twice would toggle the fold back.
        if (e.eventTime == lastBundlePress)
            return;
        lastBundlePress = e.eventTime;
        say ("jControl", "unfold", juce::String(), juce::String());
        return;
    }
    // The row cannot know yet whether this is a click or a drag, so only the timer decides;
    // mouseUp stops it if the button is released sooner.
    if (dynamic_cast<jControlButton*> (e.eventComponent) == nullptr && ! recording && ! pickOnly)
        startTimer (dragTimer, dragDelayMs);
    const auto now = juce::Time::currentTimeMillis();
    // The press that ends an edit stores the text and cannot start another rename, but its time
    // still counts for the next press.
    if (nameEditor != nullptr)
    {
        closeNameEditor (true);
        lastClickMs = now;
        return;
    }
    const auto d = now - lastClickMs;
    const int timeout = juce::MouseEvent::getDoubleClickTimeout();
    // With a double-click time of 400 ms, a second press 600 to 2000 ms after the first starts a
    // wait of 600 ms. A press after 300 ms is too quick and starts none. The wait leaves time for
    // a double-click to cancel the rename.
    if (d <= 2000 && d >= (juce::int64) (1.5 * timeout) && onRowOrName)
        startTimer (renameTimer, (int) (1.5 * timeout));
    lastClickMs = now;
}

// Each timer is stopped at once, so it fires a single time per start. Packed presets are held back
// here, since mouseDown starts the drag wait for them as well.
void presetstrip::timerCallback (int id)
{
    stopTimer (id);
    if (id == renameTimer)
        startRename();
    else if (id == dragTimer && ! preset.isPacked && ! pickOnly)
    {
        dragArmed = true;
        tell ("dnd_begin", preset.id, juce::String(), juce::String());
    }
}

// Movement before the drag timer has fired is ignored. The pointer and Ctrl state go into the
// shared drag record before the message, so that the receiver reads current values.
void presetstrip::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragArmed)
        return;
    presetDrag().pointer = e.getScreenPosition();
    presetDrag().ctrlHeld = e.mods.isCtrlDown();
    tell ("dnd_drag");
}

// Clearing dragArmed before the message makes each "dnd_begin" end in one "dnd_execute", whether
// this handler or the double-click gets there first.
void presetstrip::mouseUp (const juce::MouseEvent&)
{
    stopTimer (dragTimer);
    if (dragArmed && ! preset.isPacked && ! pickOnly)
    {
        dragArmed = false;
        tell ("dnd_execute", juce::String(), juce::String(), juce::String());
    }
}

// Both timers are stopped first, or the double-click could still turn into a rename or a drag. An
// open name editor is stored, not dropped as it is by the load button. A recording answers with
// "file" and its path, a preset with "load preset".
void presetstrip::mouseDoubleClick (const juce::MouseEvent&)
{
    stopTimer (renameTimer);
    stopTimer (dragTimer);
    if (dragArmed && ! preset.isPacked && ! pickOnly)
    {
        dragArmed = false;
        tell ("dnd_execute", juce::String(), juce::String(), juce::String());
    }
    closeNameEditor (true);
    if (bank.title.isNotEmpty() && preset.title.isNotEmpty())
        tell ("file", bank.id, preset.id, joinedPath());
    else
        tell ("load preset", bank.id, preset.id);
}

// The choice may arrive after the row has been deleted. The safe pointer detects that, and the
// bank id and listener are copied so that the callback does not read them from the row.
void presetstrip::chooseImport()
{
    juce::Component::SafePointer<presetstrip> self (this);
    const auto bankId = bank.id;
    auto* l = listener;
    chooseFileToOpen (presetFileTitle, presetExtension, documentsFolder(), [self, bankId, l] (const juce::String& path) {
        if (self != nullptr && l != nullptr)
            l->say ("import_preset", bankId, path);
    });
}

// Deletes nothing itself: the dialog is given this row and "delete_confirm", which say then
// carries out.
void presetstrip::askToDelete()
{
    if (parentEditor == nullptr || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;
    showQuestionDialog (parentEditor, this, "Delete preset",
                        "This will delete the preset and there is no way to undo.\nAre you sure you want to continue?",
                        "Delete!", "delete_confirm", "Cancel", {});
}

// Turns a control's command into a message to the listener: "load" becomes "load preset" with the
// bank's and the preset's id. The name "jControl" must match exactly, while the commands ignore
// case; unknown commands are dropped.
void presetstrip::say (const juce::String& name, const juce::var& value1, const juce::var& value2,
                       const juce::var& value3)
{
    // A command from a control shows that the press was meant as a click, so a pending drag wait
    // ends.
    stopTimer (dragTimer);
    if (name != "jControl")
        return;
    const auto m = value1.toString();
    if (m.equalsIgnoreCase ("export_preset"))
    {
        juce::Component::SafePointer<presetstrip> self (this);
        chooseFileToSave (presetFileTitle, presetExtension,
                          exportProposal (preset.meta.getProperty ("name").toString(), presetExtension),
                          [self] (const juce::String& path) {
                              if (self != nullptr)
                                  self->tell ("export_preset", self->bank.id, self->preset.id, path);
                          });
    }
    else if (m.equalsIgnoreCase ("import_preset"))
        chooseImport();
    else if (m.equalsIgnoreCase ("delete"))
        askToDelete();
    else if (m.equalsIgnoreCase ("delete_confirm"))
    {
        // The typed name is dropped, as storing it for a preset about to be deleted would be
        // pointless.
        closeNameEditor (false);
        tell ("delete preset", bank.id, preset.id);
        tell ("refreshstrip async");
    }
    else if (m.equalsIgnoreCase ("load") || m.equalsIgnoreCase ("load preset"))
    {
        closeNameEditor (false);
        tell ("load preset", bank.id, preset.id);
    }
    else if (m.equalsIgnoreCase ("file"))
    {
        // Needs a title on both the bank and the entry; otherwise the command has no effect.
        if (bank.title.isNotEmpty() && preset.title.isNotEmpty())
        {
            closeNameEditor (false);
            tell ("file", bank.id, preset.id, joinedPath());
        }
    }
    else if (m.equalsIgnoreCase ("compute") || m.equalsIgnoreCase ("quick compute") || m.equalsIgnoreCase ("audition"))
    {
        closeNameEditor (false);
        tell (m, bank.id, preset.id, joinedPath());
    }
    else if (m.equalsIgnoreCase ("audition_gain") || m.equalsIgnoreCase ("tmx_quality"))
        tell (m, value2);
    else if (m.equalsIgnoreCase ("unfold"))
    {
        closeNameEditor (false);
        // The new fold state is sent before the refresh, so that the refresh can take it into
        // account.
        tell ("unfold preset", preset.id);
        tell ("refreshstrip async");
    }
    else if (m.equalsIgnoreCase ("TMX_BYPASS_PRESET"))
        tell (name, value1, value2, value3);
}

// A void answer becomes 0, because a text button needs that value to show its caption: if the
// listener has nothing for "load", the button gets 0 and shows entry 0, "Load".
juce::var presetstrip::ask (const juce::String& name, const juce::var& value1, const juce::var& value2, const juce::var&)
{
    if (! name.equalsIgnoreCase ("jControl"))
        return {};
    // The row's own values answer for themselves; the rest is the opener's (a caption button shows its first text).
    const auto m = value1.toString();
    if (m.equalsIgnoreCase ("presetname") && nameLabel != nullptr)
        return nameLabel->getEntry (0).value;
    if (m.equalsIgnoreCase ("unfold"))
        return unfolded ? 1 : 0;
    auto answer = listener != nullptr ? listener->ask (name, value1, value2) : juce::var();
    return answer.isVoid() ? juce::var (0) : answer;
}

void presetstrip::paint (juce::Graphics& g)
{
    // An unfolded row draws neither gradient nor hover frame, leaving what lies behind it visible.
    if (unfolded)
        return;
    fillRowGradient (g, getLocalBounds(), juce::Colour (presetStripColour));
    if (hovered)
    {
        g.setColour (juce::Colours::white.withMultipliedAlpha (0.33f));
        g.drawRect (getLocalBounds(), 1);
    }
}

//======================================================================================================================

newpresetstrip::newpresetstrip (const bankentry& b, int w, genericlistener* l, juce::Component* p)
    : presetstrip (b, w, l, p)
{
}

// The position and the width decide which half is hovered, and the press and the painting both go
// by that result.
void newpresetstrip::mouseMove (const juce::MouseEvent& e)
{
    hover.pointAt (e.x, getWidth());
    repaint();
}

void newpresetstrip::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void newpresetstrip::mouseExit (const juce::MouseEvent&)
{
    hover.clear();
    repaint();
}

void newpresetstrip::mouseDown (const juce::MouseEvent& e)
{
    // Updates the half first, so a press acts on the place it hit even when no move came before
    // it.
    mouseMove (e);
    if (hover.left)
    {
        // The answer is the new preset's id. An empty one means that there is nothing to show, so
        // the list is left alone; otherwise the preset is marked unfolded before the refresh that
        // displays it.
        const auto uuid = listener != nullptr ? listener->ask ("new preset", bank.id).toString() : juce::String();
        if (uuid.isEmpty())
            return;
        tell ("unfold preset", uuid);
        tell ("refreshstrip", uuid);
    }
    else if (hover.right)
        say ("jControl", "import_preset");
}

// Both captions are drawn all the time; the hover flags only tell the painter which half is
// pointed at.
void newpresetstrip::paint (juce::Graphics& g)
{
    paintRowHalves (g, getLocalBounds(), juce::Colour (newPresetStripColour), findColour (juce::Label::textColourId, false),
                    "Save as new preset", "Import preset...", hover.left, hover.right);
}

newpresetstrip_read_only::newpresetstrip_read_only (const bankentry& b, int w, genericlistener* l, juce::Component* p)
    : presetstrip (b, w, l, p)
{
}

// Shows a single notice in place of the two halves, with its text at a third of the label colour's
// opacity.
void newpresetstrip_read_only::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (newPresetStripColour));
    g.fillRect (getLocalBounds().reduced (1));
    g.setFont (15.0f);
    g.setColour (findColour (juce::Label::textColourId, false).withMultipliedAlpha (0.33f));
    g.drawText ("This Factory Bank is Read-Only", getLocalBounds(), juce::Justification::centred, true);
}
} // namespace tubeforge
