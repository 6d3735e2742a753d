// The stand-alone program started on a live preset whose IR Cabinet plays a user's impulse file that holds hostile
// metadata (tests/support/hostileaudiometadata.h: deep, entity and processing-instruction XML in every metadata chunk
// of a WAV or an AIFF), as it starts every time once such a file is in the live preset: under a virtual X server, on
// a dummy JACK server in freewheel, with a fresh data folder. The program comes up, plays the whole tone through and
// says nothing about the file. A file the gate refuses (a header claiming a gigabyte) is the check that the live
// preset reached the IR Cabinet: that one is told, by name.

#include "platform/datafolder.h"
#include "tests/support/childprocess.h"
#include "tests/support/dummyjack.h"
#include "tests/support/hostileaudiometadata.h"
#include "tests/support/jackplayrecord.h"
#include "tests/support/testsupport.h"
#include "tests/support/wavfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include <unistd.h>

namespace tubeforge
{
namespace
{
struct impulseCase
{
    const char* name;
    bool aiff;
    int payloadIndex;  // a payload (deep, entity, instruction), or -1: the refused file
};

void PrintTo (const impulseCase& c, std::ostream* os) { *os << c.name; }

// The processor time a process has used (seconds), from /proc.
double processorSeconds (pid_t pid)
{
    const auto fields = juce::StringArray::fromTokens (
        juce::File ("/proc/" + juce::String ((int) pid) + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false),
        " ", "");
    // After the name: state, ppid, ... utime is the 14th field of the line, the 12th after the name.
    if (fields.size() < 13)
        return 0.0;
    return (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / (double) sysconf (_SC_CLK_TCK);
}

class livePresetImpulseMetadata : public ::testing::TestWithParam<impulseCase>
{
};

TEST_P (livePresetImpulseMetadata, startsAndPlaysTheImpulseFileOrSaysWhyNot)
{
    const auto& c = GetParam();
    ASSERT_TRUE (test::standaloneBinary().existsAsFile()) << test::standaloneBinary().getFullPathName();
    ASSERT_TRUE (test::cliBinary().existsAsFile()) << test::cliBinary().getFullPathName();
    test::temporaryFolder logs, data;
    ASSERT_TRUE (dataFolderLocation::factory().copyDirectoryTo (data.path()));
    data.file ("showsplash.txt").replaceWithText ("false");
    data.file ("livedevices.xml")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DEVICESETUP deviceType=\"JACK\" "
                          "audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\" audioDeviceRate=\"48000\" "
                          "audioDeviceBufferSize=\"256\"/>\n");
    const juce::String relative = c.aiff ? "impulses/Hostile/cab.aif" : "impulses/Hostile/cab.wav";
    const auto impulse = data.file (relative);
    ASSERT_TRUE (impulse.getParentDirectory().createDirectory().wasOk());

    // The live preset is saved with a plain file of that name; the hostile one comes in its place afterwards.
    const auto plain = c.aiff ? test::aiffWithChunk ("FVER", juce::MemoryBlock (4, true)) : test::plainWav (48000, 4800);
    ASSERT_TRUE (impulse.replaceWithData (plain.getData(), plain.getSize()));
    const auto silence = test::plainWav (48000, 480);
    ASSERT_TRUE (logs.file ("silence.wav").replaceWithData (silence.getData(), silence.getSize()));
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { test::cliBinary().getFullPathName(), "render", "--data",
                                                 data.path().getFullPathName(), "--module", "IR Cabinet", "--set",
                                                 "IR Cabinet:cFileName=" + relative, "--save-state",
                                                 data.file ("livepreset.dat").getFullPathName(),
                                                 logs.file ("silence.wav").getFullPathName(),
                                                 logs.file ("out.wav").getFullPathName() }));
    const auto report = tool.readAllProcessOutput();
    ASSERT_EQ (tool.getExitCode(), 0u) << report;
    ASSERT_TRUE (data.file ("livepreset.dat").existsAsFile()) << report;
    const auto bytes = c.payloadIndex < 0 ? test::lyingWav (1, 1u << 30, 9600)
                                          : test::withEveryMetadataChunk (c.aiff, (test::payload) c.payloadIndex);
    ASSERT_TRUE (impulse.replaceWithData (bytes.getData(), bytes.getSize()));

