/*
 * Builds a page of sliders, switches and folder buttons, fills it from the stored options and
 * saves the choices once when the page closes. The constructor sets up the controls and loads
 * their values silently, resized places them, and buttonClicked reacts while the page is open.
 * Changed values stay in the controls until beforeSend collects them through currentValues,
 * applies the flags and writes the file. The splash switch travels apart from the other options,
 * through a setting of its own.
 */
#include "gui/options/optionsdialog.h"

#include "gui/options/shellopen.h"
#include "storage/settings.h"

#include <cmath>

namespace tubeforge
{
// Static, because the header uses it to initialise foldersGroup while the page is still being
// constructed. The system is chosen at compile time, so a build holds one of the three texts.
juce::String optionsdialog::foldersTitle()
{
#if JUCE_MAC
    return "Open files and folders... (Finder)";
#elif JUCE_WINDOWS
    return "Open files and folders... (Windows Explorer)";
#else
    return "Open files and folders... (file manager)";
#endif
}

// The parent is kept as a plain pointer and read again in beforeSend, so it must still exist when
// the page closes.
optionsdialog::optionsdialog (juce::Component* parent) : jpseudomodaldialog (parent, nullptr, "Options"), parentEditor (parent)
{
    // The four groups are added first so that they lie behind the controls added after them. The
    // controls are siblings of the groups, not their children.
    for (auto* c : std::initializer_list<juce::Component*> { &sizeGroup, &compatibilityGroup, &foldersGroup,
                                                             &preferencesGroup, &zoomLabel, &zoom, &forceHeight, &height,
                                                             &retainFocus, &sharedResources, &thisBinary, &importedIrs,
                                                             &splash, &pluginsOnTop, &qualityIgnoresRate, &ignoreOldTmx,
                                                             &tmxDemo, &irNormalisation })
        addAndMakeVisible (c);
    zoomLabel.setFont (juce::Font (15.0f));
    zoomLabel.setJustificationType (juce::Justification::centredLeft);
    zoomLabel.setEditable (false);
    // The page listens to both sliders, but sliderValueChanged is empty: their positions are read
    // when currentValues is called.
    for (auto* s : { &zoom, &height })
    {
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
        s->addListener (this);
    }
    // The ranges must be set before the stored values are loaded, because a slider clamps a value
    // to its current range. The skew of 0.75 gives lower values more of the track: the middle
    // stands for 1 + 0.5^(1/0.75), about 1.40, instead of 1.50.
    zoom.setRange (1.0, 2.0, 0.01);
    zoom.setSkewFactor (0.75);
    zoom.setTooltip ("The next time you reopen the GUI, it will have a different width, according to this setting. "
                     "Beware that the GUI may not fit your screen. The nominal width of this plug-in is about 760 pixels.");
    // With the same skew the middle of this track is about 1156 instead of 1300. The step of 1
    // keeps the value whole, so the cast to int in currentValues loses nothing.
    height.setRange (600.0, 2000.0, 1.0);
    height.setSkewFactor (0.75);
    retainFocus.setTooltip ("Some DAWs have the bad habit of stealing keyboard focus from plug-ins' text editing fields. "
                            "This workaround will attempt to regain that keyboard focus.");
    thisBinary.setTooltip ("Opens up the location where THIS binary is located.");
    qualityIgnoresRate.setTooltip (
        "Normally, the Quality mode menu setting for each module will only upsample if the sample rate is below a "
        "certain threshold. This option makes sure the upsampling always occur, regardless of the sample rate (more "
        "CPU). This option does not affect downsampling.\n\nYou may have to restart the program to apply this option.");
    ignoreOldTmx.setTooltip ("Newer *.TMXPROFILE files may contain extra information.");
    irNormalisation.setTooltip ("In some versions of Tubeforge 4, Impulse Responses had different volumes depending on "
                                "the sample rate of the DAW. Enabling this option normalizes the volume correctly, but "
                                "may change the tone of old presets.");
    for (auto* b : std::initializer_list<juce::Button*> { &forceHeight, &sharedResources, &thisBinary, &importedIrs,
                                                          &retainFocus, &splash, &pluginsOnTop, &qualityIgnoresRate,
                                                          &ignoreOldTmx, &tmxDemo, &irNormalisation })
        b->addListener (this);

    // The values are set without notification, so showing the stored state does not count as a
    // click or a slider move.
    optionsValues v;
    readOptionsFile (v);
    zoom.setValue (v.guiZoom, juce::dontSendNotification);
    forceHeight.setToggleState (v.forceGuiHeight, juce::dontSendNotification);
    height.setValue (v.forcedGuiHeight, juce::dontSendNotification);
    // The silent load of forceHeight does not reach buttonClicked, so the slider's enabled state
    // has to be set here too.
    height.setEnabled (v.forceGuiHeight);
    retainFocus.setToggleState (v.retainTextEditorFocus, juce::dontSendNotification);
    pluginsOnTop.setToggleState (v.alwaysOnTopPlugins, juce::dontSendNotification);
    qualityIgnoresRate.setToggleState (v.qualityModeIgnoreSR, juce::dontSendNotification);
    ignoreOldTmx.setToggleState (v.ignoreOldTmxProfiles, juce::dontSendNotification);
    tmxDemo.setToggleState (v.tmxComboDemo, juce::dontSendNotification);
    irNormalisation.setToggleState (v.irNormalization, juce::dontSendNotification);
    splash.setToggleState (loadSettingBool ("showsplash", true), juce::dontSendNotification);

    // A change of size calls resized, which gives the children their bounds, so this has to come
    // before fitToChildren.
    setSize (600, 1000);
    fitToChildren (false);
}

optionsdialog::~optionsdialog() = default;

// The positions are fixed and do not depend on the page's size. Groups follow each other with a
// gap of 8, as in 16 + 160 + 8 = 184 for the second. Moving a group does not move its controls,
// and a further preference row at 552 would end at 576, past the group's edge at 568.
void optionsdialog::resized()
{
    jpseudomodaldialog::resized();
    sizeGroup.setBounds (8, 16, 384, 160);
    zoomLabel.setBounds (32, 40, 176, 24);
    zoom.setBounds (32, 64, 344, 24);
    forceHeight.setBounds (32, 96, 328, 24);
    height.setBounds (32, 128, 336, 24);
    compatibilityGroup.setBounds (8, 184, 384, 64);
    retainFocus.setBounds (24, 208, 344, 24);
    foldersGroup.setBounds (8, 256, 384, 120);
    sharedResources.setBounds (32, 280, 160, 28);
    thisBinary.setBounds (208, 280, 160, 28);
    importedIrs.setBounds (208, 328, 160, 28);
    preferencesGroup.setBounds (8, 384, 384, 184);
    splash.setBounds (24, 408, 327, 24);
    pluginsOnTop.setBounds (24, 432, 352, 24);
    qualityIgnoresRate.setBounds (24, 456, 352, 24);
    ignoreOldTmx.setBounds (24, 480, 352, 24);
    tmxDemo.setBounds (24, 504, 352, 24);
    irNormalisation.setBounds (24, 528, 352, 24);
}

// The forced height is returned even while its switch is off, so the number is kept for the next
// time it is switched on.
optionsValues optionsdialog::currentValues() const
{
    optionsValues v;
    v.guiZoom = zoom.getValue();
    v.forceGuiHeight = forceHeight.getToggleState();
    v.forcedGuiHeight = (int) height.getValue();
    v.retainTextEditorFocus = retainFocus.getToggleState();
    v.alwaysOnTopPlugins = pluginsOnTop.getToggleState();
    v.qualityModeIgnoreSR = qualityIgnoresRate.getToggleState();
    v.ignoreOldTmxProfiles = ignoreOldTmx.getToggleState();
    v.tmxComboDemo = tmxDemo.getToggleState();
    v.irNormalization = irNormalisation.getToggleState();
    return v;
}

// The folder buttons act at once. Of the switches only forceHeight has an immediate effect, on the
// height slider; the others wait for beforeSend.
void optionsdialog::buttonClicked (juce::Button* button)
{
    if (button == &sharedResources)
        openInShell (dataFolder());
    else if (button == &importedIrs)
        openInShell (dataFolder().getChildFile ("impulses"));
    else if (button == &thisBinary)
        openInShell (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory());
    else if (button == &forceHeight)
        height.setEnabled (forceHeight.getToggleState());
}

void optionsdialog::beforeSend (const juce::String&, juce::var, juce::var, juce::var)
{
    // The page is saved on the first call only; later calls leave the files and flags alone.
    if (saved)
        return;
    saved = true;
    const auto v = currentValues();
    applyOptionFlags (v);
    writeOptionsFile (v); // a file that cannot be written is not reported; the flags are set anyway
    saveSettingBool ("showsplash", splash.getToggleState());
    // The editor is zoomed by a plain scale: the length of the transformed unit x vector is that scale.
    double scale = 1.0;
    // Without a parent the scale stays 1. An editor zoomed by 1.5 has mat00 = 1.5 and mat10 = 0,
    // which gives 1.5; a rotation would spread the length over both without changing it.
    if (parentEditor != nullptr)
    {
        const auto t = parentEditor->getTransform();
        scale = std::hypot ((double) t.mat00, (double) t.mat10);
    }
    updateGuiScaleMarker (scale, v.guiZoom);
}
} // namespace tubeforge
