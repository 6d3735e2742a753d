// The names a state gives the cabinet (cab_name, mike_name, cContentsRoot) stay inside the data folder: a name that
// leads out (through "..", or a link) is refused with a message, and what a name finds is read only when it is a
// regular file (a pipe would wait forever, /dev/zero would never end). Each refusal is quick and small.

#include "platform/notifier.h"
#include "tests/effects/convolution_test_support.h"
#include "tests/support/boundedcost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace tubeforge
{
namespace
{
using namespace test;
constexpr double rate = 48000.0;

struct nameCase
{
    const char* name;
    const char* parameter;
    const char* value;
    std::function<void (const juce::File& data, const juce::File& outside)> prepare;
    const char* messagePart; // null: loads
};

void PrintTo (const nameCase& c, std::ostream* os) { *os << c.name; }

class cabinetNames : public ::testing::TestWithParam<nameCase>
{
};

TEST_P (cabinetNames, stayInsideTheDataFolderAndOpenOnlyRegularFiles)
{
    const auto& c = GetParam();
    scopedDataFolder data;
    temporaryFolder outsideHolder;
    const auto outside = outsideHolder.path();
    // One good cabinet and microphone inside, a copy of the cabinet outside the data folder.
    for (auto folder : { data.file ("composite ir/cabs/Test 2x12"), outside.getChildFile ("Test 2x12") })
    {
        writeWav (folder.getChildFile ("0.wav"), decayingNoise (1500, 11), rate);
        folder.getChildFile ("meta.xml").replaceWithText ("<cab/>");
    }
    const auto mic = data.file ("composite ir/mikes/Dyn");
    writeWav (mic.getChildFile ("mike.wav"), decayingNoise (40, 14, 8.0), rate);
    mic.getChildFile ("meta.xml").replaceWithText ("<mike type=\"Directional\"/>");
    // The factory folder the user's data folder may link into: one of the cases' own, beside "outside".
    const auto factoryBefore = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_FACTORY_DATA_DIR", {});
    const bool factoryWasSet = std::getenv ("TUBEFORGE_FACTORY_DATA_DIR") != nullptr;
    const auto restoreFactory = [&] {
        if (factoryWasSet)
            setenv ("TUBEFORGE_FACTORY_DATA_DIR", factoryBefore.toRawUTF8(), 1);
        else
            unsetenv ("TUBEFORGE_FACTORY_DATA_DIR");
    };
    if (c.prepare)
        c.prepare (data.file ("composite ir"), outside);

    recordingNotifier notes;
    scopedNotifier installed (notes);
    offlineRunner runner (convolutionRegistry(), "convolution_circuit_ext", false, rate);
    bool loaded = false;
    const auto spent = measureCost ([&] {
        juce::String error;
        runner.setParameter ("cab_name", "Test 2x12", error);
        runner.setParameter ("mike_name", "Dyn", error);
        runner.setParameter (c.parameter, c.value, error);
        runOffline (runner, decayingNoise (300));
        loaded = dynamic_cast<convolution_circuit_ext<float>&> (runner.getCircuit()).slots.convolver.isLoaded();
    });
    restoreFactory();
    const auto messages = notes.texts().joinIntoString ("\n");
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    EXPECT_LT (spent.peakGrowthMegabytes, 64);
    if (c.messagePart == nullptr)
    {
        EXPECT_TRUE (loaded) << messages;
        return;
    }
    EXPECT_FALSE (loaded);
    EXPECT_TRUE (messages.contains (c.messagePart)) << messages;
}

// A factory folder of the case's own beside `outside` ("outside/factory"), holding a copy of the cabinet.
juce::File makeFactory (const juce::File& outside)
{
    const auto factory = outside.getChildFile ("factory");
    outside.getChildFile ("Test 2x12").copyDirectoryTo (factory.getChildFile ("composite ir/cabs/Test 2x12"));
    setenv ("TUBEFORGE_FACTORY_DATA_DIR", factory.getFullPathName().toRawUTF8(), 1);
    return factory;
}

void makeFifo (const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    mkfifo (f.getFullPathName().toRawUTF8(), 0600);
}

void makeLink (const juce::File& f, const juce::String& target)
{
    f.getParentDirectory().createDirectory();
    symlink (target.toRawUTF8(), f.getFullPathName().toRawUTF8());
}

INSTANTIATE_TEST_SUITE_P (
    cases, cabinetNames,
    ::testing::Values (
        nameCase { "plainName", "cab_name", "Test 2x12", nullptr, nullptr },
        nameCase { "leadingSlashIsRelative", "cab_name", "/Test 2x12", nullptr, nullptr },
        nameCase { "parentFolders", "cab_name", "../../../../../../etc/passwd", nullptr, "leads out" },
        nameCase { "parentFolderBackInside", "cab_name", "../cabs/Test 2x12", nullptr, "leads out" },
        nameCase { "backslashParents", "cab_name", "..\\..\\..\\etc\\passwd", nullptr, "leads out" },
        nameCase { "contentsRootUpwards", "cContentsRoot", "../..", nullptr, "leads out" },
        nameCase { "microphoneUpwards", "mike_name", "../../../../etc/passwd", nullptr, "leads out" },
        nameCase { "linkToACabinetOutside", "cab_name", "Escape",
                   [] (const juce::File& d, const juce::File& o) {
                       makeLink (d.getChildFile ("cabs/Escape"), o.getChildFile ("Test 2x12").getFullPathName());
                   },
                   "through a link" },
        // The user's data folder links the factory's files into itself: a link there leads to the factory only.
        nameCase { "linkIntoTheFactoryFolder", "cab_name", "Linked",
                   [] (const juce::File& d, const juce::File& o) {
                       makeLink (d.getChildFile ("cabs/Linked"),
                                 makeFactory (o).getChildFile ("composite ir/cabs/Test 2x12").getFullPathName());
                   },
                   nullptr },
        nameCase { "linkBesideTheFactoryFolder", "cab_name", "Beside",
                   [] (const juce::File& d, const juce::File& o) {
                       makeFactory (o);
                       o.getChildFile ("Test 2x12").copyDirectoryTo (o.getChildFile ("factory2/Test 2x12"));
                       makeLink (d.getChildFile ("cabs/Beside"), o.getChildFile ("factory2/Test 2x12").getFullPathName());
                   },
                   "through a link" },
        nameCase { "linkIntoTheFactoryFolderAndOnOut", "cab_name", "Onward",
                   [] (const juce::File& d, const juce::File& o) {
                       const auto factory = makeFactory (o);
                       makeLink (factory.getChildFile ("composite ir/cabs/Away"), o.getChildFile ("Test 2x12").getFullPathName());
                       makeLink (d.getChildFile ("cabs/Onward"), factory.getChildFile ("composite ir/cabs/Away").getFullPathName());
                   },
                   "through a link" },
        nameCase { "cabinetArchiveIsAPipe", "cab_name", "Piped",
                   [] (const juce::File& d, const juce::File&) { makeFifo (d.getChildFile ("cabs/Piped.sa")); },
                   "pipe" },
        nameCase { "cabinetArchiveIsDevZero", "cab_name", "Zero",
                   [] (const juce::File& d, const juce::File&) { makeLink (d.getChildFile ("cabs/Zero.sa"), "/dev/zero"); },
                   "device" },
        nameCase { "recordingIsAPipe", "cab_name", "Piped entry",
                   [] (const juce::File& d, const juce::File&) {
                       d.getChildFile ("cabs/Piped entry/meta.xml").create();
                       makeFifo (d.getChildFile ("cabs/Piped entry/0.wav"));
                   },
                   "" /* an entry that is no file counts as missing */ }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge
