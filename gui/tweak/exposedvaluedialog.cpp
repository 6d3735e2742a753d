/*
 * Edits one circuit parameter and its alias in a small form. The constructor fixes the kind (0 to
 * 3) and fills both editors from the live circuit; the kind then decides the description, the
 * picture, whether the value can be edited and whether a transformation button exists. Return in
 * either editor ends in defaultButtonPressed, which parses the text by kind, runs the trial,
 * writes alias and value and tells the listener last. Its refusals return before its first write,
 * so the order of those steps matters.
 */
#include "gui/tweak/exposedvaluedialog.h"

#include "gui/look/picturegate.h"
#include "gui/tweak/parametertransformationbutton.h"
#include "gui/tweak/valuetrial.h"
#include "storage/archive.h"
#include "storage/settings.h"

#include <cmath>
#include <cstdlib>

namespace tubeforge
{
namespace
{
// Indexed by valueType, like typeThumbnails below: integer, number, text, memory block. Both
// tables must keep this order and length.
const char* const typeDescriptions[4] = {
    "The parameter is of an \"integer\" type and is commonly used with switches & selectors, and appropriate displays.",
    "The parameter is of a \"floating point\" type and is commonly used with rotating & sliding controllers, and "
    "appropriate displays.",
    "The parameter is of a \"textual\" type and is commonly used with controllers & displays passing text information "
    "such as names and filenames.",
    "The parameter is of a Read-Only \"MemoryBlock\" type and is commonly used to move large amounts of data to the GUI.",
};
const char* const typeThumbnails[4] = { "typethumbnail_int.png", "typethumbnail_float.png", "typethumbnail_text.png",
                                        "typethumbnail_memoryblock.png" };
} // namespace

// The kind is clamped, so a type of 7 becomes 3 and -1 becomes 0, and the two tables above can be
// indexed without a further check.
exposedvalue_popup_expanded::exposedvalue_popup_expanded (II_circuit* c, const juce::String& p, int type,
                                                          juce::Component* parent, genericlistener* listener)
    : jpseudomodaldialog (parent, listener, "Value of " + p, "APPLY", "apply"),
      circuit (c),
      parameter (p),
      valueType (juce::jlimit (0, 3, type))
{
    auto setUp = [this] (juce::Label& l, const juce::String& text) {
        l.setText (text, juce::dontSendNotification);
        l.setFont (juce::Font (15.0f));
        l.setEditable (false);
        l.setJustificationType (juce::Justification::centredLeft);
        l.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (l);
    };
    // Shown for all kinds at first; the numeric kinds hide it further down, where the
    // transformation button takes its place.
    setUp (notApplicable, "N/A");
    addAndMakeVisible (typeGroup);
    setUp (nameCaption, "Parameter name:");
    setUp (nameLabel, parameter);
    setUp (globalNameCaption, "Assigned global name:");
    addAndMakeVisible (globalNameEditor);
    setUp (valueCaption, valueType == 3 ? "Size:" : "Value:");
    addAndMakeVisible (valueEditor);
    setUp (typeDescription, typeDescriptions[valueType]);
    typeDescription.setJustificationType (juce::Justification::centred);
    typeDescription.setMinimumHorizontalScale (1.0f);
    // Without an archive the picture stays empty and the rest of the form is still built.
    if (auto* gui = guiArchive())
    {
        const auto data = gui->readImageData (typeThumbnails[valueType]);
        thumbnail.setImage (decodePicture (data));
    }
    addAndMakeVisible (thumbnail);
    setUp (transformationCaption, "Value transformation:");
    setUp (message, {});
    // Has to follow setUp, which colours each label white.
    message.setColour (juce::Label::textColourId, juce::Colour (0xffffc040));
    for (auto* e : { &globalNameEditor, &valueEditor })
    {
        e->setMultiLine (false);
        e->setReturnKeyStartsNewLine (false);
        e->setCaretVisible (true);
        e->setPopupMenuEnabled (true);
        e->onReturnKey = [this] { defaultButtonPressed(); };
    }
    globalNameEditor.setText (circuit->getAlias (parameter), false);

    const auto value = circuit->getParameter (parameter);
    if (valueType == 3)
    {
        // A value that holds no binary data gives a null block, which is shown as "0 bytes".
        const auto* block = value.getBinaryData();
        valueEditor.setText (juce::String ((int) (block != nullptr ? block->getSize() : 0)) + " bytes", false);
        valueEditor.setReadOnly (true);
    }
    else
        valueEditor.setText (value.toString(), false);
    if (valueType <= 1)
    {
        notApplicable.setVisible (false);
        // The button gets the dialog's own parent and listener, not the dialog itself, so its
        // results bypass this class.
        transformationButton = std::make_unique<parametertransformation_popup_button> (circuit, parameter, parent,
                                                                                       listener);
        addAndMakeVisible (*transformationButton);
    }
    updateLayout();
}

// Defined here because the header only forward-declares the button type, and unique_ptr needs the
// complete type to delete it.
exposedvalue_popup_expanded::~exposedvalue_popup_expanded() = default;

void exposedvalue_popup_expanded::updateLayout()
{
    centreInParent (374, 262);
}

void exposedvalue_popup_expanded::resized()
{
    jpseudomodaldialog::resized();
    nameCaption.setBounds (7, 7, 152, 24);
    nameLabel.setBounds (159, 7, 208, 24);
    globalNameCaption.setBounds (7, 31, 150, 24);
    globalNameEditor.setBounds (159, 31, 190, 24);
    valueCaption.setBounds (7, 59, 150, 24);
    valueEditor.setBounds (159, 58, 190, 24);
    transformationCaption.setBounds (7, 86, 152, 24);
    notApplicable.setBounds (160, 86, 150, 24);
    // Null for texts and memory blocks, where the "N/A" label keeps this spot.
    if (transformationButton != nullptr)
        transformationButton->setBounds (159, 86, 24, 24);
    typeGroup.setBounds (7, 119, 360, 103);
    typeDescription.setBounds (16, 137, 280, 72);
    thumbnail.setBounds (303, 150, 48, 48);
    message.setBounds (7, 226, 360, 30);
}

void exposedvalue_popup_expanded::defaultButtonPressed()
{
    // Return or a click can arrive while the dialog is already closing; without this the values
    // would be written and announced a second time.
    if (isClosing())
        return;
    const auto alias = globalNameEditor.getText().trim();
    // The editor holds a size such as "512 bytes" here, so it is never parsed or written; only the
    // alias can change.
    if (valueType == 3)
    {
        // Clearing an existing alias still calls setAlias, with an empty text; when both old and
        // new are empty, no call is made.
        if (alias.isNotEmpty() || circuit->getAlias (parameter).isNotEmpty())
            circuit->setAlias (parameter, alias, true);
        sayAndClose ("tweak_exposed_value", parameter, alias);
        return;
    }
    const auto text = valueEditor.getText().trim();
    // Starts as the trimmed text, which is what a text parameter receives; the numeric kinds
    // replace it below.
    juce::var value (text);
    if (valueType == 0)
    {
        // The sign is cut off for the check only: "-12" is tested as "12", while "1.5" fails on
        // the point. At most nine digits pass, so the largest magnitude is 999999999, which fits a
        // 32-bit int; ten digits are refused even with leading zeros.
        const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
        if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
        {
            message.setText ("Type a whole number.", juce::dontSendNotification);
            return;
        }
        value = text.getIntValue();
    }
    else if (valueType == 1)
    {
        // Kept in a named string because end points into its buffer and is compared with its last
        // position. The whole text must be consumed: "4.7k" stops at the k and is refused. "1e999"
        // parses to infinity and fails the finite test, and empty text needs its own test because
        // end would then equal the end of the string.
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        const double number = std::strtod (utf8.c_str(), &end);
        if (utf8.empty() || end != utf8.c_str() + utf8.size() || ! std::isfinite (number))
        {
            message.setText ("Type a number.", juce::dontSendNotification);
            return;
        }
        value = number;
    }
    // Must stay ahead of both writes below. The message label is passed along so that the reason
    // for a refusal can be shown in the open dialog.
    if (! valuePassesTrial (*circuit, parameter, value, message))
        return;
    if (alias.isNotEmpty() || circuit->getAlias (parameter).isNotEmpty())
        circuit->setAlias (parameter, alias, true);
    circuit->setParameter (parameter, value, false);
    // Said after the writes, so a listener that reads the circuit back finds the new alias and
    // value.
    sayAndClose ("tweak_exposed_value", parameter, alias);
}
} // namespace tubeforge
