#pragma once
// The two badges at the top edge of a module panel that warn of circuits whose simulation and per-sample model
// disagree: the left one for the worst disagreement now, the right one for the worst the circuits hold over time.
// A badge shows while its ratio (1.0: none) exceeds 128; its bubble gives the ratio in dB. The panel's timer feeds
// them the ratios the module's processing side published, so no lock is taken here.

#include "gui/controls/decoration.h"

#include <memory>

namespace tubeforge
{
class inconsistencyBadges
{
public:
    static constexpr double threshold = 128.0;

    // Adds the badges to the panel (at the back, hidden), with their pictures from the GUI archive.
    explicit inconsistencyBadges (juce::Component& panel);
    ~inconsistencyBadges();

    // One tick: a ratio that differs from the last one shown (NaN always does) updates its badge.
    void update (double current, double held);

    jControlDecoration& currentBadge() { return *current; }
    jControlDecoration& heldBadge() { return *held; }

    // The bubble text of a badge for a ratio (empty at or below the threshold).
    static juce::String tipFor (double ratio, bool accumulated);

private:
    static void show (jControlDecoration& badge, double ratio, bool accumulated);

    std::unique_ptr<jControlDecoration> current, held;
    double shownCurrent = 0.0, shownHeld = 0.0;
};
} // namespace tubeforge
