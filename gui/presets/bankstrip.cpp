/*
 * Runs the head row of a bank and the new-bank row. Clicks on a bank row or its name arrive in
 * mouseDown, while the panel's buttons arrive in say as "jControl" messages; both report outcomes
 * to the listener through tell. A rename editor opened by startRename ends in one of two ways:
 * Return, a fold or the strip's destruction submit the typed text, Escape and a confirmed delete
 * discard it. File choices and the delete question are answered later, so their results come back
 * through callbacks or a further say.
 */
#include "gui/presets/bankstrip.h"

#include "gui/controls/control.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/presets/choosefile.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/panelfiles.h"

namespace tubeforge
{
namespace
{
const char* const bankFileTitle = "Please select a bank file";
const char* const bankExtension = ".tbf4bank.sa";
} // namespace

// No panel file is loaded here, so nameControl stays null and bank stays empty; code shared with
// the new-bank row has to allow for both.
bankstrip::bankstrip (int w, genericlistener* hub, juce::Component* p) : width (w), listener (hub), parentEditor (p)
{
    setOwner (parentEditor);
}

bankstrip::bankstrip (const bankentry& b, int w, genericlistener* l, juce::Component* p, bool pick, bool search)
    : bank (b), width (w), listener (l), parentEditor (p), pickOnly (pick), searchMode (search)
{
    setOwner (parentEditor);
    // Search mode is tested first: a packed bank shown in a search gets the search panel, not the
    // load-only one.
    const auto file = searchMode ? "bankstrip_searchfilter.xml"
                      : (pickOnly || bank.isPacked) ? "bankstrip_loadonly.xml"
                                                    : "bankstrip.xml";
    loadPresetPanel (*this, file);
    // The panel file sets the initial fold state; a panel without this switch leaves it at 0,
    // folded.
    if (auto* unfold = findControl ("unfold"))
        unfoldValue = (int) unfold->getEntry (0).value;
    auto shown = bank.title.isNotEmpty() ? bank.title : bank.meta.getProperty ("name").toString();
    if (shown.isEmpty())
        shown = "Unnamed bank";
    deliverValue ("bankname", shown);
    nameControl = findControl ("bankname");
    // The children's mouse events come here too, which is how a click on the name control reaches
    // mouseDown.
    listenToAllChildren (*this, *this);
    repollControls (false);
}

bankstrip::~bankstrip()
{
    // A name still being typed is submitted, not lost, when the strip goes away. This can call the
    // listener, which must therefore outlive the strip.
    commitRename();
}

void bankstrip::tell (const juce::String& name, const juce::var& v1, const juce::var& v2)
{
    if (listener != nullptr)
        listener->say (name, v1, v2);
}

void bankstrip::startRename()
{
    if (isLoadOnly())
        return;
    const auto label = nameControl != nullptr ? nameControl->getBounds() : juce::Rectangle<int> (4, 2, 200, 20);
    renameEditor = openNameEditor (*this, label, getControlValue ("bankname").toString(), juce::Colour (0x11ffffff), this);
}

void bankstrip::commitRename()
{
    if (renameEditor != nullptr)
        textEditorReturnKeyPressed (*renameEditor);
}

void bankstrip::handleCommandMessage (int id)
{
    focusNameEditor (*this, renameEditor.get(), id);
}

void bankstrip::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (renameEditor == nullptr)
        return;
    const auto text = renameEditor->getText();
    deliverValue ("bankname", text);
    // A bank with a title keeps its stored name: the typed text appears on the strip, but nothing
    // is written and "renamed" is not told.
    if (bank.title.isEmpty())
    {
        renameBank (bank, text);
        tell ("renamed"); // the playing preset's bank name is shown elsewhere too
    }
    retireTextEditor (renameEditor, this);
}

void bankstrip::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    retireTextEditor (renameEditor, this);
}

void bankstrip::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void bankstrip::mouseExit (const juce::MouseEvent& e)
{
    // An exit is also reported when the pointer moves onto a child; while it is still within the
    // bounds, the highlight stays.
    if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    hovered = false;
    repaint();
}

void bankstrip::mouseDown (const juce::MouseEvent& e)
{
    if (searchMode || ! (e.eventComponent == this || (nameControl != nullptr && e.eventComponent == nameControl)))
        return;
    // A click on a folded bank just unfolds it; renaming takes another click once it is open.
    if (unfoldValue == 0)
    {
        unfoldValue = 1;
        deliverValue ("unfold", 1);
        tell ("refreshfoldupbank", bank.id, 1);
        return;
    }
    // Told before the new editor opens, so that the request cannot close the one about to be
    // created.
    tell ("cancel all editors");
    if (! pickOnly && ! bank.isPacked)
        startRename();
}

