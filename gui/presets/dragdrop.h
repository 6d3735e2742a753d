#pragma once
// What a drag of a preset row shares across the bank panels of the preset manager (message thread only; it outlives
// every panel): whether a panel accepted the last hover, where the hint bubble goes, the bubble itself, and the drop
// target (bank, preset before which the drop inserts or "last", copy or move), and the pointer of the last drag
// event (screen position and Ctrl). The target is emptied when a drag
// begins and at the start of every hover round, so a release where no panel accepts the preset drops nothing.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
struct presetDragState
{
    bool hoverAccepted = false;
    int bubbleY = 0;
    juce::Component::SafePointer<juce::Component> bubble;
    juce::String targetBank;
    juce::String targetPreset;
    bool copy = true;
    // Where the mouse is and whether Ctrl is held, as the last drag event of the dragged row gave them.
    juce::Point<int> pointer;
    bool ctrlHeld = false;

    void clearTarget()
    {
        hoverAccepted = false;
        targetBank.clear();
        targetPreset.clear();
    }
    bool hasTarget() const { return hoverAccepted && targetBank.isNotEmpty() && targetPreset.isNotEmpty(); }
};

presetDragState& presetDrag();

// Colours of the rows (ARGB).
constexpr juce::uint32 presetStripColour = 0x44112233;
constexpr juce::uint32 newPresetStripColour = 0x88112233;
constexpr juce::uint32 bankStripColour = 0x44332211;
constexpr juce::uint32 newBankStripColour = 0x88332211;
constexpr juce::uint32 nameEditorOutline = 0x11f79e27;
constexpr int bankStripHeight = 26;
constexpr int presetStripHeight = 24;

// A row's gradient end: red, green and blue multiplied by 1 / 1.9 and truncated, alpha kept.
juce::Colour darkenedRowColour (juce::Colour c);
// Fills the bounds reduced by 1 pixel with the row gradient from c at x 0 to its darkened colour at x 400.
void fillRowGradient (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour c);
// Which half of a first row the pointer is over: the left one up to and including x = W / 2.
struct rowHalvesHover
{
    bool left = false, right = false;
    void pointAt (int x, int width)
    {
        left = x <= width / 2;
        right = ! left;
    }
    void clear() { left = right = false; }
};

// The two halves of a first row ("Save as new preset" | "Import preset...", "Create new bank" | "Import bank..."):
// each half filled inset by 1 pixel, its text centred in 15-pixel type, the hovered half framed in white. The
// halves of a W pixel row are (0, W - W/2) and (W/2, W - W/2): for an odd W they share one column.
void paintRowHalves (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Colour fill, juce::Colour text,
                     const juce::String& left, const juce::String& right, bool hoverLeft, bool hoverRight);
} // namespace tubeforge
