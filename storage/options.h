#pragma once
// User options: the process-wide option flags and the data folder's "options.xml" (root "options", every value
// an attribute; flags written as "1" and "0"). The options page that edits them belongs to the editor.

#include <juce_core/juce_core.h>

namespace tubeforge
{
// Process-wide flags; set and read from any thread without lock.
bool getRetainTextEditorFocus();
void setRetainTextEditorFocus (bool);
bool getAlwaysOnTopPlugins();
void setAlwaysOnTopPlugins (bool);
bool getQualityModeIgnoreSR();
void setQualityModeIgnoreSR (bool);
bool getIgnoreOldTmxProfiles();
void setIgnoreOldTmxProfiles (bool);
bool getTmxComboDemo();
void setTmxComboDemo (bool);
bool getIRnormalization(); // true at start
void setIRnormalization (bool);

// Everything "options.xml" holds, with the defaults of a missing attribute.
struct optionsValues
{
    double guiZoom = 1.0;          // "fGUIzoom"
    bool forceGuiHeight = false;   // "bForceGUIheight"
    int forcedGuiHeight = 1000;    // "iForceGUIheight"
    bool retainTextEditorFocus = false; // "bRetainTextEditorFocus"
    bool alwaysOnTopPlugins = false;    // "bAlwaysOnTopPlugins"
    bool qualityModeIgnoreSR = false;   // "bQualityModeIgnoreSR"
    bool ignoreOldTmxProfiles = false;  // "bIgnoreOldTmxProfiles"
    bool tmxComboDemo = false;          // "bTMXcomboDemo"
    bool irNormalization = true;        // "bIRnormalization"
};

// "<data folder>/options.xml".
juce::File optionsFile();
// The marker "<data folder>/keepguisettings": the GUI scale was changed on the options page.
juce::File guiScaleMarkerFile();

// Reads "options.xml". False (values untouched) when the file is missing, not XML or its root is not "options";
// otherwise every value comes from its attribute or the default above.
bool readOptionsFile (optionsValues& values);

// The element "options" with the nine attributes in their fixed order.
std::unique_ptr<juce::XmlElement> optionsToXml (const optionsValues& values);

// Replaces "options.xml" with the nine values (UTF-8, lines wrapped at 60 characters), through a temporary file:
// on failure the old file stays and the result says why. Attributes of the old file not in the list are dropped.
juce::Result writeOptionsFile (const optionsValues& values);

// Sets one attribute of "options.xml", keeping the others (a missing or unreadable file starts empty).
juce::Result setOptionsAttribute (const juce::String& name, const juce::var& value);

// What the engine takes from the file when it is built: the quality, TMX and IR flags. The editor's part: the
// text-focus and always-on-top flags. Both do nothing when the file can't be read.
void loadEngineOptionFlags();
void loadEditorOptionFlags();
// Sets the editor's two flags and / or the engine's four flags from the values (the options page sets all six).
void applyOptionFlags (const optionsValues& values, bool editorFlags = true, bool engineFlags = true);

// After the page closed with zoom z under an editor scaled by s: when |s - z| > 0.02 the marker is created
// (|z - 1| > 0.02) or deleted (otherwise); when they agree it is left alone.
void updateGuiScaleMarker (double currentScale, double zoom);
} // namespace tubeforge
