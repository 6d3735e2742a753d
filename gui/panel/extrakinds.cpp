// The registration point of the control kinds that are not built in gui/controls: combo boxes, cabinet and
// microphone pickers, CPU gauge, count badge, image button, text box, folder launcher, decal, coloured field,
// build information, tuner, graph, standard level meter (gui/kinds). A tag without a builder creates nothing and a panel reports it as an unknown kind.
#include "gui/kinds/kindbuilders.h"
#include "gui/panel/controlfactory.h"

namespace tubeforge
{
void registerExtraControlKinds()
{
    controlfactory::setBuilder ("jControlComboFolderWildcard", buildComboFolderWildcard);
    controlfactory::setBuilder ("jControlComboBoxText", buildComboBoxText);
    controlfactory::setBuilder ("jControlCab", buildCabinetPicker);
    controlfactory::setBuilder ("jControlMikes", buildMicrophonePicker);
    controlfactory::setBuilder ("jControlColouredField", buildColouredField);
    controlfactory::setBuilder ("jControlTextEditor", buildTextBox);
    controlfactory::setBuilder ("jControlFSlaunch", buildFolderLauncher);
    controlfactory::setBuilder ("jControlDropDown", buildImageButton);
    controlfactory::setBuilder ("jControlBuildInfo", buildBuildInfo);
    controlfactory::setBuilder ("jControlCPUguage", buildCpuGauge);
    controlfactory::setBuilder ("jControlNumberNotification", buildCountBadge);
    controlfactory::setBuilder ("jControlDecal", buildDecal);
    controlfactory::setBuilder ("jControlTunerUI", buildTuner);
    controlfactory::setBuilder ("jGraph", buildGraph);
    controlfactory::setBuilder ("jControlMetersStandard", buildStandardMeter);
}
} // namespace tubeforge
