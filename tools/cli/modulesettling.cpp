#include "tools/cli/modulesettling.h"

#include "engine/engine.h"
#include "engine/module.h"
#include "hosts/plugin/processor.h"
#include "storage/archive.h"


#include <algorithm>
#include <memory>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
// The index of the child of `state` for circuit `suid`, or -1.
int circuitChild (const juce::ValueTree& state, int suid)
{
    for (int i = 0; i < state.getNumChildren(); ++i)
        if (state.getChild (i).hasType ("circuit") && (int) state.getChild (i).getProperty ("suid", -1) == suid)
            return i;
    return -1;
}
} // namespace

juce::ValueTree settledDefaultState (const juce::File& archive, const juce::ValueTree& defaultState, bool& changed,
                                     std::ostream& err)
{
    changed = false;
    auto opened = std::make_unique<jSimpleArchive>();
    opened->open (archive.getFullPathName());
    const auto meta = opened->isValid() ? opened->readXml ("meta.xml") : nullptr;
    const auto uuid = meta != nullptr ? meta->getStringAttribute ("UUID") : juce::String();
    if (uuid.isEmpty())
        return defaultState;

    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->setNonRealtime (true);
    auto* module = engine->insertModule (opened.release(), uuid, 0, 0, {}, {}, -1, false);
    if (module == nullptr)
    {
        err << "pack-module: " << archive.getFullPathName() << " does not load; its default state stays as described\n";
        return defaultState;
    }
    int rounds = module->getSupplyRounds();
    processor->prepareToPlay (48000.0, 512);
    engine->getParamThread().deliverQueued();
    // A module whose supply passes settle in their first round (none of its circuits reads a supply, or they find
    // nothing to change) loads as quickly from its description: its state stays as described.
    rounds = std::max (rounds, module->getSupplyRounds());
    if (rounds <= 1)
    {
        processor->releaseResources();
        return defaultState;
    }

    // Each analysed circuit's parameters as the load left them, every one in the order the circuit holds them: what
    // the passes worked out beside the description's values and those the circuit's class starts from, as a state
    // saved after the load holds them (such a state plays as the load did).
    auto settled = defaultState.isValid() ? defaultState.createCopy() : juce::ValueTree ("defaultpreset");
    for (auto* c : module->getCircuits())
    {
        if (c->isDigital())
            continue;
        const auto now = c->getParameters();
        const int index = circuitChild (settled, c->getId());
        if (index >= 0 && settled.getChild (index).isEquivalentTo (now))
            continue;
        if (index >= 0)
            settled.removeChild (index, nullptr);
        settled.addChild (now.createCopy(), index, nullptr);
        changed = true;
    }
    processor->releaseResources();
    return changed ? settled : defaultState;
}
} // namespace tubeforge::cli
