// Construction, module and engine hooks, module input/output circuits and the framework's registry part.

#include "fakes.h"
#include "framework/directkernel.h"
#include "framework/moduleio.h"
#include "framework/registry.h"
#include "platform/datafolder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tubeforge
{
namespace
{
using test::fakeEngine;
using test::fakeModule;
using test::passDouble;
using test::passFloat;
using test::wire;

// These tests drive circuits through fakes, first with no module, then with a module and engine,
// or with a module that has no engine, and check which calls get through. Process functions
// follow, where a kernel is called directly and must land on the whole object. The input and
// output circuits then run in the order their results depend on: parameters are declared, a gain
// is set, prepare derives the gain factor, buffers are handed over, and process calls move
// samples. The last part fills a registry and creates circuits from it by name. The data folder
// override and the panel factory are shared state, so tests that set them put them back.
TEST (CircuitConstruction, MembersStartAsDocumented)
{
    fakeEngine engine;
    fakeModule module (&engine);
    juce::ValueTree tree ("params");
    passDouble d ("kind", 17, tree, nullptr, &module);
    passFloat f ("kind", 18, tree);
    EXPECT_TRUE (d.bIs64bit);
    EXPECT_FALSE (f.bIs64bit);
    // The casts give both entries one type, which the braced list needs. One circuit is double
    // with a module and the other float without, so a default that depended on either would show
    // here.
    for (II_circuit* c : { (II_circuit*) &d, (II_circuit*) &f })
    {
        EXPECT_FALSE (c->visited);
        EXPECT_EQ (c->sampleRate, -1.0);
        EXPECT_EQ (c->updatePass, 0);
        EXPECT_TRUE (c->monoStepFunction.isNull() && c->stereoStepFunction.isNull());
        EXPECT_TRUE (c->bIsSaggy);
        EXPECT_FALSE (c->bIsOversampled || c->bSimplified || c->bAConly || c->bObfuscatedUI || c->tweakRestricted);
        EXPECT_EQ (c->iPostLp_kHz, 0);
        EXPECT_EQ (c->getTypeName(), "kind");
        EXPECT_EQ (c->getParameters(), tree);  // shares the caller's tree
        EXPECT_EQ (c->getInconsistencyError(), 1.0);
        EXPECT_TRUE (c->changesNetlist ("x"));
        EXPECT_FALSE (c->wantsParameterThread());
        EXPECT_EQ (c->getActiveInput(), -1);
        EXPECT_TRUE (c->isDigital());
    }
    EXPECT_EQ (d.getId(), 17);
    // The circuit only points at the lock, which belongs to the module. Whoever takes circuitLock
    // therefore contends with everyone using chainLock, and code must allow for null when there is
    // no module.
    EXPECT_EQ (d.circuitLock, &module.chainLock);
    EXPECT_EQ (f.circuitLock, nullptr);
    EXPECT_EQ (d.probeOutput, -1);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (d.inputs[(size_t) i].owner, &d);
        EXPECT_EQ (d.outputs[(size_t) i].index, i);
        // An input without a wire points at a zero stored inside itself, so value can be
        // dereferenced before anything is connected.
        EXPECT_EQ (d.inputs[(size_t) i].value, &d.inputs[(size_t) i].zero);
    }
    EXPECT_EQ (d.monoInputFilter.prototype.order, -1);
    EXPECT_EQ (d.stereoOutputFilter.channels[1].offset, 1e-8);
    d.setPosition ({ 3.5f, -2.0f });
    EXPECT_EQ (d.getPosition(), std::make_pair (3.5f, -2.0f));
}

TEST (CircuitHooks, WithoutModuleNothingHappens)
{
    test::temporaryFolder folder;
    // The override sends preset files to an empty folder, so that a file or directory created by
    // one of the hooks below can be counted.
    dataFolderLocation::setOverride (folder.path());
    passFloat c ("t");
    EXPECT_EQ (c.circuitLock, nullptr);
    EXPECT_TRUE (c.askEngine ("known").isVoid());
    EXPECT_EQ (c.getEngineListener(), nullptr);
    EXPECT_FALSE (c.saveModulePreset ("name"));
    c.sayEngine ("k", 1);
    c.startFreeRunning();
    c.stopFreeRunning();
    c.setProfilingModule (true);
    c.requestModuleUpdate();
    c.refreshModuleGui();
    // Most of these hooks return nothing. Apart from returning normally, the empty folder is the
    // trace that shows the preset call stopped before creating directories.
    EXPECT_EQ (folder.path().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    dataFolderLocation::setOverride ({});
}

TEST (CircuitHooks, ReachModuleAndEngine)
{
    fakeEngine engine;
    fakeModule module (&engine);
    passFloat c ("t", 1, juce::ValueTree ("p"), nullptr, &module);
    c.requestModuleUpdate();
    // Comparing the whole list also fixes the count: one request leads to one reinitialisation.
    EXPECT_EQ (module.reinitialisations, juce::StringArray ("1111"));
    c.refreshModuleGui();
    EXPECT_EQ (module.guiRefreshes, 1);
    // This is the key that gives void when there is no module, so void there comes from the
    // missing engine and not from an unknown key.
    EXPECT_EQ ((int) c.askEngine ("known"), 42);
    c.sayEngine ("tuner", 3);
    EXPECT_EQ (engine.said, juce::StringArray ("tuner=3 record force"));
    c.startFreeRunning();
    c.stopFreeRunning();
    c.setProfilingModule (true);
    c.setProfilingModule (false);
    // The engine is handed the module, not the circuit that made the call.
    EXPECT_EQ (engine.freeRunning, std::vector<II_module*> { &module });
    EXPECT_EQ (engine.removed, std::vector<II_module*> { &module });
    // Switching profiling off passes a null module. The vector keeps both calls in order, so a
    // missing or repeated one would also fail.
    EXPECT_EQ (engine.profiling, (std::vector<II_module*> { &module, nullptr }));
    EXPECT_EQ (c.getEngineListener(), &engine);

    fakeModule orphan;  // a module outside any engine
    passFloat d ("t", 1, juce::ValueTree ("p"), nullptr, &orphan);
    EXPECT_TRUE (d.askEngine ("known").isVoid());
    // A module alone does not give the circuit a lock. With an engine the pointer is
    // &module.chainLock, here it stays null although the orphan has a chainLock of its own.
    EXPECT_EQ (d.circuitLock, nullptr);
}

TEST (CircuitHooks, SaveModulePresetWritesBelowTheModuleFolder)
{
    test::temporaryFolder folder;
    dataFolderLocation::setOverride (folder.path());
    fakeEngine engine;
    // The module's name becomes part of the path, so it carries separators and a parent step.
    // Taken literally it would split into several folders.
    fakeModule module (&engine, "Amp/../Head");
    passFloat c ("t", 1, juce::ValueTree ("p"), nullptr, &module);
    EXPECT_TRUE (c.saveModulePreset ("Crunch"));
    ASSERT_EQ (engine.savedFiles.size(), 1u);
    const auto file = engine.savedFiles[0];
    EXPECT_EQ (file.getFileName(), "Crunch.t4module");
    EXPECT_TRUE (file.getParentDirectory().isDirectory());
    EXPECT_TRUE (file.isAChildOf (folder.path().getChildFile ("module presets")));

    // Names cannot reach outside the module's folder.
    EXPECT_TRUE (c.saveModulePreset ("../../escape"));
    EXPECT_TRUE (engine.savedFiles[1].isAChildOf (file.getParentDirectory()));

    // A folder that cannot be created is reported through the module.
    folder.file ("module presets").deleteRecursively();
    // A plain file under the folder's name makes creating the directory fail without relying on
    // permissions. The real folder from the earlier saves has to be gone first.
    folder.file ("module presets").replaceWithText ("a file in the way");
    EXPECT_FALSE (c.saveModulePreset ("Crunch"));
    ASSERT_EQ (module.messages.size(), 1);
    // Only the start is compared, and what follows the line break is left open.
    EXPECT_TRUE (module.messages[0].startsWith ("Could not create folder for module presets.\n"));
    dataFolderLocation::setOverride ({});
}

TEST (CircuitPanel, RestrictedFlagStaysAndFactoryIsUsed)
{
    // The arguments belong to the tweak editor; the framework only passes them on.
    alignas (std::max_align_t) static const char storage[64] = {};
    // The bytes are never read as a real object. The reference just has to exist and be suitably
    // aligned to be passed through createPanel to the factory.
    const auto& arguments = *reinterpret_cast<const circuitPanelArguments*> (storage);
    passFloat c ("t");
    // With no factory set createPanel gives null, and a call with false leaves the flag clear.
    EXPECT_EQ (c.createPanel (arguments, false), nullptr);
    EXPECT_FALSE (c.tweakRestricted);
    // The variable is static so that the lambda can write to it without a capture, as a lambda
    // with captures does not convert to a plain function pointer.
    static II_circuit* seen = nullptr;
    jcCircuitCommon::setPanelFactory ([] (const juce::String&, II_circuit* circuit, const circuitPanelArguments&)
                                      -> circuitpanel* {
        seen = circuit;
        return nullptr;
    });
    c.createPanel (arguments, true);
    c.createPanel (arguments, false);
    // The flag is only switched on, never off: the calls pass true and then false, and it is still
    // set afterwards.
    EXPECT_TRUE (c.tweakRestricted);
    EXPECT_EQ (seen, &c);
    // The factory is static and outlives this test, so it is removed before other tests create
    // panels.
    jcCircuitCommon::setPanelFactory (nullptr);
}

TEST (ProcessFunctions, PlainFunctionThunk)
{
    static int calls = 0;
    auto pair = makePlainProcessFunction ([] { ++calls; });
    pair();
    pair();
    EXPECT_EQ (calls, 2);
    passFloat c ("t");
    auto mono = c.getProcessFunction (true);
    // The pair stores the address of the II_circuit part. The cast applies the same base
    // adjustment, which matters as soon as that part does not start the object.
    EXPECT_EQ (mono.object, static_cast<II_circuit*> (&c));
    EXPECT_EQ (mono.function, &callProcessMono);
    EXPECT_EQ (c.getProcessFunction (false).function, &callProcessStereo);
    EXPECT_EQ (c.fetchStepFunction (true), mono);  // no anti-aliasing: the plain function
}

// A digital circuit's kernel called directly, as the module's step table and oversampled groups call it, runs what
// the circuit runs, once, on the circuit: also when its circuit part lies behind another base and the kernel is
// overridden in the class holding both (the call must reach the whole object).
struct leadingBase
{
    virtual ~leadingBase() = default;
    // Together with the virtual table pointer this padding moves the passFloat part away from the
    // start of the object. A call that mixed up the two addresses would then miss outputs and
    // heard.
    double padding[3] {};
};

class passBehindABase : public leadingBase, public passFloat
{
public:
    using passFloat::passFloat;
    void processMono() override
    {
        // The base runs first because it fills outputs[0], which the next line reads.
        passFloat::processMono();
        heard += outputs[0].value.left;
    }
    void processStereo() override
    {
        passFloat::processStereo();
        heard += outputs[0].value.left + outputs[0].value.right;
    }
    // This lives outside the circuit part, so it changes only if the override was reached with a
    // correctly adjusted object. It accumulates, so a second run would show as well.
    float heard = 0.0f;
};

struct directKernelCase
{
    bool mono;
    bool behindABase;
    // GoogleTest builds the test's name from this, so it must be unique among the cases and free
    // of spaces and punctuation.
    const char* name;
};

class directKernels : public ::testing::TestWithParam<directKernelCase>
{
};

TEST_P (directKernels, runTheCircuitsOwnKernelOnceOnItsInput)
{
    const auto& c = GetParam();
    passFloat source ("source"), plain ("plain");
    passBehindABase behind ("behind");
    // Binding to passFloat lets both layouts share the rest of the test. For the derived object
    // this is already an address inside it, not its start.
    passFloat& circuit = c.behindABase ? behind : plain;
    source.outputs_ ({ "Out" });
    circuit.inputs_ ({ "In" }).outputs_ ({ "Out" });
    // The wire finds the input by its name, so the pins have to be declared before this.
    wire (source, 0, circuit, "In", "n");
    circuit.offset = 0.25f;
    const auto step = directKernel (circuit.getProcessFunction (c.mono));
    // The source is never run; its output is written by hand after the kernel was fetched. The
    // kernel must therefore read through the wire when called and not keep an earlier value.
    source.outputs[0].value = { 0.5f, -1.5f };
    step();
    EXPECT_EQ (circuit.runs, 1);
    // The offset is added to the input: 0.5 + 0.25 = 0.75 on the left, and -1.5 + 0.25 = -1.25 on
    // the right in stereo.
    EXPECT_EQ (circuit.outputs[0].value.left, 0.75f);
    if (! c.mono)
    {
        EXPECT_EQ (circuit.outputs[0].value.right, -1.25f);
    }
    if (c.behindABase)
    {
        // Mono adds the left output alone, 0.75. Stereo adds both sides, 0.75 - 1.25 = -0.5.
        EXPECT_EQ (behind.heard, c.mono ? 0.75f : -0.5f);
    }
}

const directKernelCase directKernelCases[] = {
    { true, false, "mono" },
    { false, false, "stereo" },
    { true, true, "monoBehindABase" },
    { false, true, "stereoBehindABase" },
};

INSTANTIATE_TEST_SUITE_P (formsAndLayouts, directKernels, ::testing::ValuesIn (directKernelCases),
                          [] (const ::testing::TestParamInfo<directKernelCase>& info) { return std::string (info.param.name); });

// ---- module input and output circuits ------------------------------------------------------------------------

template <class C>
std::unique_ptr<C> makeIo (const juce::String& type, II_module* module = nullptr)
{
    // The circuit gets a tree of its own, so gains set in one test object do not show up in
    // another. Declaring the parameters afterwards puts the default gain into it.
    auto c = std::make_unique<C> (type, 1, juce::ValueTree ("p"), nullptr, module);
    c->declareParameters();
    return c;
}

TEST (ModuleIo, GainFromDecibels)
{
    struct row
    {
        // The gain is exp (dB / 8.656), so 8.656 dB gives e. The last row is the system's value
        // for minus infinity and must give exactly 0, which mutes the signal.
        double dB, gain;
    } rows[] = { { 0.0, 1.0 }, { 8.656, std::exp (1.0) }, { -3.4028234663852886e38, 0.0 } };
    for (auto& r : rows)
    {
        auto f = makeIo<moduleinput<float>> ("moduleinput");
        auto d = makeIo<moduleoutput<double>> ("moduleoutput");
        f->setParameter (circuitGainParameter, r.dB, true);
        d->setParameter (circuitGainParameter, r.dB, true);
        f->prepare();
        d->prepare();
        // The float circuit must hold the double result rounded to float, so the comparison is
        // exact.
        EXPECT_EQ (f->gainFactor, (float) r.gain) << r.dB;
        EXPECT_EQ (d->gainFactor, r.gain) << r.dB;
    }
    auto declared = makeIo<moduleinput<float>> ("moduleinput");
    // The type is checked too, since a transformed value takes the type of the stored one and an
    // int would be rounded to whole decibels.
    EXPECT_TRUE (declared->getParameter (circuitGainParameter).equalsWithSameType (0.0));
}

TEST (ModuleIo, InputCopiesTheBlockToItsPin)
{
    auto in = makeIo<moduleinput<double>> ("moduleinput");
    in->setParameter (circuitGainParameter, 8.656, true);
    in->prepare();
    float left[] = { 1.0f, -0.5f }, right[] = { 2.0f, 4.0f };
    // The right buffer may be null as long as only processMono runs, because mono does not touch
    // it.
    in->setBlockBuffers (left, nullptr);
    in->processMono();
    EXPECT_EQ (in->outputs[0].value.left, (float) std::exp (1.0));
    EXPECT_EQ (in->outputs[0].value.right, in->outputs[0].value.left);
    // One process call consumes one sample and moves the cursor on by one.
    EXPECT_EQ (in->blockCursorLeft, left + 1);

    // New buffers put the cursors back at their start, so the two stereo calls read index 0 and
    // then index 1. The pin keeps the second sample, -0.5 and 4.0 times e.
    in->setBlockBuffers (left, right);
    in->processStereo();
    in->processStereo();
    EXPECT_EQ (in->outputs[0].value.left, (float) (-0.5 * std::exp (1.0)));
    EXPECT_EQ (in->outputs[0].value.right, (float) (4.0 * std::exp (1.0)));
    EXPECT_EQ (in->blockCursorRight, right + 2);
    EXPECT_EQ (in->getOutputPinName (0), "MODULEINPUT");
    // The pin is an output, so looking up its name among the inputs finds nothing.
    EXPECT_EQ (in->getInputPinIndex ("MODULEINPUT"), -1);
}

TEST (ModuleIo, OutputWritesItsPinToTheBlock)
{
    for (bool doublePrecision : { false, true })
    {
        std::unique_ptr<jcCircuitCommon> out;
        if (doublePrecision)
            out = makeIo<moduleoutput<double>> ("moduleoutput");
        else
            out = makeIo<moduleoutput<float>> ("moduleoutput");
        // The expression is applied when the value is read and the stored value stays as it is:
        // about 3 dB is stored, 6 dB is used, and prepare turns that into a gain of 2.
        out->setTransformation (circuitGainParameter, "x * 2", true);
        out->storeParameter (circuitGainParameter, std::log (2.0) * 8.656 / 2.0, true);  // doubled: gain 2
        out->prepare();
        passFloat source ("s");
        source.outputs_ ({ "Out" });
        wire (source, 0, *out, "MODULEOUTPUT", "n");
        source.outputs[0].value = { 0.5f, -0.25f };
        float left[2] = {}, right[2] = {};
        out->setBlockBuffers (left, right);
        out->processStereo();
        EXPECT_FLOAT_EQ (left[0], 1.0f);
        EXPECT_FLOAT_EQ (right[0], -0.5f);
        out->processMono();
        EXPECT_FLOAT_EQ (left[1], 1.0f);
        // Mono writes only the left buffer, so the right one keeps the zero it was initialised
        // with.
        EXPECT_EQ (right[1], 0.0f);
    }
}

TEST (ModuleIo, GainChangeWaitsForTheChainLockAndUsesTheTransformation)
{
    fakeEngine engine;
    engine.prepared = true;
    fakeModule module (&engine);
    auto out = makeIo<moduleoutput<float>> ("moduleoutput", &module);
    out->setTransformation (circuitGainParameter, "x * 2", true);
    out->prepare();
    EXPECT_EQ (out->gainFactor, 1.0f);
    EXPECT_EQ (out->setParameter (circuitGainParameter, 8.656 / 2.0, true), 0);
    // No second prepare is needed: setParameter itself updates the factor, from 4.328 stored and
    // doubled to 8.656, which gives e.
    EXPECT_FLOAT_EQ (out->gainFactor, (float) std::exp (1.0));
    EXPECT_EQ (out->parameterChanged ("other", 1.0), 0);

    // While the audio thread holds the chain lock, the change waits.
    std::atomic<bool> done { false };
    {
        const juce::ScopedLock hold (module.chainLock);
        // The change has to come from another thread, because a juce::CriticalSection lets the
        // thread that holds it enter again and nothing would wait.
        std::thread writer ([&] {
            out->setParameter (circuitGainParameter, 0.0, true);
            done = true;
        });
        // The pause gives the writer time to reach the lock. Had it not been blocked, done would
        // be set by now.
        juce::Thread::sleep (50);
        EXPECT_FALSE (done.load());
        EXPECT_FLOAT_EQ (out->gainFactor, (float) std::exp (1.0));
        // The lock must be released before join, or both threads would wait for each other. At the
        // end of the scope release takes the lock again and hold then gives it up, so the calls
        // stay balanced.
        const juce::ScopedUnlock release (module.chainLock);
        writer.join();
    }
    EXPECT_TRUE (done.load());
    EXPECT_EQ (out->gainFactor, 1.0f);
}

TEST (ModuleIo, OutzOfInputsAndNoForwarding)
{
    for (auto* name : { "moduleinput", "moduleinput secondary", "moduleinput third", "moduleinput fourth",
                        "moduleinput fifth", "moduleinput chaininput" })
        EXPECT_EQ ((double) makeIo<moduleinput<float>> (name)->getOutputMeta (0, "outz"), 25000.0) << name;

    auto in = makeIo<moduleinput<float>> ("moduleinput");
    passFloat listener ("l");
    listener.inputs_ ({ "In" });
    wire (*in, 0, listener, "In", "n");
    // The listener is wired to the output and would record a forwarded change. The notification
    // has to end at the input circuit.
    in->parameterChanged ("<meta>", "outz");
    EXPECT_TRUE (listener.changes.isEmpty());
}

// ---- registry (framework part) -------------------------------------------------------------------------------

void describeNothing (juce::String&, juce::String&, juce::String&, juce::String&) {}

// The registry takes a plain function pointer, which cannot carry a case number. As a template
// parameter, the number gives a separate function for each text.
template <int Case>
void describeCase (juce::String& keywords, juce::String& categories, juce::String& description,
                   juce::String& version)
{
    static const char* texts[] = { "One", "", "A\nB", "A\n", "A\r\nB\rC", "\n", "A\n\nB" };
    categories = texts[Case];
    keywords = Case == 0 ? "kw1 kw2" : "";
    description = "d";
    version = "140618";
}

TEST (Registry, CategoriesAndSearchText)
{
    struct row
    {
        circuitDescribeFunction describe;
        // The text is split at "\n", "\r" and "\r\n", with the last counted as one break. Empty
        // lines are kept, so "A\n" gives "A" and "", while an entirely empty text becomes "Test".
        juce::StringArray categories;
    } rows[] = {
        { &describeCase<0>, { "One" } },
        { &describeCase<1>, { "Test" } },
        { &describeCase<2>, { "A", "B" } },
        { &describeCase<3>, { "A", "" } },
        { &describeCase<4>, { "A", "B", "C" } },
        { &describeCase<5>, { "", "" } },
        { &describeCase<6>, { "A", "", "B" } },
        { &describeNothing, { "Test" } },
    };
    for (auto& r : rows)
    {
        circuitRegistryEntry entry ("name", nullptr, nullptr, r.describe);
        EXPECT_EQ (entry.categories, r.categories) << entry.categories.joinIntoString ("|");
    }
    EXPECT_EQ (circuitRegistryEntry ("name", nullptr, nullptr, &describeCase<0>).searchText, "name kw1 kw2");
    // The space between name and keywords stays even when there are no keywords.
    EXPECT_EQ (circuitRegistryEntry ("name", nullptr, nullptr, &describeCase<1>).searchText, "name ");
}

TEST (Registry, IoCircuitsInOrderAndCreation)
{
    circuitRegistry registry;
    registerIoCircuits (registry);
    const juce::StringArray names { "moduleinput",       "moduleinput secondary", "moduleinput third",
                                    "moduleinput fourth", "moduleinput fifth",     "moduleinput chaininput",
                                    "moduleoutput",      "moduleoutput secondary" };
    ASSERT_EQ (registry.size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        const auto& e = registry[(size_t) i];
        EXPECT_EQ (e.name, names[i]);
        EXPECT_EQ (e.categories, juce::StringArray ("IO circuits"));
        EXPECT_EQ (e.searchText, names[i] + (i < 6 ? " io input" : " io output"));
        EXPECT_EQ (e.version, (i == 0 || i == 1 || i >= 6) ? "140618" : "150511");
        EXPECT_TRUE (e.description.startsWith ("This represent"));
    }
    EXPECT_EQ (registry[0].description, "This represent the input to your schematic. It is mandatory.");

    juce::ValueTree tree ("p");
    // The caller owns the returned pointer, hence the unique_ptr. The true asks for the double
    // version. The tree is a shared handle, so what the circuit declares is visible in the local
    // variable.
    std::unique_ptr<II_circuit> d (createCircuitFrom (registry, true, "moduleoutput secondary", 4, tree, nullptr,
                                                      nullptr));
    ASSERT_NE (d, nullptr);
    EXPECT_TRUE (d->bIs64bit);
    EXPECT_EQ (d->getId(), 4);
    EXPECT_EQ (d->getTypeName(), "moduleoutput secondary");
    EXPECT_TRUE (tree.hasProperty (circuitGainParameter));  // declareParameters ran
    EXPECT_EQ (d->getInputPinName (0), "MODULEOUTPUT");

    std::unique_ptr<II_circuit> f (createCircuitFrom (registry, false, "moduleinput", 1, {}, nullptr, nullptr));
    ASSERT_NE (f, nullptr);
    EXPECT_FALSE (f->bIs64bit);
    // Names must match exactly: a different case or a trailing space gives null and not the
    // nearest circuit.
    EXPECT_EQ (createCircuitFrom (registry, false, "ModuleInput", 1, {}, nullptr, nullptr), nullptr);
    EXPECT_EQ (createCircuitFrom (registry, false, "moduleinput ", 1, {}, nullptr, nullptr), nullptr);

    // Values already in the tree survive the declaration of defaults.
    juce::ValueTree restored ("p");
    restored.setProperty (circuitGainParameter, -6.0, nullptr);
    std::unique_ptr<II_circuit> r (createCircuitFrom (registry, false, "moduleinput", 1, restored, nullptr,
                                                      nullptr));
    // Declaring a default adds it only where the property is missing. Otherwise a restored -6 dB
    // would fall back to 0.
    EXPECT_EQ ((double) r->getParameter (circuitGainParameter), -6.0);
}
} // namespace
} // namespace tubeforge
