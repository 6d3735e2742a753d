// The plug-in's entry into the engine: JUCE's VST3 and LV2 wrappers call this for every instance they create
// (and once more while they describe the plug-in, for example when the LV2 manifest is generated).

#include "hosts/plugin/processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return tubeforge::createPluginFilter();
}
