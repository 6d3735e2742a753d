#pragma once
// The typed-value item of a control's mapping menu: a title ("Set value (lo ... hi):") and a small text editor
// taking a number. Return clamps and chooses the item; Escape chooses it with the value shown when it opened.
// The field takes typing as soon as the menu opens: its text is selected, and the keys the menu window receives
// (digits, sign, point, Backspace, Delete and Return) go to the field, so the first digit typed replaces the shown value.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class TEcustomcomponent : public juce::PopupMenu::CustomComponent,
                          private juce::TextEditor::Listener,
                          private juce::KeyListener
{
public:
    TEcustomcomponent (float minimum, float maximum, float shown, float* result);
    ~TEcustomcomponent() override;

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

    juce::TextEditor& getEditor() { return editor; }
    juce::String getTitle() const { return title; }
    // What Return and Escape do (public so a test can press them).
    void applyReturn();
    void applyEscape();

private:
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override { applyReturn(); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { applyEscape(); }
    void textEditorFocusLost (juce::TextEditor&) override {}
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    using juce::PopupMenu::CustomComponent::keyPressed;

    juce::Component::SafePointer<juce::Component> keySource; // the menu window whose keys come to the field

    juce::TextEditor editor;
    float minimum, maximum, value, initialValue;
    float* result;
    bool clamp = true;
    juce::String title;
    int textX = 0;
    int textWidth = 0;
};
} // namespace tubeforge
