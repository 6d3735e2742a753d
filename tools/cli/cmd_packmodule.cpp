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
#include "storage/archive.h"
#include "tools/cli/cli.h"

#include <algorithm>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
const char* const usageText = "SOURCE_FOLDER OUT.sa [EXTRA_FOLDER] - packs a module source folder (defaultstate.xml "
                              "becomes default_preset.vt) with the generated files of EXTRA_FOLDER";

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

int runPackModule (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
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
    jSimpleArchiveCreate archive (target.getFullPathName());
    // Sorted, so the archive does not depend on the file system's listing order.
    auto files = source.findChildFiles (juce::File::findFiles, true, "*");
    auto entryName = [&source] (const juce::File& f) {
        return f.getRelativePathFrom (source).replaceCharacter ('\\', '/');
    };
    std::sort (files.begin(), files.end(),
               [&entryName] (const juce::File& a, const juce::File& b) { return entryName (a) < entryName (b); });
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
        archive.add (name, data);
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
            archive.add (file.getFileName(), data);
        }
    }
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
        juce::MemoryOutputStream stream;
        stateTree (*xml, "defaultpreset").writeToStream (stream);
        archive.add ("default_preset.vt", stream.getMemoryBlock());
    }
    target.getParentDirectory().createDirectory();
    const auto result = archive.write();
    if (result.failed())
    {
        err << "pack-module: " << result.getErrorMessage() << "\n";
        return 1;
    }
    out << "packed " << target.getFullPathName() << "\n";
    return 0;
}

const registrar packModuleCommand ({ "pack-module", usageText, &runPackModule });
} // namespace
} // namespace tubeforge::cli
