#pragma once
// mappingRange: the range of a control that a host-automation parameter or a MIDI message is bound to: continuous
// (with its taper and tip range), stepped, momentary or a toggle; its steps, display texts and curve.

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tubeforge
{
// Target types of automation and MIDI bindings.
enum mappingTarget
{
    targetContinuous = 0,
    targetSwitch = 1,
    targetMomentary = 2,
    targetToggle = 3,
    targetNotMappable = 4
};

// The range fields both maps share.
struct mappingRange
{
    int targetType = 0;
    float minimum = 0.0f, maximum = 0.0f, tipMinimum = 0.0f, tipMaximum = 0.0f, logFactor = 0.0f;
    int integerMinimum = 0, integerMaximum = 0;

    int integerStep (double x) const;
    float normalise (const juce::var& value) const;
    float quantise (float x) const;
    juce::String displayText (float x) const;
    // The normalised value a display text stands for (its own "Pos ..." text or the number it shows), limited to
    // 0 .. 1; 0 for text that holds no number.
    float valueForText (const juce::String& text) const;
    double curve (double v) const;
    void write (juce::ValueTree& one) const;
    void read (const juce::ValueTree& one);
};
} // namespace tubeforge
