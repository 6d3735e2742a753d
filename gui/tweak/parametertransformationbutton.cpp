/*
 * Shows by the strength of its icon whether a parameter has a transformation, and opens the dialog
 * that edits it. The icon is loaded once in the constructor, while opacity and tooltip ask the
 * circuit anew each time, so a changed statement shows at the next repaint without any state kept
 * here.
 */
#include "gui/tweak/parametertransformationbutton.h"

#include "gui/look/imageops.h"
#include "gui/look/picturegate.h"
#include "gui/tweak/transformationdialog.h"
#include "storage/archive.h"
#include "storage/settings.h"

namespace tubeforge
{
parametertransformation_popup_button::parametertransformation_popup_button (II_circuit* c, const juce::String& name,
                                                                            juce::Component* parent,
                                                                            genericlistener* l)
    : parameterPopupButton (c, name, parent, l)
{
    juce::Image read;
    if (auto* gui = guiArchive())
    {
        const auto data = gui->readImageData ("parametertransformation.png");
        read = decodePicture (data);
    }
    // Without an archive or a readable picture the icon is a cleared, fully transparent image of
    // the same size, so paint needs no check of its own.
    icon = read.isValid() ? resizeImage (read.convertedToFormat (juce::Image::ARGB), 24, 24)
                          : juce::Image (juce::Image::ARGB, 24, 24, true);
}

float parametertransformation_popup_button::iconOpacity() const
{
    return circuit != nullptr && circuit->getTransformation (parameterName).isNotEmpty() ? 1.0f : 0.33f;
}

juce::Component* parametertransformation_popup_button::openParameterDialog()
{
    auto* dialog = new tweak_parameter_transformation (circuit, parameterName, dialogParent, listener);
    // The constructor already gets the name; this call then has the dialog show that parameter
    // before the base class receives it.
    dialog->showParameter (parameterName);
    return dialog;
}

void parametertransformation_popup_button::paint (juce::Graphics& g)
{
    g.setOpacity (iconOpacity());
    g.drawImageAt (icon, getWidth() / 2 - icon.getWidth() / 2, getHeight() / 2 - icon.getHeight() / 2);
    paintHoverOutline (g);
}

juce::String parametertransformation_popup_button::getTooltip()
{
    const auto statement = circuit != nullptr ? circuit->getTransformation (parameterName) : juce::String();
    if (statement.isEmpty())
        return "No value transformation. Click here to give " + parameterName + " one.";
    return parameterName + " = " + statement + " (click here to change it)";
}
} // namespace tubeforge
