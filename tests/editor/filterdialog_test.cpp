// The dialog of a general filter opened on a live filter chain: the stored type shown by its display name, the faders
// bound to the filter's parameters and enabled by the type and the transformations, and every change written into
// the circuit at once. Snapshots go to build/gui-screenshots.

#include "circuits/registry/registerall.h"
#include "framework/registry.h"
#include "gui/tweak/filterdialog.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge::test
{
namespace
{
// Keeps the keys alone, since these tests ask only whether and how often the dialog tells
// something.
struct recordingListener : genericlistener
{
    juce::StringArray keys;
    void say (const juce::String& key, const juce::var&, const juce::var&, const juce::var&) override { keys.add (key); }
};

// A two-filter chain with its first filter of the given type, and a filter dialog of the given order on it.
struct openFilter
{
    // The dialog works on the circuit through a plain pointer, so the circuit must outlive it. The
    // destructor below closes the dialog before any member is destroyed.
    std::unique_ptr<II_circuit> circuit;
    testWindow window { 800, 600 };
    recordingListener listener;
    juce::Component::SafePointer<tweak_genfilter> dialog;

    openFilter (const juce::String& storedType, int order, const juce::String& transformedSuffix = {})
    {
        registerAllCircuits();
        circuit.reset (createFloatCircuit ("s_filter_2nd_2", 1, juce::ValueTree ("parameters"), nullptr, nullptr));
        // The dialog stays null here, which each test catches with its first assertion.
        if (circuit == nullptr)
            return;
        // Type and frequency are stored before the dialog is made, because it is checked for
        // showing what it finds in the circuit.
        circuit->setParameter ("filter_00-cType", storedType, false);
        circuit->setParameter ("filter_00-freq", 2500.0, false);
        // With the suffix "-q" the transformation is set on "filter_00-q"; by default none is set.
        if (transformedSuffix.isNotEmpty())
            circuit->setTransformation ("filter_00" + transformedSuffix, "x*2", true);
        dialog = new tweak_genfilter (circuit.get(), "filter_00", &window.content(), &listener, order);
        dialog->setVisible (true);
        pumpMessages (300);
    }
    // A test may have closed the dialog already, in which case the safe pointer is null. The pump
    // lets the closing finish while circuit, window and listener are still there.
    ~openFilter()
    {
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (300);
    }
    juce::var stored (const char* suffix) const { return circuit->getParameter (juce::String ("filter_00") + suffix); }
};

// One stored type and what the dialog makes of it. The shown text and the selected id are
// separate: a type that is missing from the list for the filter's order is still shown by name,
// with id 0.
struct typeCase
{
    const char* name;
    const char* stored;
    int order;
    const char* shown;
    int selectedId; // 0: no item selected
    bool fadersActive;
};

class filterDialogShowsTheStoredType : public ::testing::TestWithParam<typeCase>
{
};

TEST_P (filterDialogShowsTheStoredType, byItsDisplayName)
{
    const auto& c = GetParam();
    openFilter f (c.stored, c.order);
    ASSERT_NE (f.dialog.getComponent(), nullptr);
    EXPECT_EQ (f.dialog->getTypeBox().getText(), c.shown);
    EXPECT_EQ (f.dialog->getTypeBox().getSelectedId(), c.selectedId);
    // The list depends on the order: 12 types for a second-order filter, 9 for a first-order one.
    EXPECT_EQ (f.dialog->getTypeBox().getNumItems(), c.order == 2 ? 12 : 9);
    EXPECT_EQ (f.dialog->getFader (0).isEnabled(), c.fadersActive);
    EXPECT_EQ (f.dialog->getFaderLabel (0), c.fadersActive ? "Frequency: %1 Hz." : "...");
    // Nothing is written by opening the dialog.
    EXPECT_EQ (f.stored ("-cType").toString(), c.stored);
}

const typeCase typeCases[] = {
    { "lowPassInAnotherCase", "LP", 2, "Low Pass", 5, true },
    { "equalizerOnAFirstOrderFilter", "eq", 1, "Equalizer", 0, true },
    { "highShelfV3IsInNeitherList", "hsm3", 2, "High Shelf v3", 0, true },
    { "notch", "n", 2, "Notch", 8, true },
    { "none", "none", 2, "None", 1, false },
};

INSTANTIATE_TEST_SUITE_P (table, filterDialogShowsTheStoredType, ::testing::ValuesIn (typeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (filterDialog, bindsEachFaderToItsParameterWithItsRange)
{
    openFilter f ("lp", 2);
    ASSERT_NE (f.dialog.getComponent(), nullptr);
    struct expected { const char* map; double min, max, log, value; };
    // The rows are in fader order, and the other tests count on it: fader 1 is "db", 2 is "q", 3
    // is "gaindb". The lower bound of q is a float widened to double, because 0.01f differs from
    // 0.01 by more than EXPECT_DOUBLE_EQ allows.
    const expected rows[] = { { "freq", 1.0, 20000.0, 5.0, 2500.0 },
                              { "db", -32.0, 32.0, -1.0, 0.0 },
                              { "q", (double) 0.01f, 10.0, 5.0, 0.5 },
                              { "gaindb", -32.0, 32.0, -1.0, 0.0 } };
    for (int i = 0; i < 4; ++i)
    {
        const auto& e = f.dialog->getFader (i).getEntry (0);
        EXPECT_EQ (e.MapName, rows[i].map);
        EXPECT_DOUBLE_EQ (e.fMin, rows[i].min) << rows[i].map;
        EXPECT_DOUBLE_EQ (e.fMax, rows[i].max) << rows[i].map;
        EXPECT_DOUBLE_EQ (e.fLog, rows[i].log) << rows[i].map;
        // Only the 2500 was set by openFilter; the other three values were not set by the test.
        EXPECT_DOUBLE_EQ ((double) e.value, rows[i].value) << rows[i].map;
        EXPECT_FALSE (e.isInteger);
        EXPECT_TRUE (f.dialog->getFader (i).isEnabled()) << rows[i].map;
    }
    EXPECT_EQ (f.dialog->getTypeBox().getBounds(), juce::Rectangle<int> (16, 16, 304, 24));
    snapshot (f.window.content(), "filterDialog_lowPass");
}

TEST (filterDialog, aMovedFaderWritesOnlyItsParameterAndDoneWritesNothingMore)
{
    openFilter f ("lp", 2);
    ASSERT_NE (f.dialog.getComponent(), nullptr);
    const auto q = f.stored ("-q"), db = f.stored ("-db"), gain = f.stored ("-gaindb");
    // The move is handed in as a message that carries the fader's map name, so "freq" must end up
    // in "filter_00-freq" and nowhere else.
    f.dialog->say ("jControl", "freq", 440.0, {});
    EXPECT_DOUBLE_EQ ((double) f.stored ("-freq"), 440.0);
    EXPECT_EQ (f.stored ("-q"), q);
    EXPECT_EQ (f.stored ("-db"), db);
    EXPECT_EQ (f.stored ("-gaindb"), gain);
    // A name that belongs to no fader. The empty listener also shows that the move before it was
    // not told.
    f.dialog->say ("jControl", "unknown", 3.0, {});
    EXPECT_TRUE (f.listener.keys.isEmpty());

    // The value was written when the fader moved, so closing adds one "Done" to the listener and
    // leaves the circuit as it is. The circuit belongs to the fixture and can still be read after
    // the dialog has gone.
    f.dialog->defaultButtonPressed();
    pumpMessages (300);
    EXPECT_EQ (f.listener.keys, juce::StringArray ("Done"));
    EXPECT_EQ (f.dialog.getComponent(), nullptr);
    EXPECT_DOUBLE_EQ ((double) f.stored ("-freq"), 440.0);
    EXPECT_EQ (f.stored ("-cType").toString(), "lp");
}

TEST (filterDialog, choosingNoneWritesItAndDisablesEveryFader)
{
    openFilter f ("hp", 2);
    ASSERT_NE (f.dialog.getComponent(), nullptr);
    // Id 1 is "None", as in the table above. The synchronous notification runs the change before
    // the call returns, so the checks need no pumping.
    f.dialog->getTypeBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.stored ("-cType").toString(), "none");
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FALSE (f.dialog->getFader (i).isEnabled());
        EXPECT_EQ (f.dialog->getFaderLabel (i), "...");
    }
    // Choosing a real type again must bring the faders back.
    f.dialog->getTypeBox().setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (f.stored ("-cType").toString(), "bp");
    EXPECT_TRUE (f.dialog->getFader (0).isEnabled());
    snapshot (f.window.content(), "filterDialog_bandPass");
}

TEST (filterDialog, aTransformedQDisablesOnlyTheQFader)
{
    openFilter f ("eq", 2, "-q");
    ASSERT_NE (f.dialog.getComponent(), nullptr);
    // Makes sure the circuit took the transformation; without it the disabled fader below would
    // prove nothing.
    ASSERT_TRUE (f.circuit->getTransformation ("filter_00-q").isNotEmpty());
    EXPECT_FALSE (f.dialog->getFader (2).isEnabled());
    // A transformed parameter gets its own text, unlike the "..." of a fader that the type
    // switches off.
    EXPECT_EQ (f.dialog->getFaderLabel (2), "Parameter is defined through 'value transformation'");
    EXPECT_TRUE (f.dialog->getFader (0).isEnabled());
    EXPECT_EQ (f.dialog->getFaderLabel (1), "Filter gain: %1 dB.");
    EXPECT_EQ (f.dialog->getFaderLabel (3), "Overall gain: %1 dB.");
}

// The order alone disables the Q fader here: no transformation is set, and the gain fader of the
// same low shelf stays enabled. The label shows the fixed value in place of the usual text.
TEST (filterDialog, aFirstOrderFilterHasAFixedQ)
{
    openFilter f ("ls", 1);
    ASSERT_NE (f.dialog.getComponent(), nullptr);
    EXPECT_FALSE (f.dialog->getFader (2).isEnabled());
    EXPECT_EQ (f.dialog->getFaderLabel (2), "Q-value: 0.5");
    EXPECT_TRUE (f.dialog->getFader (1).isEnabled());
    EXPECT_EQ (f.dialog->getTypeBox().getSelectedId(), 2);
    snapshot (f.window.content(), "filterDialog_firstOrder");
}
} // namespace
} // namespace tubeforge::test
