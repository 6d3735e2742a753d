// The preset manager against a temporary data folder: every operation of the manager as a case of one table (banks
// and presets made, renamed, deleted, searched, dragged, exported and imported), each checked on disk, with nothing
// lost and nothing written outside the data folder and the chosen export folder; a snapshot of the manager.
#include "guitestsupport.h"

#include "engine/engine.h"
#include "gui/presets/bankpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/choosefile.h"
#include "gui/presets/dragdrop.h"
#include "gui/presets/metainfo.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/unsavedchanges.h"
#include "gui/presets/presetstrip.h"
#include "gui/presets/searchstrip.h"
#include "gui/presets/texteditor.h"
#include "storage/options.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/bankstore.h"
#include "storage/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace tubeforge::test
{
namespace
{
// Every file below a folder, relative to it.
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray out;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        out.add (entry.getFile().getRelativePathFrom (folder));
    out.sort (false);
    return out;
}

// The manager over a window standing in for the editor, on a data folder with two banks:
// "Rhythm" (Clean, Crunch) and "Lead" (Solo), each preset saved by a real engine.
struct managerWorld
{
    temporaryFolder root;
    juce::File data = root.file ("data");
    juce::File exchange = root.file ("exchange"); // where exports go and imports come from
    recordingNotifier notes;
    std::unique_ptr<scopedNotifier> notifierScope;
    std::unique_ptr<jcEngine> engine;
    std::unique_ptr<testWindow> window;
    juce::Component::SafePointer<presetmanagerPRESETS> dialog;
    juce::String rhythm, lead;
    std::map<juce::String, juce::String> ids; // preset name -> uuid

    managerWorld()
    {
        data.getChildFile ("presets").createDirectory();
        exchange.createDirectory();
        dataFolderLocation::setOverride (data);
        notifierScope = std::make_unique<scopedNotifier> (notes);
        engine = std::make_unique<jcEngine> (nullptr);
        rhythm = createBank ("Rhythm");
        lead = createBank ("Lead");
        for (const auto* name : { "Clean", "Crunch" })
            ids[name] = engine->savePresetAs (rhythm, name, true);
        ids["Solo"] = engine->savePresetAs (lead, "Solo", true);
        // A known order in the bank (the listing order of unsorted presets is the file system's).
        writeSortFile (data.getChildFile ("presets").getChildFile (rhythm).getChildFile ("sort.txt"),
                       juce::StringArray (ids["Clean"], ids["Crunch"]));
        window = std::make_unique<testWindow> (800, 700);
        open();
    }

    ~managerWorld()
    {
        if (dialog != nullptr)
            dialog->sayAndClose ({});
        pumpMessages (20);
        window.reset();
        engine.reset();
        clearFileChoiceForTesting();
        dataFolderLocation::setOverride ({});
    }

    void open()
    {
        dialog = new presetmanagerPRESETS (&window->content(), engine.get(), nullptr);
        pumpMessages (20);
    }

    bankbackgroundpanel& list() { return *dialog->getBankList(); }
    bankwithpresetspanel* panel (const juce::String& bankId) { return list().findBankPanel (bankId); }

    void unfold (const juce::String& bankId)
    {
        panel (bankId)->getBankStrip()->say ("jControl", "unfold", 1);
        pumpMessages (20);
    }

    presetstrip* row (const juce::String& bankId, const juce::String& name)
    {
        if (auto* p = panel (bankId))
            for (auto* r : p->getRows())
                if (r->getPreset().id.isNotEmpty() && r->getShownName() == name)
                    return r;
        return nullptr;
    }

    juce::Point<int> inWindow (juce::Component& c, juce::Point<int> local)
    {
        return window->content().getLocalPoint (&c, local);
    }
    juce::Point<int> centreOf (juce::Component& c) { return inWindow (c, c.getLocalBounds().getCentre()); }

    // The names of a bank's presets on disk, in the bank's order, joined by ", ".
    juce::String orderOnDisk (const juce::String& bankId)
    {
        std::vector<bankentry> banks;
        listBanks (banks);
        juce::StringArray names;
        for (const auto& b : banks)
            if (b.id == bankId)
            {
                std::vector<presetentry> presets;
                b.listPresets (presets);
                for (const auto& p : presets)
                    names.add (p.meta.getProperty ("name").toString());
            }
        return names.joinIntoString (", ");
    }

    // The same, sorted.
    juce::String namesOnDisk (const juce::String& bankId)
    {
        auto names = juce::StringArray::fromTokens (orderOnDisk (bankId), ",", {});
        names.trim();
        names.removeEmptyStrings();
        names.sort (false);
        return names.joinIntoString (", ");
    }

    juce::StringArray bankNamesOnDisk()
    {
        std::vector<bankentry> banks;
        listBanks (banks);
        juce::StringArray names;
        for (const auto& b : banks)
            names.add (b.meta.getProperty ("name").toString());
        names.sort (false);
        return names;
    }

    void chooseFiles (const juce::File& file)
    {
        setFileChoiceForTesting ({ [file] (const juce::String&, bool, const juce::File&) { return file; } });
    }

    // A mouse event of a row at a point of the window (the row is the component the press began on).
    juce::MouseEvent rowEvent (presetstrip& row, juce::Point<int> inWindowPoint, juce::ModifierKeys mods)
    {
        const auto local = row.getLocalPoint (&window->content(), inWindowPoint).toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &row, &row, juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), 1,
                                 true);
    }

    // A press on the row held until the drag starts, drag steps to each point, and the release at the last one
    // (events go to the row that was pressed, as the framework sends them).
    void drag (presetstrip& row, std::initializer_list<juce::Point<int>> path, juce::ModifierKeys extra = {})
    {
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra.getRawFlags());
        const auto start = centreOf (row);
        row.mouseDown (rowEvent (row, start, held));
        pumpMessages (presetstrip::dragDelayMs / 2);
        ASSERT_FALSE (row.isDragArmed()) << "a press held for less than 444 ms starts no drag";
        ASSERT_TRUE (pumpMessagesUntil ([&] { return row.isDragArmed(); })) << "a press held for 444 ms starts the drag";
        for (const auto& p : path)
            row.mouseDrag (rowEvent (row, p, held));
        row.mouseUp (rowEvent (row, *(path.end() - 1), extra));
        pumpMessages (50);
    }

    void typeAndReturn (jTextEditor* editor, const juce::String& text, juce::TextEditor::Listener& owner)
    {
        ASSERT_NE (editor, nullptr);
        editor->setText (text, true);
        owner.textEditorReturnKeyPressed (*editor);
        pumpMessages (20);
    }
};

