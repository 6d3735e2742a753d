// The built LV2 plug-in in an independent host: jalv (its GTK front end, which embeds X11 plug-in UIs) on a JACK
// server with the dummy back-end, on the virtual X server of this test. Both programs are started here and stopped
// by their process ids. The plug-in's editor must appear in jalv's window, and jalv must close without complaint.
// Fails when the plug-in has not been built or the programs are missing.

#include "tests/editor/editorfixture.h"
#include "tests/support/dummyjack.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace tubeforge::test
{
namespace
{
// A program started from an argument vector with some environment variables set, its output going to a file, and
// stopped by its process id.
class childProgram
{
public:
    childProgram (const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                  const juce::File& log)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (env.count (entry.substr (0, entry.find ('='))) == 0)
                environment.push_back (entry);
        }
        for (const auto& [key, value] : env)
            environment.push_back (key + "=" + value);
        std::vector<char*> argv, envp;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        argv.push_back (nullptr);
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto path = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }
    ~childProgram() { stop(); }

    bool running()
    {
        if (pid <= 0)
            return false;
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == 0)
            return true;
        pid = -1;
        exitStatus = status;
        return false;
    }

    // Asks the program to end (SIGTERM), then kills it after 5 s; the wait status.
    int stop()
    {
        if (pid <= 0)
            return exitStatus;
        kill (pid, SIGTERM);
        for (int i = 0; i < 50; ++i)
        {
            if (waitpid (pid, &exitStatus, WNOHANG) != 0)
            {
                pid = -1;
                return exitStatus;
            }
            juce::Thread::sleep (100);
        }
        kill (pid, SIGKILL);
        waitpid (pid, &exitStatus, 0);
        pid = -1;
        return exitStatus;
    }

private:
    pid_t pid = -1;
    int exitStatus = -1;
};

