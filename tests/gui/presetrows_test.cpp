// The preset manager's rows and names: the final name of a chosen path, the export's proposal, example recordings,
// the new-preset row, a factory bank read-only, the text editor lifted out or kept in its parent, renaming by a
// slow second click, one name editor at a time, and where a hovered preset goes.
#include "tests/gui/presetmanagerworld.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
//======================================================================================================================

struct chosenPathCase
{
    const char* name;
    const char* chosen; // relative to a folder holding "there.tbf4preset.sa" and the folder "sub"
    // True for a save, where the name may be new and gets the extension; false for an open, where
    // the file has to exist already.
    bool save;
    const char* expected; // relative, "" for no result
    // Whether a problem text is expected. It is separate from the path, because an empty result
    // comes both with a message (a missing file) and without one (a folder, a cancelled choice).
    bool told;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo (const chosenPathCase& c, std::ostream* os)
{
    *os << c.name;
}

// Holds no state: the test body builds a fresh folder for every case, so no case sees the files of
// another.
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
    // An empty entry becomes a default juce::File, which is how a cancelled chooser answers, and
    // not a path below the folder.
    const auto chosen = juce::String (c.chosen).isEmpty() ? juce::File() : folder.file (c.chosen);
    const auto path = finalChosenPath (chosen, ".tbf4preset.sa", c.save, problem);
    const auto expected = juce::String (c.expected).isEmpty() ? juce::String() : folder.file (c.expected).getFullPathName();
    // Full paths are compared as strings, so a change in the case of the extension would fail
    // here.
    EXPECT_EQ (path, expected);
    EXPECT_EQ (problem.isNotEmpty(), c.told);
}

// Saving "lead" gives "lead.tbf4preset.sa", while "lead.TBF4PRESET.SA" already ends in the
// extension when case is ignored and stays as typed, with nothing appended. A folder gives no path
// in either mode and no message.
const chosenPathCase chosenPathCases[] = {
    { "saveAppendsTheExtension", "lead", true, "lead.tbf4preset.sa", false },
    { "saveKeepsAnExtensionInAnyCase", "lead.TBF4PRESET.SA", true, "lead.TBF4PRESET.SA", false },
    { "saveOfAFolderGivesNothing", "sub", true, "", false },
    { "openOfAnExistingFile", "there.tbf4preset.sa", false, "there.tbf4preset.sa", false },
    { "openOfAMissingFileIsTold", "missing.tbf4preset.sa", false, "", true },
    { "openOfAFolderGivesNothingSilently", "sub", false, "", false },
    { "cancelledGivesNothing", "", true, "", false },
};

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// or underscores; GoogleTest rejects anything else.
INSTANTIATE_TEST_SUITE_P (cases, chosenPaths, ::testing::ValuesIn (chosenPathCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (presetExport, proposalLiesInTheDocumentsFolderWithALegalName)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    EXPECT_EQ (exportProposal ("Lead", ".tbf4preset.sa"), documents.getChildFile ("Lead.tbf4preset.sa"));
    // An empty name is no failure: the proposal is then the bare extension.
    EXPECT_EQ (exportProposal ("", ".tbf4bank.sa"), documents.getChildFile (".tbf4bank.sa"));
    // Checks just the parent: separators and dots in a preset's name must not lead out of the
    // documents folder. Which legal file name replaces them is left open.
    EXPECT_EQ (exportProposal ("../../etc/x", ".tbf4bank.sa").getParentDirectory(), documents);
}

// A match ignores case but needs a word boundary at both ends: "Examples" fails at the end of the
// word and "Counterexample" at its start.
TEST (presetRows, wholeWordsDecideExampleRecordings)
{
    EXPECT_TRUE (containsWholeWord ("Example clean", "Example"));
    EXPECT_TRUE (containsWholeWord ("an EXAMPLE", "example"));
    EXPECT_FALSE (containsWholeWord ("Examples clean", "Example"));
    EXPECT_FALSE (containsWholeWord ("Counterexample", "example"));
    EXPECT_TRUE (containsWholeWord ("Pick Piezo", "piezo"));
}

// The cut is at the last dot, so "my.take.wav" keeps its inner dot, and a name without a dot comes
// back unchanged.
TEST (presetRows, recordingNamesLoseOnlyTheirLastExtension)
{
    EXPECT_EQ (withoutExtension ("my.take.wav"), "my.take");
    EXPECT_EQ (withoutExtension ("take"), "take");
}

// Pins the pixel at the split. In a row 201 wide the middle is 100.5, so 100 is left of it and 101
// falls in the import half. In the bank row of 200 the middle is exactly 100, and that pixel still
// counts as left.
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
    // Entries are added under paths relative to the bank's folder, so the archive has the same
    // layout as the folder it replaces.
    jSimpleArchiveCreate packed (w.data.getChildFile ("presets_packed/Factory.sa").getFullPathName());
    for (const auto& f : filesBelow (leadFolder))
    {
        juce::MemoryBlock bytes;
        leadFolder.getChildFile (f).loadFileAsData (bytes);
        packed.add (f, bytes);
    }
    // The archive must be written before the folder goes, since the folder holds the sole copy of
    // the preset.
    ASSERT_TRUE (packed.write().wasOk());
    leadFolder.deleteRecursively();
    // The panels were built when the manager opened, before the archive existed. They are built
    // anew here, and the panel is looked up afterwards under the archive's file name, which serves
    // as the packed bank's id.
    w.list().say ("recreatebanks");
    auto* factory = w.list().findBankPanel ("Factory.sa");
    ASSERT_NE (factory, nullptr);
    ASSERT_TRUE (factory->getBank().isPacked);
    factory->getBankStrip()->say ("jControl", "unfold", 1);
    pumpMessages (20);
    // Row 0 is the new-preset row in its read-only form, so the bank's one preset is row 1; the
    // size check guards both accesses below.
    ASSERT_GE (factory->getRows().size(), 2u);
    EXPECT_NE (dynamic_cast<newpresetstrip_read_only*> (factory->getRows().front()), nullptr);
    // The call is allowed on a packed bank but opens no editor.
    factory->getBankStrip()->startRename();
    EXPECT_EQ (factory->getBankStrip()->getRenameEditor(), nullptr);
    auto* solo = factory->getRows()[1];
    EXPECT_EQ (solo->findControl ("delete"), nullptr) << "the load-only row";
    solo->mouseDown (w.rowEvent (*solo, w.centreOf (*solo), juce::ModifierKeys::leftButtonModifier));
    // Held 150 ms past the delay after which an ordinary row would be armed, so a false result
    // isn't just a matter of too short a wait.
    pumpMessages (presetstrip::dragDelayMs + 150);
    EXPECT_FALSE (solo->isDragArmed()) << "factory presets are not dragged";
    solo->mouseUp (w.rowEvent (*solo, w.centreOf (*solo), {}));
}

