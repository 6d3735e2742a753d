#pragma once
// The files of the amplifier profiler: the test-tone file a real amplifier plays (marker bursts around guitar
// templates), the import of a recording of an amplifier, and the A/B demo clip (spoken labels, the real amplifier,
// the modelled one). Every file is written through a temporary file and renamed into place; recordings are
// untrusted input (loadAudioFile checks their sizes before it allocates).

#include "tonematch/profiler/clipbuffer.h"

#include <juce_core/juce_core.h>

namespace tubeforge::tonematch
{
// The rate of the test-tone file, whatever the engine runs at.
constexpr double testToneRate = 48000.0;
// The marker bursts in the order of the file.
constexpr double markerFrequencies[5] = { 1100.0, 1500.0, 1900.0, 2700.0, 2300.0 };
// The silence after the first marker: the noise reference.
constexpr int testToneSilence = 144000;

// Writes a mono WAV file (bits 16 or 24) in one step; the extension becomes "wav".
juce::Result writeMonoWav (const juce::File& target, const clip& samples, double rate, int bits);

// The profiler's templates, relative to the data folder.
juce::File profilerTemplate (const juce::String& name);

// The two guitar recordings the test-tone file plays: a short DI phrase (played twice) and a distorted demo.
struct testToneTemplates
{
    clip guitar;
    clip distortionDemo;
};

// Loads a template at rate, mixed to mono (nothing, after loadAudioFile's message, when it is missing or damaged).
clip loadTemplate (const juce::File& file, double rate, bool reportMissing);
// The templates of the data folder, "lp_both_pu_short.opus" and "dist_demo.opus", at the test-tone rate.
testToneTemplates loadTestToneTemplates (bool reportMissing);

// The test-tone sequence: markers 1100 Hz, silence, 1500 Hz, guitar, 1900 Hz, guitar, 2700 Hz, distortion demo
// (trimmed to its audible span with 200 ms either side), 2300 Hz. Templates are peak-normalised.
clip buildTestToneSequence (const testToneTemplates& templates);

// Writes the sequence as a 48 kHz mono 24-bit WAV file.
juce::Result saveTestToneFile (const juce::File& target, const testToneTemplates& templates);

// Loads a recording of an amplifier at rate (mono), peak-normalises it and trims it to its audible span with 50 ms
// either side. A missing, damaged or silent file fails with a message and leaves `out` empty.
juce::Result importRecording (const juce::File& file, double rate, clip& out);

// The first ten seconds of an imported recording, the last second fading out when the recording is longer.
clip demoExcerpt (const clip& recording, double rate);

// The A/B clip: first label, the amplifier (excerpt or hardware recording), "modelled" label, the modelled rig;
// every part at RMS 1 with 10 ms fades in and 100 ms out (100 ms in for a hardware recording), the whole at a peak
// of 0.9. The two recordings are scaled in place.
clip buildDemoClip (const clip& firstLabel, clip& original, bool hardwareRoute, const clip& modelledLabel,
                    clip& modelled, double rate);

// The name of the A/B clip of a pass: "tmx_profiler_" + pass + ".wav".
juce::String demoClipName (int passCount);

// Copies a written A/B clip to the place the user chose, with the extension "wav"; the name is checked like every
// id that becomes a path.
juce::Result saveDemoClipAs (const juce::File& clipFile, const juce::File& chosen);
} // namespace tubeforge::tonematch
