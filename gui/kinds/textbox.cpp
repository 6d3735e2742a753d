/*
 * Keeps a text editor and the control's first entry in step. Text reaches the box from the panel's
 * XML through setContent or from the entry through valueChanged and renderFace, while typed text
 * goes back to the entry in textEditorTextChanged. The box is a child that draws the text itself,
 * so the control's own face stays clear.
 */
#include "gui/kinds/textbox.h"

#include "gui/kinds/kindbuilders.h"
#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/panel/controlpanel.h"
#include "storage/archive.h"

namespace tubeforge
{
jcontroltexteditor::jcontroltexteditor()
{
    box.setMultiLine (true, true);
    box.setReturnKeyStartsNewLine (false);
    box.setReadOnly (true);
    box.setCaretVisible (false);
    box.setPopupMenuEnabled (false);
    box.setScrollbarsShown (true);
    box.setScrollBarThickness (10);
    box.setFont (juce::Font (15.0f).withHorizontalScale (0.85f));
    applyColours (true);
    addAndMakeVisible (box);
    box.addListener (this);
}

jcontroltexteditor::~jcontroltexteditor()
{
    // The box is a member and outlives this body, so the listener is taken off while this object
    // is still whole.
    box.removeListener (this);
}

// The read-only look stores see-through colours in the box itself. Switching to editable therefore
// looks the four colours up from this control, since asking the box would return the see-through
// ones.
void jcontroltexteditor::applyColours (bool readOnly)
{
    const auto text = findColour (juce::ComboBox::textColourId);
    box.setColour (juce::TextEditor::textColourId, text);
    if (readOnly)
    {
        // The first two hex digits are the alpha, and 00 makes highlight, shadow, background and
        // outline invisible, so that only the text shows over the panel.
        box.setColour (juce::TextEditor::highlightColourId, juce::Colour (0x001111ee));
        box.setColour (juce::TextEditor::shadowColourId, juce::Colour (0x00000000));
        box.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        box.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    }
    else
        for (auto id : { juce::TextEditor::highlightColourId, juce::TextEditor::shadowColourId,
                         juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId })
            box.setColour (id, findColour (id));
    // A new text colour in the box applies to text inserted later, so text already there has to be
    // recoloured.
    box.applyColourToAllText (text);
}

void jcontroltexteditor::setContent (jSimpleArchive* archive, const juce::String& fileName, const juce::String& text,
                                     const juce::String& placeholder, bool readOnly)
{
    // A file name wins over the fixed text, but only when there is an archive to read it from.
    const auto content = fileName.isNotEmpty() && archive != nullptr ? archive->readText (fileName) : text;
    // The entry must hold the text too, because renderFace copies the entry into the box and would
    // otherwise wipe it.
    getEntry (0).value = content;
    box.setText (content, false);
    box.setReadOnly (readOnly);
    box.setCaretVisible (! readOnly);
    box.setTextToShowWhenEmpty (placeholder, findColour (juce::ComboBox::textColourId).withMultipliedAlpha (0.33f));
    applyColours (readOnly);
}

void jcontroltexteditor::resized()
{
    box.setBounds (getLocalBounds());
    jControl::resized();
}

void jcontroltexteditor::renderFace()
{
    clearImageRect (&faceImage, -1, -1, -1, -1);
    // With true the box reports a change, and textEditorTextChanged writes the text back to the
    // entry. valueChanged passes false and stays silent.
    box.setText (getEntry (0).value.toString(), true);
}

void jcontroltexteditor::valueChanged()
{
    box.setText (getEntry (0).value.toString(), false);
}

void jcontroltexteditor::textEditorTextChanged (juce::TextEditor&)
{
    getEntry (0).value = box.getText();
}

jControl* buildTextBox (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element)
{
    auto* control = new jcontroltexteditor();
    panel.addControlFromXml (control, &element);
    // The attribute names do not tell their use here: cTopLabel is the file name, cBottomLabel the
    // fixed text, cTextDisplay the placeholder, and bUseInfo1 makes the box read-only, which is
    // the default.
    control->setContent (archive, panelxml::readString (element, "cTopLabel"),
                         panelxml::readString (element, "cBottomLabel"), panelxml::readString (element, "cTextDisplay"),
                         panelxml::readBool (element, "bUseInfo1", true));
    control->setBounds (panelxml::readInt (element, "x", 0), panelxml::readInt (element, "y", 0),
                        panelxml::readInt (element, "cx", 0), panelxml::readInt (element, "cy", 0));
    return control;
}
} // namespace tubeforge
