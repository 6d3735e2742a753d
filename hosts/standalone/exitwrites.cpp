/*
 * Writes the files of a closing program and puts a copy of what failed into a folder named after
 * the time, with a list that maps each copy to the place it belongs. A later start reads those
 * lists, builds one message from them and marks each folder it has read. The two halves share
 * nothing but the disk, so the list format written by one must stay what the other parses.
 */
#include "hosts/standalone/exitwrites.h"

#include "storage/filegate.h"
#include "storage/safefiles.h"

namespace tubeforge
{
namespace
{
// In each kept folder: where each of its files belongs ("NAME<tab>PATH" a line), and the mark of a folder told.
const char* const placesFileName = "places.txt";
const char* const toldFileName = "told";

// Callers go on with their own punctuation: "Disk full." is cut to "Disk full", and ". What it
// would have held" follows it.
juce::String reasonOf (const juce::Result& r)
{
    return r.getErrorMessage().trim().trimCharactersAtEnd (".");
}
} // namespace

juce::File keptAsideFolder()
{
    // A relative XDG_STATE_HOME is treated like an unset one.
    auto state = juce::SystemStats::getEnvironmentVariable ("XDG_STATE_HOME", {}).trim();
    const auto base = juce::File::isAbsolutePath (state)
                          ? juce::File (state)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/state");
    return base.getChildFile ("tubeforge4").getChildFile ("kept");
}

juce::String writeAtExit (const std::vector<exitWrite>& writes)
{
    juce::StringArray told, places;
    juce::File folder;
    for (const auto& w : writes)
    {
        const auto written = writeFileAtomically (w.target, w.bytes);
        if (written.wasOk())
            continue;
        // The first failure picks the folder and later ones of the same call share it. A second
        // exit within the same second gets a numbered name.
        if (folder == juce::File())
            folder = keptAsideFolder()
                         .getChildFile (juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S"))
                         .getNonexistentSibling (false);
        // The copy keeps just the file name, so the targets of one call need names that differ.
        const auto copy = folder.getChildFile (w.target.getFileName());
        const auto kept = writeFileAtomically (copy, w.bytes);
        if (kept.wasOk())
        {
            places.add (copy.getFileName() + "\t" + w.target.getFullPathName());
            told.add (reasonOf (written) + ". What it would have held is kept as " + copy.getFullPathName()
                      + ": copy it to " + w.target.getFullPathName() + " to keep it.");
        }
        else
            told.add (reasonOf (written) + ". It could not be kept elsewhere either (" + reasonOf (kept)
                      + "), so what changed in it since it was last saved is lost.");
    }
    if (told.isEmpty())
        return {};
    // Without a kept copy there is nothing to find again, so no list is written.
    if (! places.isEmpty())
        writeTextAtomically (folder.getChildFile (placesFileName), places.joinIntoString ("\n") + "\n");
    return "Tubeforge 4 could not save everything as it ended:\n" + told.joinIntoString ("\n");
}

juce::String keptAtAnEarlierExit()
{
    juce::StringArray told;
    for (const auto& folder : keptAsideFolder().findChildFiles (juce::File::findDirectories, false, "*"))
    {
        if (folder.getChildFile (toldFileName).exists())
            continue;
        juce::MemoryBlock bytes;
        // A folder whose list can't be read stays unmarked and is tried again at the next start.
        if (readRegularFile (folder.getChildFile (placesFileName), 65536, bytes).failed())
            continue;
        juce::StringArray lines;
        lines.addLines (bytes.toString());
        for (const auto& line : lines)
        {
            const auto name = line.upToFirstOccurrenceOf ("\t", false, false);
            const auto place = line.fromFirstOccurrenceOf ("\t", false, false);
            const auto copy = folder.getChildFile (name);
            // A line without a tab gives an empty place and is skipped. So is a copy the user has
            // since moved away.
            if (name.isEmpty() || place.isEmpty() || ! isSafePathId (name) || ! copy.existsAsFile())
                continue;
            told.add ("When Tubeforge 4 last ended it could not save " + place + ". What it would have held is kept as "
                      + copy.getFullPathName() + ": copy it to " + place + " to keep it.");
        }
        // The mark is an empty file; its existence is what counts. It is set even when no line
        // gave a message.
        writeTextAtomically (folder.getChildFile (toldFileName), {});
    }
    return told.joinIntoString ("\n");
}
} // namespace tubeforge
