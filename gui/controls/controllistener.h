#pragma once
// The interface through which controls talk to their panel: say a value, ask for one. It adds nothing to
// genericlistener; the name says who implements it (panels, dialogs, the editor).

#include "framework/genericlistener.h"

namespace tubeforge
{
class jControlListener : public genericlistener
{
};
} // namespace tubeforge
