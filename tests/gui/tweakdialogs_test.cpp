// The tweak dialogs reached through a schematic panel on the live circuits of real modules: the global name and
// value transformation buttons of a potentiometer's position, the plain-value dialog's global name, the filter
// dialog's map buttons, the source-code dialogs of the compiled tremolo (a text that fails keeps the running program,
// one that compiles replaces it in the playing module and is saved), the choice of a file for a file-name parameter,
// and the file selector control's tree. Mouse presses and keys go through a window's peer; every change that
// reaches a module must ask it to re-prepare. Snapshots go to build/gui-screenshots.

#include "controltestsupport.h"
#include "guitestsupport.h"

#include "circuits/compiled/sourcecode_circuit.h"
#include "circuits/effects/convolution/convolution_circuits.h"
#include "circuits/registry/registerall.h"
#include "engine/module.h"
#include "framework/registry.h"
#include "gui/controls/fileselector.h"
#include "gui/tweak/circuitpanel.h"
#include "gui/tweak/exposedvaluedialog.h"
#include "gui/tweak/fileparameterchoice.h"
#include "gui/tweak/fileselectordialog.h"
#include "gui/tweak/filterdialog.h"
#include "gui/tweak/parametermapbutton.h"
#include "gui/tweak/parametertransformationbutton.h"
#include "gui/tweak/sourcecodedialogs.h"
#include "gui/tweak/transformationdialog.h"
#include "gui/tweak/valuedialogs.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/settings.h"
#include "tests/compiled/programs.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <map>

namespace tubeforge::test
{
namespace
{
// The InstName "code" is the part name the source-code tests pass to open, so it must match there;
// a name the panel cannot find makes open return null. The In and Out flags sit on the symbol's
// two sides.
const char* sourceSchematic = "Version 4\nSHEET 1 400 200\nRECTANGLE Normal 0 0 400 200\nSYMBOL tweak_sourcecode 96 64 R0\nSYMATTR InstName code\n"
                              "FLAG 0 96 In\nIOPIN 0 96 In\nFLAG 320 96 Out\nIOPIN 320 96 Out\n";
// Two instances of one symbol share this sheet, and the InstName keeps them apart. The circuit's
// parameters carry it as a prefix: pressing the part filter_00 leads to filter_00-freq,
// filter_00-q and so on.
const char* filterSchematic = "Version 4\nSHEET 1 400 200\nRECTANGLE Normal 0 0 400 200\n"
                              "SYMBOL tweak_genfilter_2nd 96 64 R0\nSYMATTR InstName filter_00\n"
                              "SYMBOL tweak_genfilter_2nd 224 64 R0\nSYMATTR InstName filter_01\n"
                              "FLAG 0 96 In\nIOPIN 0 96 In\nFLAG 400 96 Out\nIOPIN 400 96 Out\n";
// The InstName is also the name of the circuit parameter: the file test stores cFileName in the
// circuit, then finds and presses the part of the same name, which the panel must show as an
// exposed string.
const char* convolutionSchematic = "Version 4\nSHEET 1 400 200\nRECTANGLE Normal 0 0 400 200\nSYMBOL exposed_string 96 64 R0\n"
                                   "SYMATTR InstName cFileName\nFLAG 0 96 In\nIOPIN 0 96 In\n";

// A data folder of links to the factory data folder's entries, with schematics of its own for the source-code and
// convolution circuits added to the factory's circuit schematics. Made once per program: the compiler library
// loaded from it stays in use until the program ends.
const juce::File& linkedDataFolder()
{
    // Declared before made, because the initialiser of made fills this folder. Both are static
    // locals, so the work runs on the first call and later calls return the same path.
    static temporaryFolder folder;
    static const bool made = [] {
        const auto factory = dataFolderLocation::factory();
        // Links one level of a folder, not its depths, since a linked subfolder brings its
        // contents along. The name given as except is left out so that the caller can make it a
        // real folder; an empty name leaves nothing out.
        auto linkChildren = [] (const juce::File& from, const juce::File& to, const juce::String& except) {
            to.createDirectory();
            for (const auto& entry : juce::RangedDirectoryIterator (from, false, "*",
                                                                    juce::File::findFilesAndDirectories))
                if (entry.getFile().getFileName() != except)
                    entry.getFile().createSymbolicLink (to.getChildFile (entry.getFile().getFileName()), true);
        };
        // The three calls go down one path: the top level without gui, then gui as a real folder
        // without circuits, then circuits as a real folder holding one link per schematic. Were
        // gui or circuits a link itself, the schematics written below would not be entries of this
        // folder's own.
        linkChildren (factory, folder.path(), "gui");
        linkChildren (factory.getChildFile ("gui"), folder.file ("gui"), "circuits");
        linkChildren (factory.getChildFile ("gui/circuits"), folder.file ("gui/circuits"), {});
        const std::pair<juce::String, const char*> schematics[] = {
            { "sourcecode_circuit", sourceSchematic },
            { convolution_circuit<float>::typeName, convolutionSchematic },
            { "s_filter_2nd_2", filterSchematic },
        };
        // A module of one filter chain between the module's ends.
        folder.file ("modules/filterchain").createDirectory();
        // The node names do the wiring. The module's input drives "in", the filter circuit runs
        // from "in" to "out", and the module's output reads "out"; each circuit has an SUID of its
        // own.
        folder.file ("modules/filterchain/circuitnetwork.xml")
            .replaceWithText ("<circuitnetwork>\n"
                              "  <circuit stockname=\"moduleinput\" SUID=\"1\"><nodemap MODULEINPUT=\"in\"/></circuit>\n"
                              "  <circuit stockname=\"s_filter_2nd_2\" SUID=\"2\"><nodemap In=\"in\" Out=\"out\"/></circuit>\n"
                              "  <circuit stockname=\"moduleoutput\" SUID=\"3\"><nodemap MODULEOUTPUT=\"out\"/></circuit>\n"
                              "</circuitnetwork>\n");
        for (const auto& [type, text] : schematics)
        {
            const auto file = folder.file ("gui/circuits/" + type + ".asc");
            // Where the factory has a schematic of this name, the entry is a link to it. Deleting
            // it first removes the link, so the text then goes into a new plain file here.
            file.deleteFile();
            file.replaceWithText (text);
        }
        // With no factory folder this is false and the function returns an empty File. linkedData
        // then stays not ready, and a test stops at its ASSERT_TRUE on data.ready.
        return factory.isDirectory();
    }();
    // Static because the function returns a reference, which has to stay valid after the call.
    static const juce::File none;
    return made ? folder.path() : none;
}

// The linked data folder in effect for the lifetime of the scope.
struct linkedData
{
    // Tests declare linkedData before the live module, so it is destroyed after it. The order
    // matters: the module's archive has guiArchive() as its parent, and the destructor here resets
    // the data folder.
    juce::File folder = linkedDataFolder();
    bool ready = false;
    linkedData()
    {
        // The override comes before the reset, so that the initDataFolder call below starts afresh
        // with the linked folder in effect.
        dataFolderLocation::setOverride (folder);
        resetDataFolderForTesting();
        // Evaluated from left to right: with an empty folder initDataFolder is not called, and
        // guiArchive is asked for only after the initialisation succeeded.
        ready = folder != juce::File() && initDataFolder() && guiArchive() != nullptr;
    }
    ~linkedData()
    {
        // Clears the override and resets again, in the same order as the constructor, so that the
        // next test does not begin with this folder in effect.
        dataFolderLocation::setOverride ({});
        resetDataFolderForTesting();
    }
    juce::File file (const juce::String& relative) const { return folder.getChildFile (relative); }
};

// A module that counts the re-preparations its circuits ask for. Without an engine a module has no sample rate;
// given one here, its circuits play at it after every re-preparation.
struct countingModule : jcModule
{
    using jcModule::jcModule;
    // Tests note this count before an action and compare the difference, not the total, because
    // setting up a fixture can already add to it: liveTremolo's constructor asks for one
    // re-preparation itself.
    int updates = 0;
    // Zero leaves the circuits as the base class prepared them; the tests of dialogs without sound
    // keep it so.
    double playRate = 0.0;
    void reinitialise (int ignored, bool setRates, bool prepare, bool rebuild) override
    {
        ++updates;
        jcModule::reinitialise (ignored, setRates, prepare, rebuild);
        // Runs after the base call, so the rate set here is the one the circuits end up with, and
        // prepare() is called once more for them to work with it. Done in every re-preparation, it
        // also holds after a dialog's APPLY, when a test measures the output again.
        if (playRate > 0.0)
            for (auto* c : getCircuits())
            {
                c->sampleRate = playRate;
                c->prepare();
            }
    }
};

// A factory module unpacked into a folder of its own (or a module folder of the data folder), loaded as a live module, with the schematic panel of one of its
// circuits in a window.
struct liveModule
{
    // The order of the members matters, as they are destroyed from last to first. The panel holds
    // pointers to the circuit, the window's content, the counters and the symbols, so it comes
    // last; the module may read files from this folder, so the folder comes first and goes last.
    temporaryFolder copy;
    std::unique_ptr<countingModule> module;
    // Belongs to the module and points into it. It stays null when no circuit has the wanted type;
    // no panel is made then either, so a test's check of panel covers both.
    II_circuit* circuit = nullptr;
    testWindow window { 1400, 800 };
    designatorCounters counters {};
    symbolCache symbols;
    std::unique_ptr<circuitpanel> panel;

