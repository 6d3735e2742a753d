// The amplifier profiler's side in the engine: the rig over the profiler's own module (a private copy with the
// profiler passed through renders the bare amplifier, its gain controls move and reach the module when committed),
// the engine's installation of that rig, and the module's routing values a profiler sets.

#include "tests/engine/enginefixture.h"

#include "circuits/registry/registerall.h"
#include "engine/modulerig.h"
#include "framework/circuit.h"
#include "storage/catalogue.h"
#include "tonematch/profiler/tmx_profiler.h"

#include <cmath>

namespace tubeforge::test
{
namespace
{
// tests/modules/profiled: input gain "GAIN_PRIMARY" (x 4) -> tube stage -> "MASTER" (x 0.02) -> tmx_profiler -> out.
const char* const profiledUuid = "7e57000000000000000000000000000e";
constexpr double sampleRate = 48000.0;

// The profiler's generic cabinet in the test data folder, so that a profiler in normal operation changes the sound.
void installProfilerTemplates()
{
    const auto templates = dataFolderLocation::factory().getChildFile ("profiles/tmx2_templates");
    ASSERT_TRUE (templates.getChildFile ("generic_cab.opus").existsAsFile()) << "the factory data is not built";
    templates.copyDirectoryTo (testDataFolder().getChildFile ("profiles/tmx2_templates"));
}

// Decaying 220 Hz bursts at two levels.
tonematch::clip bursts (double seconds = 0.5)
{
    tonematch::clip x ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) (i % 12000) / sampleRate;
        const double level = (i / 12000) % 2 == 0 ? 0.5 : 0.1;
        x[i] = (float) (level * std::exp (-t * 8.0) * std::sin (2.0 * M_PI * 220.0 * t));
    }
    return x;
}

// A module outside any engine from a network text, running at the test rate.
std::unique_ptr<jcModule> detachedModule (const temporaryFolder& tmp, const juce::String& network)
{
    const auto folder = tmp.file ("network" + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
    folder.createDirectory();
    folder.getChildFile ("circuitnetwork.xml").replaceWithText (network);
    registerAllCircuits();
    auto* archive = new jSimpleArchiveDirectory();
    archive->open (folder.getFullPathName());
    auto module = std::make_unique<jcModule> (nullptr, archive, juce::ValueTree ("module"), juce::MemoryBlock(),
                                              "00000000000000000000000000000000", 0, 0, false);
    module->setDetachedRate ((float) sampleRate);
    module->reset();
    return module;
}

juce::String profiledNetwork() { return sourceTree().getChildFile ("tests/modules/profiled/circuitnetwork.xml").loadFileAsString(); }

// The same amplifier without the profiler: the output reads the master directly.
juce::String bareNetwork()
{
    auto xml = juce::parseXML (profiledNetwork());
    for (auto* c : xml->getChildIterator())
        if (c->getStringAttribute ("stockname") == "tmx_profiler")
        {
            xml->removeChildElement (c, true);
            break;
        }
    return xml->toString().replace ("MODULEOUTPUT=\"out\"", "MODULEOUTPUT=\"amp\"");
}

tonematch::clip render (jcModule& module, const tonematch::clip& input)
{
    tonematch::clip out (input.size());
    stereobuffer block;
    block.grow (256);
    for (size_t start = 0; start < input.size(); start += 256)
    {
        const int n = (int) std::min<size_t> (256, input.size() - start);
        std::copy (input.data() + start, input.data() + start + n, block.left.data);
        module.process (&block, nullptr, nullptr, nullptr, nullptr, n, 1, true);
        std::copy (block.left.data, block.left.data + n, out.data() + start);
    }
    return out;
}

double largestDifference (const tonematch::clip& a, const tonematch::clip& b)
{
    double worst = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, (double) std::abs (a[i] - b[i]));
    return worst;
}

double rms (const tonematch::clip& x)
{
    double sum = 0.0;
    for (float v : x)
        sum += (double) v * v;
    return std::sqrt (sum / (double) std::max<size_t> (1, x.size()));
}