struct managerCase
{
    const char* name;
    std::function<void (managerWorld&)> run;
};

void PrintTo (const managerCase& c, std::ostream* os)
{
    *os << c.name;
}

const managerCase managerCases[] = {
    { "createNewBankThenNameIt",
      [] (managerWorld& w) {
          auto* first = w.list().getBankPanels().front();
          ASSERT_TRUE (first->isNewBankRow());
          auto& strip = *first->getBankStrip();
          w.window->click (w.inWindow (strip, { strip.getWidth() / 4, strip.getHeight() / 2 }));
          pumpMessages (20);
          ASSERT_EQ (w.bankNamesOnDisk().size(), 3);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Empty bank"));
          bankstrip* made = nullptr;
          for (auto* p : w.list().getBankPanels())
              if (! p->isNewBankRow() && p->getBankStrip()->getRenameEditor() != nullptr)
                  made = p->getBankStrip();
          ASSERT_NE (made, nullptr) << "the new bank opens with its name editor";
          EXPECT_EQ (made->getRenameEditor()->getHighlightedText(), "Empty bank");
          w.typeAndReturn (made->getRenameEditor(), "Ambient", *made);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Ambient"));
          EXPECT_FALSE (w.bankNamesOnDisk().contains ("Empty bank"));
      } },
    { "renameBankInPlace",
      [] (managerWorld& w) {
          auto& strip = *w.panel (w.rhythm)->getBankStrip();
          strip.startRename();
          w.typeAndReturn (strip.getRenameEditor(), "Rhythm guitar", strip);
          EXPECT_EQ (strip.getRenameEditor(), nullptr);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Rhythm guitar"));
      } },
    { "escapeKeepsTheOldBankName",
      [] (managerWorld& w) {
          auto& strip = *w.panel (w.rhythm)->getBankStrip();
          strip.startRename();
          strip.getRenameEditor()->setText ("Discarded", true);
          strip.textEditorEscapeKeyPressed (*strip.getRenameEditor());
          pumpMessages (20);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Rhythm"));
      } },
    { "deleteBankAfterTheQuestion",
      [] (managerWorld& w) {
          w.panel (w.lead)->getBankStrip()->say ("jControl", "delete_confirm");
          pumpMessages (50);
          EXPECT_EQ (w.bankNamesOnDisk().joinIntoString (", "), "Rhythm");
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
          EXPECT_EQ (w.panel (w.lead), nullptr) << "the list is rebuilt without the bank";
      } },
    { "saveAsNewPresetOpensItsNameEditor",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto* first = w.panel (w.rhythm)->getRows().front();
          ASSERT_NE (dynamic_cast<newpresetstrip*> (first), nullptr);
          w.window->mouseMove (w.inWindow (*first, { 10, 10 }));
          w.window->click (w.inWindow (*first, { 10, 10 }));
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch, Preset with no name");
          auto* made = w.row (w.rhythm, "Preset with no name");
          ASSERT_NE (made, nullptr);
          EXPECT_TRUE (made->isUnfolded());
          ASSERT_NE (made->getNameEditor(), nullptr);
          w.typeAndReturn (made->getNameEditor(), "Chime", *made);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Chime, Clean, Crunch");
      } },
    { "renamePresetInPlace",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto* r = w.row (w.rhythm, "Crunch");
          ASSERT_NE (r, nullptr);
          r->startRename();
          w.typeAndReturn (r->getNameEditor(), "Crunch 2", *r);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch 2");
      } },
    { "renamingThePlayingPresetOrItsBankRenamesItWhereItIsShown",
      [] (managerWorld& w) {
          // The engine plays "Solo" of "Lead", the preset saved last.
          ASSERT_TRUE (w.engine->getCurrentPresetName().startsWith ("Solo")) << w.engine->getCurrentPresetName();
          w.unfold (w.lead);
          auto* r = w.row (w.lead, "Solo");
          ASSERT_NE (r, nullptr);
          r->startRename();
          w.typeAndReturn (r->getNameEditor(), "Solo lead", *r);
          EXPECT_TRUE (w.engine->getCurrentPresetName().startsWith ("Solo lead")) << w.engine->getCurrentPresetName();
          auto& strip = *w.panel (w.lead)->getBankStrip();
          strip.startRename();
          w.typeAndReturn (strip.getRenameEditor(), "Leads", strip);
          EXPECT_TRUE (w.engine->getCurrentPresetName().contains ("Leads")) << w.engine->getCurrentPresetName();
      } },
    { "deletePresetAfterTheQuestion",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          w.row (w.rhythm, "Clean")->say ("jControl", "delete_confirm");
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Crunch");
          EXPECT_EQ (w.row (w.rhythm, "Clean"), nullptr);
          EXPECT_NE (w.row (w.rhythm, "Crunch"), nullptr);
          EXPECT_EQ (w.namesOnDisk (w.lead), "Solo");
      } },
    { "searchShowsOnlyMatchingPresets",
      [] (managerWorld& w) {
          auto& field = w.list().getSearchStrip()->getField();
          field.setText ("CRUN", true);
          EXPECT_NE (w.panel (w.rhythm)->getHeight(), 0) << "typing alone does not filter";
          w.list().getSearchStrip()->textEditorReturnKeyPressed (field);
          pumpMessages (20);
          EXPECT_NE (w.row (w.rhythm, "Crunch"), nullptr);
          EXPECT_EQ (w.row (w.rhythm, "Clean"), nullptr);
          EXPECT_EQ (w.panel (w.lead)->getHeight(), 0) << "a bank without hits vanishes";
          EXPECT_FALSE (w.list().getBankPanels().front()->isNewBankRow());
          w.list().getSearchStrip()->say ("jControl", "clear");
          pumpMessages (20);
          EXPECT_TRUE (w.list().getBankPanels().front()->isNewBankRow());
          EXPECT_EQ (field.getText(), "");
      } },
    { "dragPresetOntoAnotherBank",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto& target = *w.panel (w.lead)->getBankStrip();
          w.drag (*w.row (w.rhythm, "Crunch"), { w.centreOf (target) });
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean");
          EXPECT_EQ (w.namesOnDisk (w.lead), "Crunch, Solo");
      } },
    { "dragWithCtrlCopiesThePreset",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto& target = *w.panel (w.lead)->getBankStrip();
          w.drag (*w.row (w.rhythm, "Clean"), { w.centreOf (target) }, juce::ModifierKeys::ctrlModifier);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
          EXPECT_EQ (w.namesOnDisk (w.lead), "Clean, Solo");
      } },
    { "dragWithinABankReorders",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto* clean = w.row (w.rhythm, "Clean");
          EXPECT_EQ (w.orderOnDisk (w.rhythm), "Clean, Crunch");
          w.drag (*w.row (w.rhythm, "Crunch"), { w.inWindow (*clean, { 40, 2 }) });
          EXPECT_EQ (w.orderOnDisk (w.rhythm), "Crunch, Clean");
      } },
    { "dropWhereNothingAcceptsDoesNothing",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          w.unfold (w.lead);
          // First a hover that the other bank accepts, then a release over the search strip.
          w.drag (*w.row (w.rhythm, "Crunch"),
                  { w.centreOf (*w.panel (w.lead)->getBankStrip()), w.centreOf (*w.list().getSearchStrip()) });
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
          EXPECT_EQ (w.namesOnDisk (w.lead), "Solo");
      } },
    { "doubleClickLoadsThePreset",
      [] (managerWorld& w) {
          w.unfold (w.lead);
          auto* r = w.row (w.lead, "Solo");
          const auto p = w.inWindow (*r, { 60, 12 });
          w.window->click (p);
          w.window->click (p);
          pumpMessages (50);
          EXPECT_EQ (w.engine->getStateTree().getProperty ("preset_uuid").toString(), w.ids["Solo"]);
          EXPECT_NE (w.dialog.getComponent(), nullptr) << "loading keeps the manager open";
      } },
    { "loadingOverUnsavedChangesAsksFirst",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          w.engine->markPresetModified (true, "turned");
          auto* r = w.row (w.rhythm, "Clean");
          const auto p = w.inWindow (*r, { 60, 12 });
          for (const int answer : { 1, 0 }) // "Cancel", then "Load"
          {
              w.notes.clear();
              w.notes.queueAnswer (answer);
              w.window->click (p);
              w.window->click (p);
              pumpMessages (50);
              ASSERT_EQ (w.notes.entries().size(), 1u);
              EXPECT_EQ (w.notes.entries()[0].text, unsavedChangesQuestion ("Solo", "Clean"));
              EXPECT_EQ (w.notes.entries()[0].buttons, juce::StringArray ({ "Load", "Cancel" }));
              EXPECT_EQ (w.engine->getStateTree().getProperty ("preset_uuid").toString(),
                         w.ids[answer == 0 ? "Clean" : "Solo"]);
          }
          w.notes.clear();
      } },
    { "exportPresetThenImportItIntoAnotherBank",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          w.unfold (w.lead);
          w.chooseFiles (w.exchange.getChildFile ("clean sound"));
          w.row (w.rhythm, "Clean")->say ("jControl", "export_preset");
          pumpMessages (20);
          const auto exported = w.exchange.getChildFile ("clean sound.tbf4preset.sa");
          ASSERT_TRUE (exported.existsAsFile()) << "the extension is appended";
          w.chooseFiles (exported);
          w.panel (w.lead)->getRows().front()->say ("jControl", "import_preset");
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.lead), "Clean, Solo");
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
      } },
    { "exportAsksBeforeReplacingTheFinalFileName",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          const auto existing = w.exchange.getChildFile ("take.tbf4preset.sa");
          existing.replaceWithText ("keep me");
          w.notes.queueAnswer (1); // "Cancel"
          w.chooseFiles (w.exchange.getChildFile ("take"));
          w.row (w.rhythm, "Clean")->say ("jControl", "export_preset");
          pumpMessages (20);
          ASSERT_EQ (w.notes.entries().size(), 1u);
          EXPECT_TRUE (w.notes.entries()[0].text.contains ("take.tbf4preset.sa"));
          EXPECT_EQ (existing.loadFileAsString(), "keep me");
          w.notes.queueAnswer (0); // "Replace"
          w.row (w.rhythm, "Clean")->say ("jControl", "export_preset");
          pumpMessages (20);
          EXPECT_NE (existing.loadFileAsString(), "keep me");
          w.notes.clear();
      } },
    { "exportBankThenImportItBack",
      [] (managerWorld& w) {
          w.chooseFiles (w.exchange.getChildFile ("lead bank"));
          w.panel (w.lead)->getBankStrip()->say ("jControl", "export_bank");
          pumpMessages (20);
          const auto exported = w.exchange.getChildFile ("lead bank.tbf4bank.sa");
          ASSERT_TRUE (exported.existsAsFile());
          w.panel (w.lead)->getBankStrip()->say ("jControl", "delete_confirm");
          pumpMessages (50);
          ASSERT_EQ (w.bankNamesOnDisk().joinIntoString (", "), "Rhythm");
          w.chooseFiles (exported);
          w.panel (w.rhythm)->getBankStrip()->say ("jControl", "import_bank");
          pumpMessages (50);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Lead"));
          EXPECT_EQ (w.namesOnDisk (w.lead), "Solo");
          EXPECT_NE (w.panel (w.lead), nullptr) << "the list shows the imported bank";
      } },
};