    // unpacked: the module is a folder (as a module under development); else the factory's packed archive.
    liveModule (const juce::String& moduleName, const juce::String& type, bool unpacked = true)
    {
        registerAllCircuits();
        const auto folder = copy.file (moduleName);
        const auto packedFile = dataFolderLocation::factory().getChildFile ("modules/" + moduleName + ".sa");
        const auto ownFolder = dataFolderLocation::get().getChildFile ("modules/" + moduleName);
        juce::String path = ownFolder.getFullPathName();
        // A folder in the data folder's modules is used in place, and unpacked then has no effect:
        // "filterchain" loads this way. Otherwise the .sa archive is opened, and either extracted
        // to a folder inside copy, so that a test can write to the module's files, or used as it
        // is.
        if (! ownFolder.isDirectory())
        {
            const auto packed = openSimpleArchive (packedFile.getFullPathName());
            // Leaving the constructor early keeps module and panel null. A constructor cannot use
            // ASSERT macros, so the test finds the failure by its own ASSERT_NE on panel.
            if (packed == nullptr || (unpacked && ! packed->extractAll (folder.getFullPathName()).wasOk()))
                return;
            path = unpacked ? folder.getFullPathName() : packedFile.getFullPathName();
        }
        auto archive = openSimpleArchive (path);
        if (archive == nullptr)
            return;
        // Set while this scope still holds the archive: release() in the next statement hands it
        // to the module and leaves this pointer null.
        archive->parent = guiArchive();
        module = std::make_unique<countingModule> (nullptr, archive.release(), juce::ValueTree ("module"),
                                                   juce::MemoryBlock(), "00000000000000000000000000000000", 0, 1,
                                                   false);
        // The loop does not stop at a match, so with several circuits of the type the last one is
        // taken.
        for (auto* c : module->getCircuits())
            if (c->getTypeName() == type)
                circuit = c;
        if (circuit != nullptr)
            showPanel (type);
    }
    ~liveModule()
    {
        // The panel goes first, and messages are then pumped, so that whatever its closing has
        // posted runs while the window, the module and the circuit still exist.
        panel.reset();
        pumpMessages (50);
    }

    void showPanel (const juce::String& type)
    {
        circuitPanelArguments arguments;
        arguments.dialogParent = &window.content();
        arguments.counters = &counters;
        arguments.symbols = &symbols;
        panel = std::make_unique<circuitpanel> (type, circuit, arguments);
        window.content().addAndMakeVisible (*panel);
        panel->setTopLeftPosition (10, 10);
        pumpMessages (30);
    }


