// The builders of the control kinds of gui/controls, registered in the factory's table.
#include "gui/panel/controlfactory.h"

namespace tubeforge
{
void registerStandardControlKinds()
{
}
} // namespace tubeforge