class presetManagerOperations : public ::testing::TestWithParam<managerCase>
{
};
} // namespace

TEST_P (presetManagerOperations, changeTheDataFolderAsAskedAndNothingElse)
{
    managerWorld w;
    ASSERT_NE (w.dialog.getComponent(), nullptr);
    const auto outsideBefore = filesBelow (w.root.path());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto documentsBefore = filesBelow (documents);
    GetParam().run (w);
    EXPECT_EQ (w.notes.texts().joinIntoString ("\n"), "") << "nothing was refused";
    // Everything written lies in the data folder or is the export the user chose.
    for (const auto& f : filesBelow (w.root.path()))
        if (! outsideBefore.contains (f))
            EXPECT_TRUE (f.startsWith ("data/presets/") || f.startsWith ("exchange/")) << f;
    EXPECT_EQ (filesBelow (documents), documentsBefore) << "nothing lands in the documents folder unasked";
}

INSTANTIATE_TEST_SUITE_P (cases, presetManagerOperations, ::testing::ValuesIn (managerCases),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
// A user who answers the question about an existing bank or preset a little later, as the program's dialogs do.
struct laterUser : jNotifier
{
    void alert (const juce::String& text, const juce::String&) override { said.add (text); }
    void message (const juce::String& text) override { said.add (text); }
    void ask (const juce::String& text, const juce::String&, const juce::StringArray& buttons,
              std::function<void (int)> answered) override
    {
        said.add (text);
        choices = buttons;
        pending = std::move (answered);
    }
    void answer (const juce::String& button)
    {
        ASSERT_TRUE (pending != nullptr) << "no question was asked";
        auto f = std::move (pending);
        pending = nullptr;
        f (choices.indexOf (button));
    }
    juce::StringArray said, choices;
    std::function<void (int)> pending;
};

// The names of the banks the list shows, sorted, joined by ", ".
juce::String listedBankNames (managerWorld& w)
{
    juce::StringArray names;
    for (auto* p : w.list().getBankPanels())
        if (! p->isNewBankRow())
            names.add (p->getBank().meta.getProperty ("name").toString());
    names.sort (false);
    return names.joinIntoString (", ");
}

// The names of the presets a bank's panel lists, sorted, joined by ", ".
juce::String listedPresetNames (managerWorld& w, const juce::String& bankId)
{
    juce::StringArray names;
    if (auto* p = w.panel (bankId))
        for (auto* r : p->getRows())
            if (r->getPreset().id.isNotEmpty())
                names.add (r->getShownName());
    names.sort (false);
    return names.joinIntoString (", ");
}
} // namespace

