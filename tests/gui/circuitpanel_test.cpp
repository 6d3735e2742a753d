// The circuit panel on a live netlist circuit: designators and values from the circuit's parameters, the symbols of
// the generated schematic, tooltips and highlights under the pointer, Alt, obfuscated circuits, and the resistor and
// capacitor dialogs opened by a click and answered with typed keys. Snapshots go to build/gui-screenshots.

#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "circuits/models/netlistclasses.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "gui/dialogs/dialogoverlay.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/tweak/circuitpanel.h"
#include "gui/tweak/exposedvaluedialog.h"
#include "gui/tweak/filterdialog.h"
#include "gui/tweak/modeldialogs.h"
#include "gui/tweak/valuedialogs.h"
#include "gui/tweak/valuetrial.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <set>

namespace tubeforge::test
{
namespace
{
// Builds circuits by their type name, shows each in a circuitpanel inside a test window, and
// checks the drawing, the pointer's effects and the dialogs that change the circuit. livePanel
// holds what the tests share: the circuit, the window, the designator counters and the symbol
// cache, all of which the panel only borrows. A test presses a part, pumps messages, works the
// dialog that opened, and then looks at both the circuit's parameter and the panel's value text. A
// dialog has to be closed and the messages pumped before the next part is pressed. The later
// suites run the same checks over tables of circuits, some collected from the netlist registry and
// the module folders.
void pump (int ms = 30)
{
    pumpMessages (ms);
}

// A pointer move straight to the panel (the window's mouse source may add moves of its own at the real pointer).
juce::MouseEvent moveAt (circuitpanel& panel, juce::Point<float> local, juce::ModifierKeys mods = {})
{
    // The panel is both the event's component and its originator, so the position is taken as
    // local to the panel. The modifiers are those passed in, whatever keys are really held.
    return { juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &panel, &panel,
             juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false };
}

// Member order matters: the panel holds pointers to the circuit, the window's content, the
// counters and the symbols, so it is declared last and is destroyed before them.
struct livePanel
{
    factoryDataFolder data;
    std::unique_ptr<II_circuit> circuit;
    testWindow window { 1400, 760 };
    designatorCounters counters {};
    symbolCache symbols;
    std::unique_ptr<circuitpanel> panel;

    // When the circuit can't be created or the factory data isn't ready, the constructor returns
    // early and the panel stays null. Tests therefore assert on the panel before they use it.
    explicit livePanel (const juce::String& type)
    {
        registerAllCircuits();
        // The parameter tree has no entries, so the values the tests expect, such as 1 kOhm for
        // R3, are the circuit's own starting values.
        circuit.reset (createFloatCircuit (type, 1, juce::ValueTree ("parameters"), nullptr, nullptr));
        if (circuit == nullptr || ! data.isReady())
            return;
        circuitPanelArguments arguments;
        // Dialogs become children of the window's content, not of the panel, which is why press
        // looks for them there.
        arguments.dialogParent = &window.content();
        // The counters belong to livePanel rather than to the panel, so that a second panel can go
        // on numbering from them.
        arguments.counters = &counters;
        arguments.symbols = &symbols;
        panel = std::make_unique<circuitpanel> (type, circuit.get(), arguments);
        window.content().addAndMakeVisible (*panel);
        // The offset of (10, 10) makes panel and window coordinates differ, so a position used in
        // the wrong system would miss its part.
        panel->setTopLeftPosition (10, 10);
        pump();
    }
    ~livePanel()
    {
        // The panel goes first, and the messages still waiting are then delivered while the window
        // and the circuit exist.
        panel.reset();
        pump();
    }

    juce::Point<int> centreOf (const juce::String& name) const
    {
        const auto* p = panel->findPart (name);
        // Part bounds are local to the panel, so its position is added: a centre at (100, 50)
        // becomes (110, 60) in the window. An unknown name gives (0, 0), which lies outside the
        // panel, so a click there opens nothing.
        return p == nullptr ? juce::Point<int>() : p->bounds.getCentre().toInt() + panel->getPosition();
    }

    // Presses the part in the panel (moved onto, pressed and let go) and returns the dialog it opened (null for none).
    jpseudomodaldialog* press (const schematicpart& part)
    {
        const auto at = part.bounds.getCentre().toInt().toFloat();
        // The panel's own handlers are called instead of going through the window, so this also
        // reaches parts of a panel that is larger than the window's 1400 by 760.
        panel->mouseMove (moveAt (*panel, at));
        panel->mouseDown (moveAt (*panel, at, juce::ModifierKeys::leftButtonModifier));
        panel->mouseUp (moveAt (*panel, at));
        pump();
        // This finds a dialog by its type and not by its part. One left over from an earlier press
        // could be returned instead, so callers close each dialog and pump before pressing again.
        return findChild<jpseudomodaldialog> (window.content());
    }

    // Clicks the part and returns the dialog of that kind it opened (null for none).
    template <class Dialog>
    Dialog* open (const juce::String& part)
    {
        // This click goes through the window, so it reaches whatever component lies on top at that
        // point.
        window.click (centreOf (part));
        pump();
        // The cast also gives null when a dialog of another kind opened, so a test that checks the
        // pointer checks the kind too.
        return panel != nullptr ? dynamic_cast<Dialog*> (panel->getOpenDialog()) : nullptr;
    }

