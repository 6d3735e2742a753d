#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <thread>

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

    {
        scopedEnv data ("TUBEFORGE_DATA_DIR", nullptr);
        EXPECT_EQ (dataFolderLocation::get(), dataFolderLocation::factory());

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
    EXPECT_EQ (dataFolderLocation::get(), dataFolderLocation::factory());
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