// Imports of a bank or preset that exists already finish when the question is answered, after the list was drawn
// again: the list shows the outcome at once, without reopening the manager.
TEST (presetManager, importsAnsweredLaterShowInTheListAtOnce)
{
    managerWorld w;
    laterUser user;
    scopedNotifier asking (user);
    w.chooseFiles (w.exchange.getChildFile ("lead bank"));
    w.panel (w.lead)->getBankStrip()->say ("jControl", "export_bank");
    pumpMessages (20);
    const auto exported = w.exchange.getChildFile ("lead bank.tbf4bank.sa");
    ASSERT_TRUE (exported.existsAsFile());

    w.chooseFiles (exported);
    w.panel (w.rhythm)->getBankStrip()->say ("jControl", "import_bank");
    pumpMessages (50);
    ASSERT_EQ (user.choices, juce::StringArray ({ "Merge", "Replace", "Keep both" }));
    user.answer ("Keep both");
    pumpMessages (50);
    EXPECT_EQ (w.bankNamesOnDisk().size(), 3);
    EXPECT_EQ (listedBankNames (w), w.bankNamesOnDisk().joinIntoString (", ")) << "the kept copy is listed";

    w.chooseFiles (exported);
    w.panel (w.rhythm)->getBankStrip()->say ("jControl", "import_bank");
    pumpMessages (50);
    user.answer ("Replace");
    pumpMessages (50);
    EXPECT_EQ (listedBankNames (w), w.bankNamesOnDisk().joinIntoString (", "));

    // A preset into the bank that has it: both are listed.
    w.unfold (w.lead);
    w.chooseFiles (w.exchange.getChildFile ("solo"));
    w.row (w.lead, "Solo")->say ("jControl", "export_preset");
    pumpMessages (20);
    w.chooseFiles (w.exchange.getChildFile ("solo.tbf4preset.sa"));
    w.panel (w.lead)->getRows().front()->say ("jControl", "import_preset");
    pumpMessages (50);
    ASSERT_EQ (user.choices, juce::StringArray ({ "Replace", "Keep both" }));
    user.answer ("Keep both");
    pumpMessages (50);
    EXPECT_EQ (juce::StringArray::fromTokens (w.namesOnDisk (w.lead), ",", {}).size(), 2);
    if (listedPresetNames (w, w.lead).isEmpty())
        w.unfold (w.lead);
    EXPECT_EQ (listedPresetNames (w, w.lead), w.namesOnDisk (w.lead)) << "the kept copy is listed";
}

