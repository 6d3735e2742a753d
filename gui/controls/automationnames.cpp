/*
 * Holds one shared source in a function-local static, built on first use, which installing
 * replaces whole and both queries read, each checking its callback before calling it.
 */
#include "gui/controls/automationnames.h"

namespace tubeforge
{
namespace
{
automationNameSource& installed()
{
    static automationNameSource source;
    return source;
}
} // namespace

void installAutomationNames (automationNameSource source)
{
    installed() = std::move (source);
}

int automationTypeCount()
{
    const auto& s = installed();
    return s.count ? s.count() : 0;
}

juce::String automationTypeName (int index)
{
    const auto& s = installed();
    if (index < 0 || index >= automationTypeCount() || ! s.name)
        return "Un-named automation type";
    return s.name (index);
}
} // namespace tubeforge