    void type (const juce::String& text)
    {
        // Each character serves as key code and as typed text. The keys go to the window's peer,
        // so the component with the keyboard focus receives them.
        for (auto c : text)
            window.peer()->handleKeyPress (juce::KeyPress (c, {}, c));
    }
    // Clicks the middle of a component shown in the window, as the mouse does.
    void press (juce::Component& c)
    {
        // The centre is converted from the component's own coordinates to those of the content,
        // however deeply the component is nested.
        window.click (window.content().getLocalPoint (&c, c.getLocalBounds().getCentre()));
        pump (50);
    }
    void key (int code, juce::ModifierKeys mods = {})
    {
        // A text character of 0 marks a pure command key, such as Return or Ctrl+A, that brings no
        // text of its own.
        window.peer()->handleKeyPress (juce::KeyPress (code, mods, 0));
    }
};

TEST (circuitPanel, showsEveryComponentOfAStageWithItsDesignatorAndLiveValue)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.circuit, nullptr);
    ASSERT_NE (live.panel, nullptr);
    EXPECT_TRUE (live.panel->getReadError().isEmpty());
    for (const char* name : { "R1", "R2", "R3", "R4", "C21", "V1a", "VHT2" })
    {
        const auto* p = live.panel->findPart (name);
        ASSERT_NE (p, nullptr) << name;
        EXPECT_FALSE (p->bounds.isEmpty()) << name;
    }
    const auto* r3 = live.panel->findPart ("R3");
    EXPECT_TRUE (r3->designator.startsWith ("R"));
    EXPECT_EQ (r3->valueText, "1.00 kOhm");
    EXPECT_EQ (live.panel->findPart ("R4")->valueText, "110.00 kOhm");
    EXPECT_EQ (live.panel->findPart ("C21")->valueText, "680.00 nFarad");
    EXPECT_EQ (live.panel->findPart ("V1a")->valueText, "12AX7A_KR");
    EXPECT_EQ (live.panel->findPart ("V1a")->kind, partKind::triode);
    // Entry 1 counts the parts numbered with an R. Drawing the panel has already advanced it from
    // 0 to 5.
    EXPECT_EQ (live.counters[1], 5) << "four resistors and the source impedance numbered";
    connectionPoint out;
    // The result tells whether the name was found, and the point is filled in through the
    // reference.
    EXPECT_TRUE (live.panel->getConnectionPoint ("InA", out));
    EXPECT_EQ (out.dx, -25.0f);
    EXPECT_FALSE (live.panel->getConnectionPoint ("nothing", out));
    const auto image = snapshot (*live.panel, "circuitPanel_amp_8808_v1a");
    EXPECT_GT (image.getWidth(), 200);
}

TEST (circuitPanel, numbersDesignatorsOnAcrossThePanelsOfAWorkArea)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    // Read before the second panel is built, because building that panel advances the same
    // counter.
    const int firstCount = live.counters[1];
    circuitPanelArguments arguments;
    arguments.counters = &live.counters;
    arguments.symbols = &live.symbols;
    circuitpanel second ("amp_8808_v1a", live.circuit.get(), arguments);
    // A start value above any number reached here. With five numbers used by the first panel, the
    // second one's lowest must be R6.
    int lowest = 1000;
    for (const auto& p : second.getParts())
        if (p.designator.startsWith ("R"))
            lowest = juce::jmin (lowest, p.designator.substring (1).getIntValue());
    EXPECT_EQ (lowest, firstCount + 1);
}

// A part's dialog is titled with the name the drawing prints beside it, and only that name: the running designators
// of the work area are other parts' names in the same drawing.
TEST (circuitPanel, aPartsDialogIsTitledWithTheNameTheDrawingPrints)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    int opened = 0;
    for (const char* name : { "R1", "R2", "R3", "R4", "C21" })
    {
        const auto* p = live.panel->findPart (name);
        ASSERT_NE (p, nullptr) << name;
        auto* dialog = live.press (*p);
        ASSERT_NE (dialog, nullptr) << name;
        // The first letter chooses the word: "R3" expects "Resistor R3" and "C21" expects
        // "Capacitor C21".
        const auto expected = juce::String (name[0] == 'R' ? "Resistor " : "Capacitor ") + name;
        EXPECT_EQ (dialog->getTitleBar()->getTitle(), expected);
        if (opened++ == 0)
            snapshot (live.window.content(), "circuitPanel_partDialogTitle");
        // Closing with an empty answer and pumping takes this dialog away before the loop presses
        // the next part.
        dialog->sayAndClose ({});
        pump (60);
    }
}

TEST (circuitPanel, thePointerHighlightsAComponentAndTellsItsValueAndAltFades)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    const auto at = live.panel->findPart ("R3")->bounds.getCentre().toInt().toFloat();
    live.panel->mouseMove (moveAt (*live.panel, at));
    // The same pointer is read again after later moves, so the test relies on pointer moves not
    // rebuilding the list of parts.
    const auto* r3 = live.panel->findPart ("R3");
    EXPECT_TRUE (r3->highlighted);
    EXPECT_FALSE (live.panel->findPart ("C21")->highlighted);
    EXPECT_TRUE (live.panel->getTooltip().startsWith (r3->designator + " [R3]"));
    EXPECT_TRUE (live.panel->getTooltip().contains ("(1.00 kOhm)")) << live.panel->getTooltip();
    EXPECT_FALSE (live.panel->isDimmed());
    // Alt comes with the event's modifiers. The position is unchanged, so the dimming can come
    // from nothing but the key.
    live.panel->mouseMove (moveAt (*live.panel, at, juce::ModifierKeys::altModifier));
    EXPECT_TRUE (live.panel->isDimmed());
    snapshot (*live.panel, "circuitPanel_altHeld");
    live.panel->mouseMove (moveAt (*live.panel, at));
    EXPECT_FALSE (live.panel->isDimmed());
    // A point in the corner where no part lies, so the highlight and the tooltip must both go.
    live.panel->mouseMove (moveAt (*live.panel, { 1.0f, 1.0f }));
    EXPECT_FALSE (r3->highlighted);
    EXPECT_TRUE (live.panel->getTooltip().isEmpty());
}

TEST (circuitPanel, anObfuscatedCircuitHidesValuesAndOpensNothing)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    // The flag is set after the panel was built, so the panel has to look at it when the pointer
    // moves or clicks; a copy taken at construction would fail here.
    live.circuit->bObfuscatedUI = true;
    live.panel->mouseMove (moveAt (*live.panel, live.panel->findPart ("R3")->bounds.getCentre()));
    EXPECT_TRUE (live.panel->getTooltip().startsWith ("Component not editable.^"));
    live.window.click (live.centreOf ("R3"));
    pump();
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr);
}