TEST (presetManager, snapshotOfTheManagerWithAnUnfoldedPreset)
{
    managerWorld w;
    w.unfold (w.rhythm);
    w.row (w.rhythm, "Crunch")->say ("jControl", "unfold");
    pumpMessages (50);
    ASSERT_NE (w.panel (w.rhythm)->getMetaPanel(), nullptr);
    EXPECT_NE (dynamic_cast<preset_metainfo_PRESET*> (w.panel (w.rhythm)->getMetaPanel()), nullptr);
    const auto image = snapshot (w.window->content(), "preset-manager");
    EXPECT_EQ (image.getWidth(), 800);
    EXPECT_TRUE (screenshotFolder().getChildFile ("preset-manager.png").existsAsFile());
}

TEST (presetManager, listIsAtLeastOnePixelTallerThanItsViewport)
{
    managerWorld w;
    auto* viewport = w.dialog->getPanel()->getViewport();
    EXPECT_EQ (w.list().getHeight(), viewport->getHeight() + 1);
    EXPECT_EQ (viewport->getHeight(), presetmanager::listHeightFor (800));
}

TEST (presetManager, heightFollowsTheParentWidth)
{
    EXPECT_EQ (presetmanager::listHeightFor (534), 400);
    EXPECT_EQ (presetmanager::listHeightFor (535), 401);
    EXPECT_EQ (presetmanager::listHeightFor (1000), 750);
}

TEST (presetManager, aPickerSaysLoadPresetToItsOpenerAndShowsNoNewRows)
{
    managerWorld w;
    w.dialog->sayAndClose ({});
    pumpMessages (20);
    struct opener : genericlistener
    {
        juce::StringArray heard;
        void say (const juce::String& key, const juce::var& a, const juce::var& b, const juce::var&) override
        {
            heard.add (key + " " + a.toString() + " " + b.toString());
        }
    } slot;
    juce::Component::SafePointer<presetmanagerPRESETS> picker (new presetmanagerPRESETS (&w.window->content(), nullptr, &slot));
    pumpMessages (20);
    auto& list = *picker->getBankList();
    EXPECT_FALSE (list.getBankPanels().front()->isNewBankRow());
    list.findBankPanel (w.lead)->getBankStrip()->say ("jControl", "unfold", 1);
    pumpMessages (20);
    auto* p = list.findBankPanel (w.lead);
    ASSERT_EQ (p->getRows().size(), 1u) << "no first row in a picker";
    p->getRows().front()->mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                                              {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, p->getRows().front(),
                                                              p->getRows().front(), juce::Time(), {}, juce::Time(), 2, false));
    EXPECT_EQ (slot.heard, juce::StringArray ({ "load preset " + w.lead + " " + w.ids["Solo"] }));
    EXPECT_NE (picker.getComponent(), nullptr);
    picker->sayAndClose ({});
    pumpMessages (20);
}

TEST (presetManager, messageNamesIgnoreLetterCase)
{
    managerWorld w;
    w.list().say ("LOAD PRESET", w.lead, w.ids["Solo"]);
    EXPECT_EQ (w.engine->getStateTree().getProperty ("preset_uuid").toString(), w.ids["Solo"]);
}

//======================================================================================================================

struct chosenPathCase
{
    const char* name;
    const char* chosen; // relative to a folder holding "there.tbf4preset.sa" and the folder "sub"
    bool save;
    const char* expected; // relative, "" for no result
    bool told;
};

void PrintTo (const chosenPathCase& c, std::ostream* os)
{
    *os << c.name;
}

class chosenPaths : public ::testing::TestWithParam<chosenPathCase>
{
};

TEST_P (chosenPaths, giveTheFinalName)
{
    temporaryFolder folder;
    folder.file ("there.tbf4preset.sa").replaceWithText ("x");
    folder.file ("sub").createDirectory();
    const auto& c = GetParam();
    juce::String problem;
    const auto chosen = juce::String (c.chosen).isEmpty() ? juce::File() : folder.file (c.chosen);
    const auto path = finalChosenPath (chosen, ".tbf4preset.sa", c.save, problem);
    const auto expected = juce::String (c.expected).isEmpty() ? juce::String() : folder.file (c.expected).getFullPathName();
    EXPECT_EQ (path, expected);
    EXPECT_EQ (problem.isNotEmpty(), c.told);
}

