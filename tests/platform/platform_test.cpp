#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/stat.h>

using namespace tubeforge;

namespace
{
// Sets or clears an environment variable for the lifetime of a scope.
struct scopedEnv
{
    scopedEnv (const char* n, const char* value) : name (n)
    {
        if (const char* old = std::getenv (n))
            previous = old, hadPrevious = true;
        if (value)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }
    ~scopedEnv()
    {
        if (hadPrevious)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }
    const char* name;
    std::string previous;
    bool hadPrevious = false;
};
} // namespace

TEST (DataFolder, EnvironmentThenSettingFileThenFactory)
{
    test::temporaryFolder tmp;
    auto config = tmp.file ("config");
    auto named = tmp.file ("named data");
    scopedEnv xdg ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8());
    scopedEnv xdgData ("XDG_DATA_HOME", tmp.file ("share").getFullPathName().toRawUTF8());

    {
        scopedEnv data ("TUBEFORGE_DATA_DIR", nullptr);
        // Nothing named: the user's folder, which mirrors the factory's.
        EXPECT_EQ (dataFolderLocation::get(), tmp.file ("share/tubeforge4"));
        EXPECT_EQ (dataFolderLocation::user(), tmp.file ("share/tubeforge4"));
        EXPECT_TRUE (tmp.file ("share/tubeforge4/default_preset.dat").existsAsFile());

        ASSERT_TRUE (config.getChildFile ("tubeforge4").createDirectory());
        ASSERT_TRUE (config.getChildFile ("tubeforge4/datafolder").replaceWithText (named.getFullPathName() + "\n"));
        EXPECT_EQ (dataFolderLocation::settingFile(), config.getChildFile ("tubeforge4/datafolder"));
        EXPECT_EQ (dataFolderLocation::get(), named);
    }
    {
        scopedEnv data ("TUBEFORGE_DATA_DIR", tmp.file ("from env").getFullPathName().toRawUTF8());
        EXPECT_EQ (dataFolderLocation::get(), tmp.file ("from env"));

        dataFolderLocation::setOverride (tmp.file ("override"));
        EXPECT_EQ (dataFolderLocation::get(), tmp.file ("override"));
        dataFolderLocation::setOverride ({});
        EXPECT_EQ (dataFolderLocation::get(), tmp.file ("from env"));
    }
}

TEST (DataFolder, RelativeOrEmptyPathsAreIgnored)
{
    test::temporaryFolder tmp;
    scopedEnv xdg ("XDG_CONFIG_HOME", tmp.path().getFullPathName().toRawUTF8());
    scopedEnv data ("TUBEFORGE_DATA_DIR", "relative/path");
    ASSERT_TRUE (tmp.file ("tubeforge4").createDirectory());
    ASSERT_TRUE (tmp.file ("tubeforge4/datafolder").replaceWithText ("   \n"));
    scopedEnv xdgData ("XDG_DATA_HOME", tmp.file ("share").getFullPathName().toRawUTF8());
    EXPECT_EQ (dataFolderLocation::get(), dataFolderLocation::user());
}

