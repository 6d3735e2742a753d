#include "gui/controls/typedvalueitem.h"

namespace tubeforge
{
TEcustomcomponent::TEcustomcomponent (float lo, float hi, float shown, float* resultVariable)
    : juce::PopupMenu::CustomComponent (false), minimum (lo), maximum (hi), value (shown), initialValue (shown),
      result (resultVariable)
{
    title = "Set value (" + juce::String (minimum) + " ... " + juce::String (maximum) + "):";
    editor.setInputRestrictions (10, "+-0123456789.");
    editor.setText (juce::String (shown), false);
    editor.setJustification (juce::Justification::centredRight);
    editor.addListener (this);
    addAndMakeVisible (editor);
}

TEcustomcomponent::~TEcustomcomponent()
{
    if (keySource != nullptr)
        keySource->removeKeyListener (this);
}

void TEcustomcomponent::parentHierarchyChanged()
{
    auto* top = getParentComponent() != nullptr ? getTopLevelComponent() : nullptr;
    if (top == keySource.getComponent())
        return;
    if (keySource != nullptr)
        keySource->removeKeyListener (this);
    keySource = top;
    if (top != nullptr && top != this)
    {
        top->addKeyListener (this);
        editor.selectAll();
    }
}

bool TEcustomcomponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        applyReturn();
        return true;
    }
    const auto c = key.getTextCharacter();
    const bool typed = c != 0 && juce::String ("+-0123456789.").containsChar (c) && ! key.getModifiers().isCommandDown();
    // The arrows stay the menu's (moving between items and into the sub-menus).
    const bool editing = key.isKeyCode (juce::KeyPress::backspaceKey) || key.isKeyCode (juce::KeyPress::deleteKey);
    if (! typed && ! editing)
        return false;
    editor.keyPressed (key);
    return true;
}

void TEcustomcomponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 176;
    int h = 0;
    getLookAndFeel().getIdealPopupMenuItemSize (title, false, -1, idealWidth, h);
    idealWidth = 176;
    idealHeight = std::max (h, 22);
}

void TEcustomcomponent::resized()
{
    const int h = getHeight(), w = getWidth();
    textX = (int) (h * 5 * 0.25);
    textWidth = w - textX - 72;
    editor.setBounds (w - 68, 0, 64, h);
}

void TEcustomcomponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    juce::Colour text = findColour (juce::PopupMenu::textColourId);
    if (isItemHighlighted())
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (1, 1, editor.getX() - 4, getHeight() - 2);
        text = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour (text);
    g.setFont (lf.getPopupMenuFont());
    g.drawFittedText (title, textX, 0, textWidth, getHeight(), juce::Justification::centredLeft, 1, 0.5f);
}

void TEcustomcomponent::textEditorTextChanged (juce::TextEditor&)
{
    value = editor.getText().getFloatValue();
}

void TEcustomcomponent::applyReturn()
{
    value = editor.getText().getFloatValue();
    const float clamped = juce::jlimit (minimum, maximum, value);
    if (clamp && clamped != value)
    {
        value = clamped;
        editor.setText (juce::String (value), false);
    }
    if (result != nullptr)
        *result = value;
    triggerMenuItem();
}

void TEcustomcomponent::applyEscape()
{
    if (result != nullptr)
        *result = initialValue;
    triggerMenuItem();
}
} // namespace tubeforge
