// tubeforge-cli module-guide MODULE_SOURCES OUT.ms: the user guide's chapter on the factory modules, written from the
// modules' own sources (what "meta.xml" says of each, and every control of its front panel with the label and the
// tooltip the panel shows), so that the guide names each control as the program does. Each section shows the picture
// "panel_FOLDER.pdf" of its module's panel (tubeforge-cli panel-picture). Run by the build.

#include "storage/archive.h"
#include "storage/safefiles.h"
#include "tools/cli/cli.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace tubeforge::cli
{
namespace
{
struct guideModule
{
    juce::String name, description, categories, picture;
    double pictureWidth = 0.0, pictureHeight = 0.0; // inches on the page
    juce::StringArray controls; // ".IP" paragraphs, ready to typeset
};

// Text as groff takes it: no line that starts with a control character, backslashes and dashes escaped.
juce::String typeset (const juce::String& text)
{
    auto t = text.replace ("\\", "\\e").replace ("\r", "").trim();
    juce::StringArray lines;
    lines.addLines (t);
    for (auto& line : lines)
    {
        line = line.trim();
        if (line.startsWithChar ('.') || line.startsWithChar ('\''))
            line = "\\&" + line;
    }
    lines.removeEmptyStrings();
    return lines.joinIntoString ("\n");
}

// What the tooltip says of a control: its text after "^", or its first line without the value.
juce::String explanation (const juce::XmlElement& control)
{
    const auto tip = control.getStringAttribute ("tipformat");
    if (tip.containsChar ('^'))
        return tip.fromFirstOccurrenceOf ("^", false, false);
    const auto states = control.getStringAttribute ("tipformat_integer");
    if (states.containsChar ('^'))
        return states.fromFirstOccurrenceOf ("^", false, false);
    if (states.isNotEmpty())
    {
        juce::StringArray names;
        names.addLines (states);
        names.removeEmptyStrings();
        return "Switches between " + names.joinIntoString (", ") + ".";
    }
    return {};
}

// What the common front-panel labels do, where a control's tooltip does not say more.
juce::String usualMeaning (const juce::String& label)
{
    static const std::pair<const char*, const char*> meanings[] = {
        { "GAIN", "How hard the stage is driven: more distortion as it turns up." },
        { "DRIVE", "How hard the stage is driven: more distortion as it turns up." },
        { "VOLUME", "The level the stage hands on; on an amplifier it also drives the stages after it." },
        { "MASTER", "Drives the power stage: it breaks up as it turns up." },
        { "LEVEL", "The output level." },
        { "TREBLE", "Lifts the treble as it turns up." },
        { "MIDDLE", "Lifts the middle as it turns up." },
        { "BASS", "Lifts the bass as it turns up." },
        { "PRESENCE", "Lifts the highest frequencies as it turns up." },
        { "TONE", "Brighter as it turns up." },
        { "RATE", "The speed of the modulation." },
        { "SPEED", "The speed of the modulation." },
        { "DEPTH", "How deep the modulation goes." },
        { "MIX", "The share of the effect against the dry signal." },
        { "TIME", "The time between the notes and their echoes." },
        { "FEEDBACK", "How many echoes follow: more as it turns up." },
        { "THRESHOLD", "The level above which the effect acts." },
        { "RATIO", "How strongly the level above the threshold is reduced." },
        { "CABINET", "The speaker cabinet, from the recordings in the data folder." },
        { "MICROPHONE", "The microphone in front of the cabinet, from the recordings in the data folder." },
    };
    for (auto& [name, text] : meanings)
        if (label.equalsIgnoreCase (name))
            return text;
    return {};
}

juce::String rangeText (const juce::XmlElement& control)
{
    if (! control.hasAttribute ("fTipMin") && ! control.hasAttribute ("fTipMax"))
        return {};
    const auto a = control.getDoubleAttribute ("fTipMin"), b = control.getDoubleAttribute ("fTipMax");
    return "From " + juce::String (a, a == std::floor (a) ? 0 : 2) + " to " + juce::String (b, b == std::floor (b) ? 0 : 2) + ".";
}

// A label the panel shows by itself: plain words, not a folder the control lists nor a button's kind.
bool isShownLabel (const juce::String& text)
{
    return text.isNotEmpty() && ! text.containsChar ('/') && text != "Momentary"
           && text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

// What the user reads at a control: its own label, else the title of a button's tooltip, else the panel's nearest
// text label, else the title of its tooltip.
juce::String labelOf (const juce::XmlElement& control, const std::vector<const juce::XmlElement*>& textLabels)
{
    // A folder list's own "labels" are the folder and the wildcard it lists.
    if (control.getTagName() != "jControlComboFolderWildcard")
        for (const char* attribute : { "cTopLabel", "cBottomLabel" })
            if (const auto own = control.getStringAttribute (attribute).trim(); isShownLabel (own))
                return own;
    // A button's tooltip that names what it does ("Previous cabinet^...").
    if (const auto states = control.getStringAttribute ("tipformat_integer"); states.containsChar ('^'))
        return states.upToFirstOccurrenceOf ("^", false, false).trim();
    const int x = control.getIntAttribute ("x"), y = control.getIntAttribute ("y");
    const juce::XmlElement* nearest = nullptr;
    int best = 90;
    for (auto* t : textLabels)
    {
        const int dx = std::abs (t->getIntAttribute ("x") - x), dy = std::abs (y - t->getIntAttribute ("y"));
        if (dx + dy < best && isShownLabel (t->getStringAttribute ("cTopLabel")))
            best = dx + dy, nearest = t;
    }
    if (nearest != nullptr)
        return nearest->getStringAttribute ("cTopLabel").trim();
    for (const char* tip : { "tipformat_integer", "tipformat" })
        if (const auto text = control.getStringAttribute (tip); text.containsChar ('^'))
            return text.upToFirstOccurrenceOf ("^", false, false).upToFirstOccurrenceOf ("%", false, false).trim();
    return {};
}

void collectControls (const juce::XmlElement& panel, guideModule& m)
{
    juce::StringArray seen;
    std::vector<const juce::XmlElement*> pending, textLabels;
    for (auto* child : panel.getChildIterator())
        pending.push_back (child);
    for (size_t k = 0; k < pending.size(); ++k)
    {
        for (auto* child : pending[k]->getChildIterator())
            pending.push_back (child);
        if (pending[k]->getTagName() == "jControlTextLabel")
            textLabels.push_back (pending[k]);
    }
    for (const auto* control : pending)
    {
        const auto& c = *control;
        const auto mapped = c.getStringAttribute ("MapName");
        if (mapped.isEmpty() || mapped == "MODULE_ENABLE" || c.getTagName() == "jControlLED"
            || c.getTagName() == "jControlTextLabel")
            continue;
        const auto label = labelOf (c, textLabels);
        if (label.isEmpty() || seen.contains (mapped + "|" + label))
            continue;
        seen.add (mapped + "|" + label);
        auto text = explanation (c).trim();
        if (text.isEmpty())
            text = usualMeaning (label);
        const auto range = rangeText (c);
        if (text.isEmpty())
            text = range;
        else if (range.isNotEmpty())
            text << " " << range;
        m.controls.add (".IP \"\\fB" + typeset (label) + "\\fP\" 14\n" + (text.isNotEmpty() ? typeset (text) : "\\&"));
    }
}

int runModuleGuide (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 2)
    {
        err << "usage: tubeforge-cli module-guide MODULE_SOURCES OUT.ms\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto sources = cwd.getChildFile (args[0]), target = cwd.getChildFile (args[1]);
    auto folders = sources.findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    std::vector<guideModule> modules;
    for (const auto& folder : folders)
    {
        const auto meta = parseXml (folder.getChildFile ("meta.xml").loadFileAsString());
        if (meta == nullptr)
            continue;
        guideModule m;
        m.name = meta->getStringAttribute ("name");
        m.description = meta->getStringAttribute ("description");
        m.categories = meta->getStringAttribute ("categories");
        for (const char* file : { "gui_rack.xml", "gui_pedal.xml" })
            if (const auto panel = parseXml (folder.getChildFile (file).loadFileAsString()))
            {
                if (m.picture.isEmpty())
                {
                    const bool pedal = juce::String (file) == "gui_pedal.xml";
                    m.picture = "panel_" + folder.getFileName();
                    const double cx = panel->getIntAttribute ("cx", pedal ? 220 : 900);
                    const double cy = panel->getIntAttribute ("cy", pedal ? 320 : 190);
                    m.pictureWidth = pedal ? 1.8 : 6.3;
                    m.pictureHeight = m.pictureWidth * cy / std::max (1.0, cx);
                }
                collectControls (*panel, m);
            }
        modules.push_back (m);
    }
    // Amplifiers first, then the cabinet, the pedals and the studio effects, each group by name.
    auto group = [] (const guideModule& m) {
        return m.categories.startsWith ("Amplifiers") ? 0 : m.categories.startsWith ("Cabinets") ? 1 : m.categories.startsWith ("Pedals") ? 2 : 3;
    };
    std::stable_sort (modules.begin(), modules.end(), [&] (const guideModule& a, const guideModule& b) {
        return group (a) != group (b) ? group (a) < group (b) : a.name.compareIgnoreCase (b.name) < 0;
    });
    const char* const titles[] = { "Amplifiers", "The cabinet", "Pedals", "Studio effects" };
    juce::String ms;
    ms << ".\\\" Written by tubeforge-cli module-guide from the module sources; do not edit.\n";
    int shown = -1;
    for (const auto& m : modules)
    {
        if (group (m) != shown)
        {
            shown = group (m);
            ms << ".NH 2\n" << titles[shown] << "\n";
        }
        ms << ".NH 3\n" << typeset (m.name) << "\n.PP\n" << typeset (m.description) << "\n";
        if (m.picture.isNotEmpty())
            ms << ".PIC " << m.picture << ".pdf " << juce::String (m.pictureWidth, 2) << "i "
               << juce::String (m.pictureHeight, 2) << "i\n";
        ms << m.controls.joinIntoString ("\n") << "\n";
    }
    if (auto r = writeFileAtomically (target, ms.toRawUTF8(), ms.getNumBytesAsUTF8()); r.failed())
    {
        err << "module-guide: " << r.getErrorMessage() << "\n";
        return 1;
    }
    out << "wrote " << modules.size() << " module sections to " << target.getFullPathName() << "\n";
    return 0;
}

const registrar moduleGuideCommand ({ "module-guide", "MODULE_SOURCES OUT.ms: the user guide's chapter on the factory "
                                                      "modules, from their sources (for the user guide)",
                                      &runModuleGuide });
} // namespace
} // namespace tubeforge::cli