    // Presses a part of the panel and returns the dialog of that kind it opened (null for none).
    template <class Dialog>
    Dialog* open (const juce::String& part)
    {
        const auto* p = panel->findPart (part);
        if (p == nullptr)
            return nullptr;
        // A part's bounds are in the panel's coordinates while the click is in those of the
        // window's content, so the panel's position is added: with the panel at (10, 10), a part
        // centred at (200, 100) is clicked at (210, 110).
        window.click (p->bounds.getCentre().toInt() + panel->getPosition());
        pumpMessages (30);
        // The cast gives null for a dialog of another kind as well, so one ASSERT_NE in the test
        // covers a missing part, a press that opened nothing and a press that opened the wrong
        // dialog.
        return dynamic_cast<Dialog*> (panel->getOpenDialog());
    }
    // Presses the centre of a component (a button inside a dialog).
    void press (juce::Component& c)
    {
        // The component may lie several levels deep inside a dialog; getLocalPoint converts its
        // centre through all of them into the coordinates of the window's content.
        window.click (window.content().getLocalPoint (&c, c.getLocalBounds().getCentre()));
        pumpMessages (30);
    }
    void type (juce::TextEditor& editor, const juce::String& text)
    {
        // Keys sent to the peer go to the component that has the focus, so the editor must take it
        // before the first key.
        editor.grabKeyboardFocus();
        window.peer()->handleKeyPress (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        // Ctrl+A has selected the old text, and the first character typed replaces it. An empty
        // text has no such character, so the delete key removes the selection instead; without it,
        // typing "" over "fTreble" would leave "fTreble".
        if (text.isEmpty())
            window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey, {}, 0));
        for (auto c : text)
            window.peer()->handleKeyPress (juce::KeyPress (c, {}, c));
    }
    // The key goes to whatever has the focus, which is why tests call this straight after type:
    // the editor just filled still holds it. The pump lets the dialog finish applying and closing
    // before the checks.
    void pressReturn()
    {
        window.peer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, {}, 0));
        pumpMessages (30);
    }
};

// ---- global names and value transformations ------------------------------------------------------------------

TEST (tweakDialogs, aPotsGlobalMapNameIsWrittenOnApplyAndRemovedWhenEmptied)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveModule live ("korvane_8808", "tonestack_8808");
    ASSERT_NE (live.panel, nullptr);
    auto* circuit = live.circuit;
    // The position is a parameter apart from the part itself, named by the part's name after
    // POSITION_: the part RPOT_TREBLE has POSITION_RPOT_TREBLE, and the fixed R3 of a later test
    // would have POSITION_R3.
    const juce::String position ("POSITION_RPOT_TREBLE");
    EXPECT_EQ (circuit->getAlias (position), "fTreble") << "the module's parameter map";
    auto* resistor = live.open<tweak_resistor> ("RPOT_TREBLE");
    ASSERT_NE (resistor, nullptr);
    ASSERT_NE (resistor->getPositionTransformationButton(), nullptr);
    EXPECT_TRUE (resistor->getMapNameEditor().isVisible());
    EXPECT_EQ (resistor->getMapNameEditor().getText(), "fTreble");
    const int updatesBefore = live.module->updates;
    live.type (resistor->getMapNameEditor(), "trebleKnob");
    EXPECT_EQ (circuit->getAlias (position), "fTreble") << "nothing before APPLY";
    snapshot (live.window.content(), "tweakDialogs_positionGlobalName");
    live.press (*resistor->getButtonBar());
    // GoogleTest evaluates the streamed message only when the check fails, that is, while the
    // dialog is still open. When it passes, the closed dialog's pointer is not used. The same
    // holds for the other checks of this form.
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << resistor->getMessage();
    EXPECT_EQ (circuit->getAlias (position), "trebleKnob");
    EXPECT_EQ (live.module->updates, updatesBefore + 1);
    // Writing through the new name shows that it reaches the position. The 0.25 is also the value
    // the last check of this test expects to survive the removal of the name.
    circuit->setParameterByAlias ("trebleKnob", 0.25);
    EXPECT_DOUBLE_EQ ((double) circuit->getParameter (position), 0.25);

    resistor = live.open<tweak_resistor> ("RPOT_TREBLE");
    ASSERT_NE (resistor, nullptr);
    EXPECT_EQ (resistor->getMapNameEditor().getText(), "trebleKnob");
    live.type (resistor->getMapNameEditor(), "");
    live.pressReturn();  // Return in the name applies as APPLY does
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << resistor->getMessage();
    EXPECT_TRUE (circuit->getAlias (position).isEmpty());
    // getAlias returning an empty text could also mean an entry with an empty name, so the whole
    // list is searched for the parameter.
    parameterTextList aliases;
    circuit->getAliases (aliases);
    for (const auto& entry : aliases)
        EXPECT_NE (entry.first, position) << "an emptied name leaves no entry";
    EXPECT_DOUBLE_EQ ((double) circuit->getParameter (position), 0.25) << "the position stays where it was";
}

