#pragma once
// The live route of the amplifier profiler: a recording of the test-tone file played through a real amplifier is
// searched for its five marker bursts (by their frequencies, in the file's order); the recorded silence between the
// first two becomes the reference (the recording chain's noise floor) and the distortion demo between the fourth and
// fifth the target spectrum, gated 6 dB above the noise; the speaker's low resonance is read from the target's excess
// over the noise, for the module's speaker-impedance equaliser.

#include "tonematch/profiler/clipbuffer.h"
#include "tonematch/matching/frequencyprofile.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace tubeforge::tonematch
{
// The smallest power of two at least n (1 for n below 2).
int nextPowerOfTwo (int n) noexcept;

// Sample positions of the five markers (the centres of the blocks where each is loudest), in the file's order.
struct markerSearch
{
    bool found = false;
    std::array<int, 5> positions {};
};

// The block length of the search: 4096 at 44.1 and 48 kHz, 8192 at 88.2 and 96 kHz.
int markerBlockLength (double sampleRate) noexcept;
// The bin of a frequency in the search's blocks.
int markerBin (double hz, double sampleRate) noexcept;

markerSearch findMarkers (const clip& recording, double sampleRate);

struct liveClipResult
{
    clip silence, response;
    std::unique_ptr<frequencyprofile> reference, target;
    double impedancePeakHz = 0.0;
    // The gain the recording was read with (its peak brought to 1): the response over this is as the file holds it.
    float readGain = 1.0f;
};

// The recorded silence and the distortion demo of a test-tone recording whose markers were found, each with the
// margin around its markers cut off (empty where the markers lie too close).
void cutLiveSegments (const clip& recording, const markerSearch& markers, double sampleRate, clip& silence,
                      clip& response);

// The distortion demo as the test-tone file plays it into the amplifier, at rate, cut as a recording's response is
// (empty when the templates are missing).
clip testToneDemoInput (double sampleRate);

// Loads and analyses a recording of the test-tone file; fails with the user's message when the file cannot be read
// or the markers are not found in order.
juce::Result analyseLiveClip (const juce::File& file, double sampleRate, liveClipResult& out);

// The mean level of a profile's kept chunks in the system's dB: -200 without any, the lowest float for a mean of 0.
double referenceLevelDb (const frequencyprofile& reference) noexcept;
// The chunk gate for a level in dB: 0 at or below -192 dB.
double gateForDb (double dB) noexcept;

// The resonance between lowHz and highHz: the largest excess of the target's spectrum over the reference's (or the
// target's own spectrum without a reference), preferring a true local maximum below the middle of the range, then
// below two thirds of it. The middle of the range without a target; between low and the middle for an unanalysed one.
double findImpedancePeak (const frequencyprofile* target, const frequencyprofile* reference, double lowHz,
                          double highHz);

// The speaker-impedance equaliser sent to the module's circuits as "SpeakerImpedanceGen2".
juce::String speakerImpedanceEqText (double hz, double db, double q);
} // namespace tubeforge::tonematch
