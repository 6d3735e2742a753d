// The preset manager against a temporary data folder: every operation of the manager as a case of one table (banks
// and presets made, renamed, deleted, searched, dragged, exported and imported), each checked on disk, with nothing
// lost and nothing written outside the data folder and the chosen export folder; a snapshot of the manager.
#include "tests/gui/presetmanagerworld.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Drives the manager through a table of cases, each a name and a function that works on a new
// managerWorld by clicks, drags, typed text or messages sent straight to a component. One
// parameterized test builds the world, lists the files, runs the case and then checks the notices
// and the new files. The cases compare what the list shows with what the world's helpers read back
// from disk, and call pumpMessages where queued work has to finish first. Separate tests follow
// for answers that arrive late, for sizes and for a picker that reports to its opener.
struct managerCase
{
    // Becomes the last part of the GoogleTest name, so it has to be unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    // Returns void because the ASSERT macros leave the function with a plain return.
    std::function<void (managerWorld&)> run;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of managerCase. Without it a failure would print the raw bytes of the struct.
void PrintTo (const managerCase& c, std::ostream* os)
{
    *os << c.name;
}

// The expected names and counts all start from the same world: the bank "Rhythm" with "Clean" and
// "Crunch", and the bank "Lead" with "Solo". Each case gets its own world, so the order of the
// entries carries no meaning.
const managerCase managerCases[] = {
    { "createNewBankThenNameIt",
      [] (managerWorld& w) {
          auto* first = w.list().getBankPanels().front();
          ASSERT_TRUE (first->isNewBankRow());
          auto& strip = *first->getBankStrip();
          w.window->click (w.inWindow (strip, { strip.getWidth() / 4, strip.getHeight() / 2 }));
          pumpMessages (20);
          // Two banks to begin with plus the one just made.
          ASSERT_EQ (w.bankNamesOnDisk().size(), 3);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Empty bank"));
          bankstrip* made = nullptr;
          // The new bank's id is unknown here, so its strip is found by the one thing that sets it
          // apart, an open name editor. The row for new banks is skipped first.
          for (auto* p : w.list().getBankPanels())
              if (! p->isNewBankRow() && p->getBankStrip()->getRenameEditor() != nullptr)
                  made = p->getBankStrip();
          ASSERT_NE (made, nullptr) << "the new bank opens with its name editor";
          // The whole proposed name is selected, so the first typed letter replaces it.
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
          // The strip is the editor's listener; calling its Escape callback directly needs no
          // keyboard focus.
          strip.textEditorEscapeKeyPressed (*strip.getRenameEditor());
          pumpMessages (20);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Rhythm"));
      } },
    { "deleteBankAfterTheQuestion",
      [] (managerWorld& w) {
          // Sends the message of a confirmed deletion, so the case covers what follows the
          // question and not the question itself.
          w.panel (w.lead)->getBankStrip()->say ("jControl", "delete_confirm");
          pumpMessages (50);
          EXPECT_EQ (w.bankNamesOnDisk().joinIntoString (", "), "Rhythm");
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
          EXPECT_EQ (w.panel (w.lead), nullptr) << "the list is rebuilt without the bank";
      } },
    { "saveAsNewPresetOpensItsNameEditor",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          // An unfolded bank begins with the row that makes new presets, before the rows of its
          // stored presets.
          auto* first = w.panel (w.rhythm)->getRows().front();
          ASSERT_NE (dynamic_cast<newpresetstrip*> (first), nullptr);
          w.window->mouseMove (w.inWindow (*first, { 10, 10 }));
          w.window->click (w.inWindow (*first, { 10, 10 }));
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch, Preset with no name");
          auto* made = w.row (w.rhythm, "Preset with no name");
          ASSERT_NE (made, nullptr);
          // The new preset has to be unfolded with its name editor open, so that a name can be
          // typed without another click.
          EXPECT_TRUE (made->isUnfolded());
          ASSERT_NE (made->getNameEditor(), nullptr);
          w.typeAndReturn (made->getNameEditor(), "Chime", *made);
          // "Chime" replaces the provisional name instead of being added beside it: three presets,
          // not four.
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
          // The shown name begins with the preset and also holds its bank, which is why this case
          // tests the start of the text for one and searches it for the other.
          w.unfold (w.lead);
          auto* r = w.row (w.lead, "Solo");
          ASSERT_NE (r, nullptr);
          r->startRename();
          w.typeAndReturn (r->getNameEditor(), "Solo lead", *r);
          EXPECT_TRUE (w.engine->getCurrentPresetName().startsWith ("Solo lead")) << w.engine->getCurrentPresetName();
          auto& strip = *w.panel (w.lead)->getBankStrip();
          strip.startRename();
          w.typeAndReturn (strip.getRenameEditor(), "Leads", strip);
          // The test is case-sensitive: "Solo lead" does not contain "Leads", so the preset's new
          // name cannot satisfy it and the match has to come from the bank.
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
          // The other bank must keep its preset.
          EXPECT_EQ (w.namesOnDisk (w.lead), "Solo");
      } },
    { "searchShowsOnlyMatchingPresets",
      [] (managerWorld& w) {
          auto& field = w.list().getSearchStrip()->getField();
          // Upper case on purpose: "CRUN" has to find "Crunch", so the search ignores letter case.
          // The second argument makes the field send its change message as typing would.
          field.setText ("CRUN", true);
          EXPECT_NE (w.panel (w.rhythm)->getHeight(), 0) << "typing alone does not filter";
          w.list().getSearchStrip()->textEditorReturnKeyPressed (field);
          pumpMessages (20);
          // Nothing in this case unfolds "Rhythm"; the search alone has to bring up the row of the
          // hit.
          EXPECT_NE (w.row (w.rhythm, "Crunch"), nullptr);
          EXPECT_EQ (w.row (w.rhythm, "Clean"), nullptr);
          EXPECT_EQ (w.panel (w.lead)->getHeight(), 0) << "a bank without hits vanishes";
          // While a filter is active the row for new banks is gone as well; clearing the search
          // brings it back and empties the field.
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
          // The list holds the points the pointer passes; the last is where the button is
          // released. A plain drop on a bank's strip moves the preset, so it leaves the first
          // bank.
          w.drag (*w.row (w.rhythm, "Crunch"), { w.centreOf (target) });
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean");
          EXPECT_EQ (w.namesOnDisk (w.lead), "Crunch, Solo");
      } },
    { "dragWithCtrlCopiesThePreset",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto& target = *w.panel (w.lead)->getBankStrip();
          // The same gesture with Ctrl held leaves the source bank as it was.
          w.drag (*w.row (w.rhythm, "Clean"), { w.centreOf (target) }, juce::ModifierKeys::ctrlModifier);
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
          EXPECT_EQ (w.namesOnDisk (w.lead), "Clean, Solo");
      } },
    { "dragWithinABankReorders",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          auto* clean = w.row (w.rhythm, "Clean");
          EXPECT_EQ (w.orderOnDisk (w.rhythm), "Clean, Crunch");
          // Two pixels below the top edge of "Clean" counts as before it, so "Crunch" lands first.
          // The set of names stays the same, so the check has to read the saved order.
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
          // Two clicks at one point in quick succession are what JUCE counts as a double click,
          // hence a single stored position for both.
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
          // "Cancel" has to come first. It leaves "Solo" playing with its unsaved changes, so the
          // second round gets the same question; after "Load" the current preset would be "Clean"
          // and the expected text would no longer fit.
          for (const int answer : { 1, 0 }) // "Cancel", then "Load"
          {
              // Drops the notice of the previous round, so that each round counts exactly one.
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
          // The question was expected; left in place it would fail the check for notices that the
          // test makes after each case.
          w.notes.clear();
      } },
    { "exportPresetThenImportItIntoAnotherBank",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          w.unfold (w.lead);
          // Sets the answer of the file dialog in advance. The name has no extension, so the
          // export has to add it.
          w.chooseFiles (w.exchange.getChildFile ("clean sound"));
          w.row (w.rhythm, "Clean")->say ("jControl", "export_preset");
          pumpMessages (20);
          const auto exported = w.exchange.getChildFile ("clean sound.tbf4preset.sa");
          ASSERT_TRUE (exported.existsAsFile()) << "the extension is appended";
          w.chooseFiles (exported);
          // The message goes to the first row of "Lead", and that bank receives the preset,
          // although the file came from "Rhythm".
          w.panel (w.lead)->getRows().front()->say ("jControl", "import_preset");
          pumpMessages (50);
          EXPECT_EQ (w.namesOnDisk (w.lead), "Clean, Solo");
          EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
      } },
    { "exportAsksBeforeReplacingTheFinalFileName",
      [] (managerWorld& w) {
          w.unfold (w.rhythm);
          const auto existing = w.exchange.getChildFile ("take.tbf4preset.sa");
          // Any text will do: it only shows whether the file was overwritten.
          existing.replaceWithText ("keep me");
          w.notes.queueAnswer (1); // "Cancel"
          // No file is called plain "take", so a check of the chosen name would find nothing to
          // replace. The question has to be about the name with the extension added.
          w.chooseFiles (w.exchange.getChildFile ("take"));
          w.row (w.rhythm, "Clean")->say ("jControl", "export_preset");
          pumpMessages (20);
          ASSERT_EQ (w.notes.entries().size(), 1u);
          EXPECT_TRUE (w.notes.entries()[0].text.contains ("take.tbf4preset.sa"));
          EXPECT_EQ (existing.loadFileAsString(), "keep me");
          w.notes.queueAnswer (0); // "Replace"
          // The chosen file still stands from the first export; only the answer differs.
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
          // With "Lead" gone the import meets no bank of that identity and asks nothing. The
          // message for the import then has to go to "Rhythm", the bank that is left.
          w.panel (w.lead)->getBankStrip()->say ("jControl", "delete_confirm");
          pumpMessages (50);
          ASSERT_EQ (w.bankNamesOnDisk().joinIntoString (", "), "Rhythm");
          w.chooseFiles (exported);
          w.panel (w.rhythm)->getBankStrip()->say ("jControl", "import_bank");
          pumpMessages (50);
          EXPECT_TRUE (w.bankNamesOnDisk().contains ("Lead"));
          // Looking it up by the old id shows that the imported bank kept its identity, not just
          // its name.
          EXPECT_EQ (w.namesOnDisk (w.lead), "Solo");
          EXPECT_NE (w.panel (w.lead), nullptr) << "the list shows the imported bank";
      } },
};