II_circuit* profilerOf (jcModule& module)
{
    for (auto* c : module.getCircuits())
        if (c->getTypeName() == "tmx_profiler")
            return c;
    return nullptr;
}

juce::String lastProfilerMessage (II_circuit& circuit)
{
    if (auto* p = dynamic_cast<tonematch::tmx_profiler<float>*> (&circuit))
        return p->getLastMessage();
    if (auto* p = dynamic_cast<tonematch::tmx_profiler<double>*> (&circuit))
        return p->getLastMessage();
    return "not a profiler";
}

void setControl (engineWorld& w, jcModule& module, const char* name, double value)
{
    ASSERT_TRUE (module.paramToCoreInternal (name, value, false));
    w.engine->getParamThread().deliverQueued();
}
} // namespace

TEST (profilerRig, rendersTheBareAmplifierOfItsModule)
{
    installProfilerTemplates();
    engineWorld w (sampleRate);
    auto* live = w.insert (profiledUuid);
    ASSERT_NE (live, nullptr);
    setControl (w, *live, "GAIN_PRIMARY", 0.7);
    moduleRig rig (*live);
    EXPECT_EQ (rig.getSampleRate(), sampleRate);

    const auto input = bursts();
    tonematch::clip out;
    ASSERT_TRUE (rig.render (input, out)) << rig.getError();
    temporaryFolder tmp;
    auto bare = detachedModule (tmp, bareNetwork());
    // Outside an engine a value is applied by the next update passes.
    ASSERT_TRUE (bare->paramToCoreInternal ("GAIN_PRIMARY", 0.7, false));
    bare->reset();
    const auto expected = render (*bare, input);
    EXPECT_GT (rms (expected), 1e-3);
    EXPECT_LT (largestDifference (out, expected), 1e-4);

    // Each render starts from the copy's rest state.
    tonematch::clip again;
    ASSERT_TRUE (rig.render (input, again));
    EXPECT_LT (largestDifference (again, out), 1e-6);

    // The module with its profiler in normal operation sounds different (the generic cabinet): the match above is
    // the copy's pass-through, not a profiler that happens to leave the sound alone.
    auto withProfiler = detachedModule (tmp, profiledNetwork());
    ASSERT_TRUE (withProfiler->paramToCoreInternal ("GAIN_PRIMARY", 0.7, false));
    withProfiler->reset();
    EXPECT_GT (largestDifference (render (*withProfiler, input), expected), 1e-2);
}

TEST (profilerRig, movesTheControlsOfItsCopyAndHandsThemToTheModuleWhenCommitted)
{
    engineWorld w (sampleRate);
    auto* live = w.insert (profiledUuid);
    ASSERT_NE (live, nullptr);
    setControl (w, *live, "GAIN_PRIMARY", 0.6);
    setControl (w, *live, "MASTER", 0.8);
    moduleRig rig (*live);
    EXPECT_NEAR (rig.getControl ("GAIN_PRIMARY"), 0.6, 1e-9);
    EXPECT_NEAR (rig.getControl ("MASTER"), 0.8, 1e-9);
    // A control the module does not have reads 0.5 and is not set.
    EXPECT_EQ (rig.getControl ("GAIN_SECONDARY"), 0.5);
    rig.setControl ("GAIN_SECONDARY", 0.9);
    EXPECT_EQ (rig.getControl ("GAIN_SECONDARY"), 0.5);

    const auto input = bursts();
    tonematch::clip before, after;
    ASSERT_TRUE (rig.render (input, before));
    rig.setControl ("MASTER", 0.4);
    EXPECT_NEAR (rig.getControl ("MASTER"), 0.4, 1e-9);
    ASSERT_TRUE (rig.render (input, after));
    // The master is linear after the stage: half the master, half the output.
    EXPECT_NEAR (rms (after) / rms (before), 0.5, 0.01);

    // The live module keeps its value until the analysis is committed.
    EXPECT_NEAR ((double) live->getParameterValue ("MASTER"), 0.8, 1e-9);
    rig.commit();
    EXPECT_NEAR ((double) live->getParameterValue ("MASTER"), 0.4, 1e-9);
    EXPECT_NEAR ((double) live->getParameterValue ("GAIN_PRIMARY"), 0.6, 1e-9);
    EXPECT_TRUE (live->getParameterValue ("GAIN_SECONDARY").isVoid());
}

