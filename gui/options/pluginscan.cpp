#include "gui/options/pluginscan.h"

#include "platform/datafolder.h"

namespace tubeforge
{
namespace
{
void writeList (const juce::File& file, const juce::XmlElement& xml)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    xml.writeTo (file, format);
}

std::unique_ptr<juce::PropertiesFile> openFolders (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    return std::make_unique<juce::PropertiesFile> (file, options);
}
} // namespace

pluginScanFiles pluginScanFiles::forFormat (const juce::String& formatName)
{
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
    auto xml = files.list.existsAsFile() ? juce::XmlDocument::parse (files.list) : nullptr;
    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("KNOWNPLUGINS");
    bool appended = false;
    for (const auto& line : crashed)
    {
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
    writeList (files.list, *xml);
    files.crashed.deleteFile();
    return true;
}

void addScannedFormats (juce::AudioPluginFormatManager& formats)
{
#if JUCE_PLUGINHOST_VST3
    formats.addFormat (new juce::VST3PluginFormat());
#endif
#if JUCE_PLUGINHOST_LV2
    formats.addFormat (new juce::LV2PluginFormat());
#endif
}

juce::FileSearchPath pluginScan::lastFolders (const pluginScanFiles& files)
{
    juce::FileSearchPath path;
    auto props = openFolders (files.folders);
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
    if (auto xml = files.list.existsAsFile() ? juce::XmlDocument::parse (files.list) : nullptr)
        list.recreateFromXml (*xml);
    if (rescanAll)
    {
        list.clear();
        if (clearBlacklist)
            list.clearBlacklistedFiles();
    }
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

void pluginScan::start()
{
    for (auto* f : formats.getFormats())
        scanners.add (new juce::PluginDirectoryScanner (list, *f, folders, true, files.crashed, false));
    running = true;
    startTimer (1);
}

void pluginScan::cancel()
{
    if (! running)
        return;
    running = false;
    stopTimer();
    finish();
}

void pluginScan::runToEnd()
{
    if (! running)
        start();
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
    while (current < scanners.size())
    {
        auto* scanner = scanners[current];
        testing = scanner->getNextPluginFileThatWillBeScanned();
        juce::String name;
        if (scanner->scanNextFile (! rescanAll, name))
        {
            progress = (current + scanner->getProgress()) / (float) scanners.size();
            return true;
        }
        failed.addArray (scanner->getFailedFiles());
        ++current;
    }
    return false;
}

void pluginScan::timerCallback()
{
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
    if (current < scanners.size())
        failed.addArray (scanners[current]->getFailedFiles());
    failed.removeDuplicates (false);
    if (auto xml = list.createXml())
        writeList (files.list, *xml);
    if (finished)
        finished (failed);
}
} // namespace tubeforge
