#pragma once
// The editor's one palette and the colour ids of our own components. Every panel, control and dialog takes its
// colours from here (through the look and feel's colour table), so that the whole editor reads as one instrument:
// a dark warm grey chassis, amber lettering and accents, white highlights.

#include <juce_graphics/juce_graphics.h>

namespace tubeforge
{
namespace palette
{
// The seven palette colours of the look and feel.
inline juce::Colour baseColour() { return juce::Colour (0xff474340); }                         // dark warm grey
inline juce::Colour darkColour() { return baseColour().withMultipliedBrightness (0.33f); }      // near black
inline juce::Colour blackColour() { return juce::Colour (0xff000000); }
inline juce::Colour whiteColour() { return juce::Colour (0xffffffff); }
inline juce::Colour accentColour() { return juce::Colour (0xfffeaf09).withMultipliedSaturation (0.8f); } // amber
inline juce::Colour highlightColour()                                                           // light warm grey
{
    return baseColour().withMultipliedBrightness (2.0f).withMultipliedSaturation (1.5f);
}
inline juce::Colour highlightTextColour() { return highlightColour().contrasting (1.0f); }     // black here

// Fixed colours of the surfaces.
inline juce::Colour overlayColour() { return juce::Colour (0x34001122); }        // the dim over a dialog's parent
inline juce::Colour panelShadowColour() { return juce::Colour (0x99000000); }    // the drop shadow of a dialog panel
inline juce::Colour curveBackgroundColour() { return darkColour(); }             // behind transfer curves
inline juce::Colour curveColour() { return darkColour().contrasting (1.0f); }    // the transfer curve itself
inline juce::Colour ledOnColour() { return juce::Colour (0xffff5a1e); }          // a lit LED: warm red-orange
inline juce::Colour meterColour() { return accentColour(); }
inline juce::Colour meterHotColour() { return juce::Colour (0xffe8412c); }       // the top of a level meter
} // namespace palette

// Colour ids of our own components (JUCE's ids of the framework's components are set by the look and feel).
// Components look them up with findColour, so a panel can restyle its controls through its look and feel.
enum colourIds
{
    panelBackgroundColourId = 0x7a10000,   // the base of a control panel's shaded background
    panelTextColourId = 0x7a10001,         // labels printed on a panel
    controlLabelColourId = 0x7a10002,      // the label under a knob or fader
    valueBubbleBackgroundColourId = 0x7a10003,
    valueBubbleTextColourId = 0x7a10004,
    ledOnColourId = 0x7a10005,
    ledOffColourId = 0x7a10006,
    meterColourId = 0x7a10007,
    meterHotColourId = 0x7a10008,
    graphBackgroundColourId = 0x7a10009,
    graphCurveColourId = 0x7a1000a,
    dialogOverlayColourId = 0x7a1000b,
    dialogTextColourId = 0x7a1000c,
    dialogButtonTextColourId = 0x7a1000d
};
} // namespace tubeforge
