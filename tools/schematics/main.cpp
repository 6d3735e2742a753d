// tubeforge-schematics FOLDER: writes the schematic of every registered netlist circuit class ("NAME.asc"), and
// the vector symbols and icons they are drawn with, into FOLDER (the data folder's "gui/circuits"). The build runs
// it (content/CMakeLists.txt).

#include "circuits/models/netlistclasses.h"
#include "tools/schematics/schematicwriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char** argv)
{
    using namespace tubeforge;
    if (argc != 2)
    {
        std::cerr << "usage: tubeforge-schematics FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    int written = 0;
    for (const auto& family : netlistFamilies())
        for (const auto& row : netlistFamilyOrder (family))
            if (const auto* cls = findNetlistClass (row.name); cls != nullptr && cls->data != nullptr)
            {
                if (! folder.getChildFile (row.name + ".asc").replaceWithText (writeSchematic (cls->data->definition)))
                {
                    std::cerr << "cannot write " << row.name << ".asc\n";
                    return 1;
                }
                ++written;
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
    std::cout << written << " schematics in " << folder.getFullPathName() << "\n";
    return 0;
}
