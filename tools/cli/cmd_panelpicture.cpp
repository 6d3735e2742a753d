// tubeforge-cli panel-picture MODULE OUT.jpg: a picture of a module's front panel as the editor draws it (its
// controls at their default positions), drawn off screen, without a display. For the user guide.

#include "engine/engine.h"
#include "engine/module.h"
#include "gui/editor/modulepanel.h"
#include "hosts/plugin/processor.h"
#include "platform/datafolder.h"
#include "storage/catalogue.h"
#include "storage/safefiles.h"
#include "storage/settings.h"
#include "tools/cli/cli.h"
#include "tools/cli/commandmessages.h"
#include "tools/cli/rigassembly.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <ostream>

namespace tubeforge::cli
{
namespace
{
// Loads the one named module into a rig in a full engine, then paints that module's panel. A wrong
// argument count returns 2, a failed rig assembly passes on its own code, and later failures
// return 1.
int runPanelPicture (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.size() != 2)
    {
        err << "usage: tubeforge-cli panel-picture MODULE OUT.jpg\n";
        return 2;
    }
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    // Declared before the processor and the panel, so it is destroyed after them: JUCE components
    // need its message manager for their whole life.
    juce::ScopedJuceInitialiser_GUI gui;
    initDataFolder();
    scanModuleCatalogue();
    commandMessages messages (err, "panel-picture: ");
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    if (const int code = assembleRig (*engine, { args[0] }, {}, "panel-picture", err); code != 0)
        return code;
    // Takes the first module found at sub-indices 0 to 2, and stops at the first hit.
    jcModule* module = nullptr;
    for (int sub = 0; sub < 3 && module == nullptr; ++sub)
        if (engine->getNumModules (0, sub) > 0)
            module = engine->getModuleAt (0, sub, 0);
    if (module == nullptr)
        return 1;
    jModuleGUI panel (module, module->getArchive(), -1, nullptr, false);
    panel.repollControls();
    // Drawn at twice the panel's size: a panel of 900 x 190 gives a picture of 1800 x 380 pixels.
    const auto picture = panel.createComponentSnapshot (panel.getLocalBounds(), true, 2.0f);
    // JPEG has no alpha channel, so transparent parts of the snapshot are laid on white here.
    juce::Image flat (juce::Image::RGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g (flat);
        g.fillAll (juce::Colours::white);
        g.drawImageAt (picture, 0, 0);
    }
    // Encoded in memory first, so a failed encoding leaves an existing target file untouched.
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;
    format.setQuality (0.9f);
    if (! format.writeImageToStream (flat, jpeg))
        return 1;
    if (auto r = writeFileAtomically (target, jpeg.getMemoryBlock()); r.failed())
    {
        err << "panel-picture: " << r.getErrorMessage() << "\n";
        return 1;
    }
    // The size reported is the panel's own, half the picture's pixels each way.
    out << "wrote the panel of " << module->getName() << " (" << panel.getWidth() << " x " << panel.getHeight()
        << ") to " << target.getFullPathName() << "\n";
    return 0;
}

const registrar panelPictureCommand ({ "panel-picture", "MODULE OUT.jpg: a picture of a module's front panel as the "
                                                        "editor draws it (for the user guide)",
                                       &runPanelPicture });
} // namespace
} // namespace tubeforge::cli
