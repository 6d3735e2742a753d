#include "platform/datafolder.h"

#include "platform/notifier.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <set>

namespace tubeforge
{
namespace
{
std::mutex overrideLock;
juce::File overrideFolder;

juce::File fromPathText (const juce::String& text)
{
    auto path = text.trim();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    return juce::File (path);
}

// The folder the file that names the data folder names: its first line, the absolute path of a folder, in a regular
// file of at most 4 KB of UTF-8 text. Anything else (a pipe, a device, a damaged or huge file, a line that is no
// absolute path or holds a control character) names no folder; `why` then says what is wrong with it.
juce::File folderOfSetting (const juce::File& file, juce::String& why)
{
    struct stat info {};
    juce::MemoryBlock bytes;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return why = "it is not a regular file", juce::File();
    if (info.st_size > 4096)
        return why = "it is larger than 4 KB", juce::File();
    if (! file.loadFileAsData (bytes))
        return why = "it could not be read", juce::File();
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize())
        || std::memchr (bytes.getData(), 0, bytes.getSize()) != nullptr)
        return why = "it is not UTF-8 text", juce::File();
    const auto line = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize())
                          .upToFirstOccurrenceOf ("\n", false, false)
                          .trimCharactersAtEnd ("\r");
    if (line.trim().isEmpty())
        return juce::File(); // names none: the default
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 32 || *p == 127)
            return why = "its first line holds a control character", juce::File();
    if (auto f = fromPathText (line); f != juce::File())
        return f;
    return why = "its first line is no absolute path", juce::File();
}

// Tells the user that the file that names the data folder was passed over, why, and which folder is used: once for
// each file, reason and folder.
void tellSettingPassedOver (const juce::File& file, const juce::String& why, const juce::File& used)
{
    static std::mutex lock;
    static std::set<juce::String> told;
    const auto key = file.getFullPathName() + "\n" + why + "\n" + used.getFullPathName();
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! told.insert (key).second)
            return;
    }
    jNotifier::showAlert ("The file " + file.getFullPathName() + " that names the data folder is damaged (" + why
                              + "), so it was passed over: the data folder " + used.getFullPathName()
                              + " is used instead. Mend or remove the file to choose the data folder again.",
                          jNotifier::programTitle);
}

juce::File fromEnvironment (const char* name)
{
    return fromPathText (juce::SystemStats::getEnvironmentVariable (name, {}));
}

// The XDG base folder of the variable, else the home folder's default below it.
juce::File xdgFolder (const char* variable, const char* homeDefault)
{
    if (auto f = fromEnvironment (variable); f != juce::File())
        return f;
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (homeDefault);
}

// The binary this code was loaded from: the program, or the plug-in's shared object inside a host.
juce::File runningBinary()
{
    Dl_info info {};
    if (dladdr (reinterpret_cast<const void*> (&runningBinary), &info) != 0 && info.dli_fname != nullptr)
        if (auto f = fromPathText (juce::String::fromUTF8 (info.dli_fname)); f != juce::File())
            return f;
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}

bool isLink (const juce::File& f)
{
    struct stat s {};
    return lstat (f.getFullPathName().toRawUTF8(), &s) == 0 && S_ISLNK (s.st_mode);
}

bool existsNoFollow (const juce::File& f)
{
    struct stat s {};
    return lstat (f.getFullPathName().toRawUTF8(), &s) == 0;
}

juce::String linkTarget (const juce::File& f)
{
    char buffer[4096];
    const auto n = readlink (f.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);
    return n > 0 ? juce::String::fromUTF8 (buffer, (int) n) : juce::String();
}

// Points link at target, replacing an older link in one step (another process may be doing the same).
void placeLink (const juce::File& link, const juce::File& target)
{
    const auto temporary = link.getSiblingFile ("." + link.getFileName() + ".link-" + juce::String (getpid()));
    unlink (temporary.getFullPathName().toRawUTF8());
    if (symlink (target.getFullPathName().toRawUTF8(), temporary.getFullPathName().toRawUTF8()) == 0
        && rename (temporary.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
        unlink (temporary.getFullPathName().toRawUTF8());
}

void mirrorFolder (const juce::File& user, const juce::File& factory, int depth)
{
    if (depth > 16)
        return;
    std::set<juce::String> shipped;
    for (const auto& entry : factory.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                     false))
    {
        const auto name = entry.getFileName();
        shipped.insert (name);
        const auto mine = user.getChildFile (name);
        if (entry.isDirectory())
        {
            if (! existsNoFollow (mine))
                mine.createDirectory();
            if (mine.isDirectory() && ! isLink (mine))
                mirrorFolder (mine, entry, depth + 1);
        }
        else if (! existsNoFollow (mine) || (isLink (mine) && linkTarget (mine) != entry.getFullPathName()))
            placeLink (mine, entry);
    }
    // Links to factory files that have gone (an update removed them, or the factory moved) go too.
    for (const auto& entry : user.findChildFiles (juce::File::findFilesAndDirectories, false))
        if (isLink (entry) && ! entry.exists() && shipped.count (entry.getFileName()) == 0)
            unlink (entry.getFullPathName().toRawUTF8());
}
} // namespace

