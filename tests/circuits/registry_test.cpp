// The process-wide registry fill, the listing of circuit types and the "circuits" command of tubeforge-cli.

#include "tools/cli/listing.h"
#include "framework/circuit.h"
#include "circuits/registry/registerall.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace tubeforge
{
namespace
{
// Checks the circuit registry at three levels: the process-wide fill, the text listing built from
// a small local registry, and the command-line tool run as a child process. The names below pin
// the order of the first eight entries, both in the registry and in the tool's output. Tests that
// read the process-wide registry fill it themselves first, so none relies on another having run.
const juce::StringArray ioNames { "moduleinput",       "moduleinput secondary", "moduleinput third",
                                  "moduleinput fourth", "moduleinput fifth",     "moduleinput chaininput",
                                  "moduleoutput",      "moduleoutput secondary" };

TEST (RegistryFill, ConcurrentFirstCallsFillOnce)
{
    std::vector<std::thread> threads;
    std::vector<size_t> sizes (8, 0);
    // Ints rather than bools: std::vector<bool> packs its elements into shared words, so threads
    // writing neighbouring flags would race.
    std::vector<int> filled (8, 0);
    // The index is captured by value because the loop moves on while the threads run; each thread
    // writes only its own slots.
    for (size_t i = 0; i < 8; ++i)
        threads.emplace_back ([&, i] {
            registerAllCircuits();
            filled[i] = circuitRegistryFilled() ? 1 : 0;
            sizes[i] = getCircuitRegistry().size();
        });
    // Joining comes before the checks, so that every thread's writes are complete and visible when
    // they are read.
    for (auto& t : threads)
        t.join();
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (filled[i], 1);
        EXPECT_EQ (sizes[i], getCircuitRegistry().size());
    }
}

TEST (RegistryFill, EachTypeOnceWithTheIoCircuitsFirst)
{
    registerAllCircuits();
    const auto before = getCircuitRegistry().size();
    registerAllCircuits();
    const auto& registry = getCircuitRegistry();
    EXPECT_EQ (registry.size(), before);
    // An assertion, not an expectation: the indexed reads of the first eight entries below would
    // otherwise run past a shorter registry.
    ASSERT_GE (registry.size(), 8u);
    std::set<juce::String> names;
    for (auto& entry : registry)
    {
        EXPECT_TRUE (names.insert (entry.name).second) << "registered twice: " << entry.name;
        EXPECT_NE (entry.createFloat, nullptr) << entry.name;
        EXPECT_NE (entry.createDouble, nullptr) << entry.name;
        EXPECT_FALSE (entry.categories.isEmpty()) << entry.name;
    }
    for (int i = 0; i < ioNames.size(); ++i)
        EXPECT_EQ (registry[(size_t) i].name, ioNames[i]);
}

TEST (RegistryFill, CreatesByExactName)
{
    registerAllCircuits();
    std::unique_ptr<II_circuit> d (createDoubleCircuit ("moduleinput", 3, juce::ValueTree ("p"), nullptr, nullptr));
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (d->bIs64bit);
    EXPECT_TRUE (d->getParameters().hasProperty ("fCircuitGainAdjustDB"));
    std::unique_ptr<II_circuit> f (createFloatCircuit ("moduleoutput", 4, juce::ValueTree ("p"), nullptr, nullptr));
    ASSERT_NE (f, nullptr);
    EXPECT_FALSE (f->bIs64bit);
    // Lookup is case-sensitive, and an unmatched name yields null rather than some default
    // circuit.
    EXPECT_EQ (createFloatCircuit ("MODULEINPUT", 1, {}, nullptr, nullptr), nullptr);
    EXPECT_EQ (createDoubleCircuit ("no such circuit", 1, {}, nullptr, nullptr), nullptr);
}

// Supplies two categories separated by a newline, which the listing must turn into "Filters/EQ" to
// keep one line per type.
void describeTwo (juce::String& keywords, juce::String& categories, juce::String& description, juce::String& version)
{
    keywords = "k";
    categories = "Filters\nEQ";
    description = "d";
    version = "200101";
}

TEST (CircuitListing, OneLinePerTypeThenTheCount)
{
    circuitRegistry registry;
    registerIoCircuits (registry);
    // Null factories are enough here, since the listing takes its columns from the describing
    // callback; without one, the category reads "Test" and the version stays empty.
    addCircuitRegistryEntry (registry, circuitRegistryEntry ("twocats", nullptr, nullptr, &describeTwo));
    addCircuitRegistryEntry (registry, circuitRegistryEntry ("untested", nullptr, nullptr, nullptr));
    std::ostringstream out;
    writeCircuitListing (registry, out);
    const auto lines = juce::StringArray::fromLines (juce::String (out.str()).trimEnd());
    // Eight IO circuits, the two added entries and the count line make 11. Trimming leaves the
    // "untested" line's final tab alone, because the count line follows it.
    ASSERT_EQ (lines.size(), 11);
    EXPECT_EQ (lines[0], "moduleinput\tIO circuits\t140618");
    EXPECT_EQ (lines[2], "moduleinput third\tIO circuits\t150511");
    EXPECT_EQ (lines[7], "moduleoutput secondary\tIO circuits\t140618");
    EXPECT_EQ (lines[8], "twocats\tFilters/EQ\t200101");
    EXPECT_EQ (lines[9], "untested\tTest\t");
    EXPECT_EQ (lines[10], "10 circuit types");
    EXPECT_TRUE (out.str().back() == '\n');
}

TEST (CliCircuits, ListsTheRegistryInOrder)
{
    const auto binary = test::cliBinary();
    ASSERT_TRUE (binary.existsAsFile()) << "tubeforge-cli not built at " << binary.getFullPathName();

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { binary.getFullPathName(), "circuits" }));
    // The output is drained before waiting, as a child blocked on a full pipe would never exit.
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (60000));
    EXPECT_EQ (process.getExitCode(), 0u);

    // The child filled a registry in its own process; this one needs its own fill to compare
    // against.
    registerAllCircuits();
    std::ostringstream expected;
    writeCircuitListing (getCircuitRegistry(), expected);
    EXPECT_EQ (output, juce::String (expected.str()));
    const auto lines = juce::StringArray::fromLines (output.trimEnd());
    // Eight IO lines plus the count line are the least that the indexing below needs.
    ASSERT_GE (lines.size(), 9);
    for (int i = 0; i < ioNames.size(); ++i)
        EXPECT_TRUE (lines[i].startsWith (ioNames[i] + "\tIO circuits\t")) << lines[i];
    EXPECT_EQ (lines[lines.size() - 1], juce::String ((int) getCircuitRegistry().size()) + " circuit types");

    juce::ChildProcess wrong;
    // A surplus argument must end in exit code 2 instead of being ignored.
    ASSERT_TRUE (wrong.start (juce::StringArray { binary.getFullPathName(), "circuits", "extra" }));
    wrong.readAllProcessOutput();
    wrong.waitForProcessToFinish (60000);
    EXPECT_EQ (wrong.getExitCode(), 2u);
}
} // namespace
} // namespace tubeforge
