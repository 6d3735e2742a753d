/*
 * Lays out a name field between two labels and passes the typed text to the listener just before
 * the dialog's own answer goes out. The listener is kept here as well as in the base class,
 * because the name travels as a separate message.
 */
#include "gui/editor/profilenaming.h"

namespace tubeforge
{
tmx_description_entry::tmx_description_entry (juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Save TMX profile"), nameListener (listener)
{
    message.setFont (juce::Font (15.0f, juce::Font::plain));
    message.setJustificationType (juce::Justification::centredTop);
    message.setEditable (false, false, false);
    addAndMakeVisible (message);

    nameField.setMultiLine (false, true);
    nameField.setReturnKeyStartsNewLine (false);
    nameField.setReadOnly (false);
    nameField.setScrollbarsShown (true);
    nameField.setCaretVisible (true);
    nameField.setPopupMenuEnabled (true);
    nameField.setText ({}, false);
    nameField.addListener (this);
    addAndMakeVisible (nameField);

    hint.setFont (juce::Font (15.0f, juce::Font::plain));
    hint.setJustificationType (juce::Justification::centredLeft);
    hint.setEditable (false, false, false);
    addAndMakeVisible (hint);

    // Laid out large first, then shrunk around the children with their margins repeated right and below.
    setSize (600, 1000);
    // Setting the size first runs resized(), which gives the children the bounds measured here.
    fitToChildren (true);
}

tmx_description_entry::~tmx_description_entry()
{
    nameField.removeListener (this);
}

// The positions are fixed and ignore the dialog's size, so shrinking it afterwards does not move
// the children.
void tmx_description_entry::resized()
{
    jpseudomodaldialog::resized();
    message.setBounds (8, 24, 544, 40);
    nameField.setBounds (24, 107, 512, 24);
    hint.setBounds (24, 83, 360, 24);
}

// The button's name is ignored: the text is sent whichever way the dialog closes, even when empty.
void tmx_description_entry::beforeSend (const juce::String&, juce::var, juce::var, juce::var)
{
    if (nameListener != nullptr)
        nameListener->say ("tmx_input_save_name_description", nameField.getText());
}
} // namespace tubeforge
