/*
 * Ties a drop-down to the text of the control's first entry, in both directions. A choice in the
 * combo is stored in the entry and then said, while a redraw copies the entry's text back into the
 * combo without a notification, so the two directions do not set each other off. The builder fills
 * the items and the font from the panel element, and the bounds it sets last reach the combo
 * through resized.
 */
#include "gui/kinds/comboboxtext.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"

namespace tubeforge
{
jControlComboBoxText::jControlComboBoxText()
{
    addAndMakeVisible (combo);
    combo.addListener (this);
    // The control's own mouse handling (mapping menu, bubble) also works over the drop-down.
    combo.addMouseListener (this, true);
}

jControlComboBoxText::~jControlComboBoxText()
{
    // The combo is a member and outlives this body, so both registrations are taken back while the
    // two objects still exist.
    combo.removeListener (this);
    combo.removeMouseListener (this);
}

void jControlComboBoxText::setItemLines (const juce::String& text)
{
    juce::StringArray lines;
    lines.addLines (text);
    if (lines.isEmpty())
        return;
    itemLines = lines;
    combo.clear (juce::dontSendNotification);
    combo.itemGroups.clear();
    // A ComboBox does not accept items with empty text. Blank lines stay in itemLines but get no
    // item: "A", a blank line and "B" make three lines and two items.
    for (const auto& line : lines)
        if (line.isNotEmpty())
            addItem (line);
}

void jControlComboBoxText::addItem (const juce::String& text, const juce::String& group, bool enabled)
{
    combo.addItem (text, nextItemId);
    combo.setItemEnabled (nextItemId, enabled);
    combo.itemGroups.push_back ({ text, group, enabled });
    ++nextItemId;
}

void jControlComboBoxText::clearItems (juce::NotificationType notification)
{
    combo.clear (notification);
    combo.itemGroups.clear();
    // JUCE keeps item id 0 for "nothing selected", so numbering starts at 1.
    nextItemId = 1;
}

void jControlComboBoxText::setTextFont (juce::Font font, juce::Colour colour, bool editable, bool justifyLeft)
{
    combo.look.comboFont = font;
    combo.look.setColour (juce::ComboBox::textColourId, colour);
    combo.setColour (juce::ComboBox::textColourId, colour);
    combo.setEditableText (editable);
    combo.setJustificationType (justifyLeft ? juce::Justification::centredLeft : juce::Justification::centredRight);
    // The font is set only on the look, and a ComboBox takes it over when it rebuilds its text
    // label in lookAndFeelChanged; resized then places that label.
    combo.lookAndFeelChanged();
    combo.resized();
}

void jControlComboBoxText::resized()
{
    combo.setBounds (getLocalBounds());
    jControl::resized();
}

void jControlComboBoxText::renderFace()
{
    // Showing the module's value tells the module nothing: said back, a cabinet's or microphone's name would load
    // its impulse again and restart the sound from silence, every time a panel comes up.
    const auto& v = getEntry (0).value;
    // A value that is not a string, such as a number or void, leaves the shown text as it is.
    if (v.isString())
        combo.setText (v.toString(), juce::dontSendNotification);
}

void jControlComboBoxText::comboBoxChanged (juce::ComboBox*)
{
    // The text is stored before it is said, because sayValue is given only the entry's index and
    // not the new text.
    receiveValue (getMapName (0), combo.getText());
    sayValue (true, 0);
}

void applyComboFont (jControlComboBoxText& control, jControlPanel& panel, jSimpleArchive* archive,
                     const juce::XmlElement& element, bool editable)
{
    const double size = panelxml::readDouble (element, "fLabelSize", 0.0);
    const auto colour = panelxml::readColour (element, "colLabel", "0xff000000");
    const auto typeface = panel.loadTypeface (panelxml::readString (element, "typeface"), archive);
    const double scale = panelxml::readDouble (element, "fAmount", 1.0);
    const bool bold = panelxml::readBool (element, "bUseInfo1", false);
    const bool left = panelxml::readBool (element, "bUseInfo2", true);
    juce::Font font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    // "fLabelSize" defaults to 0, which is no usable font height, so 0 is raised to 0.1.
    font.setHeight ((float) juce::jmax (0.1, size));
    font.setHorizontalScale ((float) scale);
    font.setBold (bold);
    control.setTextFont (font, colour, editable, left);
}

jControl* buildComboBoxText (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element)
{
    auto* control = new jControlComboBoxText();
    panel.addControlFromXml (control, &element);
    control->setItemLines (panelxml::readString (element, "cTopLabel"));
    const bool editable = panelxml::readBool (element, "bUseInfo3", false);
    applyComboFont (*control, panel, archive, element, editable);
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 100), panelxml::readInt (element, "cy", 22));
    return control;
}
} // namespace tubeforge
