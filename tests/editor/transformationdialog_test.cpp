// The dialog of a circuit's parameter transformations opened on a live filter chain: a sound statement becomes the
// parameter's transformation, anything else is refused with the reason and changes nothing. Snapshots go to
// build/gui-screenshots.

#include "circuits/registry/registerall.h"
#include "framework/registry.h"
#include "gui/tweak/transformationdialog.h"
#include "tests/gui/guitestsupport.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge::test
{
namespace
{
// Keeps the key and value of each say call at the same index of two arrays and drops the other two
// arguments. The tests compare whole arrays, so an extra notification fails them as surely as a
// missing one.
struct recordingListener : genericlistener
{
    juce::StringArray keys, values;
    void say (const juce::String& key, const juce::var& v, const juce::var&, const juce::var&) override
    {
        keys.add (key);
        values.add (v.toString());
    }
};

// Hosts the dialog over a one-circuit window. The dialog is held by a SafePointer, which turns
// null once the component is deleted; the tests read that as closed.
struct openTransformation
{
    std::unique_ptr<II_circuit> circuit;
    testWindow window { 800, 600 };
    recordingListener listener;
    juce::Component::SafePointer<tweak_parameter_transformation> dialog;

    openTransformation()
    {
        registerAllCircuits();
        circuit.reset (createFloatCircuit ("s_filter_2nd_2", 1, juce::ValueTree ("parameters"), nullptr, nullptr));
        // Leaves dialog null, which each test's first ASSERT_NE turns into a failure instead of a
        // crash.
        if (circuit == nullptr)
            return;
        // A transformation already in place, so that the tests can see it survive edits and
        // refusals.
        circuit->setTransformation ("filter_01-q", "x*3", true);
        dialog = new tweak_parameter_transformation (circuit.get(), "transform", &window.content(), &listener);
        dialog->setVisible (true);
        pumpMessages (300);
    }
    ~openTransformation()
    {
        // Null when an accepted statement has already closed the dialog. Closing here, before the
        // members are destroyed, happens while the circuit, window and listener still exist.
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (300);
    }
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        // Key presses go to the window's peer, not to the editor, so the editor must hold the
        // focus first.
        editor.grabKeyboardFocus();
        for (auto c : text)
            window.peer()->handleKeyPress (juce::KeyPress (c, {}, c));
    }
};

TEST (transformationDialog, opensEmptyAndDoneWithEmptyFieldsChangesNothing)
{
    openTransformation t;
    ASSERT_NE (t.dialog.getComponent(), nullptr);
    EXPECT_TRUE (t.dialog->getOutputEditor().isEmpty());
    EXPECT_TRUE (t.dialog->getStatementEditor().isEmpty());
    EXPECT_EQ (t.dialog->getStatementEditor().getBounds(), juce::Rectangle<int> (208, 40, 360, 24));
    t.dialog->defaultButtonPressed();
    pumpMessages (300);
    // Two empty fields count as finishing, not as a mistake; one empty field alone is refused, as
    // the noOutputName and noStatement rows show.
    EXPECT_EQ (t.listener.keys, juce::StringArray ("Done"));
    EXPECT_EQ (t.circuit->getTransformation ("filter_01-q"), "x*3");
    EXPECT_TRUE (t.circuit->getTransformation ("filter_00-freq").isEmpty());
}

TEST (transformationDialog, aSoundStatementBecomesTheParametersTransformation)
{
    openTransformation t;
    ASSERT_NE (t.dialog.getComponent(), nullptr);
    t.type (t.dialog->getOutputEditor(), "filter_00-freq");
    t.type (t.dialog->getStatementEditor(), "max(20, x*2)");
    snapshot (t.window.content(), "transformationDialog_typed");
    // The statement editor still has the focus from typing, so this also covers Return pressed
    // inside a field.
    t.window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, {}, 0));
    pumpMessages (300);
    EXPECT_EQ (t.dialog.getComponent(), nullptr);
    EXPECT_EQ (t.listener.keys, juce::StringArray ("tweak_parameter_transformation"));
    EXPECT_EQ (t.listener.values, juce::StringArray ("filter_00-freq"));
    EXPECT_EQ (t.circuit->getTransformation ("filter_00-freq"), "max(20, x*2)");
}

// One row of the refusal table; messageStart is compared as a prefix only, so the rest of the
// message may vary.
struct refusedCase
{
    const char* name;
    const char* output;
    const char* statement;
    const char* messageStart;
};

class transformationDialogRefuses : public ::testing::TestWithParam<refusedCase>
{
};

TEST_P (transformationDialogRefuses, andKeepsTheCircuitsTransformations)
{
    const auto& c = GetParam();
    openTransformation t;
    ASSERT_NE (t.dialog.getComponent(), nullptr);
    t.dialog->getOutputEditor().setText (c.output);
    t.dialog->getStatementEditor().setText (c.statement);
    t.dialog->defaultButtonPressed();
    pumpMessages (300);
    // A refusal leaves the dialog open, and the message below is read through this pointer.
    ASSERT_NE (t.dialog.getComponent(), nullptr);
    EXPECT_TRUE (t.dialog->getMessage().startsWith (c.messageStart)) << t.dialog->getMessage();
    EXPECT_TRUE (t.listener.keys.isEmpty());
    EXPECT_EQ (t.circuit->getTransformation ("filter_01-q"), "x*3");
    // The unknownFunction row names filter_01-q itself, which holds x*3 rather than nothing; the
    // line above checks that it was not replaced.
    EXPECT_TRUE (t.circuit->getTransformation (c.output).isEmpty() || juce::String (c.output) == "filter_01-q");
}

const refusedCase refusedCases[] = {
    { "unknownParameter", "filter_09-freq", "x*2", "No parameter \"filter_09-freq\"" },
    { "noOutputName", "", "x*2", "No parameter" },
    { "noStatement", "filter_00-db", "", "Type a transformation statement." },
    { "unbalancedBrackets", "filter_00-db", "(x*2", "Equation parse error" },
    { "unknownFunction", "filter_01-q", "nosuch(x)", "Equation" },
};

// The row's name becomes the test's suffix, so names must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (table, transformationDialogRefuses, ::testing::ValuesIn (refusedCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
