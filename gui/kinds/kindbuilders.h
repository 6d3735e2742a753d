#pragma once
// The builders of the control kinds of this folder (combo boxes, cabinet and microphone pickers, CPU gauge, count
// badge, image button, text box, folder launcher, decal, coloured field, build information). Each creates its
// control, attaches it to the panel (which applies the common attributes), reads the kind's own attributes and sets
// the bounds. They are registered in the control factory's table (gui/panel/extrakinds.cpp).

#include <juce_core/juce_core.h>

namespace tubeforge
{
class jControl;
class jControlPanel;
class jSimpleArchive;

jControl* buildComboBoxText (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildComboFolderWildcard (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildCabinetPicker (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildMicrophonePicker (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildCpuGauge (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildCountBadge (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildImageButton (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildTextBox (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildFolderLauncher (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildDecal (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildColouredField (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildBuildInfo (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildTuner (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildGraph (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
jControl* buildStandardMeter (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& element);
} // namespace tubeforge
