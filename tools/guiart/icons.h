#pragma once
// Small icons of the GUI folder: the folder launcher's folder ("open_fs.png") and the module panel's error badges,
// one for an error now ("integrity_error.png") and one for errors that have happened since the panel was built
// ("integrity_error_accumulated.png"); the stand-alone program's delete icon of a gig slot, under the pointer
// ("delete_hover.png") and not ("delete_nohover.png"); the tweak dialogs' value transformation mark
// ("parametertransformation.png") and the thumbnails of a parameter's kind ("typethumbnail_int.png", "_float",
// "_text", "_memoryblock").

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
void writeIcons (artFolder& out);
} // namespace tubeforge::guiart