const chosenPathCase chosenPathCases[] = {
    { "saveAppendsTheExtension", "lead", true, "lead.tbf4preset.sa", false },
    { "saveKeepsAnExtensionInAnyCase", "lead.TBF4PRESET.SA", true, "lead.TBF4PRESET.SA", false },
    { "saveOfAFolderGivesNothing", "sub", true, "", false },
    { "openOfAnExistingFile", "there.tbf4preset.sa", false, "there.tbf4preset.sa", false },
    { "openOfAMissingFileIsTold", "missing.tbf4preset.sa", false, "", true },
    { "openOfAFolderGivesNothingSilently", "sub", false, "", false },
    { "cancelledGivesNothing", "", true, "", false },
};

INSTANTIATE_TEST_SUITE_P (cases, chosenPaths, ::testing::ValuesIn (chosenPathCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (presetExport, proposalLiesInTheDocumentsFolderWithALegalName)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (exportProposal ("Lead", ".tbf4preset.sa"), documents.getChildFile ("Lead.tbf4preset.sa"));
    EXPECT_EQ (exportProposal ("", ".tbf4bank.sa"), documents.getChildFile (".tbf4bank.sa"));
    EXPECT_EQ (exportProposal ("../../etc/x", ".tbf4bank.sa").getParentDirectory(), documents);
}

TEST (presetRows, wholeWordsDecideExampleRecordings)
{
    EXPECT_TRUE (containsWholeWord ("Example clean", "Example"));
    EXPECT_TRUE (containsWholeWord ("an EXAMPLE", "example"));
    EXPECT_FALSE (containsWholeWord ("Examples clean", "Example"));
    EXPECT_FALSE (containsWholeWord ("Counterexample", "example"));
    EXPECT_TRUE (containsWholeWord ("Pick Piezo", "piezo"));
}

TEST (presetRows, recordingNamesLoseOnlyTheirLastExtension)
{
    EXPECT_EQ (withoutExtension ("my.take.wav"), "my.take");
    EXPECT_EQ (withoutExtension ("take"), "take");
}
} // namespace tubeforge::test

namespace tubeforge::test
{
TEST (presetRows, theNewPresetRowSplitsAtHalfItsWidth)
{
    newpresetstrip row ({}, 201, nullptr, nullptr);
    row.setSize (201, 26);
    EXPECT_FALSE (row.isInImportHalf (100));
    EXPECT_TRUE (row.isInImportHalf (101));
    newbankstrip bankRow (200, nullptr, nullptr);
    bankRow.setSize (200, 26);
    EXPECT_TRUE (bankRow.isInLeftHalf (100));
    EXPECT_FALSE (bankRow.isInLeftHalf (101));
}

TEST (presetRows, aFactoryBankIsReadOnlyInTheManager)
{
    managerWorld w;
    // The "Lead" bank packed as a factory bank.
    w.data.getChildFile ("presets_packed").createDirectory();
    const auto leadFolder = w.data.getChildFile ("presets").getChildFile (w.lead);
    jSimpleArchiveCreate packed (w.data.getChildFile ("presets_packed/Factory.sa").getFullPathName());
    for (const auto& f : filesBelow (leadFolder))
    {
        juce::MemoryBlock bytes;
        leadFolder.getChildFile (f).loadFileAsData (bytes);
        packed.add (f, bytes);
    }
    ASSERT_TRUE (packed.write().wasOk());
    leadFolder.deleteRecursively();
    w.list().say ("recreatebanks");
    auto* factory = w.list().findBankPanel ("Factory.sa");
    ASSERT_NE (factory, nullptr);
    ASSERT_TRUE (factory->getBank().isPacked);
    factory->getBankStrip()->say ("jControl", "unfold", 1);
    pumpMessages (20);
    ASSERT_GE (factory->getRows().size(), 2u);
    EXPECT_NE (dynamic_cast<newpresetstrip_read_only*> (factory->getRows().front()), nullptr);
    factory->getBankStrip()->startRename();
    EXPECT_EQ (factory->getBankStrip()->getRenameEditor(), nullptr);
    auto* solo = factory->getRows()[1];
    EXPECT_EQ (solo->findControl ("delete"), nullptr) << "the load-only row";
    solo->mouseDown (w.rowEvent (*solo, w.centreOf (*solo), juce::ModifierKeys::leftButtonModifier));
    pumpMessages (presetstrip::dragDelayMs + 150);
    EXPECT_FALSE (solo->isDragArmed()) << "factory presets are not dragged";
    solo->mouseUp (w.rowEvent (*solo, w.centreOf (*solo), {}));
}

TEST (presetTextEditor, liftsOutScaledWhileFocusedWhenTheOptionIsOn)
{
    const bool before = getRetainTextEditorFocus();
    setRetainTextEditorFocus (true);
    {
        testWindow window (800, 600);
        juce::Component zoomed;
        zoomed.setBounds (0, 0, 400, 300);
        zoomed.setTransform (juce::AffineTransform::scale (1.5f));
        window.content().addAndMakeVisible (zoomed);
        auto editor = std::make_unique<jTextEditor>();
        zoomed.addAndMakeVisible (*editor);
        editor->setBounds (10, 10, 200, 20);
        const auto fontHeight = editor->getFont().getHeight();
        window.click (window.content().getLocalPoint (editor.get(), juce::Point<int> (20, 10)));
        pumpMessages (20);
        EXPECT_TRUE (editor->isLiftedOut());
        EXPECT_TRUE (editor->isOnDesktop());
        EXPECT_EQ (editor->getWidth(), 300);
        EXPECT_EQ (editor->getHeight(), 30);
        editor->focusLost (juce::Component::focusChangedDirectly);
        EXPECT_FALSE (editor->isLiftedOut());
        EXPECT_EQ (editor->getParentComponent(), &zoomed);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (10, 10, 200, 20));
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), fontHeight);
    }
    setRetainTextEditorFocus (before);
}