namespace
{
// The binary's real place: a bundle linked into ~/.lv2 or ~/.vst3 from an installation belongs to that installation.
juce::File resolved (const juce::File& binary)
{
    if (char* real = realpath (binary.getFullPathName().toRawUTF8(), nullptr))
    {
        const juce::File f (juce::String::fromUTF8 (real));
        free (real);
        return f;
    }
    return binary;
}

// The folders an installation's factory folder may be for a binary: "share/tubeforge4" in its folder and up to six
// folders above it.
juce::Array<juce::File> installedCandidates (const juce::File& binary)
{
    juce::Array<juce::File> candidates;
    auto folder = resolved (binary).getParentDirectory();
    for (int up = 0; up <= 6 && folder != folder.getParentDirectory(); ++up, folder = folder.getParentDirectory())
        candidates.add (folder.getChildFile ("share").getChildFile ("tubeforge4"));
    return candidates;
}
} // namespace

juce::File dataFolderLocation::factoryBeside (const juce::File& binary)
{
    for (const auto& candidate : installedCandidates (binary))
        if (candidate.getChildFile ("gui").isDirectory())
            return candidate;
    return {};
}

juce::File dataFolderLocation::buildTreeOf (const juce::File& binary)
{
    auto folder = resolved (binary).getParentDirectory();
    for (int up = 0; up <= 12 && folder != folder.getParentDirectory(); ++up, folder = folder.getParentDirectory())
        if (folder.getChildFile (buildTreeMarker).existsAsFile())
            return folder;
    return {};
}

juce::File dataFolderLocation::buildTree()
{
    static const juce::File tree = buildTreeOf (runningBinary());
    return tree;
}

juce::File dataFolderLocation::factory()
{
    if (auto f = fromEnvironment ("TUBEFORGE_FACTORY_DATA_DIR"); f != juce::File())
        return f;
    static const juce::File found = [] {
        if (auto installed = factoryBeside (runningBinary()); installed != juce::File())
            return installed;
        if (auto tree = buildTree(); tree != juce::File())
            return tree.getChildFile ("data");
        // Where an installation of this binary would have it (it is not there).
        return installedCandidates (runningBinary()).getFirst();
    }();
    return found;
}

juce::StringArray dataFolderLocation::factorySearched()
{
    juce::StringArray searched;
    if (auto f = fromEnvironment ("TUBEFORGE_FACTORY_DATA_DIR"); f != juce::File())
        return searched.add (f.getFullPathName() + " (TUBEFORGE_FACTORY_DATA_DIR)"), searched;
    for (const auto& candidate : installedCandidates (runningBinary()))
        searched.add (candidate.getFullPathName());
    if (auto tree = buildTree(); tree != juce::File())
        searched.add (tree.getChildFile ("data").getFullPathName());
    return searched;
}

juce::File dataFolderLocation::user()
{
    return xdgFolder ("XDG_DATA_HOME", ".local/share").getChildFile ("tubeforge4");
}

bool dataFolderLocation::mirrorFactory (const juce::File& userFolder, const juce::File& factoryFolder)
{
    if (! userFolder.createDirectory() || ! userFolder.isDirectory())
        return false;
    if (factoryFolder.isDirectory() && userFolder != factoryFolder)
        mirrorFolder (userFolder, factoryFolder, 0);
    return true;
}

juce::File dataFolderLocation::settingFile()
{
    return xdgFolder ("XDG_CONFIG_HOME", ".config").getChildFile ("tubeforge4").getChildFile ("datafolder");
}

juce::File dataFolderLocation::get()
{
    {
        std::lock_guard<std::mutex> guard (overrideLock);
        if (overrideFolder != juce::File())
            return overrideFolder;
    }
    // A folder the user names is made and mirrored from the factory like the user's own; it stays the folder in
    // effect even when it cannot be made (what reads it then says so).
    const auto shipped = factory();
    if (auto f = fromEnvironment ("TUBEFORGE_DATA_DIR"); f != juce::File())
        return mirroredOnce (f, shipped), f;
    const auto setting = settingFile();
    juce::String damage;
    if (setting.exists())
        if (auto f = folderOfSetting (setting, damage); f != juce::File())
            return mirroredOnce (f, shipped), f;
    const auto mine = user();
    const auto used = mirroredOnce (mine, shipped) ? mine : shipped;
    if (damage.isNotEmpty())
        tellSettingPassedOver (setting, damage, used);
    return used;
}

bool dataFolderLocation::mirroredOnce (const juce::File& folder, const juce::File& factoryFolder)
{
    // Once per process for each pair of folders it meets.
    static std::mutex mirrorLock;
    static std::set<juce::String> mirrored;
    std::lock_guard<std::mutex> guard (mirrorLock);
    const auto key = folder.getFullPathName() + "\n" + factoryFolder.getFullPathName();
    if (mirrored.count (key) == 0 && mirrorFactory (folder, factoryFolder))
        mirrored.insert (key);
    return mirrored.count (key) != 0;
}

juce::File dataFolderLocation::defaultPreset()
{
    const char* const name = "default_preset.dat";
    const auto own = get().getChildFile (name);
    return own.existsAsFile() ? own : factory().getChildFile (name);
}

void dataFolderLocation::setOverride (const juce::File& folder)
{
    std::lock_guard<std::mutex> guard (overrideLock);
    overrideFolder = folder;
}
} // namespace tubeforge
