#pragma once
// Reading impulse responses: the first channel of an audio stream, and a whole impulse-response file (or the entry
// of that name in the archive of its folder) decoded, cut, mixed and resampled into finished audio.

#include "circuits/effects/convolution/impulseloader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace tubeforge
{
// Reads the first channel of an audio stream (taking it over) through the program's format manager: at most
// convolution::maxRecordingSeconds. False when no reader can be made or the samples cannot be read.
bool readFirstChannel (std::unique_ptr<juce::InputStream> stream, std::vector<float>& samples, double& sampleRate);

// See impulseLoader::loadAudioFile.
juce::String loadAudioFile (const juce::String& path, double targetRate, bool monoMix, int maxLengthMs,
                            bool filterAfterResampling, impulseAudio& out);
} // namespace tubeforge
