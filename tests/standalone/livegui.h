#pragma once
// What the stand-alone program's GUI tests share: the engine tests' data folder with the factory GUI folder beside
// the live-mode bank, opened as the data folder; a prepared live-mode processor whose gig slots get their own editors.

#include "hosts/standalone/gigprocessor.h"
#include "platform/datafolder.h"
#include "storage/settings.h"
#include "tests/standalone/gigtestbank.h"
#include "tests/support/testsupport.h"

namespace tubeforge::test
{
// The test data folder with the factory GUI folder, its GUI archive open. True when the GUI archive opened.
inline bool openLiveGuiDataFolder()
{
    const auto folder = testDataFolder();
    const auto gui = folder.getChildFile ("gui");
    if (! gui.isDirectory())
        dataFolderLocation::factory().getChildFile ("gui").copyDirectoryTo (gui);
    resetDataFolderForTesting();
    return initDataFolder() && guiArchive() != nullptr;
}

// A prepared live-mode processor with slot editors on.
struct liveGuiRig
{
    liveGuiRig()
    {
        ready = openLiveGuiDataFolder();
        bank = makeTestBank();
        processor.prepareToPlay (48000.0, 256);
        processor.setSlotEditorsEnabled (true);
    }
    ~liveGuiRig() { processor.setSlotEditorsEnabled (false); }

    bool ready = false;
    juce::String bank;
    jAudioProcessorGigEnabled processor;
};
} // namespace tubeforge::test
