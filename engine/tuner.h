#pragma once
// The engine's guitar tuner: the input pre-filtered into the guitar's band, a 16384-sample spectrum steering a
// band-pass to the fundamental, and the band-passed signal's upward zero crossings giving the frequency, smoothed per
// period; the note table of the reference pitch and the nearest note with its cents. Runs on the audio thread while
// the input mixer is open: no allocation after prepare, no lock.

#include "circuits/digital/fft.h"
#include "circuits/digital/genfilter.h"
#include "engine/buffers.h"
#include "framework/filterdesign.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace tubeforge
{
// One record of the tuner's note table.
struct tunerNote
{
    double frequency = 0.0;
    juce::String name;
};

class guitarTuner
{
public:
    static constexpr int frameSize = 16384;
    static constexpr int noteCount = 98;

    guitarTuner();

    // The filters designed for the rate, the frame and the readings cleared (80 Hz, note 0, no history).
    void prepare (double sampleRate);

    // n samples of the input: the left channel, or left and right summed when channels is not 1.
    void process (const float* left, const float* right, int n, int channels) noexcept;

    // The 96 notes C0 to B7 of the reference pitch of A4, then 50 and 60 Hz for hum.
    void buildNotes (double aReference);
    const std::array<tunerNote, noteCount>& getNotes() const { return notes; }
    // The nearest note of a frequency and its deviation in cents.
    void findNearestNote (double frequency, int& note, float& cents) const;

    float getFrequency() const noexcept { return frequency; }
    float getCents() const noexcept { return cents; }
    int getNoteIndex() const noexcept { return note; }
    // How steadily the periods agree, 0 to 1.
    double getLock() const noexcept;

private:
    void analyseFrame() noexcept;

    chebyshevFilter<2, 1> lowPass, highPass;
    genfilter<float> bandPass;
    alignedbuffer frame, window, spectrum;
    int fill = 0;
    realFft<float> fft;
    std::vector<double> history;
    double sampleRate = 0.0;
    double counter = 0.0, lastCrossing = 0.0;
    float previous = 0.0f;
    float frequency = 80.0f, cents = 0.0f;
    int note = 0;
    std::array<tunerNote, noteCount> notes;
};
} // namespace tubeforge