TEST (profilerRig, aCommitAfterItsModuleIsGoneChangesNothing)
{
    engineWorld w (sampleRate);
    auto* live = w.insert (profiledUuid);
    ASSERT_NE (live, nullptr);
    auto rig = std::make_unique<moduleRig> (*live);
    rig->setControl ("MASTER", 0.3);
    w.engine->deleteModule (live, true);
    w.run (512, 0.0f, 0.0f);
    rig->commit();
    EXPECT_EQ (w.engine->getNumModules (0, 0), 0);
}

TEST (profilerRig, aModuleWithoutARateGivesNoRig)
{
    temporaryFolder tmp;
    auto module = detachedModule (tmp, profiledNetwork());
    module->setDetachedRate (-1.0f);
    moduleRig rig (*module);
    tonematch::clip out;
    EXPECT_FALSE (rig.render (bursts (0.1), out));
    EXPECT_TRUE (rig.getError().isNotEmpty());
}

TEST (profilerRig, theEngineGivesEveryProfilerItBuildsTheRigOfItsModule)
{
    engineWorld w (sampleRate);
    auto* live = w.insert (profiledUuid);
    ASSERT_NE (live, nullptr);
    auto* inEngine = profilerOf (*live);
    ASSERT_NE (inEngine, nullptr);
    temporaryFolder tmp;
    auto detached = detachedModule (tmp, profiledNetwork());
    auto* outside = profilerOf (*detached);
    ASSERT_NE (outside, nullptr);
    // A live test with a recording that does not exist: the profiler gets as far as the recording only with a rig.
    const auto missing = tmp.file ("missing.wav").getFullPathName();
    // A module's command starts its work on the message thread, after the module has handed it over.
    const auto answerOf = [] (II_circuit& profiler) {
        for (int i = 0; i < 200 && lastProfilerMessage (profiler).isEmpty(); ++i)
            pumpMessages (10);
        return lastProfilerMessage (profiler);
    };
    outside->parameterChanged ("iConcludeLiveTest", missing);
    EXPECT_EQ (answerOf (*outside), "The modelled amplifier could not be rendered.");
    inEngine->parameterChanged ("iConcludeLiveTest", missing);
    EXPECT_TRUE (answerOf (*inEngine).isNotEmpty());
    EXPECT_NE (lastProfilerMessage (*inEngine), "The modelled amplifier could not be rendered.");
}

// The routing values, on a module outside any engine (the module's own processing), in blocks of 256; every play
// starts from the update passes (which apply the values set before).
struct routedModule
{
    explicit routedModule (const juce::String& network = profiledNetwork()) : module (detachedModule (tmp, network)) {}

    // A reset prepares the profiler again, which puts the routing of normal operation back; the routing a test
    // chose is set again after it, as the wizard sets its own.
    tonematch::clip play (const tonematch::clip& input)
    {
        module->reset();
        for (const auto& [name, value] : routing)
            set (name.toRawUTF8(), value);
        return render (*module, input);
    }
    void set (const char* name, const juce::var& value)
    {
        ASSERT_TRUE (module->paramToCoreInternal (name, value, false));
        if (juce::String (name).containsIgnoreCase ("_EXTERNAL") || juce::String (name) == "MODULE_OUTPUT_GAIN")
            routing[name] = value;
    }

    std::map<juce::String, juce::var> routing;

    temporaryFolder tmp;
    std::unique_ptr<jcModule> module;
};

