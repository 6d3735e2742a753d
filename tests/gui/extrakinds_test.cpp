// The control kinds of gui/kinds: the factory knows every tag, and each kind's own rules (decal formulas, cabinet
// positions and the cached archive, combo texts, folder lists, the folder launcher's argument vector, the badge,
// the tuner, the CPU gauge, the graph and the standard meter).

#include "controltestsupport.h"
#include "factorydatafolder.h"
#include "guitestsupport.h"

#include "gui/kinds/cabinetpicker.h"
#include "gui/kinds/combofolderwildcard.h"
#include "gui/kinds/countbadge.h"
#include "gui/kinds/cpugauge.h"
#include "gui/kinds/decal.h"
#include "gui/kinds/folderlauncher.h"
#include "gui/kinds/graph.h"
#include "gui/kinds/standardmeter.h"
#include "gui/kinds/tuner.h"
#include "gui/panel/controlfactory.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include <unistd.h>

namespace tubeforge::test
{
namespace
{
// A panel of the given controls (panel file text), answering from a table, over the factory data folder.
struct kindPanel
{
    // The body is wrapped in one panel element, so a test writes only the controls it needs. A
    // test that checks pixels or columns passes the width and height its control has.
    explicit kindPanel (const juce::String& body, int width = 400, int height = 200)
    {
        // EXPECT rather than ASSERT: the body goes on after a failure here, so a missing folder
        // shows up as this message followed by whatever the test itself then misses.
        EXPECT_TRUE (data.isReady()) << "the build makes the factory data folder with its GUI folder";
        panel.loadFromXmlText (guiArchive(), "<jControlPanel cx=\"" + juce::String (width) + "\" cy=\""
                                                 + juce::String (height) + "\">" + body + "</jControlPanel>");
        // The list is taken once, after loading. It holds plain pointers that this struct never
        // deletes, so they may be used only while the panel lives.
        panel.getControls (controls);
    }

    // Walks the controls in list order and returns the first whose dynamic type fits, so a body
    // with two controls of one kind gives only the earlier one. It throws rather than returning
    // null: GoogleTest reports the exception as a failure of that test, and callers can use the
    // reference without a check.
    template <typename Kind>
    Kind& first()
    {
        for (auto* c : controls)
            if (auto* k = dynamic_cast<Kind*> (c))
                return *k;
        throw std::runtime_error ("no control of that kind");
    }

    // The control shows `value` as its module's answer for `mapName`.
    void show (jControl& control, const juce::String& mapName, const juce::var& value)
    {
        // The answer has to be in the table before the poll reads it, and the poll has to come
        // before the drawing; in another order the face would show the previous value.
        panel.answers[mapName] = value;
        control.pollNow();
        control.renderFaceNow();
    }

