// Pins, node assignment, connection (with the anti-aliasing route), the upstream walk, probes and meta walks.

#include "fakes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
using test::passDouble;
using test::passFloat;
using test::wire;

// Wires small fake circuits together by node name and checks what the wiring leaves behind: the
// value an input points at, the output it names as its source, and the inputs that output lists as
// listeners. The later walks rest on those links. Upstream and outz lookups follow an input's
// source backwards, while notifications and listener lookups follow an output's listeners
// forwards. The probe tests need no wiring: they step an output pin, or a circuit with one output
// selected, and compare the samples written.
TEST (Connection, AntiAliasRouteDependsOnNameAndFlags)
{
    struct row
    {
        // Names that start with "in", in either case, qualify: "INB" is routed, while "Bin", which
        // holds the letters further on, is not.
        const char* pinName;
        bool oversampled;
        int postLp;
        bool routed;
    } rows[] = {
        { "input", false, 10, true }, { "In", true, 0, true },       { "INB", true, 0, true },
        { "Bin", false, 10, false },  { "sidechain", true, 0, false }, { "In", false, 0, false },
        { "In", false, -5, false },
    };
    for (auto& r : rows)
    {
        passFloat source ("src");
        source.outputs_ ({ "Out" });
        passFloat c ("dst");
        c.inputs_ ({ r.pinName }).outputs_ ({ "Out" });
        c.bIsOversampled = r.oversampled;
        c.iPostLp_kHz = r.postLp;
        wire (source, 0, c, r.pinName, "n1");
        EXPECT_EQ (c.inputs[0].value == &c.antiAliasSlot, r.routed) << r.pinName;
        EXPECT_EQ (c.inputs[0].value == &source.outputs[0].value, ! r.routed) << r.pinName;
        EXPECT_EQ (c.antiAliasInputCount, r.routed ? 1 : 0);
        EXPECT_EQ (c.antiAliasSource, r.routed ? &source.outputs[0].value : nullptr);
        EXPECT_EQ (c.filteredOutput, r.routed ? &c.outputs[0].value : nullptr);
        // The route changes what the pin reads, not what it is linked to: source and listeners
        // come out the same in both cases, so walks over connections see no filter in between.
        EXPECT_EQ (c.inputs[0].source, &source.outputs[0]);
        EXPECT_EQ (source.outputs[0].listeners, std::vector<inputPin*> { &c.inputs[0] });
    }
}

// Two anti-aliased inputs on different sources keep them apart: the first reads the slot, the second a path of its
// own; a third pin on the first source shares the slot.
TEST (Connection, antiAliasedInputsOnDifferentSourcesEachReadTheirOwn)
{
    passFloat a ("a"), b ("b");
    a.outputs_ ({ "Out" });
    b.outputs_ ({ "Out" });
    passFloat c ("c");
    c.inputs_ ({ "InA", "InB", "InC" });
    c.bIsOversampled = true;
    // InC is put on "na" before anything is wired, so connecting a to that node for InA takes InC
    // along in the same call.
    c.setPinNode ("InC", "na");
    wire (a, 0, c, "InA", "na");
    wire (b, 0, c, "InB", "nb");
    // Counts routed pins, not paths: three pins share two sources, so the slot serves a and one
    // extra path serves b.
    EXPECT_EQ (c.antiAliasInputCount, 3);
    EXPECT_EQ (c.inputs[0].value, &c.antiAliasSlot);
    EXPECT_EQ (c.antiAliasSource, &a.outputs[0].value);
    ASSERT_EQ (c.extraInputPaths.size(), 1u);
    EXPECT_EQ (c.inputs[1].value, &c.extraInputPaths[0]->slot);
    EXPECT_EQ (c.extraInputPaths[0]->value, &b.outputs[0].value);
    EXPECT_EQ (c.inputs[2].value, &c.antiAliasSlot);
}

