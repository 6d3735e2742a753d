// tubeforge-cli pack-module SOURCE OUT.sa [EXTRA_FOLDER]: packs a module source folder (meta.xml, circuitnetwork.xml, any further
// files, files of sub-folders under their relative names with "/" (for example "c source code/circuitcode_0.c"), and
// an optional defaultstate.xml written as text) into a module archive. defaultstate.xml becomes the
// archive's "default_preset.vt":
//
//     <defaultstate>
//       <circuit suid="3" circuitname="simplegain">
//         <double name="m_fGainCoeff" value="0.05"/>
//       </circuit>
//     </defaultstate>
//
// Value elements are double, int, int64, bool and string; "suid" is stored as an integer, other attributes as text.
// The files of EXTRA_FOLDER (the module's generated pictures), when it exists, are packed beside the source's under
// their own names; a source file of the same name wins.
// The module is then loaded once from the archive (the data folder's model library and catalogue around it), and the
// values its update passes worked out from each other (a stage's supply voltage, a supply's loads) are added to
// default_preset.vt (modulesettling.h): its first load then starts where those passes end. --unsettled leaves them
// out (the tests compare a module loaded from both).
#include "storage/archive.h"
#include "tools/cli/cli.h"
#include "tools/cli/modulesettling.h"

#include <algorithm>
#include <utility>
#include <vector>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
const char* const usageText = "SOURCE_FOLDER OUT.sa [EXTRA_FOLDER] [--unsettled] - packs a module source folder "
                              "(defaultstate.xml becomes default_preset.vt, with the supply values the module's first "
                              "load works out unless --unsettled) with the generated files of EXTRA_FOLDER";

juce::var typedValue (const juce::String& kind, const juce::String& text)
{
    if (kind == "double")
        return text.getDoubleValue();
    if (kind == "int")
        return text.getIntValue();
    if (kind == "int64")
        return text.getLargeIntValue();
    if (kind == "bool")
        return text.equalsIgnoreCase ("true") || text == "1";
    return text;
}

juce::ValueTree stateTree (const juce::XmlElement& element, const juce::Identifier& type)
{
    juce::ValueTree tree (type);
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto name = element.getAttributeName (i);
        const auto value = element.getAttributeValue (i);
        tree.setProperty (name, name == "suid" ? juce::var (value.getIntValue()) : juce::var (value), nullptr);
    }
    for (auto* child : element.getChildIterator())
    {
        const auto tag = child->getTagName();
        if (tag == "circuit")
            tree.appendChild (stateTree (*child, "circuit"), nullptr);
        else if (tag == "double" || tag == "int" || tag == "int64" || tag == "bool" || tag == "string")
            tree.setProperty (child->getStringAttribute ("name"), typedValue (tag, child->getStringAttribute ("value")),
                              nullptr);
    }
    return tree;
}

int runPackModule (const juce::StringArray& given, std::ostream& out, std::ostream& err)
{
    auto args = given;
    const bool unsettled = args.contains ("--unsettled");
    args.removeString ("--unsettled");
    if (args.size() != 2 && args.size() != 3)
    {
        err << "usage: tubeforge-cli pack-module " << usageText << "\n";
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (args[0]);
    const auto target = cwd.getChildFile (args[1]);
    if (! source.isDirectory())
    {
        err << "pack-module: no folder " << source.getFullPathName() << "\n";
        return 1;
    }
    // Sorted, so the archive does not depend on the file system's listing order.
    auto files = source.findChildFiles (juce::File::findFiles, true, "*");
    auto entryName = [&source] (const juce::File& f) {
        return f.getRelativePathFrom (source).replaceCharacter ('\\', '/');
    };
    std::sort (files.begin(), files.end(),
               [&entryName] (const juce::File& a, const juce::File& b) { return entryName (a) < entryName (b); });
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    for (const auto& file : files)
    {
        const auto name = entryName (file);
        if (name == "defaultstate.xml" || name.startsWithChar ('.') || name.contains ("/."))
            continue;
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
        {
            err << "pack-module: cannot read " << file.getFullPathName() << "\n";
            return 1;
        }
        entries.emplace_back (name, std::move (data));
    }
    if (args.size() == 3 && cwd.getChildFile (args[2]).isDirectory())
    {
        const auto extra = cwd.getChildFile (args[2]);
        auto generated = extra.findChildFiles (juce::File::findFiles, false, "*");
        generated.sort();
        for (const auto& file : generated)
        {
            juce::MemoryBlock data;
            if (source.getChildFile (file.getFileName()).existsAsFile() || file.getFileName().startsWithChar ('.'))
                continue;
            if (! file.loadFileAsData (data))
            {
                err << "pack-module: cannot read " << file.getFullPathName() << "\n";
                return 1;
            }
            entries.emplace_back (file.getFileName(), std::move (data));
        }
    }
    juce::ValueTree defaultState;
    const auto description = source.getChildFile ("defaultstate.xml");
    if (description.existsAsFile())
    {
        juce::MemoryBlock bytes;
        description.loadFileAsData (bytes);
        auto xml = parseXml (textFromBytes (bytes.getData(), bytes.getSize()));
        if (xml == nullptr || ! xml->hasTagName ("defaultstate"))
        {
            err << "pack-module: " << description.getFullPathName() << " is not a <defaultstate> description\n";
            return 1;
        }
        defaultState = stateTree (*xml, "defaultpreset");
    }
    target.getParentDirectory().createDirectory();
    auto write = [&] (const juce::ValueTree& state) {
        jSimpleArchiveCreate archive (target.getFullPathName());
        for (const auto& [name, data] : entries)
            archive.add (name, data);
        if (state.isValid())
        {
            juce::MemoryOutputStream stream;
            state.writeToStream (stream);
            archive.add ("default_preset.vt", stream.getMemoryBlock());
        }
        const auto result = archive.write();
        if (result.failed())
            err << "pack-module: " << result.getErrorMessage() << "\n";
        return result.wasOk();
    };
    if (! write (defaultState))
        return 1;
    // The values the module's first load works out (its supplies' voltages and loads) go into its default state.
    if (! unsettled)
    {
        bool changed = false;
        const auto settled = settledDefaultState (target, defaultState, changed, err);
        if (changed && ! write (settled))
            return 1;
    }
    out << "packed " << target.getFullPathName() << "\n";
    return 0;
}

const registrar packModuleCommand ({ "pack-module", usageText, &runPackModule });
} // namespace
} // namespace tubeforge::cli