TEST (tweakDialogs, aPotsTransformationButtonRefusesABadStatementAndAppliesAGoodOne)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveModule live ("korvane_8808", "tonestack_8808");
    ASSERT_NE (live.panel, nullptr);
    auto* circuit = live.circuit;
    const juce::String position ("POSITION_RPOT_TREBLE");
    ASSERT_TRUE (circuit->getTransformation (position).isEmpty());
    auto* resistor = live.open<tweak_resistor> ("RPOT_TREBLE");
    ASSERT_NE (resistor, nullptr);
    auto* button = resistor->getPositionTransformationButton();
    ASSERT_NE (button, nullptr);
    EXPECT_FLOAT_EQ (button->iconOpacity(), 0.33f) << "faint without a transformation";
    EXPECT_EQ (button->getIcon().getWidth(), 24);
    EXPECT_GT (button->getIcon().getPixelAt (12, 12).getAlpha(), 0) << "the GUI folder's mark, resampled";
    EXPECT_TRUE (button->getTooltip().startsWith ("No value transformation."));

    live.press (*button);
    auto* dialog = dynamic_cast<tweak_parameter_transformation*> (button->getOpenDialog());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getOutputEditor().getText(), position);
    EXPECT_EQ (dialog->getStatementEditor().getText(), "");
    const int updatesBefore = live.module->updates;
    live.type (dialog->getStatementEditor(), "x*(");
    live.pressReturn();
    // Compared with the earlier pointer, not just with null: the refusal has to leave the same
    // dialog open, as the test goes on typing into it.
    ASSERT_EQ (button->getOpenDialog(), dialog) << "a statement that does not parse keeps the dialog open";
    EXPECT_TRUE (dialog->getMessage().contains ("error")) << dialog->getMessage();
    EXPECT_TRUE (circuit->getTransformation (position).isEmpty());
    EXPECT_EQ (live.module->updates, updatesBefore);
    snapshot (live.window.content(), "tweakDialogs_badTransformation");

    live.type (dialog->getStatementEditor(), "x*0.5");
    live.pressReturn();
    EXPECT_EQ (button->getOpenDialog(), nullptr) << dialog->getMessage();
    EXPECT_EQ (circuit->getTransformation (position), "x*0.5");
    EXPECT_EQ (live.module->updates, updatesBefore + 1);
    EXPECT_FLOAT_EQ (button->iconOpacity(), 1.0f);
    EXPECT_TRUE (button->getTooltip().contains ("= x*0.5"));

    // Opened again it shows the statement; emptied, it removes it.
    live.press (*button);
    dialog = dynamic_cast<tweak_parameter_transformation*> (button->getOpenDialog());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getStatementEditor().getText(), "x*0.5");
    live.type (dialog->getStatementEditor(), "");
    live.pressReturn();
    EXPECT_EQ (button->getOpenDialog(), nullptr) << dialog->getMessage();
    EXPECT_TRUE (circuit->getTransformation (position).isEmpty());
    // Counted from before the bad statement: the refusal adds nothing, the good statement one and
    // its removal one, which makes two.
    EXPECT_EQ (live.module->updates, updatesBefore + 2);
    // Applying a statement closed only the transformation dialog that the button had opened. The
    // resistor's dialog under it is still open, so it is closed here before the fixture goes.
    resistor->sayAndClose ("Done");
}

TEST (tweakDialogs, aFixedResistorHasNoPositionControlsAndWritesNoGlobalName)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveModule live ("korvane_8808", "amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    auto* resistor = live.open<tweak_resistor> ("R3");
    ASSERT_NE (resistor, nullptr);
    // The two controls are absent in different ways: the name editor exists but is hidden, while
    // the transformation button is not made at all, so code that uses the button must check it for
    // null.
    EXPECT_FALSE (resistor->getMapNameEditor().isVisible());
    EXPECT_EQ (resistor->getPositionTransformationButton(), nullptr);
    parameterTextList before, after;
    live.circuit->getAliases (before);
    live.press (*resistor->getButtonBar());
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << resistor->getMessage();
    live.circuit->getAliases (after);
    // The whole list is compared, so a name written under any parameter by this APPLY would show.
    // The void check after it shows that no position value was created for R3 either.
    EXPECT_EQ (after, before);
    EXPECT_TRUE (live.circuit->getParameter ("POSITION_R3").isVoid());
}

TEST (tweakDialogs, aPlainValuesGlobalNameIsSetShownAgainAndRemovedWhenEmptied)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveModule live ("korvane_8808", "amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    auto* circuit = live.circuit;
    ASSERT_TRUE (circuit->getAlias ("VHT2").isEmpty());
    auto* dialog = live.open<exposedvalue_popup_expanded> ("VHT2");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getGlobalNameEditor().getText(), "");
    EXPECT_TRUE (dialog->getTypeDescription().contains ("\"floating point\""));
    EXPECT_EQ (dialog->getThumbnail().getWidth(), 48) << "the kind's picture from the GUI folder";
    const int updatesBefore = live.module->updates;
    live.type (dialog->getGlobalNameEditor(), "supply");
    snapshot (live.window.content(), "tweakDialogs_plainValueGlobalName");
    live.pressReturn();
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << dialog->getMessage();
    EXPECT_EQ (circuit->getAlias ("VHT2"), "supply");
    EXPECT_EQ (circuit->getParameterByAlias ("supply"), circuit->getParameter ("VHT2"));
    // The panel's part carries its own alias field beside the circuit's, so the name has to be
    // right in both places, after it is set and again after it is removed.
    EXPECT_EQ (live.panel->findPart ("VHT2")->alias, "supply");
    EXPECT_EQ (live.module->updates, updatesBefore + 1);

    dialog = live.open<exposedvalue_popup_expanded> ("VHT2");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getGlobalNameEditor().getText(), "supply");
    live.type (dialog->getGlobalNameEditor(), "");
    live.pressReturn();
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr);
    EXPECT_TRUE (circuit->getAlias ("VHT2").isEmpty());
    EXPECT_TRUE (live.panel->findPart ("VHT2")->alias.isEmpty());
}

TEST (tweakDialogs, aRefusedValueSetsNoGlobalNameEither)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveModule live ("korvane_8808", "amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    auto* dialog = live.open<exposedvalue_popup_expanded> ("VHT2");
    ASSERT_NE (dialog, nullptr);
    const int updatesBefore = live.module->updates;
    // The good name is entered together with a bad value on purpose: a dialog that wrote its
    // fields one after another could leave the name behind when it refuses the number. Both have
    // to be accepted before either is written.
    live.type (dialog->getGlobalNameEditor(), "supply");
    live.type (dialog->getValueEditor(), "high");
    live.pressReturn();
    EXPECT_EQ (live.panel->getOpenDialog(), dialog);
    EXPECT_EQ (dialog->getMessage(), "Type a number.");
    EXPECT_TRUE (live.circuit->getAlias ("VHT2").isEmpty());
    EXPECT_EQ (live.module->updates, updatesBefore);
    dialog->sayAndClose ("Done");
}

struct valueTypeCase
{
    const char* name;
    juce::var value;
    // The expected code. Going by the table below, a floating-point number gives 1, a text gives
    // 2, and integers, booleans and an empty value give 0. The filter tests expect the same codes
    // from getValueType: 1 for a frequency and 2 for the filter type.
    int type;
};

