#pragma once
// Synthetic guitar playing for the generated factory content: plucked strings (a Karplus-Strong string with a
// pickup's tone), played as notes and chords with the picking strength of each hit; everything is deterministic.

#include <vector>

namespace tubeforge::cli
{
struct pluckedNote
{
    double startSeconds;
    double lengthSeconds;           // the string is damped after this
    std::vector<double> frequencies; // one per string struck (a chord strums them 12 ms apart)
    double velocity;                 // 0 .. 1
    bool palmMuted = false;          // short and dull
};

// The mono phrase at rate, peak-normalised to peak (seed varies the pluck noise).
std::vector<float> renderPhrase (const std::vector<pluckedNote>& notes, double totalSeconds, double rate,
                                 unsigned seed, float peak);

// The frequency of a guitar string's fret (strings 0 = low E .. 5 = high E).
double fretHz (int string, int fret);
} // namespace tubeforge::cli