// A file naming the data folder that is damaged, a pipe or huge names no folder: the user's own folder is used at
// once (a pipe is never waited on), and the user is told which file was passed over.
TEST (DataFolder, aDamagedSettingFileNamesNoFolderAndIsTold)
{
    test::temporaryFolder tmp;
    scopedEnv xdg ("XDG_CONFIG_HOME", tmp.path().getFullPathName().toRawUTF8());
    scopedEnv data ("TUBEFORGE_DATA_DIR", nullptr);
    scopedEnv xdgData ("XDG_DATA_HOME", tmp.file ("share").getFullPathName().toRawUTF8());
    ASSERT_TRUE (tmp.file ("tubeforge4").createDirectory());
    const auto setting = tmp.file ("tubeforge4/datafolder");
    recordingNotifier notes;
    scopedNotifier installed (notes);
    // Invalid UTF-8 after a path that exists as a folder: the path is not taken from a damaged file.
    ASSERT_TRUE (tmp.file ("named").createDirectory());
    juce::MemoryBlock damaged;
    damaged.append (tmp.file ("named").getFullPathName().toRawUTF8(), tmp.file ("named").getFullPathName().getNumBytesAsUTF8());
    damaged.append ("\xc3\x28\xff\xfe\xe2\x82\n", 8);
    ASSERT_TRUE (setting.replaceWithData (damaged.getData(), damaged.getSize()));
    EXPECT_EQ (dataFolderLocation::get(), dataFolderLocation::user());
    ASSERT_TRUE (setting.deleteFile());
    ASSERT_EQ (mkfifo (setting.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (dataFolderLocation::get(), dataFolderLocation::user()); // returns: a pipe is not read
    EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains (setting.getFullPathName())) << notes.texts().joinIntoString ("\n");
}

// One stray byte in the file that names the data folder: the file names no folder, the user's own folder is used,
// and the user is told which file was passed over and which folder is used instead.
struct strayByteCase
{
    const char* name;
    const char* before; // bytes before the path of a folder that exists
    const char* after;  // bytes after it
};

std::ostream& operator<< (std::ostream& os, const strayByteCase& c) { return os << c.name; }

class damagedDataFolderSetting : public ::testing::TestWithParam<strayByteCase>
{
};

TEST_P (damagedDataFolderSetting, namesNoFolderAndTellsTheFileAndTheFolderUsedInstead)
{
    test::temporaryFolder tmp;
    scopedEnv xdg ("XDG_CONFIG_HOME", tmp.path().getFullPathName().toRawUTF8());
    scopedEnv data ("TUBEFORGE_DATA_DIR", nullptr);
    scopedEnv xdgData ("XDG_DATA_HOME", tmp.file ("share").getFullPathName().toRawUTF8());
    ASSERT_TRUE (tmp.file ("tubeforge4").createDirectory() && tmp.file ("named").createDirectory());
    const auto setting = tmp.file ("tubeforge4/datafolder");
    juce::MemoryBlock bytes;
    bytes.append (GetParam().before, std::strlen (GetParam().before));
    bytes.append (tmp.file ("named").getFullPathName().toRawUTF8(), tmp.file ("named").getFullPathName().getNumBytesAsUTF8());
    bytes.append (GetParam().after, std::strlen (GetParam().after));
    ASSERT_TRUE (setting.replaceWithData (bytes.getData(), bytes.getSize()));
    recordingNotifier notes;
    scopedNotifier installed (notes);
    EXPECT_EQ (dataFolderLocation::get(), dataFolderLocation::user());
    ASSERT_EQ (notes.texts().size(), 1) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (notes.texts()[0].contains (setting.getFullPathName())) << notes.texts()[0];
    EXPECT_TRUE (notes.texts()[0].contains (dataFolderLocation::user().getFullPathName())) << notes.texts()[0];
}

INSTANTIATE_TEST_SUITE_P (strayBytes, damagedDataFolderSetting,
                          ::testing::Values (strayByteCase { "notUtf8AtTheEnd", "", "\xff\n" },
                                             strayByteCase { "controlCharacterAtTheEnd", "", "\x01\n" },
                                             strayByteCase { "letterBeforeThePath", "x", "\n" },
                                             strayByteCase { "controlCharacterInsideThePath", "", "\x7f/sub\n" }),
                          [] (const ::testing::TestParamInfo<strayByteCase>& info) { return std::string (info.param.name); });

// An installation: a prefix whose share/tubeforge4 holds the factory data. Every binary of it finds that folder from
// where it lies; a binary outside any installation finds none.
struct besideCase
{
    const char* name;
    const char* binary; // below the prefix
    bool found;
};

class factoryBesideBinary : public ::testing::TestWithParam<besideCase>
{
};

TEST_P (factoryBesideBinary, isTheInstallationsShareFolder)
{
    test::temporaryFolder tmp;
    const auto prefix = tmp.file ("prefix");
    ASSERT_TRUE (prefix.getChildFile ("share/tubeforge4/gui").createDirectory());
    ASSERT_TRUE (tmp.file ("elsewhere/bin").createDirectory());
    const auto binary = tmp.file (GetParam().binary);
    EXPECT_EQ (dataFolderLocation::factoryBeside (binary),
               GetParam().found ? prefix.getChildFile ("share/tubeforge4") : juce::File());
}

INSTANTIATE_TEST_SUITE_P (
    DataFolder, factoryBesideBinary,
    ::testing::Values (besideCase { "program", "prefix/bin/tubeforge-standalone", true },
                       besideCase { "lv2", "prefix/lib/lv2/tubeforge4.lv2/libtubeforge4.so", true },
                       besideCase { "vst3", "prefix/lib/vst3/tubeforge4.vst3/Contents/x86_64-linux/tubeforge4.so", true },
                       besideCase { "debianMultiarchLv2", "prefix/lib/x86_64-linux-gnu/lv2/tubeforge4.lv2/libtubeforge4.so",
                                    true },
                       besideCase { "noInstallation", "elsewhere/bin/tubeforge-standalone", false }),
    [] (const auto& info) { return std::string (info.param.name); });

// The user's folder reads like the factory's, yet what the user writes lands in it and the read-only factory folder
// is never written; an updated factory is followed, and the user's own files are left alone.
TEST (DataFolder, theUsersFolderMirrorsTheReadOnlyFactoryAndTakesEveryWrite)
{
    test::temporaryFolder tmp;
    const auto factory = tmp.file ("factory");
    const auto user = tmp.file ("user");
    ASSERT_TRUE (factory.getChildFile ("modules").createDirectory());
    ASSERT_TRUE (factory.getChildFile ("modules/amp.sa").replaceWithText ("amp"));
    ASSERT_TRUE (factory.getChildFile ("default_preset.dat").replaceWithText ("factory preset"));
    ASSERT_TRUE (factory.getChildFile ("old.txt").replaceWithText ("old"));
    const auto readOnly = [&] (bool on) {
        for (const auto& f : factory.findChildFiles (juce::File::findFilesAndDirectories, true))
            f.setReadOnly (on, false);
        factory.setReadOnly (on, false);
    };
    readOnly (true);
    ASSERT_TRUE (dataFolderLocation::mirrorFactory (user, factory));
    EXPECT_EQ (user.getChildFile ("modules/amp.sa").loadFileAsString(), "amp");
    EXPECT_EQ (user.getChildFile ("default_preset.dat").loadFileAsString(), "factory preset");

    // Writes: a new file in a mirrored folder, a factory file replaced, a settings file of the user's.
    EXPECT_TRUE (user.getChildFile ("modules/mine.sa").replaceWithText ("mine"));
    EXPECT_TRUE (user.getChildFile ("default_preset.dat").replaceWithText ("my preset"));
    EXPECT_TRUE (user.getChildFile ("showsplash.txt").replaceWithText ("false"));
    EXPECT_EQ (factory.getChildFile ("default_preset.dat").loadFileAsString(), "factory preset");
    EXPECT_FALSE (factory.getChildFile ("modules/mine.sa").exists());
    EXPECT_FALSE (factory.getChildFile ("showsplash.txt").exists());

    // An update: a file added, one removed. The user's files stay.
    readOnly (false);
    ASSERT_TRUE (factory.getChildFile ("modules/new.sa").replaceWithText ("new"));
    ASSERT_TRUE (factory.getChildFile ("old.txt").deleteFile());
    readOnly (true);
    ASSERT_TRUE (dataFolderLocation::mirrorFactory (user, factory));
    EXPECT_EQ (user.getChildFile ("modules/new.sa").loadFileAsString(), "new");
    EXPECT_FALSE (user.getChildFile ("old.txt").exists());
    EXPECT_EQ (user.getChildFile ("default_preset.dat").loadFileAsString(), "my preset");
    EXPECT_EQ (user.getChildFile ("modules/mine.sa").loadFileAsString(), "mine");
    EXPECT_EQ (user.getChildFile ("showsplash.txt").loadFileAsString(), "false");
    readOnly (false);
}

TEST (Notifier, RecordingNotifierKeepsExactTextsAndDefaultTitle)
{
    recordingNotifier rec;
    scopedNotifier scope (rec);
    jNotifier::showAlert ("File not found");
    jNotifier::showAlert ("Cannot write", "Tubeforge 4");
    jNotifier::showMessage ("Preset saved");
    rec.queueAnswer (1);
    int answer = -5;
    jNotifier::get().ask ("Overwrite?", {}, { "Yes", "No" }, [&] (int a) { answer = a; });

    auto e = rec.entries();
    ASSERT_EQ (e.size(), 4u);
    EXPECT_EQ (e[0].title, "Attention");
    EXPECT_EQ (e[0].buttons, juce::StringArray ("Ok"));
    EXPECT_EQ (e[1].title, "Tubeforge 4");
    EXPECT_EQ (e[2].title, "Notification message");
    EXPECT_EQ (e[3].what, jNotifier::kind::question);
    EXPECT_EQ (answer, 1);
    EXPECT_EQ (rec.texts(), juce::StringArray ({ "File not found", "Cannot write", "Preset saved", "Overwrite?" }));
}

TEST (Notifier, ScopeRestoresPreviousNotifier)
{
    recordingNotifier outer, inner;
    scopedNotifier a (outer);
    {
        scopedNotifier b (inner);
        jNotifier::showAlert ("inner");
    }
    jNotifier::showAlert ("outer");
    EXPECT_EQ (inner.texts(), juce::StringArray ("inner"));
    EXPECT_EQ (outer.texts(), juce::StringArray ("outer"));
}

#include "platform/guinotifier.h"

TEST (GuiNotifier, ShowsOnTheMessageThreadAndNeverBlocksTheCaller)
{
    std::vector<guiNotifier::request> shown;
    std::atomic<bool> onMessageThread { true };
    guiNotifier gui ([&] (const guiNotifier::request& r) {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            onMessageThread = false;
        shown.push_back (r);
    });

    // Asked from another thread while it holds a lock: returns at once, shows nothing yet.
    juce::CriticalSection chainLock;
    std::thread worker ([&] {
        const juce::ScopedLock sl (chainLock);
        gui.alert ("Module could not be loaded", {});
        gui.ask ("Replace the bank?", "Tubeforge 4", { "Replace", "Cancel" }, [] (int) {});
    });
    worker.join();
    // Asked on the message thread itself: still deferred.
    gui.message ("Preset saved");
    EXPECT_TRUE (shown.empty());

    test::pumpMessages (20);
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_TRUE (onMessageThread.load());
    EXPECT_EQ (shown[0].title, "Attention");
    EXPECT_EQ (shown[0].text, "Module could not be loaded");
    EXPECT_EQ (shown[1].buttons, juce::StringArray ({ "Replace", "Cancel" }));
    EXPECT_EQ (shown[2].title, "Notification message");
}

// A data folder the user names (by TUBEFORGE_DATA_DIR, or in the setting file), new and empty or not there at all,
// is made and filled from the factory folder like the user's own: it reads as the factory folder.
struct namedFolderCase
{
    const char* name;
    bool bySettingFile;
    bool exists;
};

class namedDataFolder : public ::testing::TestWithParam<namedFolderCase>
{
};

TEST_P (namedDataFolder, isMadeAndFilledFromTheFactory)
{
    test::temporaryFolder tmp;
    const auto factory = tmp.file ("factory");
    ASSERT_TRUE (factory.getChildFile ("modules").createDirectory());
    ASSERT_TRUE (factory.getChildFile ("modules/amp.sa").replaceWithText ("amp"));
    ASSERT_TRUE (factory.getChildFile ("default_preset.dat").replaceWithText ("factory preset"));
    const auto named = tmp.file (juce::String ("named ") + GetParam().name);
    if (GetParam().exists)
        ASSERT_TRUE (named.createDirectory());
    scopedEnv shipped ("TUBEFORGE_FACTORY_DATA_DIR", factory.getFullPathName().toRawUTF8());
    scopedEnv xdg ("XDG_CONFIG_HOME", tmp.file ("config").getFullPathName().toRawUTF8());
    scopedEnv xdgData ("XDG_DATA_HOME", tmp.file ("share").getFullPathName().toRawUTF8());
    std::unique_ptr<scopedEnv> data;
    if (GetParam().bySettingFile)
    {
        data = std::make_unique<scopedEnv> ("TUBEFORGE_DATA_DIR", nullptr);
        ASSERT_TRUE (tmp.file ("config/tubeforge4").createDirectory());
        ASSERT_TRUE (tmp.file ("config/tubeforge4/datafolder").replaceWithText (named.getFullPathName() + "\n"));
    }
    else
        data = std::make_unique<scopedEnv> ("TUBEFORGE_DATA_DIR", named.getFullPathName().toRawUTF8());

    EXPECT_EQ (dataFolderLocation::get(), named);
    EXPECT_EQ (named.getChildFile ("modules/amp.sa").loadFileAsString(), "amp");
    EXPECT_EQ (named.getChildFile ("default_preset.dat").loadFileAsString(), "factory preset");
    EXPECT_EQ (dataFolderLocation::defaultPreset(), named.getChildFile ("default_preset.dat"));
    EXPECT_FALSE (tmp.file ("share/tubeforge4").exists()) << "the user's default folder was made instead";
}

INSTANTIATE_TEST_SUITE_P (DataFolder, namedDataFolder,
                          ::testing::Values (namedFolderCase { "newByEnvironment", false, false },
                                             namedFolderCase { "emptyByEnvironment", false, true },
                                             namedFolderCase { "newBySettingFile", true, false },
                                             namedFolderCase { "emptyBySettingFile", true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A bundle linked into a plug-in folder (~/.lv2, ~/.vst3) from an installation finds that installation's factory
// folder through the link.
TEST (DataFolder, aBundleLinkedIntoAPluginFolderFindsItsInstallation)
{
    test::temporaryFolder tmp;
    const auto prefix = tmp.file ("prefix");
    ASSERT_TRUE (prefix.getChildFile ("share/tubeforge4/gui").createDirectory());
    const auto bundle = prefix.getChildFile ("lib/lv2/tubeforge4.lv2");
    ASSERT_TRUE (bundle.createDirectory());
    ASSERT_TRUE (bundle.getChildFile ("libtubeforge4.so").replaceWithText ("binary"));
    ASSERT_TRUE (tmp.file ("home/.lv2").createDirectory());
    ASSERT_TRUE (bundle.createSymbolicLink (tmp.file ("home/.lv2/tubeforge4.lv2"), true));
    EXPECT_EQ (dataFolderLocation::factoryBeside (tmp.file ("home/.lv2/tubeforge4.lv2/libtubeforge4.so")),
               prefix.getChildFile ("share/tubeforge4"));
}
