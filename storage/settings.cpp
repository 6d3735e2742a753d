/*
 * Finds the program's data folder, opens the GUI archive inside it and keeps single-value settings
 * as small text files there. initDataFolder fills a process-wide state under a mutex and publishes
 * the archive through an atomic pointer, which guiArchive reads without locking and which is null
 * until then. Settings don't wait for that call: the typed loads and saves go through
 * loadSettingText and saveSettingText, which share a separate lock and turn names into paths with
 * settingsFile.
 */
#include "storage/settings.h"

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"

#include <atomic>
#include <mutex>

namespace tubeforge
{
namespace
{
struct dataFolderState
{
    std::mutex lock;
    bool found = false;
    std::unique_ptr<jSimpleArchive> gui; // the GUI folder or packed archive
    // Set only after the archive in gui has been opened, so a reader without the mutex never sees
    // one half set up. Ownership stays with gui.
    std::atomic<jSimpleArchive*> guiPointer { nullptr };
};

dataFolderState& state()
{
    static dataFolderState s;
    return s;
}

juce::CriticalSection& settingsFileLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// The settings file of a name, or File() when the name can't be a file name.
juce::File settingsFile (const juce::String& name)
{
    // Both forms are checked: "" alone would pass as ".txt", and a name of 252 bytes passes by
    // itself but makes 256 with the extension, one over the limit.
    if (checkPathId (name).failed() || checkPathId (name + ".txt").failed())
        return {};
    return dataFolder().getChildFile (name + ".txt");
}

juce::String guiFolderName()
{
    return juce::String (jNotifier::programTitle).toLowerCase();
}
} // namespace

juce::File dataFolder()
{
    return dataFolderLocation::get();
}

juce::String dataFolderPath()
{
    return dataFolder().getFullPathName();
}

bool initDataFolder()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    // Once the folder was found, later calls repeat the verdict on the GUI data without a second
    // alert. A missing folder leaves found false, so the next call looks again.
    if (s.found)
        return s.gui != nullptr && s.gui->isValid();

    const auto folder = dataFolder();
    if (! folder.isDirectory())
    {
        jNotifier::showAlert (juce::String ("The ") + jNotifier::programTitle
                                  + " installation folder can't be found, and that's not a good thing. Please reinstall.\n"
                                  + "Could not find: " + folder.getFullPathName(),
                              jNotifier::programTitle);
        return false;
    }
    s.found = true;

    const auto gui = folder.getChildFile ("gui").getChildFile (guiFolderName());
    const auto packed = gui.getSiblingFile (gui.getFileName() + ".sa");
    // The unpacked folder wins when both exist. With neither, gui stays null, and guiPointer with
    // it.
    if (gui.isDirectory())
        s.gui = std::make_unique<jSimpleArchiveDirectory>();
    else if (packed.existsAsFile())
        s.gui = std::make_unique<jSimpleArchive>();
    if (s.gui != nullptr)
        s.gui->open (gui.isDirectory() ? gui.getFullPathName() : packed.getFullPathName());
    s.guiPointer = s.gui.get();

    // An archive that opened but is invalid stays published, so a non-null guiArchive() doesn't
    // prove that the GUI data is usable.
    if (s.gui == nullptr || ! s.gui->isValid())
    {
        // Where it was looked for: the data folder in effect, and the factory folder it is filled from.
        const auto factory = dataFolderLocation::factory();
        juce::String where = "\nLooked for " + gui.getFullPathName() + " (or " + packed.getFileName() + ") in the data folder "
                             + folder.getFullPathName() + ".";
        if (factory.isDirectory())
            where << "\nThe factory data folder is " << factory.getFullPathName() << ".";
        else
            where << "\nNo factory data folder was found; looked in:\n"
                  << dataFolderLocation::factorySearched().joinIntoString ("\n");
        jNotifier::showAlert ("GUI data could not be found. Please reinstall!" + where, jNotifier::programTitle);
        return false;
    }
    return true;
}

jSimpleArchive* guiArchive()
{
    return state().guiPointer.load();
}

void resetDataFolderForTesting()
{
    auto& s = state();
    std::lock_guard<std::mutex> guard (s.lock);
    s.found = false;
    // Cleared before the archive is deleted, so guiArchive() gives null from here on. A pointer
    // fetched earlier must not be used after this call.
    s.guiPointer = nullptr;
    s.gui.reset();
}

juce::Result saveSettingText (const juce::String& name, const juce::String& text)
{
    const juce::ScopedLock sl (settingsFileLock());
    auto file = settingsFile (name);
    if (file == juce::File())
        return juce::Result::fail ("The setting \"" + name + "\" can't be saved: " + checkPathId (name).getErrorMessage());
    return writeTextAtomically (file, text);
}

juce::Result saveSettingBool (const juce::String& name, bool value)
{
    return saveSettingText (name, value ? "true" : "false");
}

juce::String loadSettingText (const juce::String& name, const juce::String& defaultText)
{
    const juce::ScopedLock sl (settingsFileLock());
    auto file = settingsFile (name);
    juce::MemoryBlock bytes;
    // An unusable name gives File(), which doesn't exist, so it ends at the default just as a
    // missing file does.
    if (file.exists())
        readRegularFile (file, maxSettingsFileBytes, bytes);
    auto text = textFromBytes (bytes.getData(), bytes.getSize());
    return text.isNotEmpty() ? text : defaultText;
}

double loadSettingDouble (const juce::String& name, double defaultValue)
{
    // The empty default stands for "not set", so defaultValue applies only then and a stored "0"
    // stays 0.
    auto text = loadSettingText (name, {});
    return text.isNotEmpty() ? text.getDoubleValue() : defaultValue;
}

bool loadSettingBool (const juce::String& name, bool defaultValue)
{
    auto text = loadSettingText (name, {});
    return text.isNotEmpty() ? text.equalsIgnoreCase ("true") : defaultValue;
}

int nextUniqueId()
{
    static std::atomic<int> counter { 0 };
    return ++counter;
}
} // namespace tubeforge
