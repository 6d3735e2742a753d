/*
 * Options live in two places: atomic flags that running code reads, and an XML file that keeps
 * them between runs. Reading goes from file to XML to a plain value struct, and a separate step
 * copies chosen groups of that struct into the flags. Writing goes from the struct to XML to the
 * file and does not touch the flags, just as the setters do not touch the file. A caller that
 * wants a change both active and kept must therefore do both.
 */
#include "storage/options.h"

#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/settings.h"

#include <atomic>

namespace tubeforge
{
namespace
{
// Each flag is atomic on its own, but the group is not: a reader may see some new and some old
// values while applyOptionFlags runs. The start values equal the defaults in optionsValues, so a
// missing file and an empty "options" element mean the same.
std::atomic<bool> retainTextEditorFocus { false }, alwaysOnTopPlugins { false }, qualityModeIgnoreSR { false },
    ignoreOldTmxProfiles { false }, tmxComboDemo { false }, irNormalization { true };

juce::String flag (bool b)
{
    return b ? "1" : "0";
}

// Returns null for a missing file, an unreadable one and one with another root. Only a file that
// exists but fails the read raises an alert; text that does not parse is passed over silently.
std::unique_ptr<juce::XmlElement> readOptionsXml()
{
    const auto file = optionsFile();
    if (! file.existsAsFile())
        return nullptr;
    juce::MemoryBlock bytes;
    if (auto read = readRegularFile (file, maxSettingsFileBytes, bytes); read.failed())
    {
        jNotifier::showAlert (read.getErrorMessage() + " The options start from their defaults.", jNotifier::programTitle);
        return nullptr;
    }
    auto xml = parseXml (textFromBytes (bytes.getData(), bytes.getSize()));
    // The move is needed because a conditional expression does not move a local by itself, and a
    // unique_ptr cannot be copied.
    return xml != nullptr && xml->hasTagName ("options") ? std::move (xml) : nullptr;
}

juce::Result writeOptionsXml (const juce::XmlElement& xml)
{
    auto format = juce::XmlElement::TextFormat();
    format.lineWrapLength = 60;
    return writeTextAtomically (optionsFile(), xml.toString (format));
}
} // namespace

bool getRetainTextEditorFocus() { return retainTextEditorFocus; }
void setRetainTextEditorFocus (bool b) { retainTextEditorFocus = b; }
bool getAlwaysOnTopPlugins() { return alwaysOnTopPlugins; }
void setAlwaysOnTopPlugins (bool b) { alwaysOnTopPlugins = b; }
bool getQualityModeIgnoreSR() { return qualityModeIgnoreSR; }
void setQualityModeIgnoreSR (bool b) { qualityModeIgnoreSR = b; }
bool getIgnoreOldTmxProfiles() { return ignoreOldTmxProfiles; }
void setIgnoreOldTmxProfiles (bool b) { ignoreOldTmxProfiles = b; }
bool getTmxComboDemo() { return tmxComboDemo; }
void setTmxComboDemo (bool b) { tmxComboDemo = b; }
bool getIRnormalization() { return irNormalization; }
void setIRnormalization (bool b) { irNormalization = b; }

juce::File optionsFile()
{
    return dataFolder().getChildFile ("options.xml");
}

juce::File guiScaleMarkerFile()
{
    return dataFolder().getChildFile ("keepguisettings");
}

bool readOptionsFile (optionsValues& values)
{
    auto xml = readOptionsXml();
    if (xml == nullptr)
        return false;
    // Supplies the fallbacks. A missing attribute resets its value to the default and does not
    // keep what the caller had: a guiZoom of 1.5 passed in comes back as 1.0 when "fGUIzoom" is
    // absent.
    const optionsValues d;
    values.guiZoom = xml->getDoubleAttribute ("fGUIzoom", d.guiZoom);
    values.forceGuiHeight = xml->getBoolAttribute ("bForceGUIheight", d.forceGuiHeight);
    values.forcedGuiHeight = xml->getIntAttribute ("iForceGUIheight", d.forcedGuiHeight);
    values.retainTextEditorFocus = xml->getBoolAttribute ("bRetainTextEditorFocus", d.retainTextEditorFocus);
    values.alwaysOnTopPlugins = xml->getBoolAttribute ("bAlwaysOnTopPlugins", d.alwaysOnTopPlugins);
    values.qualityModeIgnoreSR = xml->getBoolAttribute ("bQualityModeIgnoreSR", d.qualityModeIgnoreSR);
    values.ignoreOldTmxProfiles = xml->getBoolAttribute ("bIgnoreOldTmxProfiles", d.ignoreOldTmxProfiles);
    values.tmxComboDemo = xml->getBoolAttribute ("bTMXcomboDemo", d.tmxComboDemo);
    values.irNormalization = xml->getBoolAttribute ("bIRnormalization", d.irNormalization);
    return true;
}

// The attribute names must match those in readOptionsFile letter for letter; a name changed on one
// side only would make that option fall back to its default on the next read.
std::unique_ptr<juce::XmlElement> optionsToXml (const optionsValues& v)
{
    auto xml = std::make_unique<juce::XmlElement> ("options");
    xml->setAttribute ("fGUIzoom", v.guiZoom);
    xml->setAttribute ("bForceGUIheight", flag (v.forceGuiHeight));
    xml->setAttribute ("iForceGUIheight", v.forcedGuiHeight);
    xml->setAttribute ("bRetainTextEditorFocus", flag (v.retainTextEditorFocus));
    xml->setAttribute ("bAlwaysOnTopPlugins", flag (v.alwaysOnTopPlugins));
    xml->setAttribute ("bQualityModeIgnoreSR", flag (v.qualityModeIgnoreSR));
    xml->setAttribute ("bIgnoreOldTmxProfiles", flag (v.ignoreOldTmxProfiles));
    xml->setAttribute ("bTMXcomboDemo", flag (v.tmxComboDemo));
    xml->setAttribute ("bIRnormalization", flag (v.irNormalization));
    return xml;
}

juce::Result writeOptionsFile (const optionsValues& values)
{
    return writeOptionsXml (*optionsToXml (values));
}

// Reads the whole file, changes one attribute and writes everything back, so attributes unknown to
// optionsValues survive here, unlike in writeOptionsFile. The process-wide flags are not changed.
juce::Result setOptionsAttribute (const juce::String& name, const juce::var& value)
{
    auto xml = readOptionsXml();
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("options");
    // A boolean var turns into "1" or "0", the same form that flag() writes.
    xml->setAttribute (juce::Identifier (name), value.toString());
    return writeOptionsXml (*xml);
}

// When the file cannot be read, the flags keep their present values and are not reset to defaults.
void loadEngineOptionFlags()
{
    optionsValues v;
    if (readOptionsFile (v))
        applyOptionFlags (v, false, true);
}

void loadEditorOptionFlags()
{
    optionsValues v;
    if (readOptionsFile (v))
        applyOptionFlags (v, true, false);
}

// Changes memory only. The zoom and height values have no flag here and are left to the caller.
void applyOptionFlags (const optionsValues& v, bool editorFlags, bool engineFlags)
{
    if (editorFlags)
    {
        setRetainTextEditorFocus (v.retainTextEditorFocus);
        setAlwaysOnTopPlugins (v.alwaysOnTopPlugins);
    }
    if (engineFlags)
    {
        setQualityModeIgnoreSR (v.qualityModeIgnoreSR);
        setIgnoreOldTmxProfiles (v.ignoreOldTmxProfiles);
        setTmxComboDemo (v.tmxComboDemo);
        setIRnormalization (v.irNormalization);
    }
}

void updateGuiScaleMarker (double currentScale, double zoom)
{
    // The tolerance keeps rounding differences from counting as a change. With both at 1.5 nothing
    // happens, so an existing marker stays.
    if (std::abs (currentScale - zoom) <= 0.02)
        return;
    auto marker = guiScaleMarkerFile();
    // The marker records a zoom other than normal: going from 1.0 to 1.5 creates it, and going
    // from 1.5 back to 1.0 deletes it. Creating one that already exists changes nothing.
    if (std::abs (zoom - 1.0) > 0.02)
        marker.create();
    else
        marker.deleteFile();
}
} // namespace tubeforge