TEST (Connection, TwoOutputsOnOneNodeTheLastWins)
{
    passFloat a ("a"), b ("b"), c ("c");
    a.outputs_ ({ "Out" });
    b.outputs_ ({ "Out" });
    c.inputs_ ({ "In" });
    c.setPinNode ("In", "n");
    c.connectNode (&a.outputs[0], "n");
    c.connectNode (&b.outputs[0], "n");
    EXPECT_EQ (c.inputs[0].value, &b.outputs[0].value);
    EXPECT_EQ (c.inputs[0].source, &b.outputs[0]);
    EXPECT_EQ (a.outputs[0].listeners.size(), 1u);  // never undone
    // An output counts as connected by its listeners, so a still passes for connected although c
    // now reads b. The flag in the next query picks the side, true for outputs.
    EXPECT_TRUE (a.isPinConnected ("Out"));
    EXPECT_FALSE (a.isPinUnconnected (0, true));

    c.connectNode (&b.outputs[0], "n");  // the same pair twice lists the pin twice
    EXPECT_EQ (b.outputs[0].listeners.size(), 2u);
}

TEST (Connection, InputReadsTheSourceInPlace)
{
    passFloat a ("a"), c ("c");
    a.outputs_ ({ "Out" });
    c.inputs_ ({ "In" });
    EXPECT_EQ (c.inputs[0].value, &c.inputs[0].zero);
    wire (a, 0, c, "In", "n");
    // Written after the wiring, yet c sees it with no copying step, because its pointer leads to
    // the output's own storage. The output must therefore stay alive and in place while c reads
    // it.
    a.outputs[0].value = { 0.25f, -0.5f };
    EXPECT_EQ (c.inputs[0].value->left, 0.25f);
    EXPECT_EQ (c.inputs[0].value->right, -0.5f);

    // An output may feed its own circuit; an empty node connects nothing.
    passFloat self ("s");
    self.inputs_ ({ "In" }).outputs_ ({ "Out" });
    wire (self, 0, self, "In", "loop");
    EXPECT_EQ (self.inputs[0].source, &self.outputs[0]);
    passFloat d ("d");
    d.inputs_ ({ "In" });
    // The pin of d has no node yet, so an empty name would match it; letting that count would tie
    // unassigned pins to this output.
    d.connectNode (&a.outputs[0], "");
    EXPECT_EQ (d.inputs[0].source, nullptr);
}

TEST (PinQueries, NodesNamesAndIndices)
{
    passFloat c ("c");
    c.inputs_ ({ "X", "In" }).outputs_ ({ "Out", "X" });
    // A name that an input and an output share reaches the input when its index is lower or equal.
    EXPECT_TRUE (c.setPinNode ("X", "n1"));
    EXPECT_EQ (c.getInputPinNode (0), "n1");
    EXPECT_EQ (c.getOutputPinNode (1), "");
    EXPECT_FALSE (c.setPinNode ("Nope", "n2"));
    EXPECT_FALSE (c.setPinNode ("", "n2"));
    EXPECT_EQ (c.getInputPinIndex ("In"), 1);
    EXPECT_EQ (c.getOutputPinIndex ("X"), 1);
    EXPECT_EQ (c.getInputPinIndex ("in"), -1);
    EXPECT_EQ (c.getInputPinIndex (""), -1);
    EXPECT_TRUE (c.hasInputPin ("In"));
    EXPECT_FALSE (c.hasOutputPin ("In"));
    EXPECT_EQ (c.getInputPinName (1), "In");
    EXPECT_EQ (c.getOutputPinName (0), "Out");

    passFloat d ("d");
    d.outputs_ ({ "Out", "Y" });
    d.setPinNode ("Y", "ny");
    EXPECT_EQ (d.getOutputPinNode (1), "ny");
}

