// With no data folder named (as a plug-in started from a desktop DAW runs), what the user saves lands in the user's
// data folder and the factory data folder, read-only as installed, is never written.

#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "storage/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <vector>
#include <string>

namespace tubeforge::test
{
namespace
{
// Environment variables set (or cleared, for an empty value) for a scope, restored after it.
class scopedEnvironment
{
public:
    // The old value is remembered before the variable is touched, so the destructor can undo
    // exactly what was done here.
    explicit scopedEnvironment (const std::map<std::string, juce::String>& values)
    {
        for (const auto& [name, value] : values)
        {
            // Copied into a std::string at once, because the pointer from getenv may go stale with
            // the following setenv or unsetenv. nullopt keeps "was not set" apart from "was set to
            // an empty text".
            const char* old = std::getenv (name.c_str());
            previous.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            if (value.isEmpty())
                unsetenv (name.c_str());
            else
                setenv (name.c_str(), value.toRawUTF8(), 1);
        }
    }
    ~scopedEnvironment()
    {
        // Tests whether a value was present, not its content: a variable that was empty before
        // becomes empty again, one that was absent is removed.
        for (const auto& [name, value] : previous)
            value ? (void) setenv (name.c_str(), value->c_str(), 1) : (void) unsetenv (name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous;
};

// One line per file or folder below the given one, relative path then content, so an added,
// removed or altered entry makes two listings differ. Permissions are not part of it.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray lines;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        lines.add (f.getRelativePathFrom (folder) + " " + f.loadFileAsString());
    // The order in which a folder scan returns entries is not fixed; sorting makes two listings
    // comparable.
    lines.sort (false);
    return lines;
}

TEST (usersDataFolder, takesTheSavedBankPresetAndSettingWhileTheFactoryFolderStaysAsInstalled)
{
    temporaryFolder tmp;
    const auto factory = tmp.file ("prefix/share/tubeforge4");
    ASSERT_TRUE (factory.getChildFile ("gui/tubeforge 4").createDirectory());
    ASSERT_TRUE (factory.getChildFile ("gui/tubeforge 4/splash.jpg").replaceWithText ("picture"));
    ASSERT_TRUE (factory.getChildFile ("default_preset.dat").replaceWithText ("factory rig"));
    // Taken ahead of the chmod, which changes no names or contents and so does not show in the
    // comparison at the end.
    const auto before = listing (factory);
    int code = 0;
    // Root can write despite the missing write bits, so the final comparison of listings is still
    // needed.
    runProgram ({ "chmod", "-R", "a-w", factory.getFullPathName() }, code);
    // Must be in place before the first storage call. The empty entry clears a data folder named
    // in the shell that runs the tests, and the XDG paths keep the real home folder out of it.
    const scopedEnvironment environment ({ { "TUBEFORGE_DATA_DIR", {} },
                                           { "TUBEFORGE_FACTORY_DATA_DIR", factory.getFullPathName() },
                                           { "XDG_DATA_HOME", tmp.file ("home/share").getFullPathName() },
                                           { "XDG_CONFIG_HOME", tmp.file ("home/config").getFullPathName() } });
    const auto user = tmp.file ("home/share/tubeforge4");
    EXPECT_EQ (dataFolder(), user);

    const auto bankId = createBank ("My sounds");
    ASSERT_TRUE (bankId.isNotEmpty());
    juce::MemoryBlock rig ("my rig", 6);
    EXPECT_TRUE (savePresetFolder (bankId, "crunch", "Crunch", rig, {}));
    EXPECT_TRUE (saveSettingText ("showsplash", "false").wasOk());
    EXPECT_TRUE (userBankFolder().getChildFile (bankId).getChildFile ("crunch").isDirectory());
    EXPECT_TRUE (userBankFolder().isAChildOf (user));
    EXPECT_EQ (user.getChildFile ("showsplash.txt").loadFileAsString(), "false");
    // The factory's files read through the user's folder.
    EXPECT_EQ (user.getChildFile ("default_preset.dat").loadFileAsString(), "factory rig");
    EXPECT_EQ (dataFolderLocation::defaultPreset().loadFileAsString(), "factory rig");

    EXPECT_EQ (listing (factory).joinIntoString ("\n"), before.joinIntoString ("\n"));
    // Without write permission on its folders, an ordinary user could not delete the tree.
    runProgram ({ "chmod", "-R", "u+w", factory.getFullPathName() }, code);
}
} // namespace
} // namespace tubeforge::test
