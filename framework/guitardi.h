#pragma once
// A synthetic guitar DI: the dry signal of a pickup, for feeding the engine where no recording is at hand (the
// command-line tool's DI, the benchmarks, the tests). A melody of eight notes from low E (82 Hz) up to G (196 Hz),
// one every half second, each a plucked string (Karplus-Strong: a line one period long, filled with noise at the
// pluck and averaged around itself on every pass, so the high partials die first and the note rings down) that
// sounds for a second, so each note still rings under the next. The noise comes from a fixed seed: every call gives
// the same samples.

#include <vector>

namespace tubeforge
{
// The notes of the melody in Hz, played in turn and again from the first, and the time from one pluck to the next.
inline constexpr double guitarDiNotes[] = { 82.41, 110.0, 146.83, 196.0, 110.0, 164.81, 130.81, 98.0 };
inline constexpr double guitarDiNoteSeconds = 0.5;

// `length` samples of the DI at `rate` Hz: peaks near 0.56, an RMS level near 0.09 (-21 dBFS).
std::vector<float> syntheticGuitarDi (double rate, int length);
} // namespace tubeforge
