/*
 * Builds the list of plug-ins a hosted module may load and answers which entry a stored identifier
 * names. Reading takes the VST file, then the AU file, then the do-not-use file, each going from
 * raw text through a check of its root tag into one of two arrays. The lookup works on those
 * arrays alone, so a list has to be filled before it is asked.
 */
#include "engine/hostedpluginlist.h"

#include "storage/archive.h"
#include "storage/filegate.h"

namespace tubeforge
{
namespace
{
// Far larger than the list of thousands of scanned plug-ins.
constexpr juce::int64 maxListFileBytes = 16 * 1024 * 1024;
// Checked against the whole array, so the VST and AU entries share this one limit.
constexpr int maxListedPlugins = 100000;

std::unique_ptr<juce::XmlElement> parseList (const juce::String& xmlText, const char* rootTag)
{
    auto root = parseXml (xmlText);
    return root != nullptr && root->hasTagName (rootTag) ? std::move (root) : nullptr;
}

juce::String readListText (const juce::File& file)
{
    juce::String text;
    if (file.exists() && readRegularTextFile (file, maxListFileBytes, text).failed())
        return {};
    return text;
}
} // namespace

bool hostedPluginList::addKnownPlugins (const juce::String& xmlText)
{
    auto root = parseList (xmlText, "KNOWNPLUGINS");
    if (root == nullptr)
        return false;
    for (auto* child : root->getChildWithTagNameIterator ("PLUGIN"))
    {
        juce::PluginDescription description;
        // An entry that is over the limit, does not load or names no file is skipped on its own;
        // the result is still true.
        if (types.size() < maxListedPlugins && description.loadFromXml (*child)
            && description.fileOrIdentifier.isNotEmpty())
            types.add (description);
    }
    return true;
}

bool hostedPluginList::addIgnoredFiles (const juce::String& xmlText)
{
    auto root = parseList (xmlText, "IGNOREPLUGINS");
    if (root == nullptr)
        return false;
    for (auto* child : root->getChildWithTagNameIterator ("PLUGIN"))
        if (ignoredFiles.size() < maxListedPlugins)
            ignoredFiles.add (child->getStringAttribute ("file"));
    return true;
}

juce::File hostedPluginList::listFile (const juce::File& dataFolder, const juce::String& prefix)
{
    const juce::String bits = sizeof (void*) == 8 ? "64" : "32";
    return dataFolder.getChildFile (prefix + bits + "bit.xml");
}

hostedPluginList hostedPluginList::read (const juce::File& dataFolder)
{
    hostedPluginList list;
    for (const auto* prefix : { "VST_plugins_", "AU_plugins_" })
        list.addKnownPlugins (readListText (listFile (dataFolder, prefix)));
    list.addIgnoredFiles (readListText (listFile (dataFolder, "ignore_plugins_")));
    return list;
}

const juce::PluginDescription* hostedPluginList::find (const juce::String& identifier, juce::String& message) const
{
    message = {};
    const juce::PluginDescription* found = nullptr;
    // Neither loop stops at a match, so the last of several equal entries wins. The file is
    // compared only when no identifier string fits, as one file may hold several plug-ins.
    for (const auto& type : types)
        if (type.createIdentifierString() == identifier)
            found = &type;
    if (found == nullptr)
        for (const auto& type : types)
            if (type.fileOrIdentifier == identifier)
                found = &type;
    if (found == nullptr)
    {
        message = "The 3rd party plug-in with the identifier \"" + printableName (identifier)
                  + "\" was not found. Was it uninstalled? Only plug-ins found by a scan (Options) are loaded; the "
                    "module stays empty.";
        return nullptr;
    }
    // The ban goes by file, so it refuses each plug-in that the file holds.
    if (ignoredFiles.contains (found->fileOrIdentifier))
    {
        message = "The 3rd party plug-in \"" + found->name + "\" (" + printableName (found->fileOrIdentifier)
                  + ") is on the do-not-use list and was not loaded; the module stays empty.";
        return nullptr;
    }
    // Points into types, so it holds only until that array is changed or destroyed.
    return found;
}
} // namespace tubeforge