TEST (presetTextEditor, staysInItsParentWhenTheOptionIsOff)
{
    const bool before = getRetainTextEditorFocus();
    setRetainTextEditorFocus (false);
    testWindow window (400, 300);
    jTextEditor editor;
    window.content().addAndMakeVisible (editor);
    editor.setBounds (10, 10, 200, 20);
    window.click ({ 20, 20 });
    pumpMessages (20);
    EXPECT_FALSE (editor.isLiftedOut());
    EXPECT_EQ (editor.getParentComponent(), &window.content());
    setRetainTextEditorFocus (before);
}
} // namespace tubeforge::test

namespace tubeforge::test
{
TEST (presetRows, aSlowSecondClickOnTheNameRenames)
{
    managerWorld w;
    w.unfold (w.rhythm);
    auto* r = w.row (w.rhythm, "Clean");
    const auto timeout = juce::MouseEvent::getDoubleClickTimeout();
    const auto press = [&] { r->mouseDown (w.rowEvent (*r, w.inWindow (*r, { 5, 12 }), juce::ModifierKeys::leftButtonModifier)); };
    const auto release = [&] { r->mouseUp (w.rowEvent (*r, w.inWindow (*r, { 5, 12 }), {})); };
    // The second click between 1.5 time-outs and 2 s after the first; a busy machine may sleep past 2 s, and the
    // pair is then clicked again.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto before = juce::Time::currentTimeMillis();
        press();
        release();
        juce::Thread::sleep ((int) (1.75 * timeout));
        press();
        release();
        if (juce::Time::currentTimeMillis() - before <= 2000)
            break;
        juce::Thread::sleep (2100);  // the next press is a first click again
    }
    EXPECT_EQ (r->getNameEditor(), nullptr) << "the editor opens after a further 1.5 time-outs";
    pumpMessages (timeout);
    EXPECT_EQ (r->getNameEditor(), nullptr) << "the editor opens after a further 1.5 time-outs";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return r->getNameEditor() != nullptr; })) << "the editor never opened";
    EXPECT_EQ (r->getNameEditor()->getHighlightedText(), "Clean");
}

TEST (presetRows, aQuickSecondClickDoesNotRename)
{
    managerWorld w;
    w.unfold (w.rhythm);
    auto* r = w.row (w.rhythm, "Clean");
    for (int i = 0; i < 2; ++i)
    {
        r->mouseDown (w.rowEvent (*r, w.inWindow (*r, { 5, 12 }), juce::ModifierKeys::leftButtonModifier));
        r->mouseUp (w.rowEvent (*r, w.inWindow (*r, { 5, 12 }), {}));
    }
    pumpMessages (2 * juce::MouseEvent::getDoubleClickTimeout());
    EXPECT_EQ (r->getNameEditor(), nullptr);
}

TEST (presetManager, openingOneNameEditorCommitsTheOthers)
{
    managerWorld w;
    w.unfold (w.rhythm);
    auto& strip = *w.panel (w.lead)->getBankStrip();
    strip.startRename();
    strip.getRenameEditor()->setText ("Lead tones", true);
    w.row (w.rhythm, "Clean")->startRename();
    EXPECT_EQ (strip.getRenameEditor(), nullptr);
    EXPECT_TRUE (w.bankNamesOnDisk().contains ("Lead tones")) << "the typed name is stored, not discarded";
    EXPECT_NE (w.row (w.rhythm, "Clean")->getNameEditor(), nullptr);
}

TEST (presetManager, hoveringShowsWhereThePresetGoes)
{
    managerWorld w;
    w.unfold (w.rhythm);
    auto* r = w.row (w.rhythm, "Crunch");
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    r->mouseDown (w.rowEvent (*r, w.centreOf (*r), held));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return r->isDragArmed(); })) << "a press held for 444 ms starts the drag";
    auto& head = *w.panel (w.lead)->getBankStrip();
    r->mouseDrag (w.rowEvent (*r, w.centreOf (head), held));
    auto* lead = w.panel (w.lead);
    EXPECT_TRUE (lead->isOverBankStrip());
    auto* bubble = dynamic_cast<juce::BubbleComponent*> (presetDrag().bubble.getComponent());
    EXPECT_NE (bubble, nullptr) << "the hint bubble shows";
    // Over the own bank's head row nothing is accepted and the bubble goes.
    r->mouseDrag (w.rowEvent (*r, w.centreOf (*w.panel (w.rhythm)->getBankStrip()), held));
    EXPECT_FALSE (presetDrag().hoverAccepted);
    EXPECT_EQ (presetDrag().bubble.getComponent(), nullptr);
    r->mouseUp (w.rowEvent (*r, w.centreOf (*w.panel (w.rhythm)->getBankStrip()), {}));
    pumpMessages (50);
    EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
}
} // namespace tubeforge::test

