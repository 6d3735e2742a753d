// tubeforge-cli archive list|pack|unpack|verify: look into, build, unpack and check packed archives (".sa").

#include "platform/notifier.h"
#include "tools/cli/archivetool.h"
#include "tools/cli/cli.h"

#include <ostream>

namespace tubeforge::cli
{
namespace
{
// A relative argument is resolved against the working directory; getChildFile keeps an absolute
// path as it is.
juce::File argumentFile (const juce::String& arg)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (arg);
}

// Escapes the whole message, since it may quote a name stored in the archive. The status 1 tells a
// failed operation from a wrong command line, which gives 2.
int failed (std::ostream& err, const juce::Result& r)
{
    err << "tubeforge-cli archive: " << printableEntryName (r.getErrorMessage()) << "\n";
    return 1;
}

int runArchive (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    // JUCE returns an empty string for an index outside the array, so a call without arguments
    // matches no subcommand and ends in the usage text.
    const auto sub = args[0];
    // The count includes the subcommand itself: "pack folder file.sa" makes 3. An unknown word
    // gives -1.
    const int wanted = (sub == "list" || sub == "verify") ? 2 : (sub == "pack" || sub == "unpack") ? 3 : -1;
    if (wanted < 0 || args.size() != wanted)
    {
        err << "usage: tubeforge-cli archive list <file.sa>\n"
               "       tubeforge-cli archive pack <folder> <file.sa>\n"
               "       tubeforge-cli archive unpack <file.sa> <folder>\n"
               "       tubeforge-cli archive verify <file.sa>\n";
        return 2;
    }
    // The archive's own messages are printed below as errors; keep them off the console notifier.
    recordingNotifier quiet;
    scopedNotifier scope (quiet);

    if (sub == "list")
    {
        int version = 0;
        std::vector<archiveentry> entries;
        if (auto r = listArchive (argumentFile (args[1]), version, entries); r.failed())
            return failed (err, r);
        out << "version " << version << ", " << entries.size() << " entries\n";
        for (auto& e : entries)
            out << e.size << "\t" << (e.enciphered ? "enciphered" : "plain") << "\t" << printableEntryName (e.name) << "\n";
        return 0;
    }
    if (sub == "pack" || sub == "unpack")
    {
        // Both subcommands name their source first, so one pair of files serves either direction.
        const auto from = argumentFile (args[1]), to = argumentFile (args[2]);
        if (auto r = sub == "pack" ? packFolder (from, to) : unpackArchive (from, to); r.failed())
            return failed (err, r);
        out << sub << "ed " << from.getFullPathName() << " into " << to.getFullPathName() << "\n";
        return 0;
    }
    // Only "verify" gets this far. The report is printed before the result is looked at, so the
    // findings appear on the output even when the command fails.
    juce::StringArray report;
    auto r = verifyArchive (argumentFile (args[1]), report);
    for (auto& line : report)
        out << line << "\n";
    if (r.failed())
        return failed (err, r);
    out << "ok\n";
    return 0;
}

const registrar archiveCommand ({ "archive", "list|pack|unpack|verify ...: packed archives (.sa)", runArchive });
} // namespace
} // namespace tubeforge::cli
