// The factory banks the build makes from content/presets, as a user meets them in the preset manager: listed and
// read-only (saving into them, deleting from them and exporting them are refused with their messages, nothing
// written), and every preset loads into the engine with the modules its description names. Runs on a copy of the
// factory data folder; a snapshot of the manager with the amplifiers' bank unfolded.
#include "guitestsupport.h"

#include "engine/engine.h"
#include "engine/module.h"
#include "gui/presets/bankpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/presetstrip.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/bankstore.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// A bank description of content/presets: its file name in presets_packed and its presets' ids with their modules.
struct bankDescription
{
    juce::String file;
    std::vector<std::pair<juce::String, juce::StringArray>> presets;
};

// The descriptions are read from the source tree and not from the built data folder, so the tests
// hold the packed banks against what they were made from. An XML file that does not parse adds no
// bank.
std::vector<bankDescription> factoryBankDescriptions()
{
    std::vector<bankDescription> banks;
    auto files = sourceTree().getChildFile ("content/presets").findChildFiles (juce::File::findFiles, false, "*.xml");
    // The search promises no order; sorting makes banks.front() the same bank on every machine.
    files.sort();
    for (const auto& file : files)
        if (auto xml = juce::parseXML (file))
        {
            // The packed bank takes the description's base name: factory_amps.xml becomes
            // factory_amps.sa.
            bankDescription bank { file.getFileNameWithoutExtension() + ".sa", {} };
            for (auto* preset : xml->getChildWithTagNameIterator ("preset"))
            {
                juce::StringArray modules;
                for (auto* module : preset->getChildWithTagNameIterator ("module"))
                    modules.add (module->getStringAttribute ("name"));
                // Presets and modules keep their order in the XML, which the tests compare
                // position by position.
                bank.presets.push_back ({ preset->getStringAttribute ("id"), modules });
            }
            banks.push_back (bank);
        }
    return banks;
}

struct factoryBankWorld
{
    temporaryFolder root;
    // Members are initialised in the order of their declaration, so root has to stand before data.
    juce::File data = root.file ("data");
    recordingNotifier notes;
    std::unique_ptr<scopedNotifier> notifierScope;
    std::unique_ptr<jcEngine> engine;
    std::unique_ptr<testWindow> window;
    // Turns null once the dialog is deleted, which lets the destructor tell whether it still has
    // to be closed.
    juce::Component::SafePointer<presetmanagerPRESETS> dialog;

    factoryBankWorld()
    {
        // The copy and the override come before the engine and the manager are made, so both start
        // with the copy as the data folder in effect.
        dataFolderLocation::factory().copyDirectoryTo (data);
        data.getChildFile ("presets").createDirectory();
        dataFolderLocation::setOverride (data);
        notifierScope = std::make_unique<scopedNotifier> (notes);
        engine = std::make_unique<jcEngine> (nullptr);
        window = std::make_unique<testWindow> (800, 700);
        dialog = new presetmanagerPRESETS (&window->content(), engine.get(), nullptr);
        pumpMessages (20);
    }

    // Takes down in the reverse order of use: the dialog, which was given the engine's pointer,
    // then its window, then the engine, and last the override. The temporary folder is a member
    // and goes only after this body, when the override no longer points into it.
    ~factoryBankWorld()
    {
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (20);
        window.reset();
        engine.reset();
        dataFolderLocation::setOverride ({});
    }

    // Looks for the whole text, not a part of it. The entries are not cleared between calls, so a
    // match means "told at some time since the start"; a test has to expect a different text for
    // each step.
    bool told (const juce::String& text) const
    {
        for (const auto& e : notes.entries())
            if (e.text == text)
                return true;
        return false;
    }

    // Joins the three sub-lists in order: one module A in sub 0, none in sub 1, B and C in sub 2
    // give A, B, C. A description has to list its modules in this order to compare equal.
    juce::StringArray moduleNames() const
    {
        juce::StringArray names;
        for (int sub = 0; sub < 3; ++sub)
            for (int i = 0; i < engine->getNumModules (0, sub); ++i)
                names.add (engine->getModuleAt (0, sub, i)->getName());
        return names;
    }
};