TEST (circuitPanel, aClickOnTheCathodeResistorOpensItsDialogAndTheChosenValueReachesTheCircuit)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    auto* dialog = live.open<tweak_resistor> ("R3");
    ASSERT_NE (dialog, nullptr);
    // The dialog splits a value into a mantissa and a multiplier: 1000 Ohm shows as "1.00" and
    // "1k". Choosing "2.40" and leaving the multiplier gives 2.40 kOhm.
    EXPECT_EQ (dialog->getValueBox().getText(), "1.00");
    EXPECT_EQ (dialog->getMultiplierBox().getText(), "1k");
    ASSERT_TRUE (chooseWithKeys (*live.window.peer(), dialog->getValueBox(), "2.40"));
    EXPECT_EQ (dialog->getResultText(), "2.40 kOhm");
    snapshot (live.window.content(), "circuitPanel_resistorDialog");
    live.press (*dialog->getButtonBar());
    // The message is read only if the check fails, which is when the dialog is still open.
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr) << dialog->getMessage();
    const auto stored = live.circuit->getParameter ("R3");
    // The circuit keeps a resistor as a packed integer code, not as a number of ohms, so the code
    // has to be decoded before it is compared with 2400.
    ASSERT_TRUE (stored.isInt64());
    EXPECT_DOUBLE_EQ (resistorOhms (decodeResistorValue (stored)), 2400.0);
    EXPECT_EQ (live.panel->findPart ("R3")->valueText, "2.40 kOhm");
}

TEST (circuitPanel, theCapacitorDialogWritesAnE24ValueFromItsLists)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    auto* dialog = live.open<tweak_capacitor> ("C21");
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (chooseWithKeys (*live.window.peer(), dialog->getValueBox(), "2.20"));
    // 2.20 with the multiplier "uF X 10" is 22 uF. The capacitor starts at 680 nF, so both lists
    // have to be set.
    ASSERT_TRUE (chooseWithKeys (*live.window.peer(), dialog->getMultiplierBox(), "uF X 10"));
    EXPECT_EQ (dialog->getResultText(), "22.00 uFarad");
    live.press (*dialog->getButtonBar());
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr);
    EXPECT_NEAR (capacitorFarads (decodeCapacitorValue (live.circuit->getParameter ("C21"))), 22e-6, 1e-15);
    EXPECT_EQ (live.panel->findPart ("C21")->valueText, "22.00 uFarad");
}

TEST (circuitPanel, aValueTheAnalysesFailOnIsRefusedAndTheDialogSaysWhy)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    // Kept as the raw stored code, so the later comparison shows that nothing at all was written.
    const auto before = live.circuit->getParameter ("R3");
    juce::StringArray tried;
    // Stands in for the real analyses and refuses whatever it is given, since a text that isn't
    // empty means refusal. It also notes what was tried.
    setComponentValueTrial ([&tried] (II_circuit&, const juce::String& name, const juce::var& value) {
        tried.add (name + "=" + juce::String (resistorOhms (decodeResistorValue (value))));
        return juce::String ("In circuit amp_8808_v1a, the operating point could not be found.");
    });
    auto* dialog = live.open<tweak_resistor> ("R3");
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (chooseWithKeys (*live.window.peer(), dialog->getValueBox(), "2.20"));
    ASSERT_TRUE (chooseWithKeys (*live.window.peer(), dialog->getMultiplierBox(), "10k"));
    dialog->defaultButtonPressed();
    pump();
    // The trial function is shared by all circuits and this one refers to the local list, so it is
    // taken out before the checks that follow.
    setComponentValueTrial ({});
    // 2.20 at 10k is 22000 Ohm. A single entry means that the trial ran once, with the new value
    // and not the old one.
    EXPECT_EQ (tried, juce::StringArray ("R3=22000"));
    // The refusal has to leave the very same dialog open, so that another value can be chosen.
    ASSERT_EQ (live.panel->getOpenDialog(), dialog);
    EXPECT_TRUE (dialog->getMessage().contains ("keeps the old one")) << dialog->getMessage();
    EXPECT_TRUE (dialog->getMessage().contains ("operating point could not be found"));
    EXPECT_EQ (live.circuit->getParameter ("R3"), before);
    EXPECT_EQ (live.panel->findPart ("R3")->valueText, "1.00 kOhm");
    snapshot (live.window.content(), "circuitPanel_refusedValue");
}

TEST (componentValueTrial, aSoundValueAnalysesOnACopyAndLeavesTheLiveCircuitAlone)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.circuit, nullptr);
    const auto before = live.circuit->getParameter ("R3");
    // Starting from the stored code and changing the index alone keeps the other fields, the
    // multiplier among them. Counted from 0, entry 16 of the E24 series is 4.7, which at 1k makes
    // 4.7 kOhm.
    componentCodeFields f = decodeResistorValue (before);
    f.index = 16;  // 4.7 kOhm
    // An empty text means that the value was accepted.
    EXPECT_EQ (tryComponentValue (*live.circuit, "R3", resistorParameterValue (f)), juce::String());
    EXPECT_EQ (live.circuit->getParameter ("R3"), before);
}
// Returns the first item that contains the text, ignoring case, or -1 when there is none. Callers
// compare with 0 to tell the two apart, and check before they select by the index.
int itemContaining (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i).containsIgnoreCase (text))
            return i;
    return -1;
}

