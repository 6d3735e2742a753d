/*
 * Each operation works on one packed archive and returns a juce::Result whose message is meant for
 * a person to read. Listing, unpacking and verifying share one opening step, which turns the
 * archive's error text into that result, and then ask the opened archive for its entries, its
 * bytes or a full extraction. Packing runs the other way: it gathers the files below a folder,
 * hands their contents to a writer and leaves the outcome to the writer's final call. Verifying
 * also collects a report, in which names and messages are escaped before they are added.
 */
#include "tools/cli/archivetool.h"

#include "storage/safefiles.h"

namespace tubeforge
{
namespace
{
// Opens a packed archive (not a folder) and fails with its reason when it can't be used.
juce::Result openPacked (const juce::File& file, jSimpleArchive& archive)
{
    if (file.isDirectory())
        return juce::Result::fail (file.getFullPathName() + " is a folder, not a packed archive.");
    archive.open (file.getFullPathName());
    // The outcome of opening is read from the archive's error text; an empty text counts as
    // success.
    if (archive.getError().isNotEmpty())
        return juce::Result::fail (archive.getError());
    return juce::Result::ok();
}
} // namespace

juce::String printableEntryName (const juce::String& name)
{
    juce::String shown;
    // Steps by whole characters, not bytes, so a byte between 0x80 and 0x9f inside a longer
    // encoded character isn't mistaken for a control character. Padding keeps the escapes at a
    // fixed width: character 7 becomes "\x07".
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\n')
            shown << "\\n";
        else if (c == '\r')
            shown << "\\r";
        else if (c == '\t')
            shown << "\\t";
        else if (c < 32 || c == 127)
            shown << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else if (c >= 0x80 && c < 0xa0)
            shown << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
        else
            shown << juce::String::charToString (c);
    }
    return shown;
}

juce::Result packFolder (const juce::File& folder, const juce::File& archiveFile)
{
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder " + folder.getFullPathName() + " can't be found.");
    juce::StringArray names;
    for (auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        if (f != archiveFile)
            names.add (f.getRelativePathFrom (folder).replaceCharacter ('\\', '/'));
    // Sorting with regard to case makes the directory independent of the order in which the search
    // finds files; "Z.txt" comes before "a.txt".
    names.sort (false);

    jSimpleArchiveCreate writer (archiveFile.getFullPathName());
    // The writer lists its entries backwards; adding them in reverse keeps the directory sorted.
    for (int i = names.size(); --i >= 0;)
    {
        juce::MemoryBlock data;
        if (! folder.getChildFile (names[i]).loadFileAsData (data))
        {
            writer.targetPath = {};
            return juce::Result::fail ("Can't read " + folder.getChildFile (names[i]).getFullPathName() + ".");
        }
        writer.add (names[i], std::move (data));
    }
    return writer.write();
}

juce::Result listArchive (const juce::File& archiveFile, int& version, std::vector<archiveentry>& entries)
{
    jSimpleArchive archive;
    if (auto r = openPacked (archiveFile, archive); r.failed())
        return r;
    version = archive.getVersion();
    entries = archive.getEntries();
    if (version < 3)
        for (auto& e : entries)
            e.enciphered = false;
    return juce::Result::ok();
}

juce::Result unpackArchive (const juce::File& archiveFile, const juce::File& folder)
{
    jSimpleArchive archive;
    if (auto r = openPacked (archiveFile, archive); r.failed())
        return r;
    return archive.extractAll (folder.getFullPathName());
}

juce::Result verifyArchive (const juce::File& archiveFile, juce::StringArray& report)
{
    jSimpleArchive archive;
    if (auto r = openPacked (archiveFile, archive); r.failed())
        return r;
    report.add ("version " + juce::String (archive.getVersion()) + ", " + juce::String (archive.getEntries().size())
                + " entries");
    // No digest is computed here: the line rests on openPacked having succeeded.
    report.add (archive.getVersion() >= 3 ? "digest matches" : "no digest in this version");
    int problems = 0;
    const auto& entries = archive.getEntries();
    for (int i = 0; i < (int) entries.size(); ++i)
    {
        juce::MemoryBlock bytes;
        // An entry that can't be read isn't checked for its path as well, so this loop adds at
        // most one problem per entry.
        if (! archive.readEntry (i, bytes))
        {
            report.add ("entry \"" + printableEntryName (entries[(size_t) i].name) + "\" can't be read");
            ++problems;
        }
        else if (auto r = checkRelativePath (entries[(size_t) i].name); r.failed())
        {
            report.add (printableEntryName (r.getErrorMessage()));
            ++problems;
        }
    }
    juce::StringArray names;
    for (auto& e : entries)
        names.add (e.name);
    for (auto& name : repeatedEntryNames (names))
    {
        report.add ("entry \"" + printableEntryName (name)
                    + "\" repeats an earlier name (names compare without regard to case)");
        ++problems;
    }
    // What unpacking refuses, verify refuses too (the checks above name every entry; this adds the rest).
    if (problems == 0)
        if (auto r = archive.checkUnpackable(); r.failed())
        {
            report.add ("can't be unpacked: " + printableEntryName (r.getErrorMessage()));
            ++problems;
        }
    // Problems are counted up to here rather than returned at the first one, so the report is
    // complete even when the result is a failure.
    if (problems > 0)
        return juce::Result::fail ("The packed archive " + archiveFile.getFullPathName() + " has "
                                   + juce::String (problems) + " bad entries.");
    return juce::Result::ok();
}
} // namespace tubeforge