TEST (moduleRouting, theValuesReadBackAsTheProfilerSetsThem)
{
    routedModule r;
    EXPECT_EQ ((double) r.module->getParameterValue ("MODULE_OUTPUT_GAIN"), 1.0);
    EXPECT_EQ ((int) r.module->getParameterValue ("TMX_INPUT_EXTERNAL"), 0);
    EXPECT_EQ ((int) r.module->getParameterValue ("MODULE_INPUT_EXTERNAL"), 1);
    r.set ("MODULE_OUTPUT_GAIN", 0.0);
    r.set ("TMX_INPUT_EXTERNAL", 1);
    r.set ("MODULE_INPUT_EXTERNAL", 0);
    EXPECT_EQ ((double) r.module->getParameterValue ("MODULE_OUTPUT_GAIN"), 0.0);
    EXPECT_EQ ((int) r.module->getParameterValue ("TMX_INPUT_EXTERNAL"), 1);
    EXPECT_EQ ((int) r.module->getParameterValue ("MODULE_INPUT_EXTERNAL"), 0);
    // A value that is not a finite number changes nothing; a gain beyond 0 .. 1 is held to it.
    EXPECT_FALSE (r.module->paramToCoreInternal ("MODULE_OUTPUT_GAIN", "loud", false));
    EXPECT_EQ ((double) r.module->getParameterValue ("MODULE_OUTPUT_GAIN"), 0.0);
    r.set ("MODULE_OUTPUT_GAIN", 3.0);
    EXPECT_EQ ((double) r.module->getParameterValue ("MODULE_OUTPUT_GAIN"), 1.0);
}

TEST (moduleRouting, theOutputGainScalesAndMutesTheModule)
{
    routedModule r;
    const auto input = bursts();
    const auto open = r.play (input);
    ASSERT_GT (rms (open), 1e-3);
    r.set ("MODULE_OUTPUT_GAIN", 0.0);
    EXPECT_EQ (rms (r.play (input)), 0.0);
    r.set ("MODULE_OUTPUT_GAIN", 0.5);
    const auto half = r.play (input);
    for (size_t i = 0; i < input.size(); i += 97)
        ASSERT_NEAR (half[i], 0.5f * open[i], 1e-6f) << "sample " << i;
    r.set ("MODULE_OUTPUT_GAIN", 1.0);
    EXPECT_LT (largestDifference (r.play (input), open), 1e-6);
}

TEST (moduleRouting, anInputCutOffSoundsLikeSilenceComingIn)
{
    routedModule r;
    const auto input = bursts();
    const auto silent = r.play (tonematch::clip (input.size(), 0.0f));
    r.set ("MODULE_INPUT_EXTERNAL", 0);
    EXPECT_LT (largestDifference (r.play (input), silent), 1e-9);
    r.set ("MODULE_INPUT_EXTERNAL", 1);
    EXPECT_GT (largestDifference (r.play (input), silent), 1e-2);
}

TEST (moduleRouting, anExternalProfilerInputHearsTheModuleInputInsteadOfTheAmplifier)
{
    routedModule r;
    const auto input = bursts();
    r.set ("GAIN_PRIMARY", 0.8);
    const auto throughAmp = r.play (input);
    r.set ("TMX_INPUT_EXTERNAL", 1);
    const auto external = r.play (input);
    EXPECT_GT (largestDifference (external, throughAmp), 1e-2);
    // The amplifier's controls no longer reach the output, and the profiler hears the input itself: the module
    // sounds like the profiler alone.
    r.set ("GAIN_PRIMARY", 0.2);
    EXPECT_LT (largestDifference (r.play (input), external), 1e-9);
    auto xml = juce::parseXML (profiledNetwork());
    for (int i = xml->getNumChildElements(); --i >= 0;)
    {
        const auto type = xml->getChildElement (i)->getStringAttribute ("stockname");
        if (type == "simplegain" || type.startsWith ("tubecircuit"))
            xml->removeChildElement (xml->getChildElement (i), true);
    }
    routedModule alone (xml->toString().replace ("In=\"amp\"", "In=\"in\""));
    const auto profilerAlone = alone.play (input);
    EXPECT_GT (rms (profilerAlone), 1e-3);
    EXPECT_LT (largestDifference (external, profilerAlone), 1e-6);
    // Back to the network's wiring: the amplifier sounds again as before.
    r.set ("GAIN_PRIMARY", 0.8);
    r.set ("TMX_INPUT_EXTERNAL", 0);
    EXPECT_LT (largestDifference (r.play (input), throughAmp), 1e-6);
}
} // namespace tubeforge::test
