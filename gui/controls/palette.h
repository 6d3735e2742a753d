#pragma once
// The few colours the control kinds draw with themselves (everything else comes from the pictures of a panel).

#include <juce_graphics/juce_graphics.h>

namespace tubeforge::palette
{
const juce::Colour displayGlass { 0xe0101418 };  // the pane behind display texts
const juce::Colour displayText { 0xffffc46a };   // warm amber read-outs
const juce::Colour track { 0x99000000 };         // fader tracks
const juce::Colour groupLine { 0xffb8a27a };     // group frames when a panel names no colour
const juce::Colour errorText { 0xff940000 };     // refused input in dialogs
const juce::Colour dialogBody { 0xff23262b };
const juce::Colour dialogText { 0xffe8e2d6 };
const juce::Colour accent { 0xffe0a040 };
} // namespace tubeforge::palette