TEST (circuitPanel, aClickOnTheTriodeOffersTheLibrarysTriodesAndWritesTheChosenOne)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    auto* dialog = live.open<tweak_triode> ("V1a");
    ASSERT_NE (dialog, nullptr);
    auto& box = dialog->getModelBox();
    // Compared without regard to case, since the list may write a model's name differently from
    // the circuit.
    EXPECT_TRUE (box.getText().equalsIgnoreCase ("12AX7A_KR")) << box.getText();
    EXPECT_TRUE (dialog->getDescription().contains ("ECC83"));
    EXPECT_LT (itemContaining (box, "6l6"), 0) << "no power tubes among the triodes";
    const int au7 = itemContaining (box, "12AU7");
    ASSERT_GE (au7, 0);
    // The synchronous notification runs the box's listeners before the call returns, so the
    // description can be checked on the next line without pumping.
    box.setSelectedItemIndex (au7, juce::sendNotificationSync);
    EXPECT_TRUE (dialog->getDescription().contains ("ECC82"));
    snapshot (live.window.content(), "circuitPanel_triodeDialog");
    // Calls what the default button does, without having to find the button in the dialog.
    dialog->defaultButtonPressed();
    pump();
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr);
    EXPECT_TRUE (live.circuit->getParameter ("V1a").toString().containsIgnoreCase ("12AU7"));
    EXPECT_TRUE (live.panel->findPart ("V1a")->valueText.containsIgnoreCase ("12AU7"));
}

TEST (circuitPanel, theDiodeDialogListsTheDiodeTableByDisplayName)
{
    livePanel live ("vell_softclip");
    ASSERT_NE (live.panel, nullptr);
    const auto* d1 = live.panel->findPart ("D1");
    ASSERT_NE (d1, nullptr);
    EXPECT_EQ (d1->kind, partKind::diode);
    EXPECT_EQ (d1->valueText, findDiodeModel ("1N914")->displayName);
    auto* dialog = live.open<tweak_diode> ("D1");
    ASSERT_NE (dialog, nullptr);
    int rows = 0;
    // The table is read by index until it gives null, so the expected number of items follows the
    // table when diodes are added.
    while (getDiodeModel (rows) != nullptr)
        ++rows;
    EXPECT_EQ (dialog->getModelBox().getNumItems(), rows);
    // The list shows display names while the circuit stores the model's own name, so the lookup
    // goes from "REDLED1" to its display name and the stored value is checked as "REDLED1".
    const int led = itemContaining (dialog->getModelBox(), findDiodeModel ("REDLED1")->displayName);
    ASSERT_GE (led, 0);
    dialog->getModelBox().setSelectedItemIndex (led, juce::sendNotificationSync);
    dialog->defaultButtonPressed();
    pump();
    EXPECT_EQ (live.circuit->getParameter ("D1").toString(), "REDLED1");
    EXPECT_EQ (live.panel->findPart ("D1")->valueText, findDiodeModel ("REDLED1")->displayName);
}
struct plainValueCase
{
    const char* name;
    const char* typed;
    // True when the dialog must take the text and close, false when it must stay open and leave
    // the circuit alone.
    bool accepted;
};

class supplyVoltageDialog : public ::testing::TestWithParam<plainValueCase>
{
};

TEST_P (supplyVoltageDialog, takesANumberAndRefusesAnythingElse)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    const auto before = live.circuit->getParameter ("VHT2");
    auto* dialog = live.open<exposedvalue_popup_expanded> ("VHT2");
    ASSERT_NE (dialog, nullptr);
    // The editor starts with the stored value as text, before anything is typed.
    EXPECT_EQ (dialog->getValueEditor().getText(), before.toString());
    dialog->getValueEditor().setText (GetParam().typed);
    dialog->defaultButtonPressed();
    pump();
    if (GetParam().accepted)
    {
        EXPECT_EQ (live.panel->getOpenDialog(), nullptr);
        // Parsed from the typed text itself, so "287.5" must arrive with its fraction.
        EXPECT_DOUBLE_EQ ((double) live.circuit->getParameter ("VHT2"), juce::String (GetParam().typed).getDoubleValue());
    }
    else
    {
        // Three things hold after a refusal: the same dialog is open, it says what it wants, and
        // the stored value is the old one.
        EXPECT_EQ (live.panel->getOpenDialog(), dialog);
        EXPECT_EQ (dialog->getMessage(), "Type a number.");
        EXPECT_EQ (live.circuit->getParameter ("VHT2"), before);
    }
}

// "250V" is the case that needs care: juce::String::getDoubleValue reads it as 250 and the empty
// text as 0, so a dialog that merely converted the text would accept both.
const plainValueCase plainValueCases[] = {
    { "aPlainNumber", "250", true },
    { "aFraction", "287.5", true },
    { "text", "high", false },
    { "aNumberWithTrailingText", "250V", false },
    { "nothing", "", false },
};

INSTANTIATE_TEST_SUITE_P (table, supplyVoltageDialog, ::testing::ValuesIn (plainValueCases),
                          [] (const auto& info) { return std::string (info.param.name); });
// The block schematic of a digital circuit: its pins to wire, and every parameter part opens the dialog of its kind
// (a value box the value dialog, a filter section the filter dialog).
struct blockCase
{
    const char* type;
    // The number of value boxes and filter sections the drawing must have; parts of other kinds
    // are not counted.
    int parameterParts;
};

class digitalBlockPanel : public ::testing::TestWithParam<blockCase>
{
};

TEST_P (digitalBlockPanel, everyParameterPartOpensItsDialog)
{
    livePanel live (GetParam().type);
    ASSERT_NE (live.panel, nullptr);
    EXPECT_TRUE (live.panel->getReadError().isEmpty());
    int opened = 0;
    for (const auto& part : live.panel->getParts())
    {
        juce::Component* dialog = nullptr;
        // The part's kind decides which dialog is asked for. If a dialog of another kind opens,
        // open returns null and the assertion below fails.
        switch (part.kind)
        {
            case partKind::exposedInteger:
            case partKind::exposedFloat:
            case partKind::exposedString: dialog = live.open<exposedvalue_popup_expanded> (part.name); break;
            case partKind::filter1st:
            case partKind::filter2nd: dialog = live.open<tweak_genfilter> (part.name); break;
            // Inside the switch, continue goes on with the next part of the loop, so pins, wires
            // and the like are neither clicked nor counted.
            default: continue;
        }
        ASSERT_NE (dialog, nullptr) << part.name;
        EXPECT_FALSE (part.bounds.isEmpty()) << part.name;
        ++opened;
        // Each dialog is closed before the next part is clicked.
        dynamic_cast<jpseudomodaldialog*> (dialog)->sayAndClose ("Cancel");
        pump();
    }
    // Without this count a panel that drew no parameter parts would pass, since the loop would
    // have nothing to check.
    EXPECT_EQ (opened, GetParam().parameterParts);
    snapshot (*live.panel, juce::String ("circuitPanel_") + GetParam().type);
}