class mapButtonValueType : public ::testing::TestWithParam<valueTypeCase>
{
};

TEST_P (mapButtonValueType, followsTheStoredValue)
{
    EXPECT_EQ (parametermap_popup_button::valueTypeFor (GetParam().value), GetParam().type);
}

// The boolean and the 64-bit integer are types of their own in juce::var, so each needs a case.
// The cast binds before the shift, so 1 << 40 is computed in 64 bits, where a plain int would
// overflow.
const valueTypeCase valueTypeCases[] = {
    { "integer", juce::var (3), 0 },
    { "number", juce::var (0.5), 1 },
    { "text", juce::var ("lp"), 2 },
    { "nothing", juce::var(), 0 },
    { "boolean", juce::var (true), 0 },
    { "wideInteger", juce::var ((juce::int64) 1 << 40), 0 },
};

// The case's name becomes part of the test's name, for which GoogleTest accepts only letters,
// digits and underscores and wants no duplicates; a new row has to keep to this.
INSTANTIATE_TEST_SUITE_P (table, mapButtonValueType, ::testing::ValuesIn (valueTypeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (tweakDialogs, aFiltersFrequencyGetsAGlobalNameAndATransformationFromItsDialogInTheSchematic)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveModule live ("filterchain", "s_filter_2nd_2");
    ASSERT_NE (live.panel, nullptr);
    auto* circuit = live.circuit;
    circuit->setParameter ("filter_00-cType", "lp", false);
    auto* filter = live.open<tweak_genfilter> ("filter_00");
    ASSERT_NE (filter, nullptr);
    // The map buttons are numbered frequency, decibels, type, Q, gain, as the names array in the
    // next test lists them, so 0 is the frequency here and 3 below is the Q.
    auto& frequencyButton = filter->getMapButton (0);
    EXPECT_EQ (frequencyButton.getParameterName(), "filter_00-freq");
    EXPECT_TRUE (frequencyButton.isVisible()) << "a second-order filter has all five";
    EXPECT_TRUE (filter->getMapButton (3).isVisible());

    live.press (frequencyButton);
    auto* form = dynamic_cast<exposedvalue_popup_expanded*> (frequencyButton.getOpenDialog());
    ASSERT_NE (form, nullptr);
    EXPECT_EQ (form->getValueType(), 1);
    const int updatesBefore = live.module->updates;
    live.type (form->getGlobalNameEditor(), "cutoff");
    live.pressReturn();
    EXPECT_EQ (frequencyButton.getOpenDialog(), nullptr) << form->getMessage();
    EXPECT_EQ (circuit->getAlias ("filter_00-freq"), "cutoff");
    EXPECT_EQ (live.module->updates, updatesBefore + 1);

    // The form's transformation button: a statement for the frequency.
    live.press (frequencyButton);
    form = dynamic_cast<exposedvalue_popup_expanded*> (frequencyButton.getOpenDialog());
    ASSERT_NE (form, nullptr);
    ASSERT_NE (form->getTransformationButton(), nullptr);
    // Three dialogs are now stacked: the filter's, the form opened by its map button, and the
    // transformation opened by the form's button. Return closes the innermost; the test then
    // closes the form and the filter dialog in that order.
    live.press (*form->getTransformationButton());
    auto* transformation = dynamic_cast<tweak_parameter_transformation*> (form->getTransformationButton()->getOpenDialog());
    ASSERT_NE (transformation, nullptr);
    EXPECT_EQ (transformation->getOutputEditor().getText(), "filter_00-freq");
    live.type (transformation->getStatementEditor(), "x*2");
    snapshot (live.window.content(), "tweakDialogs_filterFrequencyTransformation");
    live.pressReturn();
    EXPECT_EQ (circuit->getTransformation ("filter_00-freq"), "x*2");
    EXPECT_EQ (live.module->updates, updatesBefore + 2);
    form->sayAndClose ("Done");
    filter->sayAndClose ("Done");
    pumpMessages (30);

    // Opened again, the filter dialog holds the frequency fader still: a transformation computes it.
    filter = live.open<tweak_genfilter> ("filter_00");
    ASSERT_NE (filter, nullptr);
    // The first dialog is gone, so the disabled fader shows that the new one read the
    // transformation from the circuit while it was being built.
    EXPECT_FALSE (filter->getFader (0).isEnabled());
    filter->sayAndClose ("Done");
}

TEST (tweakDialogs, theFilterDialogsMapButtonsOpenTheFormOfTheirParameter)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    registerAllCircuits();
    // The circuit stands alone here, without a module or a panel. The dialog is therefore created
    // directly, and the listener below takes the place of whatever would hear its messages.
    std::unique_ptr<II_circuit> circuit (
        createFloatCircuit ("s_filter_2nd_2", 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    ASSERT_NE (circuit, nullptr);
    // Both values are stored before the dialog is built. A text and a floating-point number have
    // the value types 2 and 1, which the two forms are expected to report below; an empty value
    // would have type 0.
    circuit->setParameter ("filter_00-cType", "lp", false);
    circuit->setParameter ("filter_00-freq", 2500.0, false);
    testWindow window (900, 700);
    struct quiet : genericlistener
    {
        // Only the keys are kept. Comparing the whole list later shows that applying the form told
        // the listener exactly once, and with which key.
        juce::StringArray keys;
        void say (const juce::String& k, const juce::var&, const juce::var&, const juce::var&) override { keys.add (k); }
    } listener;
    // The last argument is the filter's order. It is 1 here although the circuit is a second-order
    // one, which is what hides the Q button checked below, while a button's parameter name can
    // still be asked for.
    juce::Component::SafePointer<tweak_genfilter> dialog (
        new tweak_genfilter (circuit.get(), "filter_00", &window.content(), &listener, 1));
    dialog->setVisible (true);
    pumpMessages (50);
    EXPECT_FALSE (dialog->getMapButton (3).isVisible()) << "a first-order filter has no Q";
    const char* names[5] = { "filter_00-freq", "filter_00-db", "filter_00-cType", "filter_00-q", "filter_00-gaindb" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (dialog->getMapButton (i).getParameterName(), names[i]);

    auto pressOn = [&window] (juce::Component& c) {
        window.click (window.content().getLocalPoint (&c, c.getLocalBounds().getCentre()));
        pumpMessages (30);
    };
    pressOn (dialog->getMapButton (2));
    auto* typeForm = dynamic_cast<exposedvalue_popup_expanded*> (dialog->getMapButton (2).getOpenDialog());
    ASSERT_NE (typeForm, nullptr);
    EXPECT_EQ (typeForm->getValueType(), 2);
    EXPECT_TRUE (typeForm->showsNotApplicable());
    // A type such as "lp" is a text, which a formula in x cannot work on, so the form has no
    // transformation button; the frequency's form further down has one.
    EXPECT_EQ (typeForm->getTransformationButton(), nullptr);
    snapshot (window.content(), "tweakDialogs_filterTypeGlobalName");
    typeForm->getGlobalNameEditor().setText ("filterType");
    typeForm->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (circuit->getAlias ("filter_00-cType"), "filterType");
    EXPECT_EQ (circuit->getParameter ("filter_00-cType").toString(), "lp");
    // The form was applied with its value untouched, so the name is new, the type is still "lp"
    // and a single message was sent.
    EXPECT_EQ (listener.keys, juce::StringArray ("tweak_exposed_value"));

    pressOn (dialog->getMapButton (0));
    auto* frequencyForm = dynamic_cast<exposedvalue_popup_expanded*> (dialog->getMapButton (0).getOpenDialog());
    ASSERT_NE (frequencyForm, nullptr);
    EXPECT_EQ (frequencyForm->getValueType(), 1);
    EXPECT_NE (frequencyForm->getTransformationButton(), nullptr);
    frequencyForm->sayAndClose ("Done");
    dialog->sayAndClose ({});
    pumpMessages (50);
}

// ---- the compiled tremolo's source --------------------------------------------------------------------------

// The output level's swing over a block of a steady input, after the module settled.
float swingOfSteadyInput (jcModule& module)
{
    stereobuffer block;
    // At the 48000 Hz that liveTremolo sets, 4800 samples are 0.1 s, so the three rounds play 0.3
    // s and the swing is taken over the last 0.1 s.
    const int n = 4800;
    block.grow (n);
    // The limits start inverted, far outside any level expected, so the first sample replaces
    // both. Levels between 0.30 and 0.45 would give a swing of 0.15, while a constant gain gives
    // about 0.
    float low = 1e9f, high = -1e9f;
    for (int round = 0; round < 3; ++round)
    {
        // Refilled in each round because process writes its output into the same block; otherwise
        // the second round would be fed the first one's output and the input would no longer be
        // steady.
        for (int i = 0; i < n; ++i)
            block.left.data[i] = 0.5f;
        module.process (&block, nullptr, nullptr, nullptr, nullptr, n, 1, true);
        // The first two rounds, 9600 samples or 0.2 s, only let the module settle, so that a
        // change at the start is not taken for tremolo.
        if (round < 2)
            continue;
        for (int i = 0; i < n; ++i)
            low = juce::jmin (low, block.left.data[i]), high = juce::jmax (high, block.left.data[i]);
    }
    return high - low;
}

struct liveTremolo : liveModule
{
    explicit liveTremolo (bool unpacked = true) : liveModule ("code_tremolo", "sourcecode_circuit", unpacked)
    {
        // The base constructor may have returned early, without a module; the test then reports
        // the null panel.
        if (module == nullptr)
            return;
        // The rate can be set only once the base has built the module, so the circuits were
        // prepared without it. The explicit reinitialise prepares them again at 48000 Hz before a
        // test measures anything.
        module->playRate = 48000.0;
        module->reinitialise (1, true, true, true);
    }
    // Null when the circuit is missing or of another type, since a dynamic_cast of a null pointer
    // gives null.
    sourcecode_circuit<float>* compiled() const { return dynamic_cast<sourcecode_circuit<float>*> (circuit); }
    // Joins the archive's path and the stored program name, which makes a file on disk only when
    // the module is a folder. The tests that compare the saved text therefore use the unpacked
    // fixture.
    juce::File programFile() const
    {
        return juce::File (module->getArchive()->getPath()).getChildFile (circuit->getParameter ("m_cProgramName").toString());
    }
};

TEST (tweakDialogs, aSourceThatFailsToCompileKeepsTheRunningTremoloAndSavesNothing)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    // The recorder is declared before the scope that installs it, so it outlives that scope, and
    // both come before the live module so that they are in place while it loads and when it goes.
    recordingNotifier notifier;
    scopedNotifier installed (notifier);
    liveTremolo live;
    ASSERT_NE (live.panel, nullptr);
    ASSERT_NE (live.compiled(), nullptr);
    ASSERT_TRUE (live.compiled()->getProgram().isEnabled()) << live.compiled()->getProgram().getCompileReport();
    const float tremoloSwing = swingOfSteadyInput (*live.module);
    EXPECT_GT (tremoloSwing, 0.05f) << "the tremolo moves the level";
    const auto saved = live.programFile().loadFileAsString();

    auto* dialog = live.open<tweak_sourcecode> ("code");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getSourceFileText(), "Source code file: c source code/circuitcode_0.c");
    EXPECT_EQ (dialog->getSourceEditor().getText(), saved);

    // A trial compile reports and changes nothing.
    dialog->getSourceEditor().setText (saved.replace ("static double depth = 0.5;", "static double depth = 0.5"));
    live.press (dialog->getCompileButton());
    EXPECT_TRUE (dialog->getReport().startsWith ("Compilation failed!")) << dialog->getReport();
    EXPECT_TRUE (dialog->getReport().contains ("Error: Line ")) << dialog->getReport();

    const int updatesBefore = live.module->updates;
    const auto* programBefore = &live.compiled()->getProgram();
    dialog->defaultButtonPressed();
    pumpMessages (30);
    snapshot (live.window.content(), "tweakDialogs_sourceCompileError");
    ASSERT_EQ (live.panel->getOpenDialog(), dialog) << "the dialog stays open with the report";
    EXPECT_TRUE (dialog->getReport().contains ("The running program is kept")) << dialog->getReport();
    EXPECT_EQ (&live.compiled()->getProgram(), programBefore);
    EXPECT_TRUE (live.compiled()->getProgram().isRunning());
    EXPECT_EQ (live.programFile().loadFileAsString(), saved);
    EXPECT_EQ (live.module->updates, updatesBefore);
    EXPECT_GT (swingOfSteadyInput (*live.module), 0.05f) << "the old program keeps playing";
    dialog->sayAndClose ("Done");
}

TEST (tweakDialogs, aSourceThatCompilesReplacesTheTremoloInThePlayingModuleAndIsSaved)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveTremolo live;
    ASSERT_NE (live.panel, nullptr);
    ASSERT_NE (live.compiled(), nullptr);
    EXPECT_GT (swingOfSteadyInput (*live.module), 0.05f);

    auto* dialog = live.open<tweak_sourcecode> ("code");
    ASSERT_NE (dialog, nullptr);
    const auto replacement = circuitProgram();
    dialog->getSourceEditor().setText (replacement);
    live.press (dialog->getCompileButton());
    EXPECT_TRUE (dialog->getReport().startsWith ("Compilation successful!")) << dialog->getReport();
    // The parameter names tell which program is running: rate and depth belong to the tremolo,
    // gain and steps to the replacement. The same query is repeated after the dialog is applied.
    EXPECT_EQ (live.compiled()->getProgram().getParameterNames(), juce::StringArray ({ "rate", "depth" }))
        << "a trial compile leaves the running program alone";

    const int updatesBefore = live.module->updates;
    dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << dialog->getReport();
    EXPECT_EQ (live.compiled()->getProgram().getParameterNames(), juce::StringArray ({ "gain", "steps" }));
    EXPECT_DOUBLE_EQ ((double) live.circuit->getParameter ("gain"), 1.0) << "the new parameter is declared";
    EXPECT_EQ (live.programFile().loadFileAsString(), replacement);
    EXPECT_EQ (live.module->updates, updatesBefore + 1);
    EXPECT_LT (swingOfSteadyInput (*live.module), 1e-6f) << "a steady gain plays now";
}

