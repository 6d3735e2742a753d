/*
 * Searches the chosen folders for plug-ins, tests each candidate in a forked child process and
 * stores the result in the list file. The constructor first turns the leftovers of a crashed scan
 * into blacklist entries and then loads the list, so the order of those two calls matters. start
 * fills the queue, and the timer or runToEnd works through it with step, one tested file per call.
 * The child passes its descriptions back through a temporary XML file. Whether a scan completes,
 * is cancelled or is destroyed while running, finish writes the list.
 */
#include "gui/options/pluginscan.h"

#include "platform/datafolder.h"
#include "storage/archive.h"

#include <lilv/lilv.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tubeforge
{
namespace
{
// Used both for the blacklist update before a scan and for the final list, so the two write the
// same layout.
void writeList (const juce::File& file, const juce::XmlElement& xml)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    xml.writeTo (file, format);
}

// The file is given outright, so the options that would otherwise build a path stay at their
// defaults.
std::unique_ptr<juce::PropertiesFile> openFolders (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    return std::make_unique<juce::PropertiesFile> (file, options);
}
// Separates the two ways of working: LV2 is searched by bundle folder and described by URI, other
// formats by plug-in file.
bool isLv2 (const juce::AudioPluginFormat& format)
{
    return format.getName() == "LV2";
}

// The URIs of the LV2 plug-ins a bundle declares, read from its own data only (no other bundle, no binary loaded).
juce::StringArray pluginsOfBundle (const juce::File& bundle)
{
    juce::StringArray uris;
    // A fresh world for each call holds nothing but the bundle loaded into it.
    auto* world = lilv_world_new();
    // lilv expects a bundle URI to end with a slash; without it the comparison with the plug-in's
    // bundle URI below would not match.
    const auto path = juce::File::addTrailingSeparator (bundle.getFullPathName());
    auto* bundleUri = lilv_new_file_uri (world, nullptr, path.toRawUTF8());
    lilv_world_load_bundle (world, bundleUri);
    const auto* plugins = lilv_world_get_all_plugins (world);
    LILV_FOREACH (plugins, i, plugins)
    {
        const auto* plugin = lilv_plugins_get (plugins, i);
        if (lilv_node_equals (lilv_plugin_get_bundle_uri (plugin), bundleUri))
            uris.add (juce::String::fromUTF8 (lilv_node_as_uri (lilv_plugin_get_uri (plugin))));
    }
    // The URIs have been copied into strings by now. Nodes belong to their world, so this one is
    // freed before it.
    lilv_node_free (bundleUri);
    lilv_world_free (world);
    return uris;
}

// The search folder itself has depth 0, so folders up to eight levels below it are examined. The
// limit also ends the recursion when linked folders form a loop.
void addBundlesUnder (const juce::File& folder, juce::StringArray& bundles, int depth)
{
    if (! folder.isDirectory() || depth > 8)
        return;
    if (folder.getChildFile ("manifest.ttl").existsAsFile())
    {
        // Search folders may overlap, for example "/p" and "/p/sub", and would otherwise deliver
        // the same bundle twice.
        bundles.addIfNotAlreadyThere (folder.getFullPathName());
        return;
    }
    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false))
        addBundlesUnder (child, bundles, depth + 1);
}
} // namespace

juce::StringArray findLv2Bundles (const juce::FileSearchPath& folders)
{
    juce::StringArray bundles;
    for (int i = 0; i < folders.getNumPaths(); ++i)
        addBundlesUnder (folders[i], bundles, 0);
    return bundles;
}

void findTypesInFile (juce::AudioPluginFormat& format, const juce::String& file,
                      juce::OwnedArray<juce::PluginDescription>& found)
{
    if (! isLv2 (format))
    {
        format.findAllTypesForFile (found, file);
        return;
    }
    // JUCE's LV2 format knows plug-ins by URI from the folders it has read: read the bundle's folder into it, then
    // describe the plug-ins this bundle itself declares.
    const juce::File bundle (file);
    // A bundle that declares nothing leaves found as it was, which probePluginFile reports as
    // failed.
    const auto uris = pluginsOfBundle (bundle);
    if (uris.isEmpty())
        return;
    // The parent is passed because an LV2 search path names folders that contain bundles. This may
    // read neighbouring bundles too, so the loop below asks only for the URIs collected above.
    format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    for (const auto& uri : uris)
        format.findAllTypesForFile (found, uri);
}

pluginScanFiles pluginScanFiles::forFormat (const juce::String& formatName)
{
    // The pointer size tells builds of different width apart, so each keeps its own files. The key
    // carries no width because the file it is stored in already does.
    const juce::String bits = sizeof (void*) == 8 ? "64" : "32";
    const auto folder = dataFolderLocation::get();
    return { folder.getChildFile (formatName + "_plugins_" + bits + "bit.xml"),
             folder.getChildFile (formatName + "_crashed_" + bits + "bit.txt"),
             folder.getChildFile (formatName + "_folders_" + bits + "bit.xml"), "lastPluginScanPath_" + formatName };
}

