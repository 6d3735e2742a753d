// The netlist class pattern: one allocation per circuit bound to its class description, the class's kernel choice,
// and a speaker-impedance list that switches a power stage's kernel at once.

#include "circuits/models/tubestage_pattern.h"
#include "tests/framework/fakes.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// The fake counts the refresh requests a circuit sends to its module, so a test can tell a
// parameter change that needs another kernel from one that does not.
class refreshCountingModule : public test::fakeModule
{
public:
    void refreshCircuitStepFunctions (II_circuit*) override { ++refreshes; }
    int refreshes = 0;
};

// Pins keep the order in which they are added, and that order is their index: "HT" is added
// second, so the first test finds it as input pin 1.
void definePowerStage (circuit_definition& d, II_circuit&)
{
    d.hasInA = d.hasOutA = true;
    d.kind = static_cast<int> (circuitKind::powerStage);
    for (const char* pin : { "InA", "HT", "HT2", "InA_neg" })
        d.inputPins.add (pin);
    d.outputPins.add ("OutA");
    d.outputPins.add ("Feedback");
}

void describeNothing (juce::String&, juce::String&, juce::String& description, juce::String&) { description = "test"; }

// The array is passed as a template argument, so it needs static storage; a local array would not
// compile there.
const netlistClass testClasses[] = { { "test_power_stage", &describeNothing, &definePowerStage } };
} // namespace

TEST (NetlistClassPattern, SpeakerListSwitchesThePowerStageKernelAtOnce)
{
    refreshCountingModule module;
    // The circuit gets a plain pointer to the module, so the module is declared first and
    // destroyed last.
    std::unique_ptr<II_circuit> c (createNetlistClass<float, testClasses, 0> ("test_power_stage", 3, juce::ValueTree ("circuit"), nullptr, &module));
    c->loadDefinition();
    c->declareParameters();
    auto& stage = static_cast<netlist_stage<float>&> (*c);
    EXPECT_STREQ ("test_power_stage", stage.getClass().name);
    EXPECT_EQ (juce::String ("HT"), c->getInputPinName (1));
    c->sampleRate = 48000.0;

    // getProcessFunction yields a bare function pointer, so the helper searches the kernel table
    // for the entry with the same pointer and returns its name, or "?" when none matches.
    auto kernelName = [&] {
        const auto pf = c->getProcessFunction (true);
        for (int i = 0; i < netlistKernelCount (false); ++i)
            if (netlistKernelAt (i, false).function == pf.function)
                return std::string (netlistKernelAt (i, false).name);
        return std::string ("?");
    };
    EXPECT_EQ ("powerKernel_alg2_Filters2_Plain", kernelName());

    c->parameterChanged ("SpeakerImpedanceGen2", "db=3 q=1 f=100 t=peak,db=-2 f=1000 t=peak,db=4 f=3000 t=peak");
    // Three peaks need the four-filter kernel, so the circuit asks once for a refresh. One peak,
    // further down, goes back to the two-filter kernel and asks again.
    EXPECT_EQ (1, module.refreshes);
    EXPECT_EQ ("powerKernel_alg2_Filters4_Plain", kernelName());
    c->parameterChanged ("SpeakerImpedanceGen2", "db=1 f=90 t=peak,db=2 f=2000 t=peak,db=3 f=4000 t=peak,db=1 f=6000 t=peak");
    EXPECT_EQ (1, module.refreshes);  // still four filters: nothing to fetch
    c->parameterChanged ("SpeakerImpedanceGen2", "db=1 f=90 t=peak");
    EXPECT_EQ (2, module.refreshes);
    EXPECT_EQ ("powerKernel_alg2_Filters2_Plain", kernelName());
}

TEST (NetlistClassPattern, FloatAndDoubleCreatorsBuildTheSameClass)
{
    std::unique_ptr<II_circuit> f (createNetlistClass<float, testClasses, 0> ("test_power_stage", 1, juce::ValueTree ("c"), nullptr, nullptr));
    std::unique_ptr<II_circuit> d (createNetlistClass<double, testClasses, 0> ("test_power_stage", 1, juce::ValueTree ("c"), nullptr, nullptr));
    f->loadDefinition();
    d->loadDefinition();
    // Definitions of the two precisions compare directly, so the values written by the define
    // function must not depend on the sample type.
    EXPECT_EQ (static_cast<spicecircuit<float>&> (*f).modelA.definition, static_cast<spicecircuit<double>&> (*d).modelA.definition);
    EXPECT_TRUE (f->isNetlistCircuit());
    EXPECT_EQ (f->getOutputPinName (1), d->getOutputPinName (1));
}
} // namespace tubeforge