TEST (factoryBanks, theManagerListsEveryFactoryBankReadOnly)
{
    const auto banks = factoryBankDescriptions();
    ASSERT_GE (banks.size(), 2u) << "the amplifiers' bank and the rigs' bank";
    factoryBankWorld w;
    ASSERT_NE (w.dialog, nullptr);
    for (const auto& bank : banks)
    {
        SCOPED_TRACE (bank.file);
        auto* panel = w.dialog->getBankList()->findBankPanel (bank.file);
        ASSERT_NE (panel, nullptr) << "the build packs " << bank.file << " into presets_packed";
        EXPECT_TRUE (panel->getBank().isPacked);
        panel->getBankStrip()->say ("jControl", "unfold", 1);
        pumpMessages (20);
        const auto& rows = panel->getRows();
        // The notice row comes first, so three presets make four rows and row i shows preset i -
        // 1. A wrong count ends the test here, before the loop indexes the presets by row.
        ASSERT_EQ (rows.size(), bank.presets.size() + 1);
        EXPECT_NE (dynamic_cast<newpresetstrip_read_only*> (rows.front()), nullptr) << "the read-only notice row";
        for (size_t i = 1; i < rows.size(); ++i)
        {
            EXPECT_EQ (rows[i]->getPreset().id, bank.presets[i - 1].first) << "in the description's order";
            EXPECT_EQ (rows[i]->findControl ("delete"), nullptr) << "a load-only row";
        }
        // A refused rename shows in that no editor is opened.
        panel->getBankStrip()->startRename();
        EXPECT_EQ (panel->getBankStrip()->getRenameEditor(), nullptr);
        if (bank.file == "factory_amps.sa")
            snapshot (w.window->content(), "factory-banks");
        // Folded again only after the snapshot, so that each bank is checked with the banks before
        // it folded.
        panel->getBankStrip()->say ("jControl", "unfold", 0);
        pumpMessages (20);
    }
}

TEST (factoryBanks, refuseSavingDeletingAndExportingWithTheirMessages)
{
    const auto banks = factoryBankDescriptions();
    ASSERT_FALSE (banks.empty());
    factoryBankWorld w;
    const auto& bank = banks.front();
    const auto packed = w.data.getChildFile ("presets_packed").getChildFile (bank.file);
    // Time and size are both taken before the refused calls: a rewrite of equal length would show
    // in the time alone.
    const auto before = packed.getLastModificationTime();
    const auto size = packed.getSize();
    const auto& first = bank.presets.front().first;

    EXPECT_TRUE (w.engine->savePresetAs (bank.file, "Mine", true).isEmpty());
    EXPECT_TRUE (w.told ("Cannot save to a Read-Only factory bank."));
    w.engine->deletePreset (bank.file, first);
    EXPECT_TRUE (w.told ("Cannot delete a preset from a Read-Only factory bank."));
    const auto exported = w.root.file ("out.tbf4preset.sa"), exportedBank = w.root.file ("out.tbf4bank.sa");
    w.engine->exportPreset (bank.file, first, exported.getFullPathName());
    EXPECT_TRUE (w.told ("Exporting from a Read-Only factory bank not permitted."));
    w.engine->exportBank (bank.file, exportedBank.getFullPathName());
    EXPECT_TRUE (w.told ("Exporting a Read-Only factory bank not permitted."));

    EXPECT_FALSE (exported.exists());
    EXPECT_FALSE (exportedBank.exists());
    EXPECT_EQ (packed.getSize(), size);
    EXPECT_EQ (packed.getLastModificationTime(), before);
    // The bank is listed through an entry of its own, apart from the engine that refused the
    // changes.
    std::vector<presetentry> presets;
    bankentry entry;
    entry.id = bank.file;
    entry.isPacked = true;
    entry.listPresets (presets);
    EXPECT_EQ (presets.size(), bank.presets.size()) << "nothing deleted, nothing added";
}

TEST (factoryBanks, everyPresetLoadsWithTheModulesItsDescriptionNames)
{
    factoryBankWorld w;
    // Without this count the test would pass if no description were found, as the loops would
    // check nothing.
    int loaded = 0;
    for (const auto& bank : factoryBankDescriptions())
        for (const auto& [id, modules] : bank.presets)
        {
            SCOPED_TRACE (bank.file + "/" + id);
            // One engine loads all presets in turn, so each load also has to clear away the
            // modules of the one before. A failed load ends the test, since the names below would
            // then say nothing about this preset.
            ASSERT_TRUE (w.engine->loadPreset (bank.file, id));
            EXPECT_EQ (w.moduleNames(), modules);
            EXPECT_TRUE (w.engine->getCurrentPresetName().isNotEmpty());
            ++loaded;
        }
    EXPECT_GE (loaded, 12);
}
} // namespace
} // namespace tubeforge::test
