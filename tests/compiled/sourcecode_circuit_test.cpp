// The source-code circuit: program files made from the template, compiled at creation, ports, parameters and
// preparation, a failed recompile, and the example module rendered through tubeforge-cli.

#include "circuits/compiled/sourcecode_circuit.h"
#include "tests/compiled/blockloop.h"
#include "circuits/registry/registerall.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/compiled/programs.h"
#include "tests/engine/clitool.h"
#include "tests/framework/fakes.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tubeforge
{
namespace
{
struct notifierScope
{
    recordingNotifier notifier;
    jNotifier* previous = jNotifier::install (&notifier);
    ~notifierScope() { jNotifier::install (previous); }
};

// A module folder read as an archive.
struct moduleFolder
{
    test::temporaryFolder folder;
    jSimpleArchiveDirectory archive;
    moduleFolder() { archive.open (folder.path().getFullPathName()); }
    void write (const juce::String& name, const juce::String& text) const
    {
        folder.file (name).getParentDirectory().createDirectory();
        folder.file (name).replaceWithText (text);
    }
};

using circuit = sourcecode_circuit<float>;

// A module folder holding the test program as program 0, and the parameters that name it (with a stored gain when
// given).
struct moduleWithProgram : moduleFolder
{
    juce::ValueTree parameters { "circuit" };
    explicit moduleWithProgram (double gain = 0.0)
    {
        write ("c source code/circuitcode_0.c", test::circuitProgram());
        parameters.setProperty ("m_cProgramName", "c source code/circuitcode_0.c", nullptr);
        if (gain != 0.0)
            parameters.setProperty ("gain", gain, nullptr);
    }
};

// The module the circuits are in: its engine renders offline, so the program's deadlines are its processor time and
// a busy machine's clock stops no program whose sums are checked here.
struct offlineEngine : test::fakeEngine
{
    bool rendersOffline() const noexcept override { return true; }
};

II_module* offlineModule()
{
    static offlineEngine engine;
    static test::fakeModule module (&engine);
    return &module;
}

// `module`: null for a circuit in no module, whose messages go to the user's notifier.
std::unique_ptr<circuit> make (jSimpleArchive* archive, juce::ValueTree parameters = juce::ValueTree ("circuit"),
                               II_module* module = offlineModule())
{
    auto c = std::make_unique<circuit> ("sourcecode_circuit", 2, parameters, archive, module);
    c->declareParameters();
    return c;
}

float runMono (circuit& c, float x)
{
    c.inputs[0].zero.left = x;
    c.pinsConnected();
    c.getProcessFunction (true)();
    return c.outputs[0].value.left;
}

TEST (sourcecodeCircuit, newFolderModuleGetsTheTemplateAsProgramZero)
{
    moduleFolder module;
    auto c = make (&module.archive);
    EXPECT_EQ (c->getProgramName(), "c source code/circuitcode_0.c");
    EXPECT_EQ (c->getParameter ("m_cProgramName").toString(), "c source code/circuitcode_0.c");
    EXPECT_TRUE (module.folder.file ("c source code/circuitcode_0.c").existsAsFile());
    // The template compiles and passes its input at its default gain.
    EXPECT_TRUE (c->getProgram().isEnabled()) << c->getProgram().getCompileReport();
    EXPECT_FLOAT_EQ (runMono (*c, 0.25f), 0.25f);
}

TEST (sourcecodeCircuit, newProgramsTakeTheFirstFreeNumber)
{
    moduleFolder module;
    module.write ("c source code/circuitcode_0.c", test::circuitProgram());
    module.write ("c source code/circuitcode_2.c", test::circuitProgram());
    EXPECT_EQ (make (&module.archive)->getProgramName(), "c source code/circuitcode_1.c");
    EXPECT_EQ (make (&module.archive)->getProgramName(), "c source code/circuitcode_3.c");
}

TEST (sourcecodeCircuit, missingStoredFileInAFolderIsReplacedByANewOne)
{
    moduleFolder module;
    juce::ValueTree parameters ("circuit");
    parameters.setProperty ("m_cProgramName", "c source code/gone.c", nullptr);
    auto c = make (&module.archive, parameters);
    EXPECT_EQ (c->getProgramName(), "c source code/circuitcode_0.c");
}

TEST (sourcecodeCircuit, packedArchiveIsOnlyRead)
{
    test::temporaryFolder folder;
    const auto path = folder.file ("m.sa").getFullPathName();
    {
        jSimpleArchiveCreate create (path);
        create.add ("c source code/circuitcode_5.c", test::circuitProgram());
        ASSERT_TRUE (create.write().wasOk());
    }
    jSimpleArchive packed;
    packed.open (path);
    juce::ValueTree parameters ("circuit");
    parameters.setProperty ("m_cProgramName", "c source code/circuitcode_5.c", nullptr);
    auto c = make (&packed, parameters);
    EXPECT_TRUE (c->getProgram().isEnabled()) << c->getProgram().getCompileReport();
    // Without a stored name a packed module gets no program and stays silent.
    auto none = make (&packed);
    EXPECT_TRUE (none->getProgramName().isEmpty());
    EXPECT_EQ (runMono (*none, 0.5f), 0.0f);
    // A stored name the archive does not hold: silent too, and the user is told which program is missing.
    recordingNotifier notes;
    scopedNotifier told (notes);
    juce::ValueTree missing ("circuit");
    missing.setProperty ("m_cProgramName", "c source code/gone.c", nullptr);
    auto lost = make (&packed, missing, nullptr);
    EXPECT_EQ (runMono (*lost, 0.5f), 0.0f);
    ASSERT_EQ (notes.entries().size(), 1u);
    EXPECT_TRUE (notes.entries()[0].text.contains ("\"c source code/gone.c\" is not in the module \"m.sa\""))
        << notes.entries()[0].text;
}

TEST (sourcecodeCircuit, declaresTheProgramsParametersAndAnswersTheirNames)
{
    moduleWithProgram module;
    auto c = make (&module.archive, module.parameters);
    EXPECT_EQ (static_cast<double> (c->getParameter ("gain")), 1.0);
    EXPECT_EQ (static_cast<int> (c->getParameter ("steps")), 3);
    EXPECT_EQ (c->ask ("parameter internal", 0).toString(), "gain");
    EXPECT_EQ (c->ask ("parameter internal", 1).toString(), "steps");
    EXPECT_TRUE (c->ask ("parameter internal", 2).isVoid());
    EXPECT_TRUE (c->ask ("parameter internal", -1).isVoid());
    EXPECT_TRUE (c->ask ("something else", 0).isVoid());
}

TEST (sourcecodeCircuit, storedValuesReachTheProgramBeforeStartAndChangesAreHeard)
{
    moduleWithProgram module (3.0);
    auto c = make (&module.archive, module.parameters);
    c->sampleRate = 44100.0;
    c->prepare();
    int startCount = 0;
    ASSERT_TRUE (const_cast<tcc_circuit<float>&> (c->getProgram()).readProgramInt ("startCount", startCount));
    EXPECT_EQ (startCount, 1);
    EXPECT_FLOAT_EQ (runMono (*c, 0.5f), 1.5f);
    c->parameterChanged ("gain", 0.5);
    EXPECT_FLOAT_EQ (runMono (*c, 0.5f), 0.25f);
    // Text and bool values are not passed on.
    c->parameterChanged ("gain", juce::var (true));
    c->parameterChanged ("gain", juce::var ("2"));
    EXPECT_FLOAT_EQ (runMono (*c, 0.5f), 0.25f);
}

// A block the module starts collecting but never runs (its network rebuilt mid-block), then a parameter change: the
// program keeps running, hears the change, and the blocks after play it, with nothing reported.
TEST (sourcecodeCircuit, aBlockLeftHalfCollectedNeitherStopsTheProgramNorHoldsUpTheNextCommand)
{
    notifierScope scope;
    moduleWithProgram module (2.0);
    auto c = make (&module.archive, module.parameters);
    c->sampleRate = 48000.0;
    c->prepare();
    c->pinsConnected();
    // The module opens a block and fills part of it; its network is rebuilt before the block runs.
    {
        auto& open = c->getBlockRunner().open (100, true);
        for (int i = 0; i < 100; ++i)
            open.input[i][0] = open.input[i][1] = 0.25f;
        ASSERT_NE (open.published, nullptr);
        __atomic_store_n (open.published, 96u, __ATOMIC_RELEASE);
    }
    test::blockLoop loop (*c);
    c->parameterChanged ("gain", 3.0);
    for (int block = 0; block < 3; ++block)
    {
        float in[64][2] {}, out[64][2] {};
        for (int i = 0; i < 64; ++i)
            in[i][0] = 0.01f * (float) i;
        loop.run (in, out, 64, true);
        for (int i = 0; i < 64; ++i)
            ASSERT_FLOAT_EQ (out[i][0], 0.03f * (float) i) << "block " << block << " sample " << i;
    }
    EXPECT_TRUE (c->getProgram().isRunning());
    EXPECT_TRUE (scope.notifier.texts().isEmpty()) << scope.notifier.texts().joinIntoString ("\n").toStdString();
}

TEST (sourcecodeCircuit, failedRecompileIsReportedOnceAndThePreviousProgramKeepsRunning)
{
    moduleWithProgram module (2.0);
    {
        auto good = make (&module.archive, module.parameters);
        ASSERT_TRUE (good->getProgram().isEnabled());
    }
    module.write ("c source code/circuitcode_0.c", test::circuitProgram ("static int broken = ;"));
    notifierScope alerts;
    auto c = make (&module.archive, module.parameters);
    const auto texts = alerts.notifier.texts();
    ASSERT_EQ (texts.size(), 1);
    EXPECT_TRUE (texts[0].contains ("c source code/circuitcode_0.c")) << texts[0];
    EXPECT_TRUE (texts[0].contains ("Error: Line 27:")) << texts[0];
    c->sampleRate = 48000.0;
    c->prepare();
    EXPECT_FLOAT_EQ (runMono (*c, 0.5f), 1.0f);
}

TEST (sourcecodeCircuit, isRegisteredUnderItsName)
{
    registerAllCircuits();
    std::unique_ptr<II_circuit> c (createDoubleCircuit ("sourcecode_circuit", 1, juce::ValueTree ("circuit"), nullptr,
                                                        nullptr));
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getInputPinName (0), "In");
    EXPECT_EQ (c->getOutputPinName (0), "Out");
}

// The example module through the whole engine: it plays, and its depth control is heard.
TEST (sourcecodeCircuit, exampleModuleRendersAndItsParameterIsHeard)
{
    test::temporaryFolder folder;
    const auto di = folder.file ("di.wav").getFullPathName();
    int code = 0;
    test::runTool ({ "di", "--seconds", "1", di }, code);
    ASSERT_EQ (code, 0);
    auto render = [&] (const juce::String& depth) {
        const auto out = folder.file ("out" + depth + ".wav").getFullPathName();
        const auto log = test::runTool ({ "render", "--module", "Code Tremolo", "--set", "Code Tremolo:fDepth=" + depth,
                                          "--set", "Code Tremolo:fRate=4", di, out },
                                        code);
        EXPECT_EQ (code, 0) << log;
        EXPECT_FALSE (log.contains ("could not be compiled")) << log;
        return test::readWav (juce::File (out));
    };
    const auto flat = render ("0");
    const auto deep = render ("1");
    ASSERT_EQ (flat.size(), deep.size());
    ASSERT_GT (flat.size(), 40000u);
    double energyFlat = 0, energyDeep = 0;
    for (size_t i = 0; i < flat.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (deep[i]));
        energyFlat += flat[i] * flat[i];
        energyDeep += deep[i] * deep[i];
    }
    EXPECT_GT (energyFlat, 0.0);
    // A full-depth sine tremolo keeps about 3/8 of the energy of the untouched signal.
    EXPECT_NEAR (energyDeep / energyFlat, 0.375, 0.12);
}
} // namespace
} // namespace tubeforge