TEST (presetTextEditor, liftsOutScaledWhileFocusedWhenTheOptionIsOn)
{
    // The option outlives the test, so its value is kept and put back at the end. The inner block
    // destroys the editor and the window before that happens.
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
        // The point goes through the zoom: (20, 10) in the editor is (30, 20) in its parent and
        // (45, 30) in the window.
        window.click (window.content().getLocalPoint (editor.get(), juce::Point<int> (20, 10)));
        pumpMessages (20);
        EXPECT_TRUE (editor->isLiftedOut());
        EXPECT_TRUE (editor->isOnDesktop());
        // On the desktop the parent's transform no longer applies, so the editor takes the scale
        // into its own size: 200 x 20 times 1.5 is 300 x 30.
        EXPECT_EQ (editor->getWidth(), 300);
        EXPECT_EQ (editor->getHeight(), 30);
        // Called directly, so the return doesn't depend on the window system moving the focus. The
        // editor must come back with its unscaled bounds and font height, or each visit would
        // enlarge it.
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
    // This point lies inside the editor, which spans 10 to 210 across and 10 to 30 down, so it is
    // a click that would lift it with the option on.
    window.click ({ 20, 20 });
    pumpMessages (20);
    EXPECT_FALSE (editor.isLiftedOut());
    EXPECT_EQ (editor.getParentComponent(), &window.content());
    setRetainTextEditorFocus (before);
}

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
        // With a time-out of 400 ms this waits 700 ms, past the 600 ms limit. Sleeping blocks the
        // message thread, so no timer callback runs between the two clicks.
        juce::Thread::sleep ((int) (1.75 * timeout));
        press();
        release();
        // Measured from before the first press to after the second release, so the real gap
        // between the clicks can't be longer than this.
        if (juce::Time::currentTimeMillis() - before <= 2000)
            break;
        juce::Thread::sleep (2100);  // the next press is a first click again
    }
    EXPECT_EQ (r->getNameEditor(), nullptr) << "the editor opens after a further 1.5 time-outs";
    // One time-out is still half a time-out short of the moment the editor is due.
    pumpMessages (timeout);
    EXPECT_EQ (r->getNameEditor(), nullptr) << "the editor opens after a further 1.5 time-outs";
    ASSERT_TRUE (pumpMessagesUntil ([&] { return r->getNameEditor() != nullptr; })) << "the editor never opened";
    // The whole name is selected, so typing replaces it.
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
    // Two time-outs are longer than the 1.5 after which a slow second click would have opened the
    // editor.
    pumpMessages (2 * juce::MouseEvent::getDoubleClickTimeout());
    EXPECT_EQ (r->getNameEditor(), nullptr);
}

TEST (presetManager, openingOneNameEditorCommitsTheOthers)
{
    managerWorld w;
    w.unfold (w.rhythm);
    auto& strip = *w.panel (w.lead)->getBankStrip();
    strip.startRename();
    // The text is set without a return key, so the opening of the other editor is the one thing
    // that can commit it.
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
    // The drag is driven step by step and not through the world's drag(), because the hover state
    // has to be read between the moves, before the release.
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
    // Released where nothing is accepted, so the bank on disk must keep both presets.
    r->mouseUp (w.rowEvent (*r, w.centreOf (*w.panel (w.rhythm)->getBankStrip()), {}));
    pumpMessages (50);
    EXPECT_EQ (w.namesOnDisk (w.rhythm), "Clean, Crunch");
}
} // namespace tubeforge::test
