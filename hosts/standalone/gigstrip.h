#pragma once
// The gig strip above the editor in gig mode: the eight gig slots (a click plays a loaded slot; the right-click menu
// loads a preset from a bank into the slot or empties it) and the output equaliser of the gig slots.

#include "hosts/standalone/gigprocessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace tubeforge
{
class gigStrip : public juce::Component, private juce::Timer
{
public:
    explicit gigStrip (jAudioProcessorGigEnabled& processor);
    ~gigStrip() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;

    // Reads the slots and the equaliser values again (after a gig file was loaded).
    void refresh();
    // The slot under a point of the strip, -1 for none.
    int slotAt (juce::Point<int> p) const;
    juce::Rectangle<int> slotBounds (int index) const;

private:
    void timerCallback() override;
    void showSlotMenu (int index);

    jAudioProcessorGigEnabled& processor;
    std::array<juce::String, jAudioProcessorGigEnabled::numGigSlots> names;
    std::array<std::unique_ptr<juce::Slider>, 7> knobs;
    int playing = -1;
    int blink = 0;
};
} // namespace tubeforge
