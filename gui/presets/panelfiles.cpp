/*
 * Supplies the XML layouts of the preset manager's rows and loads a panel either from the GUI
 * archive or from these layouts. Small helpers each write one control tag, panel() wraps them in a
 * root with a size, and builtinPresetPanelText picks the combination for a file name.
 * loadPresetPanel asks the archive first and falls back to that text. The map names written here
 * are the commands and value names that the rows look up, so both sides must change together.
 */
#include "gui/presets/panelfiles.h"

#include "gui/panel/controlpanel.h"
#include "storage/archive.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
// A text button: a read-out showing its caption (entry 0 of its text list, for the value 0 it starts with; the rows
// answer 0 when it polls) that says its command when clicked. Its map name is the command, so the rows find it.
juce::String textButton (const juce::String& command, const juce::String& caption, int x, int width)
{
    // Command and caption go into the attributes as they are, so neither may contain a quote, "&"
    // or "<".
    return "  <jControlTextDisplay x=\"" + juce::String (x) + "\" y=\"2\" cx=\"" + juce::String (width)
           + "\" cy=\"20\" iMin=\"0\" iMax=\"0\" iInitialValue=\"0\" MapName=\"" + command + "\" MapName2nd=\"" + command + "\" bToggle=\"false\" "
           + "textDisplay=\"" + caption + "\" bUseInfo3=\"1\" fLabelSize=\"12\" colLabel=\"0xffe8dcc8\" fAmount2=\"0.35\"/>\n";
}

// Has no text list: the row delivers the name to show under the map name.
juce::String nameDisplay (const juce::String& mapName, int width)
{
    return "  <jControlTextDisplay x=\"4\" y=\"2\" cx=\"" + juce::String (width) + "\" cy=\"20\" MapName=\"" + mapName
           + "\" fLabelSize=\"13\" colLabel=\"0xffffe0b0\" fAmount2=\"0\" bUseInfo3=\"1\"/>\n";
}

// The fold switch: "+" folded, "-" unfolded; a click says "unfold" and the row toggles it.
juce::String unfoldSwitch (int x)
{
    // The "&#10;" is a line break written as a character reference; it separates the two entries,
    // so value 0 shows "+" and value 1 shows "-".
    return "  <jControlTextDisplay x=\"" + juce::String (x) + "\" y=\"2\" cx=\"20\" cy=\"20\" MapName=\"unfold\" "
           "iMin=\"0\" iMax=\"1\" iInitialValue=\"0\" MapName2nd=\"unfold\" bToggle=\"false\" textDisplay=\"+&#10;-\" "
           "bUseInfo3=\"1\" fLabelSize=\"14\" colLabel=\"0xffe8dcc8\" fAmount2=\"0\"/>\n";
}

juce::String panel (int width, int height, const juce::String& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<jControlPanel cx=\"" + juce::String (width) + "\" cy=\""
           + juce::String (height) + "\">\n" + body + "</jControlPanel>\n";
}
} // namespace

// The comparison ignores case.
juce::String builtinPresetPanelText (const juce::String& fileName)
{
    const auto name = fileName.toLowerCase();
    // No controls here, because the viewport with the list is added in code; presetmanager::build
    // also replaces the height of 400.
    if (name == "presetmanager_panel.xml")
        return panel (560, 400, {});
    if (name == "presetsearchstrip.xml")
        return panel (528, 24,
                      "  <jControlTextLabel x=\"4\" y=\"4\" cx=\"60\" cy=\"16\" MapName=\"searchlabel\" cTopLabel=\"Search:\" "
                      "fLabelSize=\"13\" colLabel=\"0xffe8dcc8\"/>\n"
                          + textButton ("search", "Search", 400, 60)
                          + textButton ("clear", "Clear", 464, 60));
    if (name == "presetstrip.xml")
        return panel (500, 24, nameDisplay ("presetname", 250) + textButton ("load", "Load", 262, 50)
                                   + textButton ("export_preset", "Export", 316, 60) + textButton ("delete", "Delete", 380, 60)
                                   + unfoldSwitch (470));
    if (name == "presetstrip_loadonly.xml")
        return panel (500, 24, nameDisplay ("presetname", 300) + textButton ("load", "Load", 380, 60) + unfoldSwitch (470));
    // The name ends at x 144 and "Select" starts at 380; the gap takes the tool buttons below,
    // which span 150 to 368 when they join an unfolded row.
    if (name == "presetstrip_salibrary.xml")
        return panel (500, 24, nameDisplay ("presetname", 140) + textButton ("file", "Select", 380, 60) + unfoldSwitch (470));
    if (name == "presettoolstrip_salibrary.xml" || name == "presettoolstrip_salibrary_input_tmx.xml")
        return panel (500, 24, textButton ("audition", "Audition", 150, 70) + textButton ("compute", "Compute", 224, 70)
                                   + textButton ("quick compute", "Quick", 298, 70));
    if (name == "bankstrip.xml")
        return panel (520, 26, nameDisplay ("bankname", 280) + textButton ("export_bank", "Export", 300, 60)
                                   + textButton ("import_bank", "Import", 364, 60) + textButton ("delete", "Delete", 428, 60)
                                   + unfoldSwitch (494));
    if (name == "bankstrip_loadonly.xml" || name == "bankstrip_searchfilter.xml")
        return panel (520, 26, nameDisplay ("bankname", 400) + unfoldSwitch (494));
    return {};
}

// The built-in text is used only when the archive lacks the file; a file that is there but fails
// to load gives its own result, without a second try.
bool loadPresetPanel (jControlPanel& panel, const juce::String& fileName)
{
    auto* archive = guiArchive();
    if (archive != nullptr && archive->contains (fileName))
        return panel.loadFromXml (archive, fileName);
    return panel.loadFromXmlText (archive, builtinPresetPanelText (fileName), fileName);
}

// Reaches only the children present at the time of the call; direct children added later are not
// listened to.
void listenToAllChildren (juce::Component& parent, juce::MouseListener& listener)
{
    for (auto* child : parent.getChildren())
        child->addMouseListener (&listener, true);
}
} // namespace tubeforge