bool blacklistCrashedPlugins (const pluginScanFiles& files)
{
    juce::StringArray crashed;
    if (files.crashed.existsAsFile())
        crashed.addLines (files.crashed.loadFileAsString());
    crashed.removeEmptyStrings();
    if (crashed.isEmpty())
        return false;
    // A missing file and one that cannot be parsed both end as null and get a new root element.
    auto xml = files.list.existsAsFile() ? parseXmlFile (files.list) : nullptr;
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
    bool appended = false;
    for (const auto& line : crashed)
    {
        // Entries added in this loop are seen as well, so a repeated line is added once: with a
        // already blacklisted, the lines a, b, b append a single b.
        bool known = false;
        for (auto* e : xml->getChildWithTagNameIterator ("BLACKLISTED"))
            known = known || e->getStringAttribute ("id") == line;
        if (known)
            continue;
        xml->createNewChildElement ("BLACKLISTED")->setAttribute ("id", line);
        appended = true;
    }
    if (! appended)
        return false;
    // The list is written before the crashed file is deleted. If the process ends in between, the
    // next call finds the entries already known and adds no duplicates.
    writeList (files.list, *xml);
    files.crashed.deleteFile();
    return true;
}

// The result is judged by whether found is empty, so it must be empty on entry; step passes a new
// array for each file.
probeOutcome probePluginFile (juce::AudioPluginFormat& format, const juce::String& file,
                              juce::OwnedArray<juce::PluginDescription>& found, int timeoutMs)
{
    // Created before the fork so that both processes know the same path. The parent's object
    // deletes the file on return; _exit keeps the child's copy from deleting it before the parent
    // has read it.
    juce::TemporaryFile answer;
    const auto target = answer.getFile();
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child: test the file, write what it holds, and leave without running any of the parent's clean-up.
        juce::OwnedArray<juce::PluginDescription> types;
        // What the child loads stays in its own memory, which is why the descriptions have to
        // travel through the file.
        findTypesInFile (format, file, types);
        juce::XmlElement root ("FOUND");
        for (auto* t : types)
            root.addChildElement (t->createXml().release());
        _exit (root.writeTo (target) ? 0 : 3);
    }
    // No child could be created, so the file is tested in this process. The timeout does not apply
    // here, and a crash would end the scan itself.
    if (pid < 0)
    {
        findTypesInFile (format, file, found);
        return found.isEmpty() ? probeOutcome::failed : probeOutcome::found;
    }
    int status = 0;
    bool ended = false;
    // waitpid with WNOHANG returns 0 while the child runs. Only the sleeps are counted: 30000 ms
    // allows 6001 polls, so the real wait is somewhat longer than the timeout.
    for (int waited = 0; waited <= timeoutMs && ! ended; waited += 5)
    {
        ended = waitpid (pid, &status, WNOHANG) == pid;
        if (! ended)
            juce::Thread::sleep (5);
    }
    if (! ended)
    {
        kill (pid, SIGKILL);
        // The killed child still has to be collected, or it would remain as a zombie process.
        waitpid (pid, &status, 0);
        return probeOutcome::crashed;
    }
    // The child was ended by a signal, as in a segmentation fault, and not by its own exit.
    if (! WIFEXITED (status))
        return probeOutcome::crashed;
    // The child exits with 3 when it could not write its answer. A child that found nothing exits
    // with 0 and is recognised below by the empty result.
    if (WEXITSTATUS (status) != 0)
        return probeOutcome::failed;
    if (auto xml = parseXmlFile (target))
        for (auto* e : xml->getChildIterator())
        {
            juce::PluginDescription d;
            if (d.loadFromXml (*e))
                found.add (new juce::PluginDescription (d));
        }
    return found.isEmpty() ? probeOutcome::failed : probeOutcome::found;
}

// The manager takes ownership of the formats. With neither option compiled in it stays empty, and
// a scan has nothing to test.
void addScannedFormats (juce::AudioPluginFormatManager& formats)
{
#if JUCE_PLUGINHOST_VST3
    formats.addFormat (new juce::VST3PluginFormat());
#endif
#if JUCE_PLUGINHOST_LV2
    formats.addFormat (new juce::LV2PluginFormat());
#endif
}

// Parents are compared as whole folders, not as text: "/p/vst2/x" does not lie in "/p/vst".
bool liesIn (const juce::FileSearchPath& folders, const juce::String& file)
{
    const juce::File f (file);
    for (int i = 0; i < folders.getNumPaths(); ++i)
        if (f == folders[i] || f.isAChildOf (folders[i]))
            return true;
    return false;
}

