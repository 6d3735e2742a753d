#pragma once
// An audition clip: a short recording the engine plays into its output (the tone-matching dialogs let the user hear
// reference material). Loaded once, at the engine's sample rate, then played sample by sample by the block path.

#include "engine/buffers.h"

#include <juce_core/juce_core.h>

namespace tubeforge
{
class auditionclip
{
public:
    // Loads folder + name (folder empty: name is a full path), mixed to one channel and resampled to the rate.
    // At most ten minutes are kept. A file that cannot be read gives a clip of length 0.
    auditionclip (const juce::String& folder, const juce::String& name, double sampleRate);

    const juce::String& getName() const { return name; }
    int getLength() const { return length; }

    alignedbuffer samples;
    int position = 0;

private:
    juce::String name;
    int length = 0;
};
} // namespace tubeforge
