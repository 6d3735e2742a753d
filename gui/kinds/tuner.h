#pragma once
// jControlTunerUI: the guitar tuner. One circle per string of the current tuning, labelled with its note and joined
// by a line. The string nearest the detected pitch (its window reaches about half a semitone either side) lights up
// green, as firmly as the detector is locked, only while the pitch is within a few cents of it; off by more, the
// string shows how far off it is in cents beside it, on the flat (left) or sharp (right) side, and a pulsing red dot
// slides along the line to where the pitch lies. It asks its panel for "a_reference", "tuner_standard",
// "tuner_frequency", "tuner_cents" (the engine's deviation from the nearest note) and "tuner_lock" every 100 ms.

#include "gui/controls/control.h"

#include <memory>
#include <vector>

namespace tubeforge
{
struct jTunerNote
{
    double frequency = 0.0;
    juce::String name;
};

class jControlTunerUI : public jControl
{
public:
    static constexpr int pollTimer = 1001;

    jControlTunerUI();
    void startPolling();
    // One poll, as the timer does it.
    void pollOnce();

    const std::vector<jTunerNote>& getStrings() const { return strings; }
    const std::vector<jTunerNote>& getNoteTable() const { return notes; }
    // The index of the string whose window holds the detected pitch (the last such string), -1 for none.
    int matchedString() const;
    // Within this many cents of the matched string the pitch counts as in tune.
    static constexpr double inTuneCents = 5.0;
    // The glass frame along the face's edges: no text is drawn on it.
    static constexpr int frameWidth = 3;
    // The matched string, when the pitch is in tune with it; -1 otherwise.
    int inTuneString() const;
    // The offset the face shows beside the matched string ("+12", "-30"); empty when in tune or nothing matched.
    juce::String offsetText() const;
    double getCents() const { return cents; }
    // The dot's x for the detected pitch on a face of the given width (strings laid out as drawn).
    float dotPosition (int width, int height) const;

    void renderFace() override;
    void timerCallbackOther (int id) override;
    bool isDisplayOnly() override { return true; }

private:
    void buildNoteTable();
    void deriveStrings();
    struct layout
    {
        int diameter = 0;
        int gap = 0;
        int left (int i) const { return gap + i * (diameter + gap); }
    };
    layout layOut (int width, int height) const;

    juce::String tuning;
    double reference = -1.0;
    double detected = 0.0;
    double cents = 0.0;
    double lock = 0.0;
    double pulse = 0.0;
    std::vector<jTunerNote> notes;
    std::vector<jTunerNote> strings;
    std::unique_ptr<juce::Image> glass;
};
} // namespace tubeforge