TEST (PinQueries, ConnectedAndUnconnected)
{
    passFloat a ("a"), c ("c");
    a.outputs_ ({ "Out" });
    c.inputs_ ({ "In", "Side" }).outputs_ ({ "Out" });
    // False from this query does not prove a connection, since an index past the last pin gives it
    // too.
    EXPECT_FALSE (c.isPinUnconnected (5, false));  // unnamed pins never count
    EXPECT_FALSE (c.isPinUnconnected (5, true));
    EXPECT_TRUE (c.isPinUnconnected (0, false));
    EXPECT_TRUE (c.isPinUnconnected (0, true));
    EXPECT_FALSE (c.isPinConnected ("In"));
    II_circuit* source = nullptr;
    juce::String sourceName = "untouched";
    EXPECT_FALSE (c.getInputSource (0, source, sourceName));
    EXPECT_EQ (sourceName, "untouched");

    wire (a, 0, c, "In", "n");
    EXPECT_FALSE (c.isPinUnconnected (0, false));
    EXPECT_TRUE (c.isPinConnected ("In"));
    EXPECT_FALSE (c.isPinConnected ("Side"));
    EXPECT_FALSE (c.isPinConnected ("Nope"));
    EXPECT_TRUE (c.getInputSource (0, source, sourceName));
    EXPECT_EQ (source, &a);
    EXPECT_EQ (sourceName, "Out");
    EXPECT_EQ (c.inputs[0].getSourceCircuit(), &a);
}

// The walk gathers the circuits that feed s, in input order, and sets visited marks that it does
// not clear, so a fresh walk needs them cleared first. With activeInput left alone it follows each
// wired input.
TEST (Upstream, ActiveInputModuleInputsAndVisitedMarks)
{
    passFloat in ("moduleinput secondary"), a ("a"), b ("b"), s ("switch");
    in.outputs_ ({ "Out" });
    a.outputs_ ({ "Out" });
    b.outputs_ ({ "Out" });
    s.inputs_ ({ "In0", "In1", "In2" });
    wire (in, 0, s, "In0", "n0");
    wire (a, 0, s, "In1", "n1");
    wire (b, 0, s, "In2", "n2");

    std::vector<II_circuit*> list;
    s.collectUpstream (list);
    EXPECT_EQ (list, (std::vector<II_circuit*> { &a, &b }));
    EXPECT_FALSE (in.visited);  // not marked, not appended
    EXPECT_TRUE (a.visited && b.visited);

    s.collectUpstream (list);  // already visited: nothing new
    EXPECT_EQ (list.size(), 2u);

    for (auto* c : { &a, &b })
        c->visited = false;
    list.clear();
    // The mark on a is clear at this point, so its absence from the list comes from the choice of
    // input 2 and not from an earlier visit.
    s.activeInput = 2;
    s.collectUpstream (list);
    EXPECT_EQ (list, (std::vector<II_circuit*> { &b }));
    s.activeInput = 0;  // only the module input there
    list.clear();
    s.collectUpstream (list);
    EXPECT_TRUE (list.empty());
}

TEST (Probes, SweepRepeatsAndRisesByTheRatio)
{
    outputPin pin;
    pin.setSweep (1.0, 4, 100.0, 48000.0);
    ASSERT_TRUE (pin.probeEnabled);
    const double pi = juce::MathConstants<double>::pi;
    const double increment0 = 100.0 * 2.0 * pi / 48000.0;
    // The ratio would take the increment from its start to pi, half the sample rate, in four
    // steps: pi / 0.01309 is 240, and the fourth root of 240 is about 3.936. The phases run 0,
    // 0.0131, 0.0646, 0.2674 before the sweep starts again.
    const double ratio = std::pow (pi / increment0, 0.25);
    EXPECT_DOUBLE_EQ (pin.sweepIncrement, increment0);
    EXPECT_DOUBLE_EQ (pin.sweepRatio, ratio);

    std::vector<float> written;
    double phase = 0.0, increment = increment0;
    for (int i = 0; i < 12; ++i)
    {
        pin.stepSweep();
        written.push_back (pin.value.left);
        EXPECT_EQ (pin.value.left, pin.value.right);
        // Phase and increment both return to their start after four samples. Resetting the phase
        // alone would begin each pass at a higher pitch than the last.
        if (i % 4 == 0)
        {
            phase = 0.0;
            increment = increment0;
        }
        EXPECT_FLOAT_EQ (pin.value.left, (float) std::sin (phase)) << i;
        phase += increment;
        increment *= ratio;
    }
    EXPECT_EQ (written[0], 0.0f);
    EXPECT_EQ (written[4], 0.0f);
    EXPECT_EQ (written[1], written[5]);
    EXPECT_EQ (written[3], written[11]);
}

