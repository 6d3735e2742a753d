// tubeforge-cli factory-bank SOURCE.xml DATA_FOLDER OUT.sa [--default OUT.dat]: builds a read-only factory bank from
// its description. Each preset's rig is assembled in an engine of its own from the data folder's modules and saved
// as the engine's state stream; the archive holds the bank's "meta.vt", its "sort.txt" (the presets in the
// description's order) and per preset "ID/meta.vt" (name, description) and "ID/preset.dat". The preset marked
// default="1" is also written to the --default file (the data folder's factory default preset).
//
//     <bank name="Factory Amps">
//       <preset id="8808_lead" name="8808 Lead" description="..." default="1">
//         <module name="Korvane 8808"><set param="fGain" value="0.9"/></module>
//         <module name="Cabinet"/>
//         <global param="outputadjustdb" value="-2"/>
//       </preset>
//     </bank>
#include "engine/hostbindings.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/archive.h"
#include "storage/safefiles.h"
#include "storage/staterecord.h"
#include "tools/cli/cli.h"
#include "tools/cli/rigassembly.h"

#include <memory>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
const char* const usageText = "usage: tubeforge-cli factory-bank SOURCE.xml DATA_FOLDER OUT.sa [--default OUT.dat]\n";

juce::MemoryBlock treeBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    return stream.getMemoryBlock();
}

// The state stream of one preset's rig; empty after telling err why.
juce::MemoryBlock presetState (const juce::XmlElement& preset, std::ostream& err)
{
    juce::StringArray modules, settings;
    for (auto* module : preset.getChildWithTagNameIterator ("module"))
    {
        const auto name = module->getStringAttribute ("name");
        modules.add (name);
        for (auto* set : module->getChildWithTagNameIterator ("set"))
            settings.add (name + ":" + set->getStringAttribute ("param") + "=" + set->getStringAttribute ("value"));
    }
    for (auto* global : preset.getChildWithTagNameIterator ("global"))
        settings.add ("global:" + global->getStringAttribute ("param") + "=" + global->getStringAttribute ("value"));

    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    // The rig is assembled before the engine is prepared, as the render command does, so the state saved is the one
    // a host restores and plays.
    processor->setNonRealtime (true);
    if (assembleRig (*engine, modules, settings, "factory-bank", err) != 0)
        return {};
    // The preset's 26 host parameters are bound to its modules' controls by name (the main amplifier's gain, tone
    // and master first), so automating "Bass" in a DAW moves the amplifier's bass.
    bindHostParametersByName (*engine);
    processor->prepareToPlay (48000.0, 512);
    engine->getParamThread().deliverQueued();

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->releaseResources();
    return state;
}

// The state with the bank and preset it comes from named in its engine record, as a preset loaded from the bank has
// them: the program that starts from the default preset then shows that preset's name. Empty when the state is no
// stream.
juce::MemoryBlock withPresetIds (const juce::MemoryBlock& state, const juce::String& bankId, const juce::String& presetId)
{
    const auto parsed = parseStateStream (state.getData(), state.getSize());
    if (! parsed.ok() || parsed.records.empty())
        return {};
    juce::MemoryOutputStream out;
    for (auto& r : parsed.records)
    {
        if (r.kind == globalsRecordKind() && r.tree.isValid())
        {
            auto tree = r.tree.createCopy();
            tree.setProperty ("bank_uuid", bankId, nullptr);
            tree.setProperty ("preset_uuid", presetId, nullptr);
            writeStateRecord (out, tree, r.optional, r.kind);
        }
        else
        {
            staterecord header;
            header.magic = staterecord::magicNumber;
            header.payloadLength = (juce::uint32) r.payload.getSize();
            header.optionalLength = (juce::uint32) r.optional.getSize();
            header.setKind (r.kind);
            juce::uint8 bytes[staterecord::headerSize];
            header.toBytes (bytes);
            out.write (bytes, sizeof (bytes));
            out << r.payload << r.optional;
        }
    }
    auto block = out.getMemoryBlock();
    sealStateStream (block);
    return block;
}

int runFactoryBank (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    juce::StringArray positional;
    juce::String defaultFile;
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--default" && i + 1 < args.size())
            defaultFile = args[++i];
        else
            positional.add (args[i]);
    }
    if (positional.size() != 3)
    {
        err << usageText;
        return 2;
    }
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto source = cwd.getChildFile (positional[0]);
    const auto data = cwd.getChildFile (positional[1]);
    const auto target = cwd.getChildFile (positional[2]);
    auto description = parseXml (source.loadFileAsString());
    if (description == nullptr || ! description->hasTagName ("bank") || ! data.isDirectory())
    {
        err << "factory-bank: " << source.getFullPathName() << " is no <bank> description, or no data folder "
            << data.getFullPathName() << "\n";
        return 1;
    }
    dataFolderLocation::setOverride (data);

    jSimpleArchiveCreate archive (target.getFullPathName());
    juce::ValueTree bank ("bank");
    bank.setProperty ("name", description->getStringAttribute ("name"), nullptr);
    archive.add ("meta.vt", treeBytes (bank));
    juce::StringArray order;
    int defaults = 0;
    for (auto* preset : description->getChildWithTagNameIterator ("preset"))
    {
        const auto id = preset->getStringAttribute ("id");
        if (! isSafePathId (id) || order.contains (id))
        {
            err << "factory-bank: the preset id \"" << id << "\" is not a safe file name or is used twice\n";
            return 1;
        }
        const auto state = presetState (*preset, err);
        if (state.isEmpty())
        {
            err << "factory-bank: the preset \"" << id << "\" could not be built\n";
            return 1;
        }
        juce::ValueTree meta ("preset");
        meta.setProperty ("name", preset->getStringAttribute ("name", id), nullptr);
        if (preset->hasAttribute ("description"))
            meta.setProperty ("description", preset->getStringAttribute ("description"), nullptr);
        archive.add (id + "/meta.vt", treeBytes (meta));
        archive.add (id + "/preset.dat", state);
        order.add (id);
        if (preset->getBoolAttribute ("default") && defaultFile.isNotEmpty())
        {
            ++defaults;
            const auto named = withPresetIds (state, target.getFileName(), id);
            if (named.isEmpty())
            {
                err << "factory-bank: the default preset \"" << id << "\" is no state stream\n";
                return 1;
            }
            if (auto r = writeFileAtomically (cwd.getChildFile (defaultFile), named); r.failed())
            {
                err << "factory-bank: " << r.getErrorMessage() << "\n";
                return 1;
            }
        }
    }
    if (defaultFile.isNotEmpty() && defaults != 1)
    {
        err << "factory-bank: --default wants exactly one preset marked default=\"1\", not " << defaults << "\n";
        return 1;
    }
    archive.add ("sort.txt", order.joinIntoString ("\r\n") + "\r\n");
    target.getParentDirectory().createDirectory();
    if (auto r = archive.write(); r.failed())
    {
        err << "factory-bank: " << r.getErrorMessage() << "\n";
        return 1;
    }
    out << "packed " << order.size() << " presets into " << target.getFullPathName() << "\n";
    return 0;
}

const registrar factoryBankCommand ({ "factory-bank", "SOURCE.xml DATA_FOLDER OUT.sa [--default OUT.dat]: builds a "
                                      "read-only factory bank (and the factory default preset) from its description",
                                      runFactoryBank });
} // namespace
} // namespace tubeforge::cli