const blockCase blockCases[] = {
    { "simplegain", 1 },   { "true_bypass", 3 },     { "splittermerger", 4 }, { "noisegate_1", 2 },
    { "envelope_follower", 2 }, { "moduleinput", 1 }, { "s_filter_2nd_2", 3 }, { "s_filter_1st_1", 2 },
};

INSTANTIATE_TEST_SUITE_P (table, digitalBlockPanel, ::testing::ValuesIn (blockCases),
                          [] (const auto& info) { return readableName (info.param.type); });

// The module's own input and output circuits are yellow panels with a puzzle piece at the edge the signal crosses
// (left for the input, right for the output); other digital circuits stay green, without a piece.
struct moduleEdgeCase
{
    const char* type;
    int pieceSide; // -1 left, 1 right, 0 none
    juce::uint32 fill;
};

class moduleEdgePanel : public ::testing::TestWithParam<moduleEdgeCase>
{
};

TEST_P (moduleEdgePanel, showsWhereTheSignalEntersOrLeavesTheModule)
{
    livePanel live (GetParam().type);
    ASSERT_NE (live.panel, nullptr);
    const auto image = snapshot (*live.panel, juce::String ("circuitPanel_edge_") + GetParam().type);
    const int w = image.getWidth(), h = image.getHeight();
    ASSERT_GT (w, 60);
    // The fill just inside the corner (no part reaches there).
    const auto corner = image.getPixelAt (5, 5);
    // The fill's alpha is 0x55, a third of opaque. Laying it over transparent black gives the
    // colour the picture should hold, and the tolerance of 3 allows for the rounding of such a
    // thin colour in 8-bit channels.
    const auto expected = juce::Colours::transparentBlack.overlaidWith (juce::Colour (GetParam().fill));
    EXPECT_NEAR (corner.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (corner.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (corner.getBlue(), expected.getBlue(), 3);
    // The piece: an opaque yellow pixel at the middle of its edge, within the icon's 48 pixels.
    auto opaqueYellowNear = [&] (int x0, int x1) {
        // The columns are kept within the picture and the rows are 12 either way of the middle.
        // Asking for an alpha of 255 leaves out the panel's own yellowish fill, which is
        // translucent.
        for (int x = juce::jmax (0, x0); x < juce::jmin (w, x1); ++x)
            for (int y = h / 2 - 12; y <= h / 2 + 12; ++y)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255 && c.getRed() > 200 && c.getGreen() > 180 && c.getBlue() < 120)
                    return true;
        return false;
    };
    // Each side is compared with what is expected, so a missing piece fails and so does one at the
    // wrong edge. A side of 0 requires both strips to be without one.
    EXPECT_EQ (opaqueYellowNear (4, 52), GetParam().pieceSide < 0);
    EXPECT_EQ (opaqueYellowNear (w - 52, w - 4), GetParam().pieceSide > 0);
}

INSTANTIATE_TEST_SUITE_P (table, moduleEdgePanel,
                          ::testing::Values (moduleEdgeCase { "moduleinput", -1, 0x55FEFF55u },
                                             moduleEdgeCase { "moduleoutput", 1, 0x55FEFF55u },
                                             moduleEdgeCase { "simplegain", 0, 0x55C7FC6Au }),
                          [] (const auto& info) { return readableName (info.param.type); });

TEST (circuitPanel, aGainTypedIntoTheBlocksValueBoxReachesTheCircuit)
{
    livePanel live ("simplegain");
    ASSERT_NE (live.panel, nullptr);
    auto* dialog = live.open<exposedvalue_popup_expanded> ("m_fGainCoeff");
    ASSERT_NE (dialog, nullptr);
    dialog->getValueEditor().grabKeyboardFocus();
    // Ctrl+A selects the old text so that the typed characters replace it; otherwise "0.25" would
    // be added to what the box already holds.
    live.key ('a', juce::ModifierKeys::ctrlModifier);
    live.type ("0.25");
    // Return, sent to the focused editor, has to confirm the dialog as its button would.
    live.key (juce::KeyPress::returnKey);
    pump();
    EXPECT_EQ (live.panel->getOpenDialog(), nullptr);
    EXPECT_DOUBLE_EQ ((double) live.circuit->getParameter ("m_fGainCoeff"), 0.25);
    EXPECT_EQ (live.panel->findPart ("m_fGainCoeff")->valueText, "0.25");
}
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// The drawings of circuits with a topology of their own, read by the panel: every part inside the panel and none
// over another. Snapshots: build/gui-screenshots/circuitPanel_NAME.png.
struct drawnClass
{
    // A plain pointer that owns nothing: the text has to live until the test has run, which
    // literals do and the lists built further down arrange for.
    const char* type;
};

class drawnClassPanel : public ::testing::TestWithParam<drawnClass>
{
};

TEST_P (drawnClassPanel, showsEveryPartInsideThePanelAndNoneOverAnother)
{
    livePanel live (GetParam().type);
    ASSERT_NE (live.circuit, nullptr);
    ASSERT_NE (live.panel, nullptr);
    EXPECT_TRUE (live.panel->getReadError().isEmpty());
    std::vector<juce::Rectangle<float>> boxes;
    // Wires, frames and net flags may run across or around other parts, so they are left out, as
    // are parts without an area.
    for (const auto& p : live.panel->getParts())
        if (p.kind != partKind::wire && p.kind != partKind::frame && p.kind != partKind::netFlag && ! p.bounds.isEmpty())
        {
            EXPECT_TRUE (live.panel->getLocalBounds().toFloat().contains (p.bounds)) << p.name;
            // Both boxes are shrunk by a pixel on each side, so neighbours may touch or overlap by
            // up to two pixels: 0 to 20 and 19 to 40 pass. Comparing with the earlier boxes alone
            // still covers each pair once.
            for (const auto& b : boxes)
                EXPECT_FALSE (b.reduced (1.0f).intersects (p.bounds.reduced (1.0f))) << p.name;
            boxes.push_back (p.bounds);
        }
    EXPECT_LE (live.panel->getWidth(), 1700);
    snapshot (*live.panel, juce::String ("circuitPanel_") + GetParam().type);
}

// The dark, opaque pixels of a snapshot within a rectangle: the ink of what is drawn there.
static int inkPixels (const juce::Image& image, juce::Rectangle<int> r)
{
    // Pixels outside the picture read as transparent and count as no ink, so a rectangle that
    // reaches over the edge does no harm and text cut off there is found missing.
    int ink = 0;
    for (int y = r.getY(); y < r.getBottom(); ++y)
        for (int x = r.getX(); x < r.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > 128 && c.getBrightness() < 0.5f)
                ++ink;
    return ink;
}

// In a long-tailed pair the second triode stands mirrored, its grid to the right: its name and value stand at its
// left, between the two triodes, clear of the grid's wire.
TEST (drawnPairPanel, theMirroredTriodeCarriesItsNameAtItsLeft)
{
    livePanel live ("amp_8808_ltp");
    ASSERT_NE (live.panel, nullptr);
    const auto* u2 = live.panel->findPart ("U2");
    ASSERT_NE (u2, nullptr);
    // The strips below are placed for a mirrored triode and would look at the wrong side if the
    // drawing changed, so the orientation is asserted first.
    ASSERT_EQ (u2->orientation, orientation::m0);
    const auto image = snapshot (*live.panel, "circuitPanel_pairMirroredTriode");
    const auto b = u2->bounds.toNearestInt();
    auto inkIn = [&image] (juce::Rectangle<int> r) { return inkPixels (image, r); };
    // The name's two lines at the left; beside it at the right only the grid's wire (a pixel row or two) is drawn.
    EXPECT_GT (inkIn ({ b.getX() - 58, b.getCentreY() - 14, 54, 28 }), 40);
    // Two strips of 24 by 10 pixels, ending 4 above and starting 4 below the centre row. The rows
    // between them are left out because the grid's wire runs there.
    EXPECT_LT (inkIn ({ b.getRight() + 4, b.getCentreY() - 14, 24, 10 }), 5);
    EXPECT_LT (inkIn ({ b.getRight() + 4, b.getCentreY() + 4, 24, 10 }), 5);
}

// An amplifier carries its name above its output's wire, so that the wire leaves the output with nothing written
// across or beside it.
TEST (drawnPairPanel, anAmplifierCarriesItsNameAboveItsOutputsWire)
{
    livePanel live ("amp_h_ltp");
    ASSERT_NE (live.panel, nullptr);
    const auto* u9 = live.panel->findPart ("U9");
    ASSERT_NE (u9, nullptr);
    ASSERT_EQ (u9->orientation, orientation::r0);
    const auto image = snapshot (*live.panel, "circuitPanel_amplifierName");
    const auto b = u9->bounds.toNearestInt();
    auto inkIn = [&image] (juce::Rectangle<int> r) { return inkPixels (image, r); };
    // The name's two lines above the output's row; just below the row nothing is drawn.
    EXPECT_GT (inkIn ({ b.getRight() + 4, b.getCentreY() - 32, 54, 26 }), 40);
    EXPECT_LT (inkIn ({ b.getRight() + 4, b.getCentreY() + 3, 54, 10 }), 5);
}

INSTANTIATE_TEST_SUITE_P (table, drawnClassPanel,
                          ::testing::Values (drawnClass { "tonestack_8808" }, drawnClass { "amp_8808_ltp" },
                                             drawnClass { "powersupply_8808" }, drawnClass { "kelsweep_wah" },
                                             drawnClass { "marigold_tonestack" }),
                          [] (const auto& info) { return std::string (info.param.type); });

// Every tone stack's drawing, as the panel shows it.
std::vector<drawnClass> everyToneStackClass()
{
    // Static, because the returned cases point into these strings and the tests read them long
    // after this function has returned.
    static std::vector<juce::String> names;
    // The list is filled on the first call alone, so pointers given out earlier stay good.
    if (names.empty())
        for (const auto& row : netlistFamilyOrder ("tonestack"))
            if (findNetlistClass (row.name) != nullptr)
                names.push_back (row.name);
    std::vector<drawnClass> out;
    for (const auto& n : names)
        out.push_back ({ n.toRawUTF8() });
    return out;
}

// A second set of cases for the same suite. The prefix differs from that of the table above, so a
// tone stack listed in both gets two distinct test names.
INSTANTIATE_TEST_SUITE_P (toneStacks, drawnClassPanel, ::testing::ValuesIn (everyToneStackClass()),
                          [] (const auto& info) { return std::string (info.param.type); });
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// Every netlist circuit the factory modules are built of, as its panel on the tweak page shows it.
std::vector<drawnClass> everyFactoryNetlistCircuit()
{
    static std::vector<juce::String> names;
    if (names.empty())
    {
        // One circuit type can occur in many modules; the set keeps it once and puts the types in
        // a fixed order, whatever order the folders are found in.
        std::set<juce::String> types;
        // Only the folders directly under content/modules are visited. One whose
        // circuitnetwork.xml is missing or can't be parsed is passed over.
        for (const auto& folder : sourceTree().getChildFile ("content/modules").findChildFiles (juce::File::findDirectories, false))
            if (auto xml = juce::parseXML (folder.getChildFile ("circuitnetwork.xml")))
                for (auto* e : xml->getChildWithTagNameIterator ("circuit"))
                    if (findNetlistClass (e->getStringAttribute ("stockname")) != nullptr)
                        types.insert (e->getStringAttribute ("stockname"));
        names.assign (types.begin(), types.end());
    }
    std::vector<drawnClass> out;
    for (const auto& n : names)
        out.push_back ({ n.toRawUTF8() });
    return out;
}

class factoryCircuitPanel : public ::testing::TestWithParam<drawnClass>
{
};

// Every resistor, pot, capacitor and inductor of the drawing prints its value and opens its dialog with a click, the
// dialog titled with the one name the drawing prints; no two parts of a drawing print the same name.
TEST_P (factoryCircuitPanel, everyPartWithAValueShowsItAndOpensItsDialogUnderItsOneName)
{
    livePanel live (GetParam().type);
    ASSERT_NE (live.circuit, nullptr);
    ASSERT_NE (live.panel, nullptr);
    ASSERT_TRUE (live.panel->getReadError().isEmpty()) << live.panel->getReadError();
    std::set<juce::String> names;
    int valued = 0;
    for (const auto& p : live.panel->getParts())
    {
        // Nameless parts are passed over before the check for double names, which they would
        // otherwise fail together.
        if (p.kind == partKind::wire || p.kind == partKind::frame || p.kind == partKind::netFlag
            || p.kind == partKind::ground || p.name.isEmpty())
            continue;
        // insert reports false for a name already in the set, so the second part with that name is
        // the one reported.
        EXPECT_TRUE (names.insert (p.name).second) << "two parts print " << p.name;
        const bool hasValue = p.kind == partKind::resistor || p.kind == partKind::trimmer
                              || p.kind == partKind::potentiometer || p.kind == partKind::capacitor
                              || p.kind == partKind::inductor;
        if (! hasValue)
            continue;
        ++valued;
        EXPECT_TRUE (p.valueText.isNotEmpty()) << p.name << " shows no value";
        auto* dialog = live.press (p);
        EXPECT_NE (dialog, nullptr) << p.name << " opens no dialog";
        // The loop goes on after a missing dialog, so one run reports all the parts of the circuit
        // that fail.
        if (dialog == nullptr)
            continue;
        // The space before the name makes it match as a whole word: a title "Resistor VR5" ends
        // with "R5" but not with " R5".
        EXPECT_TRUE (dialog->getTitleBar()->getTitle().endsWith (" " + p.name)) << dialog->getTitleBar()->getTitle()
                                                                                 << " for " << p.name;
        if (p.name == "R5" || p.name == "RVBSOURCE" || p.name == "TRANNY_IMPEDANCE_OHM")
            snapshot (live.window.content(), juce::String ("circuitPanel_dialogOf_") + p.name + "_" + GetParam().type);
        dialog->sayAndClose ({});
        pump (40);
    }
    // Guards against passing with nothing checked, when a drawing has no part that carries a
    // value.
    EXPECT_GT (valued, 0);
    snapshot (*live.panel, juce::String ("circuitPanel_values_") + GetParam().type);
}

// Every part's name and value is written whole in the panel (the last letters of a long name are drawn, not cut
// off at a fixed width), and the title of its dialog reads whole in the dialog's title bar, narrowed no more than a
// little.
TEST_P (factoryCircuitPanel, everyPartsNameAndItsDialogsTitleAreWrittenWhole)
{
    livePanel live (GetParam().type);
    ASSERT_NE (live.circuit, nullptr);
    ASSERT_NE (live.panel, nullptr);
    ASSERT_TRUE (live.panel->getReadError().isEmpty()) << live.panel->getReadError();
    // Taken at a scale of 1, so a pixel of the picture has the same coordinates as the part bounds
    // it is compared with.
    const auto image = live.panel->createComponentSnapshot (live.panel->getLocalBounds(), true, 1.0f);
    // The names are measured with this font, so it has to match the one the panel draws them with;
    // if that changes, the strips below miss the letters.
    const juce::Font nameFont (11.0f, juce::Font::bold);
    int longest = 0;
    for (const auto& p : live.panel->getParts())
    {
        if (p.kind == partKind::wire || p.kind == partKind::frame || p.kind == partKind::netFlag
            || p.kind == partKind::ground || p.name.isEmpty() || p.bounds.isEmpty())
            continue;
        const int w = (int) std::ceil (nameFont.getStringWidthFloat (p.name));
        longest = std::max (longest, w);
        const auto b = p.bounds.toNearestInt();
        // Beside a part at least as tall as it is wide the name stands at one side; under a wider
        // one it is centred.
        const bool standing = b.getHeight() >= b.getWidth();
        // These two kinds carry the name higher, clear of the wire that leaves them at the centre
        // row.
        const bool aboveWire = (p.kind == partKind::potentiometer && p.orientation == orientation::r0) || p.kind == partKind::opamp;
        const bool nameLeft = standing && p.orientation == orientation::m0
                              && (p.kind == partKind::triode || p.kind == partKind::tetrode || p.kind == partKind::opamp);
        // The top of the name's line. For a standing part centred at y = 100 it is 86, or 68 when
        // the name is kept above the wire; for a lying part it is one pixel below the bottom edge.
        const int top = standing ? b.getCentreY() - (aboveWire ? 32 : 14) : b.getBottom() + 1;
        // The strips where the name's first and last letters stand.
        std::vector<juce::Rectangle<int>> ends;
        // For a name beside a part the strip lies at the end away from the part. With a right edge
        // of 100 and a name 30 pixels wide, the name runs from 102 to 132 and the strip from 127
        // to 133. A mirrored part with its left edge at 100 has the strip from 67 to 73. A centred
        // name is checked at both ends, since it may be cut at either.
        if (nameLeft)
            ends.push_back ({ b.getX() - 2 - w - 1, top, 6, 14 });
        else if (standing)
            ends.push_back ({ b.getRight() + 2 + w - 5, top, 6, 14 });
        else
            ends.push_back ({ b.getCentreX() - w / 2 - 1, top, 6, 14 }), ends.push_back ({ b.getCentreX() + w / 2 - 5, top, 6, 14 });
        // One dark pixel is enough, because a narrow letter may leave little ink in a strip 6
        // pixels wide.
        for (const auto& r : ends)
            EXPECT_GT (inkPixels (image, r), 0) << p.name << " (" << w << " px) is cut: nothing drawn at " << r.toString();
    }
    std::cout << GetParam().type << ": the longest name " << longest << " px\n";
    // Each dialog's title, in the title bar's own font, needs narrowing by no more than a little to fit the bar.
    float narrowest = 1.0f;
    for (const auto& p : live.panel->getParts())
    {
        const bool hasValue = p.kind == partKind::resistor || p.kind == partKind::trimmer || p.kind == partKind::potentiometer
                              || p.kind == partKind::capacitor || p.kind == partKind::inductor;
        if (! hasValue || p.name.isEmpty())
            continue;
        auto* dialog = live.press (p);
        // Passed over without a failure, since the test above already reports a part that opens no
        // dialog.
        if (dialog == nullptr)
            continue;
        auto* bar = dialog->getTitleBar();
        // Rebuilds the title's font from the bar's height, so the measured width holds only while
        // the title bar uses the same two factors of 0.8.
        auto font = juce::Font (0.8f * (float) bar->getHeight(), juce::Font::bold);
        font.setHorizontalScale (0.8f);
        const float room = (float) bar->getWidth() - 8.0f, needs = font.getStringWidthFloat (bar->getTitle());
        // The factor by which the title would have to be narrowed, at most 1. With 200 pixels of
        // room, a title of 220 gives 0.91 and passes, while one of 240 gives 0.83 and fails.
        const float scale = std::min (1.0f, room / needs);
        narrowest = std::min (narrowest, scale);
        EXPECT_GE (scale, 0.85f) << "\"" << bar->getTitle() << "\" needs " << needs << " px in a bar of " << room;
        // The limit is the same as in the check above, so each title that fails leaves a picture
        // to look at.
        if (scale < 0.85f || p.name == "RPOT_RED_TREBLE")
            snapshot (live.window.content(), juce::String ("circuitPanel_dialogTitleOf_") + p.name + "_" + GetParam().type);
        dialog->sayAndClose ({});
        pump (40);
    }
    std::cout << GetParam().type << ": the most narrowed title at " << narrowest << " of its font\n";
}

INSTANTIATE_TEST_SUITE_P (everyFactoryCircuit, factoryCircuitPanel, ::testing::ValuesIn (everyFactoryNetlistCircuit()),
                          [] (const auto& info) { return readableName (info.param.type); });
} // namespace
} // namespace tubeforge::test