namespace tubeforge::test
{
TEST (presetManager, theTitleBarOpensOneManagerAtATime)
{
    managerWorld w;
    w.dialog->sayAndClose ({});
    pumpMessages (20);
    juce::Component::SafePointer<presetmanagerPRESETS> first (openPresetManager (&w.window->content(), w.engine.get()));
    EXPECT_EQ (openPresetManager (&w.window->content(), w.engine.get()), first.getComponent());
    first->sayAndClose ({});
    pumpMessages (20);
    juce::Component::SafePointer<presetmanagerPRESETS> second (openPresetManager (&w.window->content(), w.engine.get()));
    EXPECT_NE (second.getComponent(), nullptr);
    second->sayAndClose ({});
}

TEST (presetManager, aDescriptionIsStoredOnlyByReturn)
{
    managerWorld w;
    w.unfold (w.rhythm);
    w.row (w.rhythm, "Clean")->say ("jControl", "unfold");
    pumpMessages (50);
    auto* info = dynamic_cast<preset_metainfo_PRESET*> (w.panel (w.rhythm)->getMetaPanel());
    ASSERT_NE (info, nullptr);
    EXPECT_EQ (info->getHeight(), 60) << "no screenshot: 22 + 30 + 8";
    bankentry bank;
    presetentry preset;
    ASSERT_TRUE (findPreset (w.rhythm, w.ids["Clean"], bank, preset));
    info->getDescriptionEditor().setText ("Glassy, for arpeggios.", true);
    info->getDescriptionEditor().focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (getMetaDescription (bank, preset), "");
    info->textEditorReturnKeyPressed (info->getDescriptionEditor());
    ASSERT_TRUE (findPreset (w.rhythm, w.ids["Clean"], bank, preset));
    EXPECT_EQ (getMetaDescription (bank, preset), "Glassy, for arpeggios.");
    // The search finds a preset by its description.
    w.list().say ("searchfilter", "arpeggio");
    EXPECT_NE (w.row (w.rhythm, "Clean"), nullptr);
    EXPECT_EQ (w.row (w.rhythm, "Crunch"), nullptr);
}
} // namespace tubeforge::test

namespace tubeforge::test
{
// Where a player clicks inside the open manager before pressing Escape: a component and a point of it.
struct escapeCase
{
    const char* name;
    std::function<std::pair<juce::Component*, juce::Point<int>> (managerWorld&)> clicked;
};

class presetManagerEscape : public ::testing::TestWithParam<escapeCase>
{
};

TEST_P (presetManagerEscape, closesTheManagerAfterAClickInsideIt)
{
    managerWorld w;
    w.unfold (w.rhythm);
    const auto [target, point] = GetParam().clicked (w);
    ASSERT_NE (target, nullptr);
    ASSERT_TRUE (target->isShowing());
    w.window->click (w.inWindow (*target, point));
    pumpMessages (50);
    ASSERT_NE (w.dialog.getComponent(), nullptr) << "the click itself closed the manager";
    const auto open = snapshot (w.window->content(), juce::String ("presetmanager_escape_before_") + GetParam().name);
    ASSERT_NE (w.window->peer(), nullptr);
    w.window->peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (50);
    EXPECT_TRUE (w.dialog == nullptr || w.dialog->isClosing() || ! w.dialog->isShowing())
        << "Escape left the manager open";
    // Nothing of the manager is left on the window.
    const auto after = snapshot (w.window->content(), juce::String ("presetmanager_escape_after_") + GetParam().name);
    const auto centre = after.getBounds().getCentre();
    EXPECT_NE (storedPixel (open, centre.x, centre.y), storedPixel (after, centre.x, centre.y));
}

INSTANTIATE_TEST_SUITE_P (
    presetManager, presetManagerEscape,
    ::testing::Values (
        escapeCase { "heading",
                     [] (managerWorld& w) { return std::pair<juce::Component*, juce::Point<int>> (
                                                w.dialog.getComponent(), { w.dialog->getWidth() / 2, 12 }); } },
        escapeCase { "emptyListArea",
                     [] (managerWorld& w) {
                         auto* view = w.dialog->getPanel()->getViewport();
                         return std::pair<juce::Component*, juce::Point<int>> (view, { view->getWidth() / 2,
                                                                                       view->getHeight() - 20 });
                     } },
        escapeCase { "presetRow",
                     [] (managerWorld& w) {
                         auto* row = w.row (w.rhythm, "Crunch");
                         return std::pair<juce::Component*, juce::Point<int>> (
                             row, { row != nullptr ? row->getWidth() / 4 : 0, row != nullptr ? row->getHeight() / 2 : 0 });
                     } },
        escapeCase { "presetRowsLoadButton",
                     [] (managerWorld& w) {
                         auto* row = w.row (w.rhythm, "Crunch");
                         return std::pair<juce::Component*, juce::Point<int>> (
                             row, row != nullptr ? row->getLocalBounds().getCentre() : juce::Point<int>());
                     } },
        escapeCase { "searchField",
                     [] (managerWorld& w) {
                         auto* strip = w.list().getSearchStrip();
                         return std::pair<juce::Component*, juce::Point<int>> (
                             &strip->getField(), strip->getField().getLocalBounds().getCentre());
                     } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace tubeforge::test
