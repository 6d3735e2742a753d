#include "gui/editor/inconsistencybadges.h"

#include "gui/panel/builderrules.h"
#include "storage/settings.h"

#include <cmath>

namespace tubeforge
{
namespace
{
std::unique_ptr<jControlDecoration> makeBadge (juce::Component& panel, const char* picture)
{
    auto badge = std::make_unique<jControlDecoration>();
    badge->setImage (panelxml::readImage (guiArchive(), picture));
    badge->setOpacity (0.0f);
    badge->setVisible (false);
    panel.addChildComponent (badge.get(), 0);
    return badge;
}
} // namespace

inconsistencyBadges::inconsistencyBadges (juce::Component& panel)
    : current (makeBadge (panel, "integrity_error.png")), held (makeBadge (panel, "integrity_error_accumulated.png"))
{
    const int middle = panel.getWidth() / 2;
    current->setTopLeftPosition (middle - current->getWidth(), 0);
    held->setTopLeftPosition (middle, 0);
}

inconsistencyBadges::~inconsistencyBadges() = default;

juce::String inconsistencyBadges::tipFor (double ratio, bool accumulated)
{
    if (! (ratio > threshold))
        return {};
    const juce::String db (8.656 * std::log (ratio), 3);
    return "Maximum inconsistency error for some circuit in this module is: " + db + "dB"
           + (accumulated ? "\n\nThis accumulated value may be old, but is used to vizualize intermittent problems." : "")
           + "^...which means the error is to large to ignore. Please contact the developer.";
}

void inconsistencyBadges::show (jControlDecoration& badge, double ratio, bool accumulated)
{
    const bool on = ratio > threshold;
    badge.setOpacity (on ? 1.0f : 0.0f);
    badge.setVisible (on);
    badge.tipformat = tipFor (ratio, accumulated);
}

void inconsistencyBadges::update (double now, double accumulated)
{
    // A NaN never equals itself, so it is always taken.
    if (! (now == shownCurrent))
    {
        shownCurrent = now;
        show (*current, now, false);
    }
    if (! (accumulated == shownHeld))
    {
        shownHeld = accumulated;
        show (*held, accumulated, true);
    }
}
} // namespace tubeforge