void bankstrip::chooseImport()
{
    auto* l = listener;
    // The chooser answers later, when the strip may be gone. The raw listener pointer is used only
    // if the strip still exists by then.
    juce::Component::SafePointer<bankstrip> self (this);
    chooseFileToOpen (bankFileTitle, bankExtension, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                      [self, l] (const juce::String& path) {
                          if (self != nullptr && l != nullptr)
                              l->say ("import_bank", path);
                      });
}

void bankstrip::say (const juce::String& name, const juce::var& value1, const juce::var& value2, const juce::var&)
{
    if (name != "jControl")
        return;
    const auto m = value1.toString();
    if (m.equalsIgnoreCase ("unfold"))
    {
        // The pending name is submitted before the fold state changes and the listener is asked to
        // refresh.
        commitRename();
        // A click on the fold switch says no value: it toggles.
        unfoldValue = value2.isVoid() ? (unfoldValue != 0 ? 0 : 1) : ((int) value2 != 0 ? 1 : 0);
        deliverValue ("unfold", unfoldValue);
        tell ("refreshfoldupbank", bank.id, unfoldValue);
    }
    else if (m.equalsIgnoreCase ("delete"))
    {
        // Nothing is deleted yet: the dialog is given this strip and "delete_confirm", the message
        // handled by the next branch.
        if (parentEditor != nullptr && juce::MessageManager::getInstance()->isThisTheMessageThread())
            showQuestionDialog (parentEditor, this, "Delete bank",
                                "This will delete the entire bank with all its presets and there is no way to undo. "
                                "Are you sure you want to continue?",
                                "Delete!", "delete_confirm", "Cancel", {});
    }
    else if (m.equalsIgnoreCase ("delete_confirm"))
    {
        // Retired without committing, so the typed name is not written to a bank that is about to
        // be deleted.
        retireTextEditor (renameEditor, this);
        deleteBankFolder (bank, noticeStyle::inDialog);
        tell ("recreatebanks async");
    }
    else if (m.equalsIgnoreCase ("export_bank"))
    {
        auto* l = listener;
        const auto id = bank.id;
        juce::Component::SafePointer<bankstrip> self (this);
        // The proposal is built from the name in the meta data, not from a title: "Blues" gives
        // "Blues.tbf4bank.sa".
        chooseFileToSave (bankFileTitle, bankExtension, exportProposal (bank.meta.getProperty ("name").toString(), bankExtension),
                          [self, l, id] (const juce::String& path) {
                              if (self != nullptr && l != nullptr)
                                  l->say ("export_bank", id, path);
                          });
    }
    else if (m.equalsIgnoreCase ("import_bank"))
        chooseImport();
}

juce::var bankstrip::ask (const juce::String& name, const juce::var& value1, const juce::var&, const juce::var&)
{
    if (name != "jControl")
        return {};
    const auto m = value1.toString();
    if (m.equalsIgnoreCase ("bankname") && nameControl != nullptr)
        return nameControl->getEntry (0).value;
    if (m.equalsIgnoreCase ("unfold"))
        return unfoldValue;
    return 0; // the caption buttons show their first text
}

void bankstrip::paint (juce::Graphics& g)
{
    fillRowGradient (g, getLocalBounds(), juce::Colour (bankStripColour));
    if (hovered && ! searchMode)
    {
        g.setColour (juce::Colours::white.withMultipliedAlpha (0.5f));
        g.drawRect (getLocalBounds(), 1);
    }
}

//======================================================================================================================

newbankstrip::newbankstrip (int w, genericlistener* hub, juce::Component* p) : bankstrip (w, hub, p)
{
}

void newbankstrip::mouseMove (const juce::MouseEvent& e)
{
    hover.pointAt (e.x, getWidth());
    repaint();
}

void newbankstrip::mouseEnter (const juce::MouseEvent& e)
{
    mouseMove (e);
}

void newbankstrip::mouseExit (const juce::MouseEvent&)
{
    hover.clear();
    repaint();
}

void newbankstrip::mouseDown (const juce::MouseEvent& e)
{
    // Takes the half from the click itself, so it does not depend on an earlier move. In a
    // 301-pixel row x 150 is still left and x 151 is right.
    mouseMove (e);
    if (hover.left)
    {
        const auto uuid = createBank ("Empty bank");
        // Without an id there is no new bank to show, and the list is left as it is.
        if (uuid.isNotEmpty())
            tell ("recreatebanks", uuid);
    }
    else if (hover.right)
        chooseImport();
}

void newbankstrip::paint (juce::Graphics& g)
{
    paintRowHalves (g, getLocalBounds(), juce::Colour (newBankStripColour), findColour (juce::Label::textColourId, false),
                    "Create new bank", "Import bank...", hover.left, hover.right);
}
} // namespace tubeforge
