// The registration point of the control kinds that are not built in gui/controls: combo boxes, cabinet and
// microphone pickers, graph, tuner, CPU gauge and level meter, count badge, image button, text box, folder
// launcher, decal, coloured field, build information. Each kind adds one line here:
//     controlfactory::setBuilder ("jControlCab", buildCabinetPicker);
// Until a kind is registered its tag builds nothing and a panel reports it as an unknown kind.
#include "gui/panel/controlfactory.h"

namespace tubeforge
{
void registerExtraControlKinds()
{
}
} // namespace tubeforge
