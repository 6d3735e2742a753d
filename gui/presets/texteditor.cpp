/*
 * A text field that can move between its parent and the desktop, plus helpers that open, focus and
 * retire such fields for an owner. Gaining focus or a click leads to liftOut, and losing focus
 * leads to putBack. Both rely on liftedOut, homeParent and the saved bounds, font and scale, which
 * are meaningful only while the field is out.
 */
#include "gui/presets/texteditor.h"

#include "storage/options.h"

namespace tubeforge
{
jTextEditor::jTextEditor() : juce::TextEditor ({}, 0)
{
    setOpaque (true);
    retainFocusMode = getRetainTextEditorFocus();
    // The field takes no keyboard focus until a click or liftOut turns that on.
    if (retainFocusMode)
        setWantsKeyboardFocus (false);
}

jTextEditor::~jTextEditor()
{
    // putBack has already removed the listener in the ordinary case; this covers a field destroyed
    // while still out.
    if (liftedOut && homeParent != nullptr)
        homeParent->removeComponentListener (this);
}

void jTextEditor::liftOut()
{
    homeParent = getParentComponent();
    if (homeParent == nullptr)
        return;
    homeParent->addComponentListener (this);
    // Taken before the move to the desktop, while the bounds are still relative to the parent.
    savedBounds = getBounds();
    const auto screen = getScreenBounds();
    // A field 300 wide that covers 450 on screen gets 1.5, and its size and font grow by that
    // factor. A width of 0 counts as unscaled.
    scale = getWidth() > 0 ? (float) screen.getWidth() / (float) getWidth() : 1.0f;
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setTopLeftPosition (screen.getPosition());
    if (scale < 0.99f || scale > 1.01f)
    {
        setSize ((int) (getWidth() * scale), (int) (getHeight() * scale));
        savedFont = getFont();
        applyFontToAllText (savedFont.withHeight (savedFont.getHeight() * scale));
    }
    setAlwaysOnTop (true);
    setVisible (true);
    // Set before the focus is grabbed, because focusGained would otherwise lift the field a second
    // time.
    liftedOut = true;
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void jTextEditor::putBack()
{
    // Cleared first, so a focus loss during the move back does not enter putBack again.
    liftedOut = false;
    auto* home = homeParent;
    home->removeComponentListener (this);
    setAlwaysOnTop (false);
    home->addAndMakeVisible (this);
    setBounds (savedBounds);
    // The same test as in liftOut, since savedFont is stored only when the scale was applied.
    if (scale < 0.99f || scale > 1.01f)
        applyFontToAllText (savedFont);
    setWantsKeyboardFocus (false);
    homeParent = nullptr;
}

void jTextEditor::mouseDown (const juce::MouseEvent& e)
{
    if (liftedOut)
    {
        juce::TextEditor::mouseDown (e);
        return;
    }
    juce::TextEditor::mouseDown (e);
    if (retainFocusMode)
        liftOut();
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void jTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);
    if (retainFocusMode && ! liftedOut && getParentComponent() != nullptr)
        liftOut();
}

void jTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);
    if (liftedOut && retainFocusMode && homeParent != nullptr)
        putBack();
}

void jTextEditor::componentBeingDeleted (juce::Component& component)
{
    if (&component == homeParent)
    {
        // Cleared so that the destructor does not call back into the parent being deleted.
        homeParent = nullptr;
        liftedOut = false;
        delete this;
    }
}

std::unique_ptr<jTextEditor> openNameEditor (juce::Component& owner, juce::Rectangle<int> label, const juce::String& name,
                                             juce::Colour focusedOutline, juce::TextEditor::Listener* listener)
{
    auto editor = std::make_unique<jTextEditor>();
    owner.addAndMakeVisible (*editor);
    editor->toFront (false);
    editor->setBounds (label.getX(), label.getY() - 2, 300, juce::jmax (0, label.getHeight() + 4));
    editor->setText (name, true);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, focusedOutline);
    editor->selectAll();
    editor->addListener (listener);
    owner.postCommandMessage (1);
    return editor;
}

void focusNameEditor (juce::Component& owner, jTextEditor* editor, int command)
{
    if ((command != 1 && command != 2) || editor == nullptr)
        return;
    if (editor->isShowing())
    {
        // If the editor is not showing yet, command 1 posts command 2. Command 2 posts nothing, so
        // the tries end there.
        editor->setWantsKeyboardFocus (true);
        editor->grabKeyboardFocus();
    }
    else if (command == 1)
        owner.postCommandMessage (2);
}

void retireTextEditor (std::unique_ptr<jTextEditor>& editor, juce::TextEditor::Listener* owner)
{
    if (editor == nullptr)
        return;
    // The listener goes first, so hiding the editor, which can take its focus, does not reach the
    // owner.
    editor->removeListener (owner);
    editor->setVisible (false);
    // release empties the owner's pointer at once. If something else deletes the editor before the
    // callback, the safe pointer is null and the delete does nothing.
    juce::Component::SafePointer<juce::Component> retired (editor.release());
    juce::MessageManager::callAsync ([retired] { delete retired.getComponent(); });
}
} // namespace tubeforge
