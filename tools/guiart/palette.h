#pragma once
// The colours of the factory GUI content: the editor's palette (gui/look/palette.h) extended by the materials the
// pictures are made of, so that faceplates, knobs, switches, lamps and meters look like parts of one amplifier line
// and match the look and feel around them.

#include "gui/look/palette.h"

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::guiart
{
namespace palette
{
// Surfaces: black tolex, dark anodised steel and the brushed aluminium of nameplates.
const juce::Colour tolex { 0xff1b1917 };
const juce::Colour steel = tubeforge::palette::baseColour().withMultipliedBrightness (0.62f);
const juce::Colour steelLight = tubeforge::palette::baseColour().withMultipliedBrightness (0.85f);
const juce::Colour aluminium { 0xffb9b6ae };
const juce::Colour aluminiumDark { 0xff6f6b64 };

// Silk-screen and accents: cream labels, brass trim and the amber of a warm pilot lamp.
const juce::Colour cream { 0xffeee3c8 };
const juce::Colour creamDim { 0xffb3a98f };
const juce::Colour brass { 0xffc9a04f };
const juce::Colour brassDark { 0xff7a5d27 };
const juce::Colour amber = tubeforge::palette::accentColour();

// Knob bodies: black bakelite with a cream pointer.
const juce::Colour bakelite { 0xff141312 };
const juce::Colour bakeliteEdge { 0xff3a3734 };

// Lamps.
const juce::Colour lampRed = tubeforge::palette::ledOnColour();
const juce::Colour lampGreen { 0xff5cff6a };
const juce::Colour lampAmber { 0xffffb42e };
const juce::Colour lampBlue { 0xff4cb8ff };

// Meters: a dark well with green, amber and red segments; ivory for the needle dial.
const juce::Colour meterWell { 0xff0d0c0b };
const juce::Colour meterGreen { 0xff62d64a };
const juce::Colour meterAmber = tubeforge::palette::meterColour();
const juce::Colour meterRed = tubeforge::palette::meterHotColour();
const juce::Colour ivory { 0xfff3e6c2 };
} // namespace palette
} // namespace tubeforge::guiart