namespace tubeforge::test
{
namespace
{
// A part of the 8808's first stage a player double-clicks, as many do out of habit.
struct doubleClickCase
{
    // Names the test and its two snapshots; the part itself is found by the other field.
    const char* name;
    const char* part;
};

class partDoubleClick : public ::testing::TestWithParam<doubleClickCase>
{
};

// The share of the area's pixels that differ between two pictures of one component.
double changedShare (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    // The area is cut to what both pictures contain, so pictures of different sizes can be
    // compared. If nothing is left the share is 0, which also avoids dividing by zero.
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    if (area.isEmpty())
        return 0.0;
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += storedPixel (a, x, y) != storedPixel (b, x, y) ? 1 : 0;
    // 300 changed pixels in an area of 20 by 20 give 0.75.
    return (double) changed / (double) (area.getWidth() * area.getHeight());
}

TEST_P (partDoubleClick, opensThePartsDialogOnceAndLeavesItOpenAndUnanswered)
{
    livePanel live ("amp_8808_v1a");
    ASSERT_NE (live.panel, nullptr);
    const auto before = live.circuit->getParameter (GetParam().part);
    const auto plain = snapshot (live.window.content(), juce::String ("circuitPanel_beforeDoubleClick_") + GetParam().name);
    // Worked out once, so that both clicks land on the same point even if the dialog now covers
    // the part.
    const auto at = live.centreOf (GetParam().part);
    live.window.mouseMove (at);
    live.window.mouseDown (at);
    live.window.mouseUp (at);
    // No messages are pumped between the clicks, so the second one arrives as soon as the first
    // has been handled, as in a fast double-click.
    live.window.mouseDown (at);
    live.window.mouseUp (at);
    pump (100);
    auto* dialog = dynamic_cast<jpseudomodaldialog*> (live.panel->getOpenDialog());
    ASSERT_NE (dialog, nullptr) << "the second click closed the dialog the first one opened";
    // An open dialog may already be on its way out, so it must also not be closing and must really
    // be on screen.
    EXPECT_FALSE (dialog->isClosing());
    EXPECT_TRUE (dialog->isShowing());
    int open = 0;
    // Counts the visible overlays among the direct children of the content; a second dialog would
    // bring a second one, even if it lay hidden behind the first.
    for (auto* child : live.window.content().getChildren())
        if (auto* overlay = dynamic_cast<jInvisibleComponent*> (child); overlay != nullptr && overlay->isVisible())
            ++open;
    EXPECT_EQ (open, 1) << "a double-click opened more than one dialog";
    const auto shown = snapshot (live.window.content(), juce::String ("circuitPanel_afterDoubleClick_") + GetParam().name);
    // The dialog's bounds are turned into the content's coordinates, which are those of both
    // pictures.
    const auto area = live.window.content().getLocalArea (dialog, dialog->getLocalBounds());
    // More than half of the pixels must differ, so a dialog that exists but was not drawn fails
    // here.
    EXPECT_GT (changedShare (plain, shown, area), 0.5) << "the dialog's place looks as before";
    EXPECT_EQ (live.circuit->getParameter (GetParam().part), before) << "the second click chose a value";
}

INSTANTIATE_TEST_SUITE_P (
    circuitPanel, partDoubleClick,
    ::testing::Values (doubleClickCase { "cathodeResistor", "R3" }, doubleClickCase { "capacitor", "C21" },
                       doubleClickCase { "triode", "V1a" }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace
} // namespace tubeforge::test
