#pragma once
// The class files and order lists below circuits/models, compiled into the program (cmake/embedfiles.cmake).

#include "circuits/spice/simulator/embeddedfiles.h"

namespace tubeforge
{
embedded_file_set embeddedNetlistClassFiles();
} // namespace tubeforge