    // Declared before the panel so that it is constructed first and destroyed last: the folder is
    // in place while the panel loads its controls and until they are gone.
    factoryDataFolder data;
    recordingPanel panel;
    std::vector<jControl*> controls;
};

TEST (controlFactory, everyTagOfThePanelFormatBuildsAControl)
{
    // EXPECT with the tag as message keeps the loop going, so one run lists each tag that has no
    // builder.
    for (const auto& tag : controlfactory::tags())
        EXPECT_TRUE (controlfactory::hasBuilder (tag)) << tag;
}

//======================================================================================================================
struct formulaCase
{
    // Becomes the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores and must be unique in its table.
    const char* name;
    const char* formula;
    // The value put in for x, in upper or lower case, before the formula is worked out.
    double x;
    // The expected result, within 0 to 1; a formula that cannot be evaluated is expected to give
    // 0.
    float opacity;
};

class decalFormula : public ::testing::TestWithParam<formulaCase>
{
};

TEST_P (decalFormula, isAnExpressionInX)
{
    // A tolerance is needed because the expected value is a float: 0.7f lies about 1.2e-8 below
    // the double 0.7, so an exact comparison could fail on rounding alone.
    EXPECT_NEAR (jControlDecal::evaluateFormula (GetParam().formula, GetParam().x), GetParam().opacity, 1e-6f);
}

// The rows cover three rules. Only x as a symbol of its own is replaced, so the x in "max"
// survives: max(0.1, 0.2) gives 0.2. Results are clamped: 2 * 0.9 = 1.8 becomes 1, and 0.5 - 1 =
// -0.5 becomes 0. An unknown symbol, an unfinished expression or text left over after a complete
// one gives 0, not a partial result such as 0.5 for "x 3".
INSTANTIATE_TEST_SUITE_P (formulas, decalFormula,
                          ::testing::Values (formulaCase { "valueItself", "X", 0.7, 0.7f },
                                             formulaCase { "everyXReplaced", "x*x", 0.5, 0.25f },
                                             formulaCase { "maxKeepsItsName", "max(x, 0.2)", 0.1, 0.2f },
                                             formulaCase { "clampedAboveOne", "2*x", 0.9, 1.0f },
                                             formulaCase { "clampedBelowZero", "x-1", 0.5, 0.0f },
                                             formulaCase { "otherSymbol", "y", 0.5, 0.0f },
                                             formulaCase { "doesNotParse", "x+", 0.5, 0.0f },
                                             formulaCase { "trailingText", "x 3", 0.5, 0.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (decal, conditionModeShowsThePictureOnlyForItsValue)
{
    // The body gives no cx or cy, so the width checked below can only come from the picture.
    // iCondition1 is the one value of "mode" for which the decal is shown.
    kindPanel p ("<jControlDecal x=\"10\" y=\"10\" bg=\"led_red.png\" MapName=\"mode\" iCondition1=\"2\"/>");
    auto& decal = p.first<jControlDecal>();
    EXPECT_EQ (decal.getWidth(), 26) << "sized by its picture";
    p.panel.answers["mode"] = 2;
    // Visibility follows the poll, not the table: changing the answer has no effect on the decal
    // until it has polled again.
    decal.pollOnce();
    EXPECT_TRUE (decal.isShown());
    p.panel.answers["mode"] = 1;
    decal.pollOnce();
    EXPECT_FALSE (decal.isShown());
    EXPECT_FALSE (decal.hitTest (13, 13)) << "a hidden decal lets clicks through";
}

//======================================================================================================================
struct positionCase
{
    const char* name;
    // The centre of the speaker is at 50, 50, and the name depends on how far x and y lie from it.
    // The distance is the one from the grill in inches; the rows with -100 and with 0 expect a
    // name without it.
    double x, y, distance;
    const char* expected;
};

class cabinetPositionName : public ::testing::TestWithParam<positionCase>
{
};

TEST_P (cabinetPositionName, followsTheDistanceFromTheCentre)
{
    EXPECT_EQ (jControlCab::positionName (GetParam().x, GetParam().y, GetParam().distance),
               juce::String (GetParam().expected));
}

// Distances from the centre in the rows are 0 (cap middle), 14 (cap), 20 (cone inner) and 45
// (outside cone). The point at 64 differs from the centre in y only and the one at 70 in x only,
// so both axes have to count.
INSTANTIATE_TEST_SUITE_P (positions, cabinetPositionName,
                          ::testing::Values (positionCase { "capMiddle", 50, 50, -100, "Cap middle" },
                                             positionCase { "cap", 50, 64, -100, "Cap" },
                                             positionCase { "coneInner", 70, 50, 0, "Cone inner" },
                                             positionCase { "coneInnerWithDistance", 70, 50, 1.5,
                                                            "Cone inner (1.5 inches from grill)" },
                                             positionCase { "outsideCone", 95, 50, -100, "Outside cone" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (cabinetPicker, opensEachCabinetArchiveOnceAndPlacesItsRecordingPositions)
{
    kindPanel p ("<jControlCab x=\"0\" y=\"0\" cx=\"200\" cy=\"200\" MapName=\"cab_name\" MapName2nd=\"cab_recording\""
                 " bUseInfo2=\"1\"/>");
    auto& cab = p.first<jControlCab>();
    p.panel.answers["cab_name"] = "8808 2x12 Combo";
    p.panel.answers["cab_recording"] = 1;
    // One poll followed by three drawings, the last after the face was invalidated: drawing again
    // must reuse the open archive, since only a change of name is a reason to open another.
    cab.pollNow();
    cab.renderFaceNow();
    cab.renderFaceNow();
    cab.invalidateFace();
    cab.renderFaceNow();
    EXPECT_EQ (cab.getArchiveOpenCount(), 1) << "the archive is kept while the name stays";
    EXPECT_FALSE (cab.getPositions().empty()) << "the factory cabinet has recording positions";
    // The selection is the number answered for the second map name, not an index into the
    // positions.
    EXPECT_EQ (cab.getSelectedPosition(), 1);
    // Each dot must land within the control's 200 by 200 face, otherwise it could be neither seen
    // nor clicked. The right and bottom edges themselves count as outside.
    for (const auto& [number, position] : cab.getPositions())
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 200, 200).contains (position.x, position.y)) << number;
    // A new name counts as another opening even though no such cabinet exists, and it must clear
    // the old cabinet's positions, or its dots would stay clickable under the wrong name.
    p.panel.answers["cab_name"] = "no such cabinet";
    cab.pollNow();
    cab.renderFaceNow();
    EXPECT_EQ (cab.getArchiveOpenCount(), 2);
    EXPECT_TRUE (cab.getPositions().empty());
}

TEST (cabinetPicker, aClickOnADotSaysItsPositionAndAClickElsewhereReachesThePanel)
{
    kindPanel p ("<jControlCab x=\"0\" y=\"0\" cx=\"200\" cy=\"200\" MapName=\"cab_name\" MapName2nd=\"cab_recording\""
                 " bUseInfo2=\"1\"/>");
    auto& cab = p.first<jControlCab>();
    p.show (cab, "cab_name", "8808 2x12 Combo");
    // ASSERT, because the next line dereferences the last entry, which is undefined on an empty
    // container.
    ASSERT_FALSE (cab.getPositions().empty());
    // These names refer into the control's own container, so they stay valid only while the
    // cabinet, and with it the set of positions, is unchanged.
    const auto& [number, position] = *cab.getPositions().rbegin();
    // The cast cuts off the fraction, which moves the point by less than a pixel from the dot's
    // centre, near enough to hit it.
    const juce::Point<int> dot ((int) position.x, (int) position.y);
    cab.controlMouseMove (eventOn (cab, dot));
    EXPECT_EQ (cab.getHoveredPosition(), number);
    cab.controlMouseDown (eventOn (cab, dot, juce::ModifierKeys::leftButtonModifier));
    // Exactly one value: moving the mouse over the dot must say nothing, only the click does.
    ASSERT_EQ (p.panel.saidValues ("cab_recording").size(), 1u);
    EXPECT_EQ ((int) p.panel.saidValues ("cab_recording")[0], number);
    // The corner at 2, 2 has no dot under it, and moving there must take the hover away again; -1
    // stands for no position.
    cab.controlMouseMove (eventOn (cab, { 2, 2 }));
    EXPECT_EQ (cab.getHoveredPosition(), -1);
}

//======================================================================================================================
TEST (comboBoxText, listsTheNonEmptyLinesAndSaysTheChosenText)
{
    // The character reference &#10; is a line break in the attribute, so the label holds three
    // lines, "Clean", an empty one and "Crunch".
    kindPanel p ("<jControlComboBoxText x=\"0\" y=\"0\" MapName=\"choice\" cTopLabel=\"Clean&#10;&#10;Crunch\"/>");
    auto& combo = p.first<jControlComboBoxText>();
    ASSERT_EQ (combo.getCombo().getNumItems(), 2);
    // Ids are handed out to the listed items only, starting at 1: the skipped empty line uses up
    // no number, so "Crunch" has 2 and not 3. JUCE keeps id 0 for "nothing selected".
    EXPECT_EQ (combo.getCombo().getItemId (0), 1);
    EXPECT_EQ (combo.getCombo().getItemId (1), 2);
    // The selection is made silently and the listener called by hand, so the value is said once,
    // at a known moment, without waiting for messages.
    combo.getCombo().setSelectedId (2, juce::dontSendNotification);
    combo.comboBoxChanged (&combo.getCombo());
    ASSERT_EQ (p.panel.saidValues ("choice").size(), 1u);
    EXPECT_EQ (p.panel.saidValues ("choice")[0].toString(), "Crunch") << "the text, never the item id";
    // The other direction: the module's answer is a text, and the control has to find the item
    // with that text and select it.
    p.panel.answers["choice"] = "Clean";
    combo.pollNow();
    combo.renderFaceNow();
    EXPECT_EQ (combo.getCombo().getSelectedId(), 1);
}

// One listed file name and what the drop-down is to show for it when extensions are dropped.
struct shownNameCase
{
    const char* name;
    const char* listed;
    const char* shown;
};

class folderListName : public ::testing::TestWithParam<shownNameCase>
{
};

TEST_P (folderListName, dropsOnlyTheLastExtensionOfTheName)
{
    EXPECT_EQ (jControlComboFolderWildcard::shownName (GetParam().listed, true), juce::String (GetParam().shown));
}

// Only a dot after the last slash starts an extension, so "dir.x/name" stays whole. Of two dots
// the last one counts: "a.b.c" loses ".c" alone. A name whose only dot comes first is all
// extension and leaves an empty text.
INSTANTIATE_TEST_SUITE_P (names, folderListName,
                          ::testing::Values (shownNameCase { "profile", "clean.tmxprofile", "clean" },
                                             shownNameCase { "twoDots", "a.b.c", "a.b" },
                                             shownNameCase { "dotInFolder", "dir.x/name", "dir.x/name" },
                                             shownNameCase { "onlyDotFirst", ".hidden", "" }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (comboFolderWildcard, listsTheFactoryCabinetsWithoutExtension)
{
    // The top label gives the folder, written from the data folder although it starts with a
    // slash, and the bottom label the wildcard its files must match.
    kindPanel p ("<jControlComboFolderWildcard x=\"0\" y=\"0\" MapName=\"cab_name\" cTopLabel=\"/composite ir/cabs\""
                 " cBottomLabel=\"*.sa\"/>");
    auto& combo = p.first<jControlComboFolderWildcard>();
    juce::StringArray items;
    for (int i = 0; i < combo.getCombo().getNumItems(); ++i)
        items.add (combo.getCombo().getItemText (i));
    // The full list goes into the message, so a failure shows whether the folder was empty or the
    // names were built differently.
    EXPECT_TRUE (items.contains ("8808 2x12 Combo")) << items.joinIntoString (", ");
}

TEST (comboFolderWildcard, showsTheRigsCabinetWithoutSayingItBack)
{
    // A cabinet's name said to its module loads the impulse again from silence: a panel coming up, showing the
    // module's value, or a list filled again as its drop-down opens, must say nothing.
    kindPanel p ("<jControlComboFolderWildcard x=\"0\" y=\"0\" MapName=\"cab_name\" cTopLabel=\"/composite ir/cabs\""
                 " cBottomLabel=\"*.sa\"/>");
    auto& combo = p.first<jControlComboFolderWildcard>();
    p.show (combo, "cab_name", "8808 2x12 Combo");
    // A change notification may be delivered later through the message loop. Without running it
    // here, a value said back that way would arrive after the check and go unnoticed.
    pumpMessages (50);
    EXPECT_EQ (combo.getCombo().getText(), "8808 2x12 Combo");
    // Fills the list again, as opening the drop-down does; the shown text has to survive that, and
    // no value may be said on account of it.
    combo.aboutToShowPopup();
    pumpMessages (50);
    EXPECT_EQ (combo.getCombo().getText(), "8808 2x12 Combo");
    // The message reads the first said value, which exists only when the check fails; GoogleTest
    // evaluates what is streamed only in that case, so an empty list is never indexed.
    EXPECT_TRUE (p.panel.saidValues ("cab_name").empty())
        << "said back: " << p.panel.saidValues ("cab_name")[0].toString();
    // What the list shows differently from the value is a choice, and is said.
    combo.getCombo().setText ("elsewhere", juce::sendNotificationSync);
    // The notification was sent synchronously, so the value is already there and no messages need
    // to be run first.
    ASSERT_EQ (p.panel.saidValues ("cab_name").size(), 1u);
    EXPECT_EQ (p.panel.saidValues ("cab_name")[0].toString(), "elsewhere");
}

//======================================================================================================================
TEST (folderLauncher, opensAnExistingFolderThroughAnArgumentVector)
{
    kindPanel p ("<jControlFSlaunch x=\"0\" y=\"0\" cx=\"24\" cy=\"24\" cTopLabel=\"/composite ir\"/>");
    auto& launcher = p.first<jControlFSlaunch>();
    // Declared before the replacement opener, which holds a reference to it; the opener is put
    // back while this vector still exists.
    std::vector<juce::StringArray> started;
    // The opener is shared by all launchers, so it is saved here and put back straight after the
    // launch. Otherwise later tests would call a function whose captured variables are gone.
    const auto saved = jControlFSlaunch::runOpener;
    jControlFSlaunch::runOpener = [&] (const juce::StringArray& command) {
        started.push_back (command);
        // Reports success, so the launcher behaves as if the folder had opened while no program is
        // started.
        return true;
    };
    EXPECT_TRUE (launcher.launch());
    jControlFSlaunch::runOpener = saved;
    // ASSERT, since the checks below index the first command.
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0].size(), 2) << "the program and the folder, no shell command line";
    EXPECT_EQ (started[0][1], dataFolderLocation::factory().getChildFile ("composite ir").getFullPathName());
}

// A panel's path that climbs out of the data folder opens nothing, however it is written; one that climbs and comes
// back in opens its folder.
TEST (folderLauncher, opensNothingOutsideTheDataFolder)
{
    // Each path is followed from the data folder, also when it starts with a slash. "composite
    // ir/../../etc" goes down one, up one to the data folder, up once more and so out, then into a
    // sibling. "composite ir/.." ends at the data folder itself, which still counts as inside.
    const struct
    {
        const char* path;
        bool opened;
    } rows[] = {
        { "..", false },
        { "../..", false },
        { "/composite ir/../../..", false },
        { "composite ir/../../etc", false },
        { "composite ir/..", true },
        { "composite ir/../composite ir", true },
    };
    for (const auto& row : rows)
    {
        // A new notifier for each row, installed before the panel is built, so that a message from
        // an earlier row cannot satisfy this row's check.
        recordingNotifier notes;
        scopedNotifier installed (notes);
        kindPanel p (juce::String ("<jControlFSlaunch x=\"0\" y=\"0\" cx=\"24\" cy=\"24\" cTopLabel=\"") + row.path
                     + "\"/>");
        auto& launcher = p.first<jControlFSlaunch>();
        std::vector<juce::StringArray> started;
        const auto saved = jControlFSlaunch::runOpener;
        jControlFSlaunch::runOpener = [&] (const juce::StringArray& command) {
            started.push_back (command);
            return true;
        };
        EXPECT_EQ (launcher.launch(), row.opened) << row.path;
        // Put back within the row, before the vector the opener writes to goes out of scope at the
        // end of the loop body.
        jControlFSlaunch::runOpener = saved;
        // The return value and the calls are checked separately: a launcher that returned false
        // but had already run the opener would pass the check above and fail here.
        EXPECT_EQ (started.size(), row.opened ? 1u : 0u) << row.path;
        if (! row.opened)
            EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains ("lies outside the data folder")) << row.path;
    }
}

// A link inside the data folder leads where it points: one that points out of it opens nothing (nor does a folder
// behind it), one that points to a folder inside opens that folder.
TEST (folderLauncher, followsALinkOnlyToAFolderInsideTheDataFolder)
{
    temporaryFolder data, elsewhere;
    // Folders and links are set up with ASSERT, because a row whose target was never created would
    // be refused for the wrong reason.
    ASSERT_TRUE (data.file ("impulses").createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.file ("private").createDirectory().wasOk());
    // symlink takes the target first and the link's own path second, so "out" lies in the data
    // folder and points to the other temporary folder.
    ASSERT_EQ (symlink (elsewhere.path().getFullPathName().toRawUTF8(), data.file ("out").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (data.file ("impulses").getFullPathName().toRawUTF8(), data.file ("in").getFullPathName().toRawUTF8()), 0);
    const struct
    {
        // "/out/private" contains no "..", so its text alone looks as if it stayed inside; only
        // following the link shows that it leaves the data folder.
        const char* path;
        bool opened;
    } rows[] = {
        { "out", false },
        { "/out/private", false },
        { "in", true },
    };
    for (const auto& row : rows)
    {
        recordingNotifier notes;
        scopedNotifier installed (notes);
        kindPanel p (juce::String ("<jControlFSlaunch x=\"0\" y=\"0\" cx=\"24\" cy=\"24\" cTopLabel=\"") + row.path
                     + "\"/>");
        auto& launcher = p.first<jControlFSlaunch>();
        std::vector<juce::StringArray> started;
        const auto saved = jControlFSlaunch::runOpener;
        jControlFSlaunch::runOpener = [&] (const juce::StringArray& command) {
            started.push_back (command);
            return true;
        };
        // The panel is the factory's; the data folder in effect when the button is pressed is the one with the links.
        dataFolderLocation::setOverride (data.path());
        // The result is kept rather than checked at once, so that the folder override and the
        // opener, both shared state, are back in place before any check runs.
        const bool opened = launcher.launch();
        dataFolderLocation::setOverride (dataFolderLocation::factory());
        jControlFSlaunch::runOpener = saved;
        EXPECT_EQ (opened, row.opened) << row.path;
        EXPECT_EQ (started.size(), row.opened ? 1u : 0u) << row.path;
        // Either form of the path is accepted for "in", the link itself or the folder it points
        // to, since both lie below the temporary data folder.
        if (row.opened)
            EXPECT_TRUE (juce::File (started[0][1]).isAChildOf (data.path())
                         || juce::File (started[0][1]) == data.path()) << row.path << ": " << started[0][1];
        else
            EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains ("lies outside the data folder")) << row.path;
    }
}

TEST (folderLauncher, refusesAFolderThatDoesNotExist)
{
    recordingNotifier notes;
    scopedNotifier installed (notes);
    // The folder name contains a semicolon, which a shell would take as the end of a command. The
    // launcher has to treat the whole text as one name, and no folder of that name exists.
    kindPanel p ("<jControlFSlaunch x=\"0\" y=\"0\" cx=\"24\" cy=\"24\" cTopLabel=\"no such folder; rm -rf x\"/>");
    auto& launcher = p.first<jControlFSlaunch>();
    int runs = 0;
    const auto saved = jControlFSlaunch::runOpener;
    // Counts the call and returns true, so a launch that went ahead would show up both in the
    // count and in the launcher's result.
    jControlFSlaunch::runOpener = [&] (const juce::StringArray&) { return ++runs > 0; };
    EXPECT_FALSE (launcher.launch());
    jControlFSlaunch::runOpener = saved;
    EXPECT_EQ (runs, 0);
    EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains ("does not exist"));
}

//======================================================================================================================
TEST (countBadge, aClickDoesWhatThePolledStateShows)
{
    kindPanel p ("<jControlNumberNotification x=\"0\" y=\"0\" cx=\"20\" cy=\"20\" cMapNameNotifications=\"count\"/>");
    auto& badge = p.first<jControlNumberNotification>();
    // The body names only the map name of the count; the on and off state is read from and said to
    // "enabledisable".
    p.panel.answers["enabledisable"] = 1;
    p.panel.answers["count"] = 3;
    badge.pollOnce();
    EXPECT_TRUE (badge.hitTest (10, 10));
    const auto left = eventOn (badge, { 10, 10 }, juce::ModifierKeys::leftButtonModifier);
    // Two clicks with no poll between them. The badge does not flip a state of its own: both
    // clicks act on the last polled 1 and say 0.
    badge.controlMouseDown (left);
    badge.controlMouseDown (left);
    auto said = p.panel.saidValues ("enabledisable");
    ASSERT_EQ (said.size(), 2u);
    EXPECT_EQ ((int) said[0], 0) << "enabled modules are switched off";
    EXPECT_EQ ((int) said[1], 0) << "until the poll reports them off, a click still switches them off";
    p.panel.answers["enabledisable"] = 0;
    badge.pollOnce();
    // After a poll that reported 0 the same click says 1.
    badge.controlMouseDown (left);
    EXPECT_EQ ((int) p.panel.saidValues ("enabledisable").back(), 1);
    // The modules' state is unchanged here, so the count of 0 alone makes the badge stop taking
    // clicks.
    p.panel.answers["count"] = 0;
    badge.pollOnce();
    EXPECT_FALSE (badge.hitTest (10, 10)) << "an empty view hides the badge";
}

//======================================================================================================================
TEST (tuner, findsTheStringsOfTheTuningAndTheOneThePitchIsNear)
{
    kindPanel p ("<jControlTunerUI x=\"0\" y=\"0\" cx=\"300\" cy=\"40\"/>");
    auto& tuner = p.first<jControlTunerUI>();
    p.panel.answers["a_reference"] = 440.0;
    // The text before the colon is a label, "a2" checks that lower case is accepted, and the last
    // word is no note and must be skipped, which leaves six strings.
    p.panel.answers["tuner_standard"] = "Standard: E2 a2 D3 G3 B3 E4 nonsense";
    // 110 Hz is A2. A factor of 1.029 makes it 113.19 Hz, about 49.5 cents sharp, just short of
    // the quarter tone halfway to the next semitone.
    p.panel.answers["tuner_frequency"] = 110.0 * 1.029;
    p.panel.answers["tuner_lock"] = 2.0;
    tuner.pollOnce();
    ASSERT_EQ (tuner.getStrings().size(), 6u);
    // With A4 at 440 Hz, E2 lies 29 semitones below it: 440 * 2^(-29/12) = 82.41. E4 lies 5 below:
    // 440 * 2^(-5/12) = 329.63.
    EXPECT_NEAR (tuner.getStrings()[0].frequency, 82.41, 0.01);
    EXPECT_NEAR (tuner.getStrings()[5].frequency, 329.63, 0.01);
    EXPECT_EQ (tuner.matchedString(), 1) << "a pitch on the window's edge matches";
    // More than two octaves below the lowest string, so no string may claim it and the match from
    // the previous poll has to be dropped.
    p.panel.answers["tuner_frequency"] = 20.0;
    tuner.pollOnce();
    EXPECT_EQ (tuner.matchedString(), -1);
    EXPECT_FLOAT_EQ (tuner.dotPosition (300, 40), 6.0f) << "far below the lowest string the dot rests at the left";
    tuner.renderFaceNow();
    snapshot (tuner, "tuner_betweenStrings");
}

// A tone a few cents off each string of the standard tuning, as the engine reports it (its frequency and its cents
// from the nearest note): the string lights green only within a few cents; further off it stays unlit and shows the
// offset beside it, flat to its left, sharp to its right.
struct tunerCase
{
    // Index into the tuning from 0, the low E2, to 5, the high E4.
    int string;
    // Offset from the string's own pitch, negative for flat and positive for sharp; 100 cents make
    // a semitone.
    double cents;
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream& operator<< (std::ostream& s, const tunerCase& c) { return s << "string " << c.string << " " << c.cents << " cents"; }

class tunerOffset : public ::testing::TestWithParam<tunerCase>
{
};

TEST_P (tunerOffset, showsInTuneOnlyWithinAFewCents)
{
    const auto& c = GetParam();
    kindPanel p ("<jControlTunerUI x=\"0\" y=\"0\" cx=\"380\" cy=\"44\"/>", 380, 44);
    auto& tuner = p.first<jControlTunerUI>();
    p.panel.answers["a_reference"] = 440.0;
    p.panel.answers["tuner_standard"] = "Standard: E2 A2 D3 G3 B3 E4";
    p.panel.answers["tuner_lock"] = 1.0;
    // The first poll serves only to build the strings from the tuning, because their frequencies
    // are needed to work out the tone. 1 Hz is far from any of them.
    p.panel.answers["tuner_frequency"] = 1.0;
    tuner.pollOnce();
    ASSERT_EQ (tuner.getStrings().size(), 6u);
    // Cents are logarithmic, with 1200 to the octave: +10 cents on E2 gives 82.41 * 2^(10/1200),
    // about 82.88 Hz.
    const double f = tuner.getStrings()[(size_t) c.string].frequency * std::pow (2.0, c.cents / 1200.0);
    p.panel.answers["tuner_frequency"] = f;
    // The offset is answered apart from the frequency, as two separate values, so both have to
    // describe the same tone.
    p.panel.answers["tuner_cents"] = c.cents;
    tuner.pollOnce();
    tuner.renderFaceNow();
    const auto image = snapshot (tuner, "tuner_string" + juce::String (c.string) + "_" + juce::String ((int) c.cents) + "cents");
    // The limit itself counts as in tune, which is why the cases contain exactly 3 and -3.
    const bool inTune = std::abs (c.cents) <= 3.0;
    // Matching and being in tune are separate: at 30 cents off the string is still the matched
    // one, though it is not lit.
    EXPECT_EQ (tuner.matchedString(), c.string);
    EXPECT_EQ (tuner.inTuneString(), inTune ? c.string : -1);

    // The layout as drawn: circles of 30 px, 28 px apart, on the middle row.
    const int d = 30, gap = 28, left = gap + c.string * (d + gap), mid = 22;
    // Just inside the circle's left edge on its middle row. For string 1 the circle starts at 28 +
    // 58 = 86, so the pixel read is 89, 22.
    const auto inside = image.getPixelAt (left + 3, mid);
    const bool green = inside.getGreen() > inside.getRed() + 40;
    EXPECT_EQ (green, inTune) << "circle pixel " << inside.toDisplayString (true);

    // Bright red text pixels in the gap on either side of the circle.
    const auto redIn = [&] (int x0) {
        // Counts over the full gap and the height of a circle: 28 columns from x0, and rows 7 to
        // 36.
        int count = 0;
        for (int y = mid - d / 2; y < mid + d / 2; ++y)
            for (int x = x0; x < x0 + gap; ++x)
            {
                const auto px = image.getPixelAt (x, y);
                // Needs strong red together with weak green, so that white or yellow pixels, which
                // are bright in red as well, are not counted.
                count += px.getRed() > 150 && px.getGreen() < 120 ? 1 : 0;
            }
        return count;
    };
    const int flatSide = redIn (left - gap), sharpSide = redIn (left + d);
    if (inTune)
    {
        EXPECT_EQ (flatSide, 0);
        EXPECT_EQ (sharpSide, 0);
        EXPECT_TRUE (tuner.offsetText().isEmpty());
    }
    else
    {
        // The plus sign is added by hand, since a converted integer carries only its minus: "+10"
        // but "-30".
        EXPECT_EQ (tuner.offsetText(), (c.cents > 0 ? "+" : "") + juce::String ((int) c.cents));
        // The threshold asks for more than ten pixels, so a few stray ones do not pass for a text,
        // while the opposite side must have none at all.
        EXPECT_GT (c.cents > 0 ? sharpSide : flatSide, 10) << "the offset is shown on its side";
        EXPECT_EQ (c.cents > 0 ? flatSide : sharpSide, 0);
    }
}

// Six strings with seven offsets each make 42 cases: exact, both limits of being in tune, and two
// clear offsets on each side.
std::vector<tunerCase> tunerCases()
{
    std::vector<tunerCase> cases;
    for (int string = 0; string < 6; ++string)
        for (double cents : { 0.0, 3.0, -3.0, 10.0, -10.0, 30.0, -30.0 })
            cases.push_back ({ string, cents });
    return cases;
}

INSTANTIATE_TEST_SUITE_P (standardTuning, tunerOffset, ::testing::ValuesIn (tunerCases()),
                          [] (const ::testing::TestParamInfo<tunerCase>& info) {
                              // A test name may hold no minus sign, so the sign is spelled out and
                              // the number made positive: string 2 at -10 becomes
                              // "string2_minus10cents". Zero counts as plus.
                              const int c = (int) info.param.cents;
                              return "string" + std::to_string (info.param.string) + (c < 0 ? "_minus" : "_plus")
                                     + std::to_string (std::abs (c)) + "cents";
                          });

// The offset beside the outermost strings is whole: the flat offset of the lowest string and the sharp offset of the
// highest show as many bright red pixels as the same offset beside a middle string, none of them on the face's frame
// (the 3 px at its edges), at the editor's width and a narrower one.
struct tunerEdgeCase
{
    int width;
    bool sharp;  // the highest string's sharp offset, else the lowest string's flat one
};

// Serves three purposes: GoogleTest's output for the parameter, the line of counts the test
// prints, and the message of a failing check.
std::ostream& operator<< (std::ostream& s, const tunerEdgeCase& c)
{
    return s << c.width << " px, " << (c.sharp ? "highest string +30" : "lowest string -30");
}

class tunerEdge : public ::testing::TestWithParam<tunerEdgeCase>
{
};

TEST_P (tunerEdge, outermostOffsetIsWholeInsideTheFace)
{
    const auto& c = GetParam();
    const int height = 44, strings = 6;
    const double cents = c.sharp ? 30.0 : -30.0;
    // The red pixels of the offset beside the string (in the gap on its side), and those on the frame.
    const auto render = [&] (int string, int& onFrame) {
        // Each call builds its own panel and tuner, so nothing drawn or polled for one string can
        // carry over into the picture of the other.
        kindPanel p ("<jControlTunerUI x=\"0\" y=\"0\" cx=\"" + juce::String (c.width) + "\" cy=\"44\"/>", c.width, height);
        auto& tuner = p.first<jControlTunerUI>();
        p.panel.answers["a_reference"] = 440.0;
        p.panel.answers["tuner_standard"] = "Standard: E2 A2 D3 G3 B3 E4";
        p.panel.answers["tuner_lock"] = 1.0;
        p.panel.answers["tuner_frequency"] = 1.0;
        tuner.pollOnce();
        p.panel.answers["tuner_frequency"] = tuner.getStrings()[(size_t) string].frequency * std::pow (2.0, cents / 1200.0);
        p.panel.answers["tuner_cents"] = cents;
        tuner.pollOnce();
        tuner.renderFaceNow();
        const auto image = snapshot (tuner, "tuner_edge" + juce::String (c.width) + "_string" + juce::String (string) + "_"
                                                + juce::String ((int) cents) + "cents");
        // The circle is limited by the height or by the width, keeping at least 10 px for each of
        // the seven gaps. At 300 px: min(30, 230 / 6 = 38) = 30, so the gap is (300 - 180) / 7 =
        // 17. At 380 px the circle is 30 as well and the gap 28.
        const int d = juce::jmin (height - 14, (c.width - 10 * (strings + 1)) / strings);
        const int gap = (c.width - strings * d) / (strings + 1), left = gap + string * (d + gap);
        // A half-open range of columns. At 300 px the highest string's circle starts at 17 + 5 *
        // 47 = 252, so its sharp offset is looked for from 282 up to, but not including, 299.
        const int from = c.sharp ? left + d : left - gap, to = c.sharp ? left + d + gap : left;
        int count = 0;
        onFrame = 0;
        // The whole picture is scanned, not just the gap, because red on the frame has to be found
        // at either edge.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
            {
                const auto px = image.getPixelAt (x, y);
                const bool red = px.getRed() > 150 && px.getGreen() < 120;
                count += red && x >= from && x < to ? 1 : 0;
                onFrame += red && (x < 3 || x >= c.width - 3) ? 1 : 0;
            }
        return count;
    };
    int edgeFrame = 0, middleFrame = 0;
    const int edge = render (c.sharp ? strings - 1 : 0, edgeFrame);
    // The comparison string carries an offset on the same side, so both pictures show the same
    // text and their counts can be compared directly.
    const int middle = render (c.sharp ? 3 : 2, middleFrame);
    std::cout << c << ": " << edge << " red pixels beside the outermost string, " << middle << " beside a middle one, "
              << edgeFrame << " on the frame\n";
    // Without this, a tuner that drew no offset at all would pass, as 0 is not less than 0.
    EXPECT_GT (middle, 10);
    // Up to a tenth fewer pixels are allowed, worked out in integers: 50 beside the middle string
    // ask for at least 45. A text cut off at the edge would lose more.
    EXPECT_GE (edge, middle * 9 / 10) << c;
    EXPECT_EQ (edgeFrame, 0) << c;
}

INSTANTIATE_TEST_SUITE_P (outermostStrings, tunerEdge,
                          ::testing::Values (tunerEdgeCase { 380, false }, tunerEdgeCase { 380, true },
                                             tunerEdgeCase { 300, false }, tunerEdgeCase { 300, true }),
                          [] (const ::testing::TestParamInfo<tunerEdgeCase>& info) {
                              return "width" + std::to_string (info.param.width) + (info.param.sharp ? "_highestSharp" : "_lowestFlat");
                          });

TEST (cpuGauge, aSteadyLoadShowsThatLoad)
{
    kindPanel p ("<jControlCPUguage x=\"0\" y=\"0\" cx=\"20\" cy=\"102\"/>");
    auto& gauge = p.first<jControlCPUguage>();
    // Samples are fractions of full load while the shown load is in percent, so a steady 0.25
    // should read as 25. The tolerance leaves room for smoothing.
    std::vector<float> samples (200, 0.25f);
    gauge.addSamples (samples.data(), (int) samples.size());
    EXPECT_NEAR (gauge.getShownLoad(), 25.0f, 1.5f);
    // A gauge only 2 px high has no room for a history. It must take the same samples without
    // storing them and go on showing 0.
    kindPanel flat ("<jControlCPUguage x=\"0\" y=\"0\" cx=\"20\" cy=\"2\"/>");
    auto& none = flat.first<jControlCPUguage>();
    none.addSamples (samples.data(), (int) samples.size());
    EXPECT_TRUE (none.getHistory().empty());
    EXPECT_EQ (none.getShownLoad(), 0.0f);
}

//======================================================================================================================
TEST (graph, rangesOverItsCurvesAndReportsTheBandwidth)
{
    kindPanel p ("<jGraph x=\"0\" y=\"0\" cx=\"400\" cy=\"200\" MapName=\"response\"/>", 400, 200);
    auto& graph = p.first<jGraph>();
    // A resonance at the middle bin, 20 dB above a flat floor.
    std::vector<float> curve (256, -20.0f);
    // The curve peaks at 0 in bin 128 and falls by 1 dB a bin, to -8 at bins 120 and 136, then
    // drops to the floor. The -3 dB points are therefore bins 125 and 131.
    for (int k = 120; k <= 136; ++k)
        curve[(size_t) k] = -std::abs ((float) (k - 128)) * 1.0f;
    // The curve is handed over as the raw bytes of its floats, so the size is the count times
    // sizeof (float).
    juce::MemoryBlock block (curve.data(), curve.size() * sizeof (float));
    p.panel.answers["response"] = block;
    graph.pollNow();
    graph.renderFaceNow();
    // The point holds the lower bound in x and the upper in y: the floor at -20 and the peak at 0.
    EXPECT_FLOAT_EQ (graph.getYRange().x, -20.0f);
    EXPECT_FLOAT_EQ (graph.getYRange().y, 0.0f);
    snapshot (graph, "graph_resonance");
    // The read-out at the peak names the -3 dB edges around it.
    const float peakX = 5.0f + 128.0f / 256.0f * (22050.0f - 5.0f);
    int column = 0;
    // Searches for the first column that reaches the peak's frequency instead of assuming a scale;
    // the bound ends the loop if none does.
    while (column < 400 - 62 && graph.pixelToX ((float) column) < peakX)
        ++column;
    // The column goes to pixelToX as it is, but to the read-out shifted by 40.
    const auto text = graph.readOut ({ column + 40, 60 });
    EXPECT_TRUE (text.contains ("Bandwidth: ")) << text;
    // Zooming to a rectangle that starts right of the left edge must raise the lower frequency
    // bound, and zooming out must bring it back to exactly 5.
    graph.zoomTo ({ 100, 30 }, { 200, 120 });
    EXPECT_GT (graph.getXRange().x, 5.0f);
    graph.zoomOutFull();
    EXPECT_FLOAT_EQ (graph.getXRange().x, 5.0f);
}

TEST (graph, formatsValuesWithTheirPrefix)
{
    // The three formats differ in decimals, spacing and choice of prefix. X has one decimal and no
    // space, Y puts a space before the prefix and keeps it when there is none, and the read-out
    // has three decimals. The same 0.0005 is "500.0 u" on Y but "0.5m" on X.
    EXPECT_EQ (jGraph::formatX (1500.0), "1.5k");
    EXPECT_EQ (jGraph::formatY (-12.0), "-12.0 ");
    EXPECT_EQ (jGraph::formatY (0.0005), "500.0 u");
    EXPECT_EQ (jGraph::formatX (0.0005), "0.5m");
    EXPECT_EQ (jGraph::formatReadOut (2500000.0), "2.500M");
}

TEST (standardMeter, paintsTheZoneAboveZero)
{
    kindPanel p ("<jControlMetersStandard x=\"0\" y=\"0\" cx=\"12\" cy=\"106\" MapName=\"level\" fMin=\"-60\""
                 " fMax=\"12\" colLabel=\"0xffff0000\"/>");
    auto& meter = p.first<jControlMetersStandard>();
    // The images are built directly, without a poll or a level, because only the colours of the
    // fully lit picture matter here.
    meter.buildMeterImages();
    const auto& lit = meter.getLitImage();
    // ASSERT, since reading pixels from an invalid image would tell nothing about the colours.
    ASSERT_TRUE (lit.isValid());
    // Zero lies at 60/72 of the length from the bottom: the zone above it is red, the bar below it green.
    const auto zone = lit.getPixelAt (6, 10), bar = lit.getPixelAt (6, 90);
    // On a face 106 px high the zone above zero takes 12/72 of the length, roughly the top 18 px,
    // so row 10 lies in it and row 90 well below. Comparing the channels, not exact colours,
    // leaves room for shading.
    EXPECT_GT (zone.getRed(), zone.getGreen());
    EXPECT_GT (bar.getGreen(), bar.getRed());
}
} // namespace
} // namespace tubeforge::test
