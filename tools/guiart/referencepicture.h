#pragma once
// The picture of the factory bundle of reference recordings, shown beside each of its recordings in the profile
// browser: a combo amplifier with a microphone before its grille, as a recording of it is made.

#include "tools/guiart/artfiles.h"

namespace tubeforge::guiart
{
// Writes "generic.jpg" (the bundle's picture for every recording) into the folder.
void writeReferencePicture (artFolder& out);
} // namespace tubeforge::guiart