// Holds no state: the test body builds the world itself, and the class gives the parameter its
// type.
class presetManagerOperations : public ::testing::TestWithParam<managerCase>
{
};
} // namespace

TEST_P (presetManagerOperations, changeTheDataFolderAsAskedAndNothingElse)
{
    managerWorld w;
    ASSERT_NE (w.dialog.getComponent(), nullptr);
    // Taken after the world is set up, so that the world's own files do not count as written by
    // the case.
    const auto outsideBefore = filesBelow (w.root.path());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto documentsBefore = filesBelow (documents);
    // A failed ASSERT inside the case leaves only the case's function; the checks below still run.
    GetParam().run (w);
    // Cases that expect a question clear the notices before they return, so whatever is left here
    // was unexpected.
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
    // Returns at once and keeps the callback, so the import that asked stays unfinished until
    // answer() is called.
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
        // The callback is taken out and the member emptied before the call. If the callback asks a
        // further question, ask() stores a new one here, and clearing afterwards would lose it.
        auto f = std::move (pending);
        pending = nullptr;
        // The callback expects the button's position: "Keep both" is 2 among "Merge", "Replace",
        // "Keep both", but 1 where "Merge" is missing.
        f (choices.indexOf (button));
    }
    juce::StringArray said, choices;
    std::function<void (int)> pending;
};

