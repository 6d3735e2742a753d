#include "gui/dialogs/devicesettingspanel.h"

namespace tubeforge
{
//======================================================================================================================
tickListBox::tickListBox (const juce::String& message) : juce::ListBox ({}, nullptr), noItemsMessage (message)
{
    setOutlineThickness (1);
    getViewport()->setScrollBarsShown (true, false);
    getViewport()->setScrollBarThickness (12);
}

int tickListBox::heightForRows (int rows) const
{
    const int rowHeight = getRowHeight();
    const int most = juce::jmax (2, 100 / rowHeight);
    return rowHeight * juce::jlimit (2, most, rows) + 2 * getOutlineThickness();
}

void tickListBox::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    if (selected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));
    const bool enabled = isRowEnabled (row);
    const int x = getTickX();
    const float tickW = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, (float) x - tickW, ((float) height - tickW) / 2.0f, tickW, tickW, enabled,
                                  true, true, false);
    g.setFont ((float) height * 0.6f);
    g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f));
    g.drawText (items[row], x, 0, width - x - 2, height, juce::Justification::centredLeft, true);
}

void tickListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);
    if (e.x < getTickX())
        flipEnablement (row);
}

void tickListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void tickListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

void tickListBox::paint (juce::Graphics& g)
{
    juce::ListBox::paint (g);
    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (13.0f);
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

//======================================================================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& s, BoxType t,
                                                                          const juce::String& message)
    : tickListBox (message), setup (s), boxType (t)
{
    refresh();
    setModel (this);
}

juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& name1,
                                                                                     const juce::String& name2)
{
    juce::String common;
    for (int j = 0; j < name1.length(); ++j)
    {
        const auto part = name1.substring (0, j);
        if (part.equalsIgnoreCase (name2.substring (0, j)))
            common = part;
    }
    // Cut back to a word boundary: "input 11" and "input 12" share "input ", not "input 1".
    while (common.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (common.getLastCharacter()))
        common = common.dropLastCharacters (1);
    return name1.trim() + " + " + name2.substring (common.length()).trim();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    items.clear();
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        auto names = boxType == audioInputType ? device->getInputChannelNames() : device->getOutputChannelNames();
        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;
            for (int i = 0; i < names.size(); i += 2)
                pairs.add (i + 1 < names.size() ? getNameForChannelPair (names[i], names[i + 1]) : names[i].trim());
            names = pairs;
        }
        items = names;
    }
    updateContent();
    repaint();
}

