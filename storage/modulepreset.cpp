// Module preset files (".t4module"): one state record per file.

#include "storage/modulepreset.h"

#include "storage/engineinterface.h"
#include "storage/filegate.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "storage/staterecord.h"

namespace tubeforge
{
juce::File modulePresetFolder (const juce::String& moduleName)
{
    // An empty File passes the refusal on: modulePresetFile tests for it, and saveModulePreset
    // returns false for it.
    if (! isSafePathId (moduleName))
        return {};
    return dataFolder().getChildFile ("module presets").getChildFile (moduleName);
}

juce::File modulePresetFile (const juce::String& moduleName, const juce::String& presetName)
{
    const auto folder = modulePresetFolder (moduleName);
    // The preset name is tested bare and with its extension, because the longer form is the name
    // that reaches the disk.
    if (folder == juce::File() || ! isSafePathId (presetName) || ! isSafePathId (presetName + modulePresetExtension))
        return {};
    return folder.getChildFile (presetName + modulePresetExtension);
}

// Builds the whole record in memory before the target file is touched, so a failure while
// collecting or encoding leaves an existing preset as it was. A null module or empty file returns
// false without a message; a bad file name or a failed write is reported to the user.
bool presetEngine::saveModulePreset (presetModule* module, const juce::File& file)
{
    if (module == nullptr || file == juce::File())
        return false;
    // The preset's name is taken from the file, so the name given to getState follows what the
    // file is called.
    const auto name = file.getFileNameWithoutExtension();
    if (const auto checked = checkPathId (file.getFileName()); checked.failed())
    {
        notifyUser (checked.getErrorMessage());
        return false;
    }

    juce::MemoryBlock optional;
    module->getOptionalPayload (optional);
    auto tree = module->getState (name);
    tree.setProperty ("ChannelsInUse", module->getChannelsInUse(), nullptr);

    juce::MemoryBlock record;
    {
        // The inner scope matters: the stream's destructor trims the block to the bytes written,
        // so record has its final size only after the closing brace.
        juce::MemoryOutputStream out (record, false);
        if (! writeStateRecord (out, tree, optional, juce::Uuid (module->getModuleUuid())))
            return false;
    }
    // Replaced in one step: a failed write keeps the former file whole.
    const auto written = writeFileAtomically (file, record);
    if (written.failed())
        notifyUser (written.getErrorMessage());
    return written.wasOk();
}

// Everything about the file is verified before the engine is held or insertModule is called, so a
// rejected file leaves the loaded module alone.
bool presetEngine::loadModulePreset (presetModule* module, const juce::File& file)
{
    if (module == nullptr)
        return false;
    juce::MemoryBlock bytes;
    // A missing file skips the read and keeps an ok result with no bytes; the size test below then
    // catches it, which gives the short message without a reason.
    const auto read = file.existsAsFile() ? readRegularFile (file, maxStateFileBytes, bytes) : juce::Result::ok();
    if (read.failed() || bytes.getSize() == 0)
    {
        // A pipe, a device or a file too large to be a preset is named; a missing or empty file is simply unreadable.
        notifyUser ("Could not read module preset file." + (read.failed() ? " " + read.getErrorMessage() : juce::String()));
        return false;
    }

    parsedStateRecord record;
    switch (readSingleStateRecord (bytes.getData(), bytes.getSize(), record))
    {
        case singleRecordError::none: break;
        case singleRecordError::shortHeader: notifyUser ("Corrupt module preset file."); return false;
        case singleRecordError::badMagic: notifyUser ("Incorrect module preset version."); return false;
        case singleRecordError::badPayload: notifyUser ("Bad payload in module preset."); return false;
        case singleRecordError::badOptional: notifyUser ("Bad optional payload in module preset."); return false;
    }
    // The record must be of the same kind as the module it is loaded into; letter case in the UUID
    // does not matter.
    if (! record.kind.toString().equalsIgnoreCase (module->getModuleUuid()))
    {
        notifyUser ("UUID does not match this particular module.");
        return false;
    }
    // The root type is tested only when there is a payload; a record without one goes on to
    // insertModule.
    if (record.payload.getSize() > 0 && ! record.tree.hasType ("module"))
    {
        notifyUser ("Bad payload in module preset.");
        return false;
    }

    // Taken before the lookup and kept until the return, so finding the module's place and
    // inserting there happen under one hold.
    engineHold hold (*this);
    int chain = -1, subChain = -1, index = -1;
    // A module that is not found has no place to load into, so nothing is inserted and no message
    // is shown.
    if (! findModule (module, chain, subChain, index))
        return false;
    return insertModule (record.kind.toString(), chain, subChain, record.tree, record.optional, index, true)
           != nullptr;
}
} // namespace tubeforge