// The names of the banks the list shows, sorted, joined by ", ".
juce::String listedBankNames (managerWorld& w)
{
    // Reads the banks held by the panels, not the disk, so that a list that was not refreshed
    // shows up as a difference.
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
    // A bank without a panel gives an empty text, and so does one whose panel holds no preset
    // rows. Rows with an empty preset id, such as the one for new presets, are left out.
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
    // Declared after the user it refers to, so it is destroyed first and does not outlive it.
    scopedNotifier asking (user);
    w.chooseFiles (w.exchange.getChildFile ("lead bank"));
    w.panel (w.lead)->getBankStrip()->say ("jControl", "export_bank");
    pumpMessages (20);
    const auto exported = w.exchange.getChildFile ("lead bank.tbf4bank.sa");
    ASSERT_TRUE (exported.existsAsFile());

    w.chooseFiles (exported);
    // The bank in the file still exists, which is what brings up the question. The panel is looked
    // up anew for each message, since an import rebuilds the list.
    w.panel (w.rhythm)->getBankStrip()->say ("jControl", "import_bank");
    pumpMessages (50);
    ASSERT_EQ (user.choices, juce::StringArray ({ "Merge", "Replace", "Keep both" }));
    user.answer ("Keep both");
    pumpMessages (50);
    // "Lead", "Rhythm" and the copy.
    EXPECT_EQ (w.bankNamesOnDisk().size(), 3);
    EXPECT_EQ (listedBankNames (w), w.bankNamesOnDisk().joinIntoString (", ")) << "the kept copy is listed";

    w.chooseFiles (exported);
    // Imports the same file again, this time to replace a bank, and the list has to agree with the
    // disk once more.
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
    // A single preset cannot be merged, so there are two choices here instead of three.
    ASSERT_EQ (user.choices, juce::StringArray ({ "Replace", "Keep both" }));
    user.answer ("Keep both");
    pumpMessages (50);
    // Counts the names by splitting at the commas: a text of the form "A, B" gives two.
    EXPECT_EQ (juce::StringArray::fromTokens (w.namesOnDisk (w.lead), ",", {}).size(), 2);
    // The redrawn list may show the bank folded, with no rows to read; it is unfolded only in that
    // case.
    if (listedPresetNames (w, w.lead).isEmpty())
        w.unfold (w.lead);
    EXPECT_EQ (listedPresetNames (w, w.lead), w.namesOnDisk (w.lead)) << "the kept copy is listed";
}

