/*
 * Lists the presets of the factory folder's packed banks once per process and reads a single
 * preset's state on demand. Archives are opened for the scan and again for each read, so a list
 * entry holds only the bank's path, the id and the name.
 */
#include "hosts/plugin/factoryprograms.h"

#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/bankstore.h"

#include <mutex>

namespace tubeforge
{
namespace
{
std::vector<factoryProgram> readFactoryPrograms()
{
    std::vector<factoryProgram> programs;
    auto banks = dataFolderLocation::factory().getChildFile ("presets_packed").findChildFiles (juce::File::findFiles,
                                                                                               false, "*.sa");
    // The directory search promises no order, so sorting keeps program positions stable.
    banks.sort();
    for (const auto& bank : banks)
    {
        auto archive = openSimpleArchive (bank.getFullPathName());
        if (archive == nullptr)
            continue;
        juce::StringArray ids;
        for (const auto& id : cleanSortLines (archive->readText ("sort.txt")))
            if (archive->contains (id + "/preset.dat"))
                ids.addIfNotAlreadyThere (id, true);
        // Presets missing from sort.txt follow the listed ones: with "b" listed and "a" and "b"
        // packed, the order is b, a.
        juce::StringArray names;
        archive->findEntries ("*/preset.dat", names);
        for (const auto& name : names)
            ids.addIfNotAlreadyThere (name.upToFirstOccurrenceOf ("/", false, false), true);
        for (const auto& id : ids)
        {
            auto name = archive->readValueTree (id + "/meta.vt").getProperty ("name").toString();
            programs.push_back ({ bank, id, name.isNotEmpty() ? name : id });
        }
    }
    return programs;
}
} // namespace

const std::vector<factoryProgram>& factoryPrograms()
{
    static std::once_flag once;
    static std::vector<factoryProgram> programs;
    // Concurrent first callers wait here until the list is complete; it never changes afterwards,
    // so the returned reference stays valid.
    std::call_once (once, [] { programs = readFactoryPrograms(); });
    return programs;
}

bool readFactoryProgram (const factoryProgram& program, juce::MemoryBlock& state)
{
    // Cleared first, so a bank that does not open leaves no earlier state behind.
    state.reset();
    auto archive = openSimpleArchive (program.bank.getFullPathName());
    return archive != nullptr && archive->readMemoryBlock (program.id + "/preset.dat", state) && state.getSize() > 0;
}
} // namespace tubeforge
