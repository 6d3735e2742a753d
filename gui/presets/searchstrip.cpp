/*
 * Builds the search strip from its panel file and fits a text field between two of the controls
 * found there. Return and both buttons end in textEditorReturnKeyPressed, the single place that
 * sends the filter to the hub.
 */
#include "gui/presets/searchstrip.h"

#include "gui/controls/control.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/panelfiles.h"

namespace tubeforge
{
presetsearchstrip::presetsearchstrip (genericlistener* h, juce::Component* p) : hub (h), parentEditor (p)
{
    setOwner (parentEditor);
    // Has to come before the lookups below, which search the controls of this panel.
    loadPresetPanel (*this, "presetsearchstrip.xml");
    const auto* label = findControl ("searchlabel");
    const auto* search = findControl ("search");
    // With the label ending at 80 and the button at 300, the field starts at 85 and is 215 wide,
    // so it ends at the button. Without a button it is 200 wide.
    const int left = label != nullptr ? label->getRight() : 0;
    const int right = search != nullptr ? search->getX() - 5 : left + 200;
    editor = std::make_unique<jTextEditor>();
    addAndMakeVisible (*editor);
    editor->setBounds (left + 5, 2, right - left, 20);
    editor->setText ({}, false);
    editor->setTextToShowWhenEmpty ("Type search term here...", juce::Colour (0x77f79e27));
    editor->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (nameEditorOutline));
    editor->selectAll();
    editor->addListener (this);
    // Escape in the field closes the manager as it does anywhere in it.
    editor->setEscapeAndReturnKeysConsumed (false);
    repollControls (false);
}

presetsearchstrip::~presetsearchstrip()
{
    editor.reset();
}

void presetsearchstrip::textEditorReturnKeyPressed (juce::TextEditor&)
{
    if (hub != nullptr)
        hub->say ("searchfilter", editor->getText());
}

void presetsearchstrip::say (const juce::String& name, const juce::var& value1, const juce::var&, const juce::var&)
{
    if (name != "jControl")
        return;
    const auto m = value1.toString();
    if (m.equalsIgnoreCase ("search"))
        textEditorReturnKeyPressed (*editor);
    else if (m.equalsIgnoreCase ("clear"))
    {
        // The field is emptied first, so the call below sends an empty filter.
        editor->setText ({}, true);
        textEditorReturnKeyPressed (*editor);
    }
}

juce::var presetsearchstrip::ask (const juce::String& name, const juce::var&, const juce::var&, const juce::var&)
{
    // The strip's buttons show their first caption.
    return name == "jControl" ? juce::var (0) : juce::var();
}
} // namespace tubeforge