bool AudioDeviceSettingsPanel::ChannelSelectorListBox::isRowEnabled (int row)
{
    juce::AudioDeviceManager::AudioDeviceSetup config;
    setup.manager->getAudioDeviceSetup (config);
    const auto& chans = boxType == audioInputType ? config.inputChannels : config.outputChannels;
    return chans[2 * row] || chans[2 * row + 1];
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& chans, int index, int minNumber,
                                                               int maxNumber)
{
    const int numActive = chans.countNumberOfSetBits();
    if (chans[index])
    {
        if (numActive > minNumber)
            chans.setBit (index, false);
        return;
    }
    if (numActive >= maxNumber)
    {
        const int firstActive = chans.findNextSetBit (0);
        if (index > firstActive)
            chans.setBit (chans.getHighestBit(), false);
        else
            chans.setBit (firstActive, false);
    }
    chans.setBit (index, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;
    juce::AudioDeviceManager::AudioDeviceSetup config;
    setup.manager->getAudioDeviceSetup (config);
    const bool inputs = boxType == audioInputType;
    auto& chans = inputs ? config.inputChannels : config.outputChannels;
    juce::BigInteger pairs;
    for (int i = 0; i < 256; ++i)
        if (chans[i])
            pairs.setBit (i / 2);
    if (inputs)
        config.useDefaultInputChannels = false;
    else
        config.useDefaultOutputChannels = false;
    const int minimum = (inputs ? setup.minNumInputChannels : setup.minNumOutputChannels) / 2;
    const int maximum = (inputs ? setup.maxNumInputChannels : setup.maxNumOutputChannels) / 2;
    flipBit (pairs, row, minimum, maximum);
    chans.clear();
    for (int i = 0; i < 256; ++i)
        chans.setBit (i, pairs[i / 2]);
    setup.manager->setAudioDeviceSetup (config, true); // a rejected choice shows in the ticks
}

//======================================================================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, const AudioDeviceSetupDetails& s)
    : type (t), setup (s)
{
    type.scanForDevices();
    setup.manager->addChangeListener (this);
    updateAllControls();
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
}

std::unique_ptr<juce::ComboBox> AudioDeviceSettingsPanel::makeDeviceBox (std::unique_ptr<juce::Label>& label,
                                                                         const juce::String& text)
{
    auto box = std::make_unique<juce::ComboBox>();
    box->addListener (this);
    addAndMakeVisible (*box);
    label = std::make_unique<juce::Label> (juce::String(), text);
    label->attachToComponent (box.get(), false);
    return box;
}

void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& box, bool inputs)
{
    const auto names = type.getDeviceNames (inputs);
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.addItem ("<< none >>", -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool inputs)
{
    if (box == nullptr)
        return;
    const int index = type.getIndexOfDevice (setup.manager->getCurrentAudioDevice(), inputs);
    box->setSelectedId (index + 1, juce::dontSendNotification);
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
            outputDeviceDropDown =
                makeDeviceBox (outputDeviceLabel, type.hasSeparateInputsAndOutputs() ? "Output:" : "Device:");
        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }
    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
            inputDeviceDropDown = makeDeviceBox (inputDeviceLabel, "Input:");
        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }
    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    showUIButton.reset();
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device != nullptr && device->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> ("Device's control panel", "Opens the device's own control panel");
        addAndMakeVisible (*showUIButton);
        showUIButton->addListener (this);
    }
}

void AudioDeviceSettingsPanel::updateChannelList (std::unique_ptr<ChannelSelectorListBox>& list,
                                                  std::unique_ptr<juce::Label>& label, bool inputs)
{
    auto* device = setup.manager->getCurrentAudioDevice();
    const int maximum = inputs ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const int minimum = inputs ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int present = inputs ? device->getInputChannelNames().size() : device->getOutputChannelNames().size();
    if (maximum > 0 && minimum < present)
    {
        if (list == nullptr)
        {
            list = std::make_unique<ChannelSelectorListBox> (
                setup, inputs ? ChannelSelectorListBox::audioInputType : ChannelSelectorListBox::audioOutputType,
                inputs ? "(no audio input channels found)" : "(no audio output channels found)");
            addAndMakeVisible (*list);
            label = std::make_unique<juce::Label> (juce::String(), inputs ? "Input channels:" : "Output channels:");
            label->attachToComponent (list.get(), false);
        }
        list->refresh();
    }
    else
    {
        label.reset();
        list.reset();
    }
}

juce::ComboBox& AudioDeviceSettingsPanel::emptyValueBox (std::unique_ptr<juce::ComboBox>& box,
                                                         std::unique_ptr<juce::Label>& label, const juce::String& text)
{
    if (box == nullptr)
        box = makeDeviceBox (label, text);
    else
        box->clear (juce::dontSendNotification);
    box->removeListener (this); // refilled without reporting; the caller listens again
    return *box;
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* device)
{
    emptyValueBox (sampleRateDropDown, sampleRateLabel, "Sample rate:");
    for (const auto rate : device->getAvailableSampleRates())
    {
        const int r = juce::roundToInt (rate);
        sampleRateDropDown->addItem (juce::String (r) + " Hz", r);
    }
    sampleRateDropDown->setSelectedId (juce::roundToInt (device->getCurrentSampleRate()), juce::dontSendNotification);
    sampleRateDropDown->addListener (this);
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* device)
{
    emptyValueBox (bufferSizeDropDown, bufferSizeLabel, "Buffer size:");
    double rate = device->getCurrentSampleRate();
    if (rate == 0.0)
        rate = 48000.0;
    for (const int n : device->getAvailableBufferSizes())
        bufferSizeDropDown->addItem (juce::String (n) + " samples (" + juce::String (n * 1000.0 / rate, 1) + " ms)", n);
    bufferSizeDropDown->setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->addListener (this);
}