TEST (Probes, SweepWithoutAmplitudeOrLengthIsOff)
{
    // Each pair breaks one condition: zero amplitude, zero length, negative amplitude. With a zero
    // length the ratio's exponent, one over the length, would have no value.
    for (auto [amplitude, length] : { std::pair { 0.0, 4 }, std::pair { 1.0, 0 }, std::pair { -1.0, 4 } })
    {
        outputPin pin;
        pin.setSweep (amplitude, length, 100.0, 48000.0);
        EXPECT_FALSE (pin.probeEnabled);
        EXPECT_EQ (pin.sweepIncrement, 0.0);
    }
}

TEST (Probes, PlaybackRunsOnceThenWritesZero)
{
    const double samples[] = { 1.0, -2.0, 0.5 };
    outputPin pin;
    pin.setPlayback (samples, 3, 0.5);
    std::vector<float> written;
    for (int i = 0; i < 6; ++i)
    {
        pin.stepPlayback();
        written.push_back (pin.value.right);
    }
    EXPECT_EQ (written, (std::vector<float> { 0.5f, -1.0f, 0.25f, 0.0f, 0.0f, 0.0f }));

    outputPin empty;
    // Starts away from zero, so the result shows that a null buffer, even with a count of 5, makes
    // the step write silence rather than leave the old value standing.
    empty.value = { 3.0f, 3.0f };
    empty.setPlayback (nullptr, 5, 1.0);
    empty.stepPlayback();
    EXPECT_EQ (empty.value.left, 0.0f);
    // A sweep set afterwards forgets the buffer.
    pin.setSweep (0.0, 0, 0.0, 1.0);
    EXPECT_EQ (pin.playbackSamples, nullptr);
}

TEST (Probes, StepRunsTheKernelThenOverwritesTheSelectedOutput)
{
    passFloat c ("c");
    c.outputs_ ({ "Out", "Aux" });
    c.offset = 7.0f;
    c.monoStepFunction = c.getProcessFunction (true);
    const double samples[] = { 2.0 };
    c.setProbePlayback (0, samples, 1, 1.0);

    c.stepWithProbePlayback();  // probe off (-1): only the kernel
    EXPECT_EQ (c.runs, 1);
    EXPECT_EQ (c.outputs[0].value.left, 7.0f);

    c.selectProbeOutput (0);
    // The buffer holds one sample, so reading 2.0 here also shows that the step taken with the
    // probe off did not advance the playback.
    c.stepWithProbePlayback();
    EXPECT_EQ (c.runs, 2);
    EXPECT_EQ (c.outputs[0].value.left, 2.0f);

    c.setProbeSweep (1, 1.0, 8, 100.0, 48000.0);
    c.selectProbeOutput (1);
    c.stepWithProbeSweep();
    EXPECT_EQ (c.runs, 3);
    EXPECT_EQ (c.outputs[1].value.left, 0.0f);  // sin(0)
    EXPECT_EQ (c.outputs[0].value.left, 7.0f);

    c.selectProbeOutput (-1);
    c.stepWithProbeSweep();
    EXPECT_EQ (c.outputs[1].value.left, 4.0f);  // the kernel's own value
}

class metaCircuit : public passFloat
{
public:
    using passFloat::passFloat;
    juce::var getInputMeta (int input, const juce::String& key) override
    {
        // The number tells which input was asked: input 1 gives 1001. The key is compared with its
        // case, and another key yields a void value.
        return key == "InZ" ? juce::var (1000.0 + input) : juce::var();
    }
};

