// tubeforge-guiart GUI_FOLDER ABOUT_FOLDER MODULE_SOURCES [THUMBNAILS [REFERENCE_PICTURES]]: draws the factory GUI
// content (knob, fader and button strips for every position letter, lamps, meters, title bar, mixer and about panels,
// the racks and the pedal board the editor lays the panels on, and the faceplate every module source's front panel
// asks for) into the data folder's GUI folder and about folder, the editor's overlay pictures, with THUMBNAILS each
// module's thumbnails into THUMBNAILS/<module folder> (packed into the module), and with REFERENCE_PICTURES the
// picture of the factory bundle of reference recordings (packed into the bundle). Run by the build; prints how many
// entries it wrote.
#include "tools/guiart/artfiles.h"
#include "tools/guiart/faceplates.h"
#include "tools/guiart/faders.h"
#include "tools/guiart/icons.h"
#include "tools/guiart/knobs.h"
#include "tools/guiart/lamps.h"
#include "tools/guiart/meters.h"
#include "tools/guiart/overlays.h"
#include "tools/guiart/panels.h"
#include "tools/guiart/referencepicture.h"
#include "tools/guiart/stage.h"
#include "tools/guiart/switches.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <stdexcept>
#include <string>

int main (int argc, char** argv)
{
    const char* const usage = "usage: tubeforge-guiart GUI_FOLDER ABOUT_FOLDER MODULE_SOURCES [THUMBNAILS [REFERENCE_PICTURES]]\n";
    if (argc == 2 && (std::string (argv[1]) == "-h" || std::string (argv[1]) == "--help"))
    {
        std::cout << usage;
        return 0;
    }
    // An option is never taken for a folder to write into.
    bool option = false;
    for (int i = 1; i < argc; ++i)
        option = option || argv[i][0] == '-';
    if (argc < 4 || argc > 6 || option)
    {
        std::cerr << usage;
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace tubeforge::guiart;
    try
    {
        artFolder gui (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
        writeKnobs (gui);
        writeSwitches (gui);
        writeFaders (gui);
        writeLamps (gui);
        writeMeters (gui);
        writePanels (gui);
        writeStage (gui);
        writeIcons (gui);
        writeOverlays (gui);
        const auto plates = faceplatesOf (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
        writeFaceplates (gui, plates);
        if (argc >= 5)
            writeThumbnails (juce::File::getCurrentWorkingDirectory().getChildFile (argv[4]), plates);
        int references = 0;
        if (argc == 6)
        {
            artFolder pictures (juce::File::getCurrentWorkingDirectory().getChildFile (argv[5]));
            writeReferencePicture (pictures);
            references = pictures.getWritten().size();
        }
        artFolder about (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        writeAboutPanel (about);
        std::cout << "guiart: " << gui.getWritten().size() + about.getWritten().size() + references << " entries\n";
    }
    catch (const std::exception& e)
    {
        std::cerr << "guiart: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
