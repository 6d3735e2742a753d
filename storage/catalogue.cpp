/*
 * Builds an in-memory list of module archives by opening each one found below the modules folder,
 * and answers lookups by name, uuid or index from that list. scanModuleCatalogue fills the one
 * shared catalogue through readEntry; apart from undecipherableModuleArchives, the lookups never
 * start a scan, so before it they find nothing. The lookups are linear searches that take either
 * the first or the last match, so the sorted scan order decides which of several duplicates is
 * used.
 */
#include "storage/catalogue.h"

#include "platform/notifier.h"
#include "storage/settings.h"

#include <algorithm>

namespace tubeforge
{
namespace
{
struct catalogue
{
    // getModuleAt and firstWhere hand out pointers into this vector, so it must not grow or be
    // cleared while one is in use.
    std::vector<moduleentry> entries;
    bool scanned = false;
    juce::StringArray undecipherable; // archives whose enciphered "meta.xml" does not decipher
};

catalogue& theCatalogue()
{
    static catalogue c;
    return c;
}

// An empty path in the result is the sign of failure, on which the scan drops the entry. A
// "meta.xml" that parses but has another root tag still gives a listed entry, with empty name and
// uuid.
moduleentry readEntry (const juce::File& file)
{
    moduleentry entry;
    jSimpleArchive archive;
    archive.open (file.getFullPathName());
    for (auto& e : archive.getEntries())
    {
        // The "||" keeps a hit from an earlier entry; without it the last entry of the archive
        // would decide.
        entry.hasGuiPedal = entry.hasGuiPedal || e.name.equalsIgnoreCase ("gui_pedal.xml");
        entry.hasGuiRack = entry.hasGuiRack || e.name.equalsIgnoreCase ("gui_rack.xml");
    }
    auto meta = parseXml (archive.readText ("meta.xml"));
    if (meta == nullptr)
    {
        // An enciphered "meta.xml" that deciphers to binary bytes (not merely broken XML): the archive key is not
        // the one the archive was written with.
        juce::MemoryBlock bytes;
        for (auto& e : archive.getEntries())
            if (e.name.equalsIgnoreCase ("meta.xml") && e.enciphered && archive.readMemoryBlock ("meta.xml", bytes))
            {
                const auto* b = static_cast<const juce::uint8*> (bytes.getData());
                // Bytes 0 to 8 and 14 to 31 count as binary: 0x1F reports the archive, while a
                // line feed (10) or a UTF-8 byte above 127 does not. Empty content is not
                // reported.
                if (std::any_of (b, b + bytes.getSize(), [] (juce::uint8 c) { return c < 9 || (c > 13 && c < 32); }))
                    theCatalogue().undecipherable.add (file.getFullPathName());
                break;
            }
        return {};
    }
    if (meta->hasTagName ("module"))
    {
        entry.name = meta->getStringAttribute ("name");
        entry.description = meta->getStringAttribute ("description");
        entry.uuid = meta->getStringAttribute ("UUID");
        entry.resamplePreference = meta->getIntAttribute ("resample_preference");
        entry.categories.addTokens (meta->getStringAttribute ("categories"), "|", "\"");
        entry.disableWhenOutputTmx = meta->getBoolAttribute ("bDisableWhenOutputTMX");
    }
    entry.path = file.getFullPathName();
    return entry;
}

template <typename Match>
const moduleentry* firstWhere (Match match)
{
    for (auto& e : theCatalogue().entries)
        if (match (e))
            return &e;
    return nullptr;
}

// Returns a copy, unlike firstWhere. If "a.sa" and "b.sa" share a uuid, openModuleArchive opens
// "a.sa" while findModuleByUuid describes "b.sa".
template <typename Match>
moduleentry lastWhere (Match match)
{
    auto& entries = theCatalogue().entries;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (match (*it))
            return *it;
    return {};
}
} // namespace

void scanModuleCatalogue()
{
    auto& c = theCatalogue();
    if (c.scanned)
        return;
    c.entries.clear();
    auto files = dataFolder().getChildFile ("modules").findChildFiles (juce::File::findFiles, true, "*.sa",
                                                                       juce::File::FollowSymlinks::noCycles);
    // Paths that differ only in case compare equal at first; the case-sensitive comparison then
    // gives them a fixed order, which std::sort alone does not promise.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
                   const auto byCase = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
                   return byCase != 0 ? byCase < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
               });
    // Cleared before the loop because readEntry appends to it.
    c.undecipherable.clear();
    for (auto& f : files)
        if (auto entry = readEntry (f); entry.path.isNotEmpty())
            c.entries.push_back (std::move (entry));
    c.scanned = true;
    // At most five paths are named: with seven archives the text gives the count 7, five paths and
    // ", ...".
    if (! c.undecipherable.isEmpty())
        jNotifier::showAlert (juce::String (c.undecipherable.size())
                                  + " module archives could not be read: their enciphered entries do not decipher with "
                                    "the archive key (\"archive_key.txt\" in the data folder is wrong?). "
                                  + c.undecipherable.joinIntoString (", ", 0, 5)
                                  + (c.undecipherable.size() > 5 ? ", ..." : ""),
                              jNotifier::programTitle);
}

std::unique_ptr<jSimpleArchive> openModuleArchive (const juce::String& uuid)
{
    auto* entry = firstWhere ([&] (const moduleentry& e) { return e.uuid.equalsIgnoreCase (uuid) && e.path.isNotEmpty(); });
    if (entry == nullptr)
        return nullptr;
    auto archive = std::make_unique<jSimpleArchive>();
    archive->open (entry->path);
    archive->parent = guiArchive();
    return archive;
}

moduleentry findModuleByName (const juce::String& name)
{
    return lastWhere ([&] (const moduleentry& e) { return e.name.equalsIgnoreCase (name); });
}

moduleentry findModuleByUuid (const juce::String& uuid)
{
    return lastWhere ([&] (const moduleentry& e) { return e.uuid.equalsIgnoreCase (uuid); });
}

const moduleentry* getModuleAt (int index)
{
    auto& entries = theCatalogue().entries;
    return index >= 0 && index < (int) entries.size() ? &entries[(size_t) index] : nullptr;
}

int getModuleCount()
{
    return (int) theCatalogue().entries.size();
}

// An empty result can also mean that the matching module has no uuid.
juce::String getModuleUuidByName (const juce::String& name)
{
    auto* e = firstWhere ([&] (const moduleentry& m) { return m.name.equalsIgnoreCase (name); });
    return e != nullptr ? e->uuid : juce::String();
}

juce::String getModuleNameByUuid (const juce::String& uuid)
{
    auto* e = firstWhere ([&] (const moduleentry& m) { return m.uuid.equalsIgnoreCase (uuid); });
    return e != nullptr ? e->name : juce::String();
}

bool moduleHasCategory (const juce::String& uuid, const juce::String& category)
{
    auto* e = firstWhere ([&] (const moduleentry& m) { return m.uuid.equalsIgnoreCase (uuid); });
    return e != nullptr && e->categories.contains (category, true);
}

juce::StringArray undecipherableModuleArchives()
{
    // Makes the answer valid even as the first call of the process.
    scanModuleCatalogue();
    return theCatalogue().undecipherable;
}

void resetModuleCatalogueForTesting()
{
    // Also resets the scanned flag, and leaves pointers from getModuleAt dangling.
    theCatalogue() = {};
}
} // namespace tubeforge
