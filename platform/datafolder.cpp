#include "platform/datafolder.h"

#include <mutex>

namespace tubeforge
{
namespace
{
std::mutex overrideLock;
juce::File overrideFolder;

juce::File fromPathText (const juce::String& text)
{
    auto path = text.trim();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    return juce::File (path);
}
} // namespace

juce::File dataFolderLocation::factory()
{
    if (auto env = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_FACTORY_DATA_DIR", {}); env.isNotEmpty())
        if (auto f = fromPathText (env); f != juce::File())
            return f;
    return juce::File (TUBEFORGE_FACTORY_DATA_DIR);
}

juce::File dataFolderLocation::settingFile()
{
    auto base = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    juce::File config = fromPathText (base);
    if (config == juce::File())
        config = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
    return config.getChildFile ("tubeforge4").getChildFile ("datafolder");
}

juce::File dataFolderLocation::get()
{
    {
        std::lock_guard<std::mutex> guard (overrideLock);
        if (overrideFolder != juce::File())
            return overrideFolder;
    }
    if (auto f = fromPathText (juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_DATA_DIR", {})); f != juce::File())
        return f;
    auto setting = settingFile();
    if (setting.existsAsFile())
        if (auto f = fromPathText (juce::StringArray::fromLines (setting.loadFileAsString())[0]); f != juce::File())
            return f;
    return factory();
}

juce::File dataFolderLocation::defaultPreset()
{
    const char* const name = "default_preset.dat";
    const auto own = get().getChildFile (name);
    return own.existsAsFile() ? own : factory().getChildFile (name);
}

void dataFolderLocation::setOverride (const juce::File& folder)
{
    std::lock_guard<std::mutex> guard (overrideLock);
    overrideFolder = folder;
}
} // namespace tubeforge