juce::FileSearchPath pluginScan::lastFolders (const pluginScanFiles& files)
{
    juce::FileSearchPath path;
    auto props = openFolders (files.folders);
    // A saved entry wins even when it is empty, so a user who removed all folders does not get the
    // defaults back.
    if (props->containsKey (files.folderKey))
        return juce::FileSearchPath (props->getValue (files.folderKey));
    juce::AudioPluginFormatManager formats;
    addScannedFormats (formats);
    for (auto* f : formats.getFormats())
    {
        const auto defaults = f->getDefaultLocationsToSearch();
        for (int i = 0; i < defaults.getNumPaths(); ++i)
            path.addIfNotAlreadyThere (defaults[i]);
    }
    return path;
}

pluginScan::pluginScan (const pluginScanFiles& f, const juce::FileSearchPath& searchPath, bool all, bool clearBlacklist,
                        std::function<void (const juce::StringArray&)> done)
    : files (f), folders (searchPath), rescanAll (all), finished (std::move (done))
{
    addScannedFormats (formats);
    blacklistCrashedPlugins (files);
    if (auto xml = files.list.existsAsFile() ? parseXmlFile (files.list) : nullptr)
        list.recreateFromXml (*xml);
    // Clearing the list keeps its blacklist. With clearBlacklist the entries just taken from the
    // crashed file go too, so those files are tested again. The file on disk keeps its old entries
    // until finish.
    if (rescanAll)
    {
        list.clear();
        if (clearBlacklist)
            list.clearBlacklistedFiles();
    }
    // The folders are saved before the scan starts, so they are remembered even if it is
    // cancelled.
    auto props = openFolders (files.folders);
    props->setValue (files.folderKey, folders.toString());
    props->saveIfNeeded();
}

pluginScan::~pluginScan()
{
    stopTimer();
    finished = nullptr; // whoever waited for the answer may be gone
    if (running)
    {
        running = false;
        finish();
    }
}

// Call this once per object, since neither pending nor current is reset. The queued format
// pointers stay valid because formats owns them. An empty queue still sets running, and the first
// timer call then ends the scan.
void pluginScan::start()
{
    for (auto* f : formats.getFormats())
    {
        // LV2 bundles are the folders with a manifest: JUCE's own search answers every plug-in the system knows.
        const auto found = isLv2 (*f) ? findLv2Bundles (folders) : f->searchPathsForPlugins (folders, true, false);
        for (const auto& file : found)
            if (liesIn (folders, file))
                pending.push_back ({ f, file });
    }
    running = true;
    startTimer (1);
}

void pluginScan::cancel()
{
    if (! running)
        return;
    // running is cleared before finish, so a second cancel, or one made from the callback, returns
    // at the top and the callback is not repeated.
    running = false;
    stopTimer();
    finish();
}

void pluginScan::runToEnd()
{
    if (! running)
        start();
    // start also launches the timer, which is not wanted when the loop below does the work.
    stopTimer();
    while (running && step())
    {
    }
    if (running)
    {
        running = false;
        finish();
    }
}

bool pluginScan::step()
{
    while (current < pending.size())
    {
        // current moves on before the test, so progress counts the file in hand: with four files
        // the first one shows 0.25.
        const auto& next = pending[current++];
        progress = (float) current / (float) pending.size();
        // Skipped files do not use up a turn; the loop goes on to the next one. A file that failed
        // earlier is on neither list and is tested again.
        if (list.getBlacklistedFiles().contains (next.file)
            || (! rescanAll && list.isListingUpToDate (next.file, *next.format)))
            continue;
        testing = next.file;
        // Should this process die meanwhile, the next scan finds the file here and blacklists it.
        files.crashed.replaceWithText (next.file);
        juce::OwnedArray<juce::PluginDescription> found;
        const auto outcome = probePluginFile (*next.format, next.file, found, probeTimeoutMs);
        // The file is emptied, not deleted; an empty one yields no lines for
        // blacklistCrashedPlugins.
        files.crashed.replaceWithText ({});
        if (outcome == probeOutcome::crashed)
            list.addToBlacklist (next.file);
        else if (outcome == probeOutcome::failed)
            failed.add (next.file);
        for (auto* d : found)
            list.addType (*d);
        return true;
    }
    return false;
}

void pluginScan::timerCallback()
{
    // The call that tests the last file still returns true, so ending takes one more: with two
    // files, the third call finishes.
    if (step())
        return;
    stopTimer();
    running = false;
    finish();
}

void pluginScan::finish()
{
    progress = 1.0f;
    testing.clear();
    failed.removeDuplicates (false);
    // The list must be on disk before the callback runs, because pluginScanFinished reloads the
    // shared list.
    if (auto xml = list.createXml())
        writeList (files.list, *xml);
    if (finished)
        finished (failed);
}
} // namespace tubeforge
