#include "gui/dialogs/audiodeviceselector.h"

#include "gui/dialogs/extramidiinputs.h"
#include "gui/look/childbounds.h"

namespace tubeforge
{
jAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& manager, const juce::String& message)
    : tickListBox (message), deviceManager (manager)
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        items.add (device.name);
        identifiers.add (device.identifier);
    }
    // The program's own inputs follow the system's.
    for (const auto& extra : extraMidiInputs())
        items.add (extra.name);
    setModel (this);
}

bool jAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::isRowEnabled (int row)
{
    if (row >= identifiers.size())
    {
        const auto& extras = extraMidiInputs();
        const auto k = (size_t) (row - identifiers.size());
        return k < extras.size() && extras[k].isEnabled != nullptr && extras[k].isEnabled();
    }
    return deviceManager.isMidiInputDeviceEnabled (identifiers[row]);
}

void jAudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    if (row >= identifiers.size())
    {
        const auto& extras = extraMidiInputs();
        const auto k = (size_t) (row - identifiers.size());
        if (k < extras.size() && extras[k].setEnabled != nullptr)
            extras[k].setEnabled (! isRowEnabled (row));
        repaint();
        return;
    }
    deviceManager.setMidiInputDeviceEnabled (identifiers[row], ! isRowEnabled (row));
}

jAudioDeviceSelectorComponent::jAudioDeviceSelectorComponent (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);
        addAndMakeVisible (*deviceTypeDropDown);
        deviceTypeDropDown->addListener (this);
        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), "Audio device type:");
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::topLeft);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), false);
    }
    midiInputsList = std::make_unique<MidiInputSelectorComponentListBox> (deviceManager, "(No midi inputs available)");
    addAndMakeVisible (*midiInputsList);
    midiInputsLabel = std::make_unique<juce::Label> (juce::String(), "Midi inputs:");
    midiInputsLabel->setJustificationType (juce::Justification::topLeft);
    midiInputsLabel->attachToComponent (midiInputsList.get(), false);
    setSize (700, 450);
    deviceManager.addChangeListener (this);
    updateAllControls();
}

jAudioDeviceSelectorComponent::~jAudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
    audioDeviceSettingsComp.reset();
    midiInputsLabel.reset();
    midiInputsList.reset();
    deviceTypeDropDownLabel.reset();
    deviceTypeDropDown.reset();
}

void jAudioDeviceSelectorComponent::updateAllControls()
{
    const auto current = deviceManager.getCurrentAudioDeviceType();
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (current, juce::sendNotification);
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != current)
    {
        audioDeviceSettingsCompType = current;
        audioDeviceSettingsComp.reset();
        const auto& types = deviceManager.getAvailableDeviceTypes();
        const int index = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;
        if (juce::isPositiveAndBelow (index, types.size()))
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;
            audioDeviceSettingsComp = std::make_unique<AudioDeviceSettingsPanel> (*types.getUnchecked (index), details);
            addAndMakeVisible (*audioDeviceSettingsComp);
            audioDeviceSettingsComp->resized();
        }
    }
    midiInputsList->updateContent();
    midiInputsList->repaint();
    resized();
}

void jAudioDeviceSelectorComponent::resized()
{
    int y = 4;
    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (10, 38, 150, 24);
        y = 72;
    }
    if (audioDeviceSettingsComp != nullptr)
    {
        audioDeviceSettingsComp->setBounds (10, y, 500, audioDeviceSettingsComp->getHeight());
        y += audioDeviceSettingsComp->getHeight() + 10;
    }
    y += 34;
    midiInputsList->setBounds (10, y, 500, midiInputsList->heightForRows (midiInputsList->getNumRows()));

    const auto box = visibleChildrenBounds (*this);
    setSize (juce::jmax (0, box.getRight() + box.getX()), juce::jmax (0, box.getBottom() + box.getY()));
}

void jAudioDeviceSelectorComponent::childBoundsChanged (juce::Component* child)
{
    if (child != nullptr && child == audioDeviceSettingsComp.get())
        resized();
}

void jAudioDeviceSelectorComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (box != deviceTypeDropDown.get() || box == nullptr)
        return;
    const auto& types = deviceManager.getAvailableDeviceTypes();
    const int index = box->getSelectedId() - 1;
    if (! juce::isPositiveAndBelow (index, types.size()))
        return;
    audioDeviceSettingsComp.reset();
    deviceManager.setCurrentAudioDeviceType (types.getUnchecked (index)->getTypeName(), true);
    updateAllControls();
}
} // namespace tubeforge
