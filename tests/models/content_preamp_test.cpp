// The factory preamp module: its archive holds a network whose circuits all exist, and a default state for them.

#include "platform/datafolder.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"
#include "framework/circuit.h"
#include "circuits/registry/registerall.h"

#include <gtest/gtest.h>

namespace tubeforge
{
TEST (FactoryContent, PreampModuleNamesRegisteredCircuitsAndCarriesItsDefaultState)
{
    // The loop below builds circuits from nothing but their stock names, so registration has to
    // come first.
    registerAllCircuits();
    const auto file = dataFolderLocation::factory().getChildFile ("modules/tubeforge_preamp.sa");
    jSimpleArchive archive;
    archive.open (file.getFullPathName());
    ASSERT_TRUE (archive.isValid()) << file.getFullPathName();

    auto meta = juce::parseXML (archive.readText ("meta.xml"));
    // parseXML gives null for text it cannot parse; ASSERT ends the test here, before the pointer
    // is dereferenced.
    ASSERT_NE (nullptr, meta);
    EXPECT_EQ (juce::String ("Tubeforge Preamp"), meta->getStringAttribute ("name"));

    auto network = juce::parseXML (archive.readText ("circuitnetwork.xml"));
    ASSERT_NE (nullptr, network);
    // Filled from the network and matched against the default state's children further down.
    juce::StringArray suids;
    int tubeStages = 0;
    for (auto* c : network->getChildWithTagNameIterator ("circuit"))
    {
        const auto name = c->getStringAttribute ("stockname");
        // A name that yields no circuit fails without stopping the loop, so one run lists every
        // such name.
        std::unique_ptr<II_circuit> circuit (createFloatCircuit (name, 1, juce::ValueTree ("circuit"), nullptr, nullptr));
        EXPECT_NE (nullptr, circuit) << name;
        tubeStages += name.startsWith ("tubecircuit_standard_") ? 1 : 0;
        suids.add (c->getStringAttribute ("SUID"));
    }
    EXPECT_EQ (2, tubeStages);

    const auto state = archive.readValueTree ("default_preset.vt");
    ASSERT_TRUE (state.isValid());
    // If there were fewer than two children, getChild (1) below would give an invalid tree whose
    // property reads as 0.0, a failed comparison and not a crash.
    EXPECT_EQ (3, state.getNumChildren());
    for (const auto& child : state)
    {
        // Checked one way only: a network circuit without a state child passes here.
        EXPECT_TRUE (suids.contains (child.getProperty ("suid").toString()));
        EXPECT_TRUE (child.hasType ("circuit"));
    }
    // The gain between the two stages: the second takes the first one's whole output.
    EXPECT_DOUBLE_EQ (1.0, (double) state.getChild (1).getProperty ("m_fGainCoeff"));
}
} // namespace tubeforge