TEST (Meta, WalksOverConnections)
{
    passFloat source ("moduleinput");
    source.outputs_ ({ "Out" });
    passFloat digitalCircuit ("gain");
    digitalCircuit.inputs_ ({ "In" }).outputs_ ({ "Out" });
    metaCircuit load ("load");
    load.inputs_ ({ "A", "B" });

    EXPECT_TRUE (digitalCircuit.getOutputMeta (0, "outz").isVoid());  // input 0 unconnected
    EXPECT_TRUE (digitalCircuit.getSourceMeta (3, "outz").isVoid());
    wire (source, 0, digitalCircuit, "In", "n");
    // The output index plays no part here: the circuit has one output, yet 5 gets an answer,
    // because the lookup goes on to the source of input 0. The module input there supplies the
    // 25000.
    EXPECT_EQ ((double) digitalCircuit.getOutputMeta (5, "outz"), 25000.0);
    EXPECT_EQ ((double) digitalCircuit.getOutputMetaByName ("OUT", "outz"), 25000.0);
    EXPECT_TRUE (digitalCircuit.getOutputMetaByName ("Nope", "outz").isVoid());
    EXPECT_EQ ((double) digitalCircuit.getOutputMeta (0, "OUTZ"), 25000.0);  // the key ignores case
    EXPECT_EQ ((double) source.getOutputMeta (0, "OutZ"), 25000.0);
    EXPECT_TRUE (digitalCircuit.getOutputMeta (0, "outzz").isVoid());

    EXPECT_TRUE (digitalCircuit.collectListenerMeta (0, "InZ").empty());
    wire (digitalCircuit, 0, load, "B", "m");
    // Joining the same pair again lists pin B twice, so the lookup over the listeners asks it
    // twice and returns 1001 two times.
    load.connectNode (&digitalCircuit.outputs[0], "m");
    EXPECT_EQ (digitalCircuit.collectListenerMeta (0, "InZ"), (std::vector<juce::var> { 1001.0, 1001.0 }));
}

TEST (Meta, OutzNotificationsPassThroughDigitalCircuits)
{
    passFloat a ("a"), b ("b"), c ("c");
    a.outputs_ ({ "Out" });
    b.inputs_ ({ "In" }).outputs_ ({ "Out" });
    c.inputs_ ({ "In" });
    wire (a, 0, b, "In", "n1");
    wire (b, 0, c, "In", "n2");

    a.parameterChanged ("<meta>", "outz");
    EXPECT_EQ (b.changes, juce::StringArray ("<meta>=outz"));
    EXPECT_EQ (c.changes, juce::StringArray ("<meta>=outz"));

    a.parameterChanged ("<META>", "other");
    EXPECT_EQ (b.changes.size(), 1);
    a.parameterChanged ("<meta>", "OUTZ");  // the value ignores case
    EXPECT_EQ (b.changes.size(), 2);
    EXPECT_EQ (c.changes.size(), 2);
}

// Here a and b feed each other, so either walk would recurse without end if nothing stopped it on
// coming round. The message goes a, b, a: its second arrival at a is recorded but not passed on,
// which leaves b at one. The backward lookup meets no module input and comes back void.
TEST (Meta, FeedbackLoopsEndTheWalk)
{
    passFloat a ("a"), b ("b");
    a.inputs_ ({ "In" }).outputs_ ({ "Out" });
    b.inputs_ ({ "In" }).outputs_ ({ "Out" });
    wire (a, 0, b, "In", "n1");
    wire (b, 0, a, "In", "n2");
    a.parameterChanged ("<meta>", "outz");
    EXPECT_EQ (b.changes.size(), 1);
    EXPECT_EQ (a.changes.size(), 2);  // its own call, then once from b
    EXPECT_TRUE (a.getOutputMeta (0, "outz").isVoid());
}
} // namespace
} // namespace tubeforge
