// The builders of the control kinds of gui/controls, registered in the factory's table.
#include "gui/controls/barmeter.h"
#include "gui/controls/button.h"
#include "gui/controls/decoration.h"
#include "gui/controls/fader.h"
#include "gui/controls/fileselector.h"
#include "gui/controls/filmstripknob.h"
#include "gui/controls/groupframe.h"
#include "gui/controls/led.h"
#include "gui/controls/needledisplay.h"
#include "gui/controls/slideshow.h"
#include "gui/controls/textdisplay.h"
#include "gui/controls/textlabel.h"
#include "gui/panel/controlfactory.h"

namespace tubeforge
{
// Fills the factory's table by pairing a tag with the static build function of its class. It has
// to run before a panel that uses these tags is built, because a tag still missing from the table
// creates no control. The string is the lookup key, so renaming a class leaves panels working
// while changing a string does not.
void registerStandardControlKinds()
{
    controlfactory::setBuilder ("jControlFilmstrip", jControlFilmstrip::build);
    controlfactory::setBuilder ("jControlTextDisplay", jControlTextDisplay::build);
    controlfactory::setBuilder ("jControlFileSelector", jControlFileSelector::build);
    // A separate key from "jControlMetersStandard", which registerExtraControlKinds binds to
    // another builder.
    controlfactory::setBuilder ("jControlMeters", jControlMeters::build);
    controlfactory::setBuilder ("jControlNeedleDisplay", jControlNeedleDisplay::build);
    controlfactory::setBuilder ("jControlButton", jControlButton::build);
    controlfactory::setBuilder ("jControlTextLabel", jControlTextLabel::build);
    controlfactory::setBuilder ("jControlDecoration", jControlDecoration::build);
    // One class serves both slider tags; the build function chosen here sets the orientation.
    controlfactory::setBuilder ("jControlHSlider", jControlHSlider::buildHorizontal);
    controlfactory::setBuilder ("jControlVSlider", jControlHSlider::buildVertical);
    controlfactory::setBuilder ("jControlSlideshow", jControlSlideshow::build);
    controlfactory::setBuilder ("jControlLED", jControlLED::build);
    controlfactory::setBuilder ("jControlGroup", jControlGroup::build);
}
} // namespace tubeforge