TEST (presetManager, snapshotOfTheManagerWithAnUnfoldedPreset)
{
    managerWorld w;
    w.unfold (w.rhythm);
    // Unfolding a preset, unlike unfolding its bank, opens the panel with its details.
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
    // The extra pixel belongs to the list alone; the viewport keeps the height computed from the
    // width of 800.
    EXPECT_EQ (w.list().getHeight(), viewport->getHeight() + 1);
    EXPECT_EQ (viewport->getHeight(), presetmanager::listHeightFor (800));
}

TEST (presetManager, heightFollowsTheParentWidth)
{
    // The heights are three quarters of the width without the fraction: 534 gives 400.5 and so
    // 400, 535 gives 401.25 and so 401.
    EXPECT_EQ (presetmanager::listHeightFor (534), 400);
    EXPECT_EQ (presetmanager::listHeightFor (535), 401);
    EXPECT_EQ (presetmanager::listHeightFor (1000), 750);
}

TEST (presetManager, aPickerSaysLoadPresetToItsOpenerAndShowsNoNewRows)
{
    managerWorld w;
    // Closes the manager that the world opened, so that the picker stands alone in the window.
    w.dialog->sayAndClose ({});
    pumpMessages (20);
    // Records each message as its key and first two values, separated by spaces.
    struct opener : genericlistener
    {
        juce::StringArray heard;
        void say (const juce::String& key, const juce::var& a, const juce::var& b, const juce::var&) override
        {
            heard.add (key + " " + a.toString() + " " + b.toString());
        }
    } slot;
    // A picker has no engine to load into; it gets a listener instead. The safe pointer turns null
    // if the component is deleted, which the check near the end relies on.
    juce::Component::SafePointer<presetmanagerPRESETS> picker (new presetmanagerPRESETS (&w.window->content(), nullptr, &slot));
    pumpMessages (20);
    auto& list = *picker->getBankList();
    EXPECT_FALSE (list.getBankPanels().front()->isNewBankRow());
    list.findBankPanel (w.lead)->getBankStrip()->say ("jControl", "unfold", 1);
    pumpMessages (20);
    auto* p = list.findBankPanel (w.lead);
    // With one row in all, front() below is sure to be "Solo".
    ASSERT_EQ (p->getRows().size(), 1u) << "no first row in a picker";
    // Calls the handler directly with a made-up event; the 2 near the end is the number of clicks.
    p->getRows().front()->mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                                              {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, p->getRows().front(),
                                                              p->getRows().front(), juce::Time(), {}, juce::Time(), 2, false));
    // Comparing the whole list also shows that the opener heard this message once and nothing
    // else.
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
} // namespace tubeforge::test
