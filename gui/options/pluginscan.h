#pragma once
// The scan of the system for plug-ins that a module slot can host (VST3 and LV2 through JUCE). It keeps three files
// in the data folder: the list ("VST_plugins_64bit.xml", which jKnownPluginList reads), the file being tested while a
// scan runs ("VST_crashed_64bit.txt": left behind when a plug-in takes the process down or hangs it) and the folders
// of the last scan ("VST_folders_64bit.xml", key "lastPluginScanPath_VST"). A scan first moves what a crashed scan
// left behind onto the list's blacklist, so a plug-in that crashed once is never loaded by a scan again.
//
// pluginScan runs one file per message-loop turn (the editor stays responsive and the scan can be cancelled); the
// list file is written when it ends, also when it was cancelled midway. Each file is tested in a child process: a
// plug-in that crashes or hangs there (beyond probeTimeoutMs) takes only the child down and is blacklisted at once.
// A scan lists only what lies in the chosen folders: VST3 files found there, and the LV2 bundles there (folders
// with a "manifest.ttl"), each tested as one file, whatever other plug-ins the system has installed.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace tubeforge
{
struct pluginScanFiles
{
    juce::File list, crashed, folders;
    juce::String folderKey;

    // The three files for a format name ("VST") in the data folder, for this build's bit width.
    static pluginScanFiles forFormat (const juce::String& formatName);
};

// Appends a "BLACKLISTED" entry to the list file for every line of the crashed file that the list does not already
// blacklist (a missing or unreadable list starts as a new "KNOWNPLUGINS"); when anything was appended the list is
// written and the crashed file deleted. True when the list was written.
bool blacklistCrashedPlugins (const pluginScanFiles& files);

// The formats scanned: JUCE's VST3 and LV2.
void addScannedFormats (juce::AudioPluginFormatManager& formats);

// The LV2 bundles (folders holding a "manifest.ttl") in the folders or below them; a bundle's own sub-folders are
// not searched.
juce::StringArray findLv2Bundles (const juce::FileSearchPath& folders);

// True when the file is one of the folders or lies below one.
bool liesIn (const juce::FileSearchPath& folders, const juce::String& file);

// The plug-ins of one file: for LV2 a bundle folder, whose own plug-ins are described (and no other bundle's), for
// VST3 the plug-in file. This runs in the child process of probePluginFile.
void findTypesInFile (juce::AudioPluginFormat& format, const juce::String& file,
                      juce::OwnedArray<juce::PluginDescription>& found);

// The outcome of testing one file in a child process.
enum class probeOutcome
{
    found,  // descriptions were read
    failed, // the file holds no plug-in the format can load
    crashed // the child died or hung
};
probeOutcome probePluginFile (juce::AudioPluginFormat& format, const juce::String& file,
                              juce::OwnedArray<juce::PluginDescription>& found, int timeoutMs);

class pluginScan : private juce::Timer
{
public:
    static constexpr int probeTimeoutMs = 30000;

    // rescanAll: forget the list's entries first (clearBlacklist also its blacklist); otherwise only files not yet
    // on the list are tested. finished is called once, on the message thread, when the scan has ended.
    pluginScan (const pluginScanFiles& files, const juce::FileSearchPath& folders, bool rescanAll, bool clearBlacklist,
                std::function<void (const juce::StringArray& failedFiles)> finished = {});
    ~pluginScan() override;

    // The folders of the last scan, or the formats' default locations.
    static juce::FileSearchPath lastFolders (const pluginScanFiles& files);

    void start();
    // Ends the scan after the file being tested; the list found so far is written.
    void cancel();
    bool isRunning() const { return running; }
    float getProgress() const { return progress; }
    juce::String getFileBeingTested() const { return testing; }
    const juce::KnownPluginList& getList() const { return list; }

    // Runs the whole scan at once (tests, and callers that show no progress).
    void runToEnd();

private:
    void timerCallback() override;
    bool step();
    void finish();

    pluginScanFiles files;
    juce::FileSearchPath folders;
    bool rescanAll;
    juce::AudioPluginFormatManager formats;
    juce::KnownPluginList list;
    struct pendingFile
    {
        juce::AudioPluginFormat* format;
        juce::String file;
    };
    std::vector<pendingFile> pending;
    size_t current = 0;
    bool running = false;
    float progress = 0.0f;
    juce::String testing;
    juce::StringArray failed;
    std::function<void (const juce::StringArray&)> finished;
};
} // namespace tubeforge
