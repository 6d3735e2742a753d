#include "gui/presets/texteditor.h"

#include "storage/options.h"

namespace tubeforge
{
jTextEditor::jTextEditor() : juce::TextEditor ({}, 0)
{
    setOpaque (true);
    retainFocusMode = getRetainTextEditorFocus();
    if (retainFocusMode)
        setWantsKeyboardFocus (false);
}

jTextEditor::~jTextEditor()
{
    if (liftedOut && homeParent != nullptr)
        homeParent->removeComponentListener (this);
}

void jTextEditor::liftOut()
{
    homeParent = getParentComponent();
    if (homeParent == nullptr)
        return;
    homeParent->addComponentListener (this);
    savedBounds = getBounds();
    const auto screen = getScreenBounds();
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
    liftedOut = true;
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
}

void jTextEditor::putBack()
{
    liftedOut = false;
    auto* home = homeParent;
    home->removeComponentListener (this);
    setAlwaysOnTop (false);
    home->addAndMakeVisible (this);
    setBounds (savedBounds);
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
        homeParent = nullptr;
        liftedOut = false;
        delete this;
    }
}

void retireTextEditor (std::unique_ptr<jTextEditor>& editor, juce::TextEditor::Listener* owner)
{
    if (editor == nullptr)
        return;
    editor->removeListener (owner);
    editor->setVisible (false);
    juce::Component::SafePointer<juce::Component> retired (editor.release());
    juce::MessageManager::callAsync ([retired] { delete retired.getComponent(); });
}
} // namespace tubeforge