// The size of the first window named name on the display (below the root), or an empty rectangle.
juce::Rectangle<int> findWindow (Display* display, Window window, const char* name)
{
    char* title = nullptr;
    if (XFetchName (display, window, &title) != 0 && title != nullptr)
    {
        const bool match = std::string (title) == name;
        XFree (title);
        XWindowAttributes a;
        if (match && XGetWindowAttributes (display, window, &a) != 0 && a.map_state == IsViewable)
            return { a.x, a.y, a.width, a.height };
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    juce::Rectangle<int> found;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count && found.isEmpty(); ++i)
            found = findWindow (display, children[i], name);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

// Each of the bundle's plug-ins: its URI and the title of jalv's window (the plug-in's name).
struct bundledPlugin
{
    const char* name;
    const char* uri;
    const char* title;
};

class builtLv2PluginInJalv : public ::testing::TestWithParam<bundledPlugin>
{
};

TEST_P (builtLv2PluginInJalv, opensItsEditorOnADummyJackServerAndClosesCleanly)
{
    const auto bundle = builtLv2();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName() << " is missing: build the plug-in";
    temporaryFolder folder;
    const std::string server = "tubeforge-lv2-" + std::to_string (getpid());
    childProgram jackd (test::dummyJackServer (server, 512), {}, folder.file ("jackd.log"));
    ASSERT_TRUE (jackd.running()) << "jackd could not be started";
    juce::Thread::sleep (1500);
    ASSERT_TRUE (jackd.running()) << folder.file ("jackd.log").loadFileAsString();

    const auto log = folder.file ("jalv.log");
    childProgram jalv ({ "jalv.gtk3", GetParam().uri },
                       { { "JACK_DEFAULT_SERVER", server },
                         { "LV2_PATH", bundle.getParentDirectory().getFullPathName().toStdString() },
                         { "TUBEFORGE_DATA_DIR", editorDataFolder().getFullPathName().toStdString() } },
                       log);
    ASSERT_TRUE (jalv.running()) << "jalv.gtk3 could not be started";

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display";
    juce::Rectangle<int> window;
    for (int i = 0; i < 200 && window.isEmpty() && jalv.running(); ++i)
    {
        juce::Thread::sleep (100);
        window = findWindow (display, DefaultRootWindow (display), GetParam().title);
    }
    XCloseDisplay (display);
    // jalv's window holds the plug-in's rack editor, 758 pixels across at zoom 1.
    EXPECT_EQ (window.getWidth(), 758) << log.loadFileAsString();
    EXPECT_GE (window.getHeight(), 690);
    EXPECT_TRUE (jalv.running()) << log.loadFileAsString();

    const int status = jalv.stop();
    EXPECT_TRUE (WIFEXITED (status) || (WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM))
        << "jalv ended with status " << status << "\n" << log.loadFileAsString();
    jackd.stop();
    const auto output = log.loadFileAsString();
    EXPECT_TRUE (output.contains ("UI:")) << output; // jalv found the plug-in's UI
    EXPECT_FALSE (output.containsIgnoreCase ("error")) << output;
    EXPECT_FALSE (output.containsIgnoreCase ("leak")) << output;
}

INSTANTIATE_TEST_SUITE_P (
    bothLv2s, builtLv2PluginInJalv,
    ::testing::Values (bundledPlugin { "withMidi", "https://korvane-electronics.com/plugins/tubeforge4", "Tubeforge 4" },
                       bundledPlugin { "withoutMidi", "https://korvane-electronics.com/plugins/tubeforge4:nomidi",
                                       "Tubeforge 4 (no MIDI)" }),
    [] (const ::testing::TestParamInfo<bundledPlugin>& info) { return std::string (info.param.name); });
// An X server of its own for a test, on a display number from first on that no other test of this program uses.
struct testDisplay
{
    testDisplay (int first, const juce::File& log)
        : number (first + (int) (getpid() % 500)), name (":" + std::to_string (number)),
          server ({ "Xvfb", name, "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24" }, {}, log)
    {
        const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
        for (int i = 0; i < 200 && ! socket.exists() && server.running(); ++i)
            juce::Thread::sleep (50);
        ready = socket.exists();
    }

    int number;
    std::string name;
    childProgram server;
    bool ready = false;
};

// The small host of these tests (tests/editor/fixtures/lv2uihost.c) playing one of the bundle's plug-ins on display,
// with the editor's data folder; it writes ready once the editor was open, and goes on once go exists.
std::unique_ptr<childProgram> startSmallHost (const std::string& uri, const juce::File& ready, const juce::File& go,
                                              const testDisplay& display, const juce::File& log,
                                              const std::vector<std::string>& more = {})
{
    std::vector<std::string> args { TUBEFORGE_TEST_LV2UIHOST,
                                    builtLv2().getChildFile ("libtubeforge4.so").getFullPathName().toStdString(), uri,
                                    ready.getFullPathName().toStdString(), go.getFullPathName().toStdString() };
    args.insert (args.end(), more.begin(), more.end());
    return std::make_unique<childProgram> (
        args, std::map<std::string, std::string> { { "DISPLAY", display.name },
              { "TUBEFORGE_DATA_DIR", editorDataFolder().getFullPathName().toStdString() } },
        log);
}

// A host whose display goes away after the plug-in's editor was open and closed again plays on: the small host of
// these tests (tests/editor/fixtures/lv2uihost.c) opens the editor in a window of its own on an X server of this
// test, closes it and its own connection, and this test kills the server while the host runs the plug-in. The host
// must go on playing and close the plug-in as usual.
TEST (builtLv2Plugin, hostPlaysOnWhenItsDisplayDiesAfterTheEditorWasClosed)
{
    const auto bundle = builtLv2();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName() << " is missing: build the plug-in";
    const juce::File host (TUBEFORGE_TEST_LV2UIHOST);
    ASSERT_TRUE (host.existsAsFile()) << host.getFullPathName() << " is missing: build lv2uihost_fixture";
    temporaryFolder folder;
    testDisplay display (400, folder.file ("xvfb.log"));
    ASSERT_TRUE (display.ready) << folder.file ("xvfb.log").loadFileAsString();

    const auto ready = folder.file ("ready"), go = folder.file ("go"), log = folder.file ("host.log");
    const auto player = startSmallHost ("https://korvane-electronics.com/plugins/tubeforge4", ready, go, display, log);
    ASSERT_TRUE (player->running()) << "the host could not be started";
    for (int i = 0; i < 1200 && ! ready.exists() && player->running(); ++i)
        juce::Thread::sleep (50);
    ASSERT_TRUE (ready.exists()) << "the host did not open and close the editor:\n" << log.loadFileAsString();

    display.server.stop();
    juce::Thread::sleep (500);
    ASSERT_TRUE (go.create());
    for (int i = 0; i < 1200 && player->running(); ++i)
        juce::Thread::sleep (50);
    const int status = player->stop();
    const auto output = log.loadFileAsString();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the host ended with status " << status << ":\n"
                                                                  << output;
    EXPECT_TRUE (output.contains ("played on\nclosed")) << output;
}

// The numbers after a line's first words ("level held -12.9 -13.3 -12.5" after "level held").
std::vector<double> numbersAfter (const juce::StringArray& lines, const juce::String& words)
{
    for (const auto& line : lines)
        if (line.startsWith (words + " "))
        {
            std::vector<double> numbers;
            for (const auto& token : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (words, false, false), " ", ""))
                if (token.isNotEmpty())
                    numbers.push_back (token.getDoubleValue());
            return numbers;
        }
    return {};
}