void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    resized();
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        updateChannelList (outputChanList, outputChanLabel, false);
        updateChannelList (inputChanList, inputChanLabel, true);
        updateSampleRateComboBox (device);
        updateBufferSizeComboBox (device);
    }
    else
    {
        sampleRateLabel.reset();
        bufferSizeLabel.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();
        for (auto* box : { outputDeviceDropDown.get(), inputDeviceDropDown.get() })
            if (box != nullptr)
                box->setSelectedId (-1, juce::dontSendNotification);
    }
    resized();
    int bottom = 0;
    for (auto* child : getChildren())
        bottom = juce::jmax (bottom, child->getBottom());
    setSize (getWidth(), bottom);
}

void AudioDeviceSettingsPanel::resized()
{
    int y = 0;
    if (outputDeviceDropDown != nullptr)
    {
        outputDeviceDropDown->setBounds (0, y + 24, 500, 24);
        y += 58;
    }
    if (inputDeviceDropDown != nullptr)
    {
        inputDeviceDropDown->setBounds (0, y + 24, 500, 24);
        y += 58;
    }
    if (sampleRateDropDown != nullptr && bufferSizeDropDown != nullptr)
    {
        sampleRateDropDown->setVisible (true);
        bufferSizeDropDown->setVisible (true);
        sampleRateDropDown->setBounds (0, y + 24, 245, 24);
        bufferSizeDropDown->setBounds (255, y + 24, 245, 24);
        y += 58;
    }
    for (auto* list : { outputChanList.get(), inputChanList.get() })
        if (list != nullptr)
        {
            const int h = list->heightForRows (list->getNumRows());
            list->setBounds (0, y + 24, 500, h);
            y += h + 34;
        }
    if (showUIButton != nullptr)
    {
        showUIButton->setVisible (true);
        showUIButton->setBounds (0, y, 250, 24);
    }
}

void AudioDeviceSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    auto& manager = *setup.manager;
    juce::AudioDeviceManager::AudioDeviceSetup config;
    manager.getAudioDeviceSetup (config);
    juce::String error;
    if (box == outputDeviceDropDown.get() || box == inputDeviceDropDown.get())
    {
        auto chosenName = [] (juce::ComboBox* b) { return b->getSelectedId() < 0 ? juce::String() : b->getText(); };
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = chosenName (outputDeviceDropDown.get());
        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = chosenName (inputDeviceDropDown.get());
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;
        if (box == inputDeviceDropDown.get())
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;
        error = manager.setAudioDeviceSetup (config, true);
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);
        updateControlPanelButton();
        resized();
    }
    else if (box == sampleRateDropDown.get())
    {
        if (box->getSelectedId() > 0)
        {
            config.sampleRate = box->getSelectedId();
            error = manager.setAudioDeviceSetup (config, true);
        }
    }
    else if (box == bufferSizeDropDown.get())
    {
        if (box->getSelectedId() > 0)
        {
            config.bufferSize = box->getSelectedId();
            error = manager.setAudioDeviceSetup (config, true);
        }
    }
    if (error.isNotEmpty())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                "Error when trying to open audio device!", error);
}

void AudioDeviceSettingsPanel::buttonClicked (juce::Button* button)
{
    if (button != showUIButton.get())
        return;
    auto* device = setup.manager->getCurrentAudioDevice();
    if (device == nullptr)
        return;
    bool changed = false;
    {
        // The device's own panel runs modally; nothing else of the program reacts meanwhile.
        juce::Component blocker;
        blocker.setOpaque (true);
        blocker.addToDesktop (0);
        blocker.enterModalState();
        changed = device->showControlPanel();
        blocker.exitModalState (0);
    }
    if (changed)
    {
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        if (auto* top = getTopLevelComponent())
            top->toFront (true);
    }
}
} // namespace tubeforge