TEST (tweakDialogs, aPackedModulePlaysTheNewSourceAndSaysItIsNotSaved)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveTremolo live (false);
    ASSERT_NE (live.panel, nullptr);
    ASSERT_FALSE (live.module->getArchive()->isFolder());
    auto* dialog = live.open<tweak_sourcecode> ("code");
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getSourceEditor().getText().contains ("lfoNext")) << "the packed module's program";
    dialog->getSourceEditor().setText (circuitProgram());
    const int updatesBefore = live.module->updates;
    dialog->defaultButtonPressed();
    pumpMessages (30);
    ASSERT_EQ (live.panel->getOpenDialog(), dialog);
    EXPECT_TRUE (dialog->getReport().contains ("the text is not saved")) << dialog->getReport();
    EXPECT_EQ (live.module->updates, updatesBefore + 1);
    EXPECT_LT (swingOfSteadyInput (*live.module), 1e-6f) << "the new program plays";
    // The first press compiled and installed the text but kept the dialog open to say it was not
    // saved. This one finds the text unchanged, so it only closes: the count below is still one
    // above the start.
    dialog->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << "unchanged since, it closes";
    EXPECT_EQ (live.module->updates, updatesBefore + 1);
}

TEST (tweakDialogs, theMappingDialogListsTheRunningProgramsParametersAndWritesTheirGlobalNames)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    liveTremolo live;
    ASSERT_NE (live.panel, nullptr);
    EXPECT_EQ (live.circuit->getAlias ("rate"), "fRate");
    EXPECT_EQ (live.circuit->getAlias ("depth"), "fDepth");
    auto* dialog = live.open<tweak_sourcecode> ("code");
    ASSERT_NE (dialog, nullptr);
    live.press (dialog->getMappingButton());
    auto* mapping = dynamic_cast<tweak_sourcecode_all_parameters*> (dialog->getMappingDialog());
    ASSERT_NE (mapping, nullptr);
    ASSERT_EQ (mapping->getRowCount(), 2);
    EXPECT_EQ (mapping->getRowName (0), "rate");
    EXPECT_EQ (mapping->getRowEditor (0).getText(), "fRate");
    EXPECT_EQ (mapping->getRowName (1), "depth");
    // One name is changed and the other emptied in a single APPLY, so a row that is set and a row
    // that is removed are checked side by side.
    live.type (mapping->getRowEditor (0), "speed");
    live.type (mapping->getRowEditor (1), "");
    snapshot (live.window.content(), "tweakDialogs_sourceParameterMapping");
    mapping->defaultButtonPressed();
    pumpMessages (30);
    EXPECT_EQ (dialog->getMappingDialog(), nullptr);
    EXPECT_EQ (live.circuit->getAlias ("rate"), "speed");
    EXPECT_TRUE (live.circuit->getAlias ("depth").isEmpty());
    EXPECT_EQ (live.panel->getOpenDialog(), dialog) << "the source dialog stays open";
    dialog->sayAndClose ("Done");
}

