#include "gui/dialogs/audiodevicesdialog.h"

namespace tubeforge
{
jAudioDevices::jAudioDevices (juce::Component* parent, juce::AudioDeviceManager& manager)
    : jpseudomodaldialog (parent, nullptr, title)
{
    selector = std::make_unique<jAudioDeviceSelectorComponent> (manager);
    addAndMakeVisible (*selector);
    fitToChildren (true);
}

jAudioDevices::~jAudioDevices()
{
    selector.reset();
}

void jAudioDevices::childBoundsChanged (juce::Component*)
{
    if (selector != nullptr)
        fitToChildren (false);
}
} // namespace tubeforge
