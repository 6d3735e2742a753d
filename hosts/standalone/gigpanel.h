#pragma once
// gigPanel: the live mode's strip above the editor: the eight gig slots side by side from the left, and the
// controls of its panel file "gigpanel.xml" (the output equaliser of the gig slots), whose values it passes to and
// from the processor by name. The slots are bound to "slot_0" ... "slot_7". Message thread only.

#include "gui/panel/controlpanel.h"
#include "hosts/standalone/gigprocessor.h"
#include "hosts/standalone/gigslot.h"

#include <array>

namespace tubeforge
{
class gigPanel : public jControlPanel
{
public:
    static constexpr const char* panelFile = "gigpanel.xml";

    gigPanel (juce::Component* dialogParent, jAudioProcessorGigEnabled* processor);
    ~gigPanel() override;

    gigSlot* getSlot (int index) const { return slots[(size_t) index]; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void say (const juce::String& category, const juce::var& name = {}, const juce::var& value = {},
              const juce::var& = {}) override;
    juce::var ask (const juce::String& category, const juce::var& name = {}, const juce::var& = {},
                   const juce::var& = {}) override;

    // The width of each slot at a panel height: height / sqrt 2 - 2, truncated.
    static int slotWidthFor (int height);

private:
    std::array<gigSlot*, jAudioProcessorGigEnabled::numGigSlots> slots {};
    jAudioProcessorGigEnabled* processor;
};
} // namespace tubeforge