// ---- files --------------------------------------------------------------------------------------------------

TEST (tweakDialogs, aFileNameParameterIsChosenInTheDataFolderTreeAndAMissingFileIsTold)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    recordingNotifier notifier;
    scopedNotifier installed (notifier);
    registerAllCircuits();
    std::unique_ptr<II_circuit> circuit (
        createFloatCircuit (convolution_circuit<float>::typeName, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
    ASSERT_NE (circuit, nullptr);
    // Stored before the panel is built, with a path to a file that is not there. The first folder
    // of the path still decides where the tree opens, and the parameter keeps this value until a
    // file is chosen.
    circuit->storeParameter ("cFileName", "impulses/gone/a.wav", true);
    testWindow window (1000, 700);
    circuitPanelArguments arguments;
    arguments.dialogParent = &window.content();
    circuitpanel panel (convolution_circuit<float>::typeName, circuit.get(), arguments);
    window.content().addAndMakeVisible (panel);
    const auto* part = panel.findPart ("cFileName");
    ASSERT_NE (part, nullptr);
    EXPECT_EQ (part->kind, partKind::exposedString);
    window.click (part->bounds.getCentre().toInt() + panel.getPosition());
    pumpMessages (50);
    // A SafePointer turns null when the component is deleted. The tree goes away once a choice is
    // made, so the loop below can test it before each use and the last check can see that it
    // closed.
    juce::Component::SafePointer<jcontrolfileselector_expanded> tree (
        dynamic_cast<jcontrolfileselector_expanded*> (panel.getOpenDialog()));
    ASSERT_NE (tree.getComponent(), nullptr);
    EXPECT_EQ (tree->getRootFolder(), data.file ("impulses"));
    EXPECT_EQ (tree->getMessage(), "The present file impulses/gone/a.wav is missing.");
    EXPECT_EQ (circuit->getParameter ("cFileName").toString(), "impulses/gone/a.wav");
    pumpMessages (200);
    snapshot (window.content(), "tweakDialogs_fileTreeMissingFile");

    const auto file = data.file ("impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg");
    ASSERT_TRUE (file.existsAsFile());
    // The tree lists folders in the background, so a selection made before the file is listed may
    // do nothing. It is repeated with messages pumped in between, for at most 100 times 50 ms,
    // about 5 s, and stops when the stored path changes or the tree closes.
    for (int attempt = 0; attempt < 100 && tree != nullptr && circuit->getParameter ("cFileName").toString().contains ("gone");
         ++attempt)
    {
        tree->getFileTree().setSelectedFile (file);
        pumpMessages (50);
    }
    snapshot (window.content(), "tweakDialogs_fileParameter");
    EXPECT_EQ (circuit->getParameter ("cFileName").toString(), "/impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg");
    EXPECT_EQ (panel.findPart ("cFileName")->valueText, "/impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg");
    pumpMessages (50);
    EXPECT_EQ (tree.getComponent(), nullptr) << "a choice closes the tree";
}

TEST (tweakDialogs, folderForAStoredFileIsItsTopFolder)
{
    // Paths with and without a leading slash give the same folder, written with the slash; deeper
    // folders are dropped. A bare file name or an empty text has no folder and gives an empty
    // text.
    EXPECT_EQ (fileParameterChoice::folderFor ("impulses/room/a.wav"), "/impulses");
    EXPECT_EQ (fileParameterChoice::folderFor ("/impulses/a.wav"), "/impulses");
    EXPECT_EQ (fileParameterChoice::folderFor ("a.wav"), "");
    EXPECT_EQ (fileParameterChoice::folderFor (""), "");
    // Both conditions are needed: the right name with a number is refused, and so is a text under
    // another name.
    EXPECT_TRUE (fileParameterChoice::isFileParameter ("cFileName", "x.wav"));
    EXPECT_FALSE (fileParameterChoice::isFileParameter ("cFileName", 3));
    EXPECT_FALSE (fileParameterChoice::isFileParameter ("cName", "x.wav"));
}

TEST (tweakDialogs, theFileSelectorControlOpensTheTreeOverItsPanelAndTakesTheChosenFile)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    testWindow window (1000, 700);
    recordingPanel panel;
    panel.setBounds (0, 0, 1000, 700);
    window.content().addAndMakeVisible (panel);
    auto* selector = addControl<jControlFileSelector> (panel, "IR");
    selector->setChoice ("/impulses", "*.ogg", true, false, -1);
    selector->setMessageTarget (&window.content());
    selector->setBounds (10, 10, 120, 22);
    // The panel fills the window from (0, 0) and the selector covers x 10 to 130 and y 10 to 32,
    // so (20, 20) lies on it.
    window.click ({ 20, 20 });
    pumpMessages (50);
    ASSERT_TRUE (selector->hasOpenChoice());
    juce::Component::SafePointer<jcontrolfileselector_expanded> tree (
        findChild<jcontrolfileselector_expanded> (window.content()));
    ASSERT_NE (tree.getComponent(), nullptr);
    EXPECT_EQ (tree->getRootFolder(), data.file ("impulses"));
    const auto file = data.file ("impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg");
    for (int attempt = 0; attempt < 100 && tree != nullptr && panel.saidValues ("IR").empty(); ++attempt)
    {
        tree->getFileTree().setSelectedFile (file);
        pumpMessages (50);
    }
    // The loop may select the file several times before the tree reacts, yet the panel has to be
    // told of the choice just once.
    ASSERT_EQ (panel.saidValues ("IR").size(), 1u);
    EXPECT_EQ (panel.saidValues ("IR")[0].toString(), "/impulses/Korvane Collection [z]/8808 4x12/mdx421 (a).ogg");
    pumpMessages (50);
    EXPECT_EQ (tree.getComponent(), nullptr) << "the control closes the tree after a choice";
    EXPECT_FALSE (selector->hasOpenChoice());
}
TEST (tweakDialogs, aFileSelectorControlThatGoesAwayClosesItsTreeUntold)
{
    linkedData data;
    ASSERT_TRUE (data.ready);
    testWindow window (1000, 700);
    // Held by pointer, unlike in the test before, so that the panel and its control can be
    // destroyed in the middle of the test while the window that shows the tree lives on.
    auto panel = std::make_unique<recordingPanel>();
    panel->setBounds (0, 0, 1000, 700);
    window.content().addAndMakeVisible (*panel);
    auto* selector = addControl<jControlFileSelector> (*panel, "IR");
    selector->setChoice ("/impulses", "*", true, false, -1);
    selector->setMessageTarget (&window.content());
    selector->setBounds (10, 10, 120, 22);
    window.click ({ 20, 20 });
    pumpMessages (50);
    juce::Component::SafePointer<jcontrolfileselector_expanded> tree (
        findChild<jcontrolfileselector_expanded> (window.content()));
    ASSERT_NE (tree.getComponent(), nullptr);
    panel.reset();
    pumpMessages (50);
    EXPECT_EQ (tree.getComponent(), nullptr) << "the tree closes with its control, telling nobody";
}
} // namespace
} // namespace tubeforge::test