    test::virtualDisplay xvfb (logs.file ("xvfb.log"));
    ASSERT_TRUE (xvfb.ready()) << "Xvfb could not be started: " << logs.file ("xvfb.log").loadFileAsString();
    const std::string server = "tfmeta_" + std::to_string (getpid());
    test::process jackd (test::dummyJackServer (server, 256), logs.file ("jackd.log"));
    ASSERT_TRUE (jackd.started()) << "jackd could not be started";
    std::vector<float> input ((size_t) (2.0 * 48000.0));
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (float) (0.1 * std::sin (2.0 * M_PI * 220.0 * (double) i / 48000.0));
    test::jackPlayRecord io (server, input);
    ASSERT_TRUE (io.connectedToTheServer()) << "no JACK server " << server << ": " << jackd.report();

    setenv ("DISPLAY", xvfb.name.c_str(), 1);
    setenv ("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv ("TUBEFORGE_DATA_DIR", data.path().getFullPathName().toRawUTF8(), 1);
    const auto shot = logs.file ("window.png");
    setenv ("TUBEFORGE_STANDALONE_SCREENSHOT", shot.getFullPathName().toRawUTF8(), 1);
    test::process program ({ test::standaloneBinary().getFullPathName().toStdString() }, logs.file ("program.log"));
    unsetenv ("TUBEFORGE_STANDALONE_SCREENSHOT");
    unsetenv ("TUBEFORGE_DATA_DIR");
    unsetenv ("JACK_DEFAULT_SERVER");
    ASSERT_TRUE (program.started());
    // The program is up once its window's picture is written (up to 90 s on a busy machine): its audio device is
    // open with the live preset's rig by then.
    for (int attempt = 0; attempt < 900 && ! shot.existsAsFile() && program.running(); ++attempt)
        juce::Thread::sleep (100);
    ASSERT_TRUE (shot.existsAsFile()) << "the window did not open: " << program.report();
    juce::String failure;
    const auto played = io.run ("tubeforge4", [&] { return program.running(); }, failure);
    EXPECT_TRUE (program.running()) << "the program ended: " << program.report();
    ASSERT_EQ (played.size(), input.size()) << "the program did not play the tone through: " << failure << "\n"
                                            << program.report();
    for (const float v : played)
        ASSERT_TRUE (std::isfinite (v));
    // Nothing keeps working on the file behind the sound: two seconds on the clock cost the program well under a
    // processor (an XML parser that loops for ever keeps one busy).
    const double workedBefore = processorSeconds (program.id());
    const auto clockBefore = juce::Time::getMillisecondCounterHiRes();
    juce::Thread::sleep (2000);
    const double share = (processorSeconds (program.id()) - workedBefore)
                         / (0.001 * (juce::Time::getMillisecondCounterHiRes() - clockBefore));
    std::cout << c.name << ": after it played the program used " << share << " of a processor\n";
    EXPECT_LT (share, 0.5) << "the program kept " << share << " of a processor busy after it played";
    program.stop (60);
    jackd.stop();
    unsetenv ("DISPLAY");
    const auto said = logs.file ("program.log").loadFileAsString();
    if (c.payloadIndex < 0)
        EXPECT_TRUE (said.contains (impulse.getFileName())) << "the refused file was not told:\n" << said;
    else
        EXPECT_FALSE (said.contains (impulse.getFileName())) << said;
}

INSTANTIATE_TEST_SUITE_P (
    files, livePresetImpulseMetadata,
    ::testing::Values (impulseCase { "wavDeepXml", false, (int) test::payload::deepXml },
                       impulseCase { "wavEntityXml", false, (int) test::payload::entityXml },
                       impulseCase { "wavInstructionXml", false, (int) test::payload::instructionXml },
                       impulseCase { "aiffDeepXml", true, (int) test::payload::deepXml },
                       impulseCase { "aiffEntityXml", true, (int) test::payload::entityXml },
                       impulseCase { "aiffInstructionXml", true, (int) test::payload::instructionXml },
                       impulseCase { "refusedHeader", false, -1 }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
