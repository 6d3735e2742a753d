/*
 * Maps a control tag to the function that builds its kind. The list of tags and the list of
 * builders run in parallel: findTag turns a tag into an index, and that index picks the builder.
 * The first lookup runs both registration functions, which fill the table, while setBuilder does
 * not trigger them.
 */
#include "gui/panel/controlfactory.h"

#include <map>
#include <mutex>

namespace tubeforge
{
namespace controlfactory
{
namespace
{
std::vector<controlBuilder>& builders()
{
    // Sized from tags(), so an index from findTag fits; slots nobody has filled hold an empty
    // function.
    static std::vector<controlBuilder> table ((size_t) tags().size());
    return table;
}

void registerAllOnce()
{
    static std::once_flag once;
    // A registration function must not call findBuilder or hasBuilder, as that would enter
    // call_once again on the same flag.
    std::call_once (once, [] {
        registerStandardControlKinds();
        registerExtraControlKinds();
    });
}
} // namespace

const juce::StringArray& tags()
{
    static const juce::StringArray table {
        "jControlFilmstrip",     "jControlTextDisplay",   "jControlFileSelector",       "jControlMeters",
        "jControlNeedleDisplay", "jControlButton",        "jControlTextLabel",          "jControlDecoration",
        "jControlHSlider",       "jControlVSlider",       "jControlComboFolderWildcard", "jControlComboBoxText",
        "jControlCab",           "jControlMikes",         "jControlSlideshow",          "jControlLED",
        "jControlGroup",         "jControlColouredField", "jControlTextEditor",         "jControlFSlaunch",
        "jControlDropDown",      "jControlBuildInfo",     "jControlTunerUI",            "jControlCPUguage",
        "jControlMetersStandard", "jControlNumberNotification", "jControlDecal",        "jGraph"
    };
    return table;
}

int findTag (const juce::String& tag)
{
    const auto& t = tags();
    for (int i = 0; i < t.size(); ++i)
        if (t[i].equalsIgnoreCase (tag))
            return i;
    return -1;
}

bool setBuilder (const juce::String& tag, controlBuilder builder)
{
    const int i = findTag (tag);
    if (i < 0)
        return false;
    // A builder set before the first lookup is replaced if registration then sets the same tag.
    builders()[(size_t) i] = std::move (builder);
    return true;
}

controlBuilder findBuilder (const juce::String& tag)
{
    registerAllOnce();
    const int i = findTag (tag);
    return i < 0 ? controlBuilder() : builders()[(size_t) i];
}

bool hasBuilder (const juce::String& tag)
{
    return static_cast<bool> (findBuilder (tag));
}
} // namespace controlfactory
} // namespace tubeforge
