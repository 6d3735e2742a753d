/*
 * Shows the gig slots side by side and links the panel's controls to the processor: say passes a
 * changed value on, ask fetches the current one, both by the control's name.
 */
#include "hosts/standalone/gigpanel.h"

#include "storage/settings.h"

namespace tubeforge
{
// The processor is used without a null check, so it must exist and outlive the panel.
gigPanel::gigPanel (juce::Component* dialogParent, jAudioProcessorGigEnabled* p) : processor (p)
{
    setOpaque (true);
    setOwner (dialogParent);
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
    {
        auto* slot = new gigSlot (dialogParent, processor, i);
        slots[(size_t) i] = slot;
        addControlFromXml (slot, nullptr);
        slot->setMapName ("slot_" + juce::String (i), 0);
    }
    loadFromXml (guiArchive(), panelFile);
    repollControls (false);
}

gigPanel::~gigPanel()
{
    for (auto*& slot : slots)
    {
        // The slot leaves the control list before it is deleted, so that the list never holds a
        // dangling pointer.
        controls.erase (std::remove (controls.begin(), controls.end(), slot), controls.end());
        delete slot;
        slot = nullptr;
    }
}

int gigPanel::slotWidthFor (int height)
{
    // The height divided by the square root of two, less 2, cut to a whole number: 400 gives 280.
    return (int) ((double) height / 1.4142135623730951 - 2.0);
}

void gigPanel::resized()
{
    // At height 400 the slots start at 8, 288, 568 and so on, without gaps.
    const int w = slotWidthFor (getHeight());
    int x = 8;
    for (auto* slot : slots)
        if (slot != nullptr)
        {
            slot->setBounds (x, 0, w, getHeight());
            x += w;
        }
}

void gigPanel::paint (juce::Graphics& g)
{
    const float h = (float) getHeight();
    // The gradient ends at two thirds of the height; below that the darker colour goes on.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffaaaaaa), 0.0f, 0.0f, juce::Colour (0xff888684), 0.0f,
                                             (h + h) / 3.0f, false));
    g.fillAll();
}

void gigPanel::say (const juce::String& category, const juce::var& name, const juce::var& value, const juce::var&)
{
    if (category.equalsIgnoreCase ("jControl"))
        processor->setGigValue (name.toString(), value);
}

juce::var gigPanel::ask (const juce::String& category, const juce::var& name, const juce::var&, const juce::var&)
{
    if (category.equalsIgnoreCase ("jControl"))
        return processor->getGigValue (name.toString());
    // Other categories get a void value.
    return {};
}
} // namespace tubeforge
