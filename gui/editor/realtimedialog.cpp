/*
 * Shows a text, picture or progress bar whose content is pulled from the listener by name, and
 * sends the user's answer back under the same item name. A refresh command asks for all the values
 * again and repaints; other commands go to the base dialog.
 */
#include "gui/editor/realtimedialog.h"

#include "gui/look/palette.h"
#include "gui/panel/builderrules.h"
#include "storage/settings.h"

namespace tubeforge
{
rtgui_generic::rtgui_generic (juce::Component* parent, genericlistener* listener, const juce::String& itemName,
                              const juce::String& button1, const juce::String& button2, const juce::String& button3)
    // The frame itself answers nobody: the result goes to the listener as an "RTGUI" message (beforeSend).
    : jpseudomodaldialog (parent, nullptr, {}, button1, button1, button2, button2, button3, button3),
      target (listener), item (itemName)
{
    updateLayout();
}

void rtgui_generic::updateLayout()
{
    // Once paint() has taken off its margins of 10 and both bars, 70 pixels of height remain for
    // the content.
    centreInParent (600, 30 + 2 * barHeight + 60);
}

void rtgui_generic::handleCommandMessage (int id)
{
    if (id != refreshCommand)
    {
        jpseudomodaldialog::handleCommandMessage (id);
        return;
    }
    if (target == nullptr)
        return;
    text = target->ask ("RTGUI", item, "TEXT").toString();
    const auto newImage = target->ask ("RTGUI", item, "IMAGE").toString();
    // The picture is read again only when its name changes, so frequent progress refreshes don't
    // reload it. An empty name clears it.
    if (newImage != imageName)
    {
        imageName = newImage;
        image = newImage.isNotEmpty() ? panelxml::readImage (guiArchive(), newImage) : juce::Image();
    }
    header = target->ask ("RTGUI", item, "PROGRESS_HEADER").toString();
    unit = target->ask ("RTGUI", item, "PROGRESS_UNIT").toString();
    value = (double) target->ask ("RTGUI", item, "PROGRESS_VALUE");
    from = (double) target->ask ("RTGUI", item, "PROGRESS_FROM");
    to = (double) target->ask ("RTGUI", item, "PROGRESS_TO");
    repaint();
}

void rtgui_generic::closeAsync (const juce::String& message)
{
    // Set before the base call, so that beforeSend() finds it and marks the answer "async".
    closedByCircuit = true;
    jpseudomodaldialog::closeAsync (message);
}

void rtgui_generic::beforeSend (const juce::String& name, juce::var, juce::var, juce::var)
{
    if (target != nullptr)
        target->say ("RTGUI", item, name.isEmpty() ? juce::String ("Done") : name,
                     closedByCircuit ? juce::String ("async") : juce::String());
}

void rtgui_generic::paint (juce::Graphics& g)
{
    g.fillAll (palette::darkColour());
    auto area = getLocalBounds().reduced (10).withTrimmedTop (barHeight).withTrimmedBottom (barHeight);
    if (image.isValid())
    {
        g.drawImageAt (image, area.getX(), area.getY());
        area.removeFromLeft (image.getWidth() + 10);
    }
    g.setColour (palette::whiteColour());
    g.setFont (15.0f);
    // Requiring to > from also keeps the division below from dividing by zero. Progress replaces
    // the plain text.
    if (header.isNotEmpty() && to > from)
    {
        const auto bar = area.removeFromBottom (14);
        g.drawText (header + " " + juce::String (value, 1) + " " + unit, area, juce::Justification::centredLeft);
        g.setColour (palette::accentColour());
        // With no picture the bar is 580 wide, so a value of 50 between 0 and 200 fills 145
        // pixels. Values outside the range are clamped to an empty or full bar.
        g.fillRect (bar.withWidth ((int) (bar.getWidth() * juce::jlimit (0.0, 1.0, (value - from) / (to - from)))));
        return;
    }
    g.drawFittedText (text, area, juce::Justification::centredLeft, 3);
}
} // namespace tubeforge