// The LV2 without a MIDI input has its parameters as control ports, which its editor writes as LV2 editors do. The
// small host of these tests keeps the ports; a mouse drags the amplifier's gain knob (of the default preset) up in
// the plug-in's editor, while the host holds the editor's writes back, and plays them back late and one at a time,
// telling the editor of each, as a slow host does. The host's gain port must end at the knob's value, the sound must
// follow the knob at once and not step back while the host plays the old values back, and a reset of the port by
// the host must bring the sound back without the editor writing the knob's value again. The editor touches the port
// (the host's touch feature) while the mouse holds the knob.
TEST (builtLv2Plugin, editorOfTheLv2WithoutMidiWritesAKnobTurnToTheHostsPortAndTheSoundFollowsOnce)
{
    const auto bundle = builtLv2();
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName() << " is missing: build the plug-in";
    const juce::File host (TUBEFORGE_TEST_LV2UIHOST);
    ASSERT_TRUE (host.existsAsFile()) << host.getFullPathName() << " is missing: build lv2uihost_fixture";
    temporaryFolder folder;
    testDisplay display (900, folder.file ("xvfb.log"));
    ASSERT_TRUE (display.ready) << folder.file ("xvfb.log").loadFileAsString();

    const auto ready = folder.file ("ready"), go = folder.file ("go"), log = folder.file ("host.log");
    const auto player = startSmallHost ("https://korvane-electronics.com/plugins/tubeforge4:nomidi", ready, go, display,
                                        log, { "--ports" });
    ASSERT_TRUE (player->running()) << "the host could not be started";
    for (int i = 0; i < 1200 && ! ready.exists() && player->running(); ++i)
        juce::Thread::sleep (50);
    ASSERT_TRUE (ready.exists()) << "the host did not open the editor:\n" << log.loadFileAsString();

    // The gain knob sits at (243, 125) of the editor, whose window the host puts at the screen's corner: pressed
    // and dragged up 40 pixels in five moves.
    std::vector<std::string> drag { "xdotool", "mousemove", "243", "125", "sleep", "0.3", "mousedown", "1" };
    for (int y = 117; y >= 85; y -= 8)
        drag.insert (drag.end(), { "sleep", "0.2", "mousemove", "243", std::to_string (y) });
    drag.insert (drag.end(), { "sleep", "0.3", "mouseup", "1" });
    childProgram mouse (drag, { { "DISPLAY", display.name } }, folder.file ("xdotool.log"));
    for (int i = 0; i < 200 && mouse.running(); ++i)
        juce::Thread::sleep (50);
    const int moved = mouse.stop();
    EXPECT_TRUE (WIFEXITED (moved) && WEXITSTATUS (moved) == 0) << folder.file ("xdotool.log").loadFileAsString();
    juce::Thread::sleep (300);
    ASSERT_TRUE (go.create());
    for (int i = 0; i < 1200 && player->running(); ++i)
        juce::Thread::sleep (50);
    const int status = player->stop();
    const auto output = log.loadFileAsString();
    ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the host ended with status " << status << ":\n"
                                                                  << output;
    const auto lines = juce::StringArray::fromLines (output);

    // What the editor wrote after the drag began (the host held it): the gain port only (index 9), rising with the
    // knob from the preset's 0.5 to well above; the host's port holds the last of it.
    // The editor touches the port while the mouse holds the knob, the host records what it writes meanwhile.
    std::vector<double> written;
    juce::StringArray touches;
    bool turning = false, reset = false, wroteAfterReset = false;
    for (const auto& line : lines)
    {
        turning = turning || line.startsWith ("level before");
        reset = reset || line == "reset";
        if (line.startsWith ("touch ") && turning)
            touches.add (line + (written.empty() ? " before writing" : " after writing"));
        if (line.startsWith ("write ") && turning)
        {
            EXPECT_TRUE (line.startsWith ("write 9 ")) << line;
            wroteAfterReset = wroteAfterReset || reset;
            if (! reset)
                written.push_back (line.fromLastOccurrenceOf (" ", false, false).getDoubleValue());
        }
    }
    ASSERT_GE (written.size(), 3u) << output;
    EXPECT_EQ (touches.joinIntoString ("|"), "touch 9 1 before writing|touch 9 0 after writing") << output;
    for (size_t i = 1; i < written.size(); ++i)
        EXPECT_GE (written[i], written[i - 1]) << "write " << i << " steps back\n" << output;
    EXPECT_GT (written.back(), 0.6) << output;
    const auto port = numbersAfter (lines, "port 9");
    ASSERT_EQ (port.size(), 1u) << output;
    EXPECT_EQ (port[0], written.back()) << output;

    // The sound: louder at once with the knob, no block quieter or louder than those before while the host plays the
    // editor's old values back, the same after, and back where it was once the host reset the port.
    const auto before = numbersAfter (lines, "level before"), held = numbersAfter (lines, "level held"),
               playback = numbersAfter (lines, "level playback"), after = numbersAfter (lines, "level after"),
               afterReset = numbersAfter (lines, "level reset");
    ASSERT_EQ (before.size(), 1u) << output;
    ASSERT_EQ (held.size(), 3u) << output;
    ASSERT_EQ (playback.size(), 2u) << output;
    ASSERT_EQ (after.size(), 1u) << output;
    ASSERT_EQ (afterReset.size(), 1u) << output;
    std::cout << "gain port 0.5 -> " << written.back() << " in " << written.size() << " writes; level " << before[0]
              << " dB -> " << held[0] << " dB (blocks " << held[1] << " .. " << held[2] << "), played back "
              << playback[0] << " .. " << playback[1] << ", after " << after[0] << ", reset " << afterReset[0] << "\n";
    EXPECT_GT (held[0], before[0] + 1.5) << output;
    EXPECT_GE (playback[0], held[1] - 0.5) << output;
    EXPECT_LE (playback[1], held[2] + 0.5) << output;
    EXPECT_NEAR (after[0], held[0], 0.3) << output;
    EXPECT_NEAR (afterReset[0], before[0], 0.5) << output;
    EXPECT_FALSE (wroteAfterReset) << output;
}
} // namespace
} // namespace tubeforge::test
