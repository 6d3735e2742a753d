// A tube stage plays what its network reads of it: a stage whose second output no circuit reads, or whose second
// input no source drives, runs as the one-input, one-output stage it then is (and an oversampled group of such
// stages may run whole blocks), so its first output must sound to the bit as with the whole stage; a second output
// that is read, or a second input that is driven, must still be heard.

#include "tests/engine/enginefixture.h"

#include "circuits/registry/registerall.h"
#include "engine/buffers.h"
#include "engine/module.h"

#include <cmath>
#include <cstring>

namespace tubeforge::test
{
namespace
{
std::unique_ptr<jcModule> moduleOf (const temporaryFolder& tmp, const juce::String& name, const juce::String& stages)
{
    registerAllCircuits();
    auto folder = tmp.file (name);
    folder.createDirectory();
    folder.getChildFile ("circuitnetwork.xml")
        .replaceWithText ("<circuitnetwork><circuit stockname=\"moduleinput\" SUID=\"1\"><nodemap MODULEINPUT=\"in\"/></circuit>"
                          + stages
                          + "<circuit stockname=\"simplegain\" SUID=\"8\"><nodemap In=\"heard\" Out=\"out\"/>"
                            "<parametertransformation m_fGainCoeff=\"0.01\"/></circuit>"
                            "<circuit stockname=\"moduleoutput\" SUID=\"9\"><nodemap MODULEOUTPUT=\"out\"/></circuit>"
                            "</circuitnetwork>");
    auto* archive = new jSimpleArchiveDirectory();
    archive->open (folder.getFullPathName());
    auto module = std::make_unique<jcModule> (nullptr, archive, juce::ValueTree ("module"), juce::MemoryBlock(),
                                              "00000000000000000000000000000000", 0, 0, false);
    module->setDetachedRate (48000.0f);
    return module;
}

// A loud 1 kHz sine (the stage clips) through the module in mono, its output.
std::vector<float> play (jcModule& module)
{
    constexpr int block = 256, blocks = 40;
    stereobuffer buffer;
    buffer.grow (block);
    module.reset();
    std::vector<float> out;
    long n = 0;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
            buffer.left.data[i] = buffer.right.data[i] = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / 48000.0));
        module.process (&buffer, nullptr, nullptr, nullptr, nullptr, block, 1, true);
        out.insert (out.end(), buffer.left.data, buffer.left.data + block);
    }
    return out;
}

double energyOf (const std::vector<float>& x, size_t from)
{
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double) x[i] * x[i];
    return e;
}

size_t differing (const std::vector<float>& a, const std::vector<float>& b)
{
    size_t count = 0;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        count += std::memcmp (&a[i], &b[i], sizeof (float)) != 0 ? 1 : 0;
    return count + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// Stage 27: its plate on OutA, its cathode through a pot on OutD (a second node of its own).
const char* const plateOnly = "<circuit stockname=\"tubecircuit_standard_27\" SUID=\"2\"><nodemap InA=\"in\" OutA=\"heard\"/></circuit>";
// The same with OutD read too, by a gain that nothing plays (so OutD has a reader but is not heard).
const char* const plateWithCathodeRead
    = "<circuit stockname=\"tubecircuit_standard_27\" SUID=\"2\"><nodemap InA=\"in\" OutA=\"heard\" OutD=\"cathode\"/></circuit>"
      "<circuit stockname=\"simplegain\" SUID=\"3\"><nodemap In=\"cathode\" Out=\"unheard\"/></circuit>";
const char* const cathodeHeard
    = "<circuit stockname=\"tubecircuit_standard_27\" SUID=\"2\"><nodemap InA=\"in\" OutA=\"plate\" OutD=\"heard\"/></circuit>";

TEST (stageWiring, aStageWhoseSecondOutputNoCircuitReadsPlaysItsFirstToTheBitAsTheWholeStage)
{
    temporaryFolder tmp;
    auto narrow = moduleOf (tmp, "plate", plateOnly);
    auto whole = moduleOf (tmp, "both", plateWithCathodeRead);
    const auto a = play (*narrow), b = play (*whole);
    ASSERT_FALSE (narrow->isBroken());
    ASSERT_FALSE (whole->isBroken());
    EXPECT_GT (energyOf (a, a.size() / 2), 0.0) << "silent";
    EXPECT_EQ (0u, differing (a, b)) << "the plate differs with its cathode output read";
}

TEST (stageWiring, aStageWhoseSecondOutputIsReadPlaysIt)
{
    temporaryFolder tmp;
    auto module = moduleOf (tmp, "cathode", cathodeHeard);
    const auto out = play (*module);
    ASSERT_FALSE (module->isBroken());
    const auto plate = play (*moduleOf (tmp, "plate", plateOnly));
    const double cathode = energyOf (out, out.size() / 2);
    std::cout << "cathode output " << 10.0 * std::log10 (cathode / energyOf (plate, plate.size() / 2)) << " dB against the plate\n";
    // The cathode follows the grid: a fair part of the plate's swing (-22 dB), never silence.
    EXPECT_GT (cathode, 1e-4 * energyOf (plate, plate.size() / 2));
}

// Stage 26: a feedback input InB into its cathode bypass.
TEST (stageWiring, aStageWhoseSecondInputIsDrivenHearsItAndOneWithoutPlaysAsWithSilenceThere)
{
    temporaryFolder tmp;
    auto alone = moduleOf (tmp, "alone", "<circuit stockname=\"tubecircuit_standard_26\" SUID=\"2\"><nodemap InA=\"in\" OutA=\"heard\"/></circuit>");
    // InB driven by silence: the whole stage, its second path reading zeros.
    auto silenced = moduleOf (tmp, "silenced",
                              "<circuit stockname=\"simplegain\" SUID=\"3\"><nodemap In=\"in\" Out=\"nothing\"/>"
                              "<parametertransformation m_fGainCoeff=\"0\"/></circuit>"
                              "<circuit stockname=\"tubecircuit_standard_26\" SUID=\"2\"><nodemap InA=\"in\" InB=\"nothing\" OutA=\"heard\"/></circuit>");
    auto fed = moduleOf (tmp, "fed",
                         "<circuit stockname=\"simplegain\" SUID=\"3\"><nodemap In=\"in\" Out=\"back\"/>"
                         "<parametertransformation m_fGainCoeff=\"20\"/></circuit>"
                         "<circuit stockname=\"tubecircuit_standard_26\" SUID=\"2\"><nodemap InA=\"in\" InB=\"back\" OutA=\"heard\"/></circuit>");
    const auto a = play (*alone), s = play (*silenced), f = play (*fed);
    ASSERT_FALSE (alone->isBroken());
    ASSERT_FALSE (fed->isBroken());
    EXPECT_GT (energyOf (a, a.size() / 2), 0.0) << "silent";
    EXPECT_EQ (0u, differing (a, s)) << "the stage without its second input differs from the stage with silence there";
    std::vector<float> d (a.size());
    for (size_t i = 0; i < a.size(); ++i)
        d[i] = f[i] - a[i];
    const double apart = 10.0 * std::log10 (energyOf (d, d.size() / 2) / energyOf (a, a.size() / 2));
    std::cout << "the driven second input moves the output " << apart << " dB\n";
    EXPECT_GT (apart, -30.0) << "the driven second input is not heard";
}
} // namespace
} // namespace tubeforge::test
