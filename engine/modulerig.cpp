// The profiler's rig over its own module.

#include "engine/modulerig.h"

#include "engine/engine.h"

#include "tonematch/profiler/profilerrigs.h"

#include <algorithm>

namespace tubeforge
{
// Lets the profiler play test signals through a private copy of a module and later carry the
// learnt control values back to the live one. The constructor only snapshots the live module; the
// copy is built from that snapshot on the first render or control access. Control changes go to
// the copy and are remembered in moved, and commit replays them on the live module if it still
// exists.
moduleRig::moduleRig (jcModule& module) : live (&module), liveToken (module.getLifeToken())
{
    uuid = module.getModuleUuid();
    if (auto* archive = module.getArchive())
    {
        archivePath = archive->getPath();
        archiveIsFolder = archive->isFolder();
    }
    // The state writer's order: the stored data first (it may store parameters), then the state.
    module.getOptionalPayload (payload);
    state = module.getState ({});
    resamplePreference = module.getResamplePreference();
    rate = module.getSampleRate();
}

moduleRig::~moduleRig() = default;

bool moduleRig::ensureCopy()
{
    if (copy != nullptr)
        return true;
    if (copyFailed)
        return false;
    // Set before the attempt, so every early return below leaves it set and later calls fail at
    // once instead of rebuilding. Only success clears it.
    copyFailed = true;
    // Written as a negated comparison so that NaN is refused as well as zero and negative rates.
    if (! (rate > 0.0f))
        return error = "The module has no sample rate yet.", false;
    std::unique_ptr<jSimpleArchive> archive;
    if (archiveIsFolder)
        archive = std::make_unique<jSimpleArchiveDirectory>();
    else
        archive = std::make_unique<jSimpleArchive>();
    if (archivePath.isNotEmpty())
        archive->open (archivePath);
    if (archivePath.isEmpty() || ! archive->isValid())
        return error = "The module's archive " + archivePath + " cannot be opened.", false;
    // release() hands the archive over as a raw pointer, so the unique_ptr no longer deletes it.
    // The state goes in as a fresh copy, leaving the snapshot untouched.
    auto module = std::make_unique<jcModule> (nullptr, archive.release(), state.createCopy(), payload, uuid,
                                              resamplePreference, 0, false);
    if (module->isBroken())
        return error = "The module's circuits cannot be built.", false;
    module->setDetachedRate (rate);
    module->setChannelsInUse (1);
    for (auto* c : module->getCircuits())
        tonematch::passProfilerThrough (*c);
    module->reset();
    // Stored only once fully prepared, so a non-null copy is always ready to use.
    copy = std::move (module);
    copyFailed = false;
    return true;
}

bool moduleRig::render (const tonematch::clip& input, tonematch::clip& output)
{
    if (! ensureCopy())
        return false;
    // Clears what the previous render left behind, so takes do not run into each other.
    copy->reset();
    output.assign (input.size(), 0.0f);
    stereobuffer block;
    block.grow (blockSize);
    block.channels = 1;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        // The last block may be short: an input of two and a half blocks ends with n at half a
        // block.
        const int n = (int) std::min<size_t> (blockSize, input.size() - start);
        std::copy (input.data() + start, input.data() + start + (size_t) n, block.left.data);
        copy->process (&block, nullptr, nullptr, nullptr, nullptr, n, 1, true);
        std::copy (block.left.data, block.left.data + n, output.data() + start);
    }
    return true;
}

double moduleRig::getControl (const juce::String& name)
{
    if (! ensureCopy())
        return 0.5;
    const auto value = copy->getParameterValue (name);
    // A name the copy doesn't know reads as 0.5, the same as when no copy could be built.
    return value.isVoid() ? 0.5 : (double) value;
}

void moduleRig::setControl (const juce::String& name, double value)
{
    if (! ensureCopy() || copy->getParameterValue (name).isVoid())
        return;
    // Only values the copy accepted are kept, and a later value for the same name replaces the
    // earlier one.
    if (copy->paramToCoreInternal (name, value, false))
        moved[name] = value;
}

void moduleRig::commit()
{
    // The live module may be gone by now, so the token is checked before the raw pointer is
    // touched.
    if (liveToken.expired())
        return;
    // A learnt response is a change of the preset, whether or not a control moved: loading another preset over it
    // asks first.
    if (auto* engine = dynamic_cast<jcEngine*> (live->getEngine()))
        engine->markPresetModified (true, "profileLearnt");
    if (moved.empty())
        return;
    for (const auto& [name, value] : moved)
        live->paramToCoreInternal (name, value, false);
    live->refreshGUI();
}

void installProfilerRigs (jcModule& module)
{
    // The factory keeps a plain pointer, so the module must still exist whenever it is called.
    // Each call takes a new snapshot of the module as it is then.
    for (auto* c : module.getCircuits())
        tonematch::installRigFactory (*c, [m = &module] { return std::make_unique<moduleRig> (*m); });
}
} // namespace tubeforge
