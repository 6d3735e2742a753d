// The plug-in's entry into the engine: JUCE's VST3 and LV2 wrappers call this for every instance they create
// (and once more while they describe the plug-in, for example when the LV2 manifest is generated). A fresh instance
// starts with the data folder's default preset, so that inserting the plug-in gives the default amplifier at once;
// a host that restores a saved state first never loads it.

#include "hosts/plugin/processor.h"
#include "platform/notifier.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // What an instance tells while no editor of it is open is shown when one opens.
    tubeforge::jNotifier::holdMessagesUntilShown (true);
    auto* processor = tubeforge::createPluginFilter();
    if (processor != nullptr)
        processor->startWithDefaultPreset();
    return processor;
}
