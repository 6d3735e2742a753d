// tubeforge-schematics FOLDER: writes the schematic of every registered circuit type ("NAME.asc") into FOLDER (the
// data folder's "gui/circuits"): for a netlist circuit class a drawing of its netlist, for every other circuit a
// block schematic of a fresh instance with its pins and editable parameters; and the vector symbols and icons they
// are drawn with. The build runs it (content/CMakeLists.txt).

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "framework/circuit.h"
#include "tools/schematics/blockschematic.h"
#include "tools/schematics/schematicwriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>
#include <string>

int main (int argc, char** argv)
{
    using namespace tubeforge;
    const char* const usage = "usage: tubeforge-schematics FOLDER\n";
    // An option is never taken for the folder to write into.
    if (argc == 2 && (std::string (argv[1]) == "-h" || std::string (argv[1]) == "--help"))
    {
        std::cout << usage;
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-')
    {
        std::cerr << usage;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    auto write = [&folder] (const juce::String& name, const juce::String& text)
    {
        if (folder.getChildFile (name + ".asc").replaceWithText (text))
            return true;
        std::cerr << "cannot write " << name << ".asc\n";
        return false;
    };
    int written = 0, blocks = 0;
    for (const auto& family : netlistFamilies())
        for (const auto& row : netlistFamilyOrder (family))
            if (const auto* cls = findNetlistClass (row.name); cls != nullptr && cls->data != nullptr)
            {
                if (! write (row.name, writeSchematic (cls->data->definition, cls->data->switchStarts)))
                    return 1;
                ++written;
            }
    registerAllCircuits();
    for (const auto& entry : getCircuitRegistry())
    {
        if (findNetlistClass (entry.name) != nullptr)
            continue;
        std::unique_ptr<II_circuit> circuit (createFloatCircuit (entry.name, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
        if (circuit == nullptr)
            continue;
        if (! write (entry.name, writeBlockSchematic (*circuit)))
            return 1;
        ++blocks;
    }
    for (const auto& [name, svg] : schematicSymbols())
        if (! folder.getChildFile (name + ".svg").replaceWithText (svg))
            return 1;
    for (const auto& [name, image] : schematicIcons())
    {
        const auto file = folder.getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return 1;
    }
    std::cout << written << " netlist schematics and " << blocks << " block schematics in " << folder.getFullPathName()
              << "\n";
    return 0;
}
