// The profile browser (the preset manager over bundles of tone-matching recordings) and the real-time circuit
// dialog, against a temporary data folder.
#include "guitestsupport.h"

#include "gui/presets/bankpanel.h"
#include "gui/presets/banklist.h"
#include "gui/presets/bankstrip.h"
#include "gui/presets/choosefile.h"
#include "gui/presets/metainfo.h"
#include "gui/presets/presetmanager.h"
#include "gui/presets/presetstrip.h"
#include "gui/presets/rtgui.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tubeforge::test
{
namespace
{
// Stands in for the browser's opener. It writes down what it is told and keeps the routing it is
// given, so a later question returns the last value said; that lets a test see the browser change
// the routing and put it back.
struct opener : genericlistener
{
    juce::StringArray heard;
    // Differs from the 1 and -1 the tests pass to the browser, so a change and its undoing can
    // both be seen.
    int routing = 3;
    void say (const juce::String& key, const juce::var& a, const juce::var& b, const juce::var& c) override
    {
        // Calls are stored as "key|a|b|c". An argument left out is an empty string, so saying
        // "audition" without a value reads "jControl|audition||".
        heard.add (key + "|" + a.toString() + "|" + b.toString() + "|" + c.toString());
        if (key == "jControl" && a.toString() == "global_streaming_routing")
            routing = (int) b;
    }
    juce::var ask (const juce::String& key, const juce::var& a, const juce::var&, const juce::var&) override
    {
        // Any other question gets an empty var.
        return key == "jControl" && a.toString() == "global_streaming_routing" ? juce::var (routing) : juce::var();
    }
};

// profiles/output: a packed bundle, a bundle folder and a folder without "meta.xml".
struct bundleWorld
{
    // Declared first and so destroyed last: the folder is still there while the window goes.
    temporaryFolder root;
    testWindow window { 800, 700 };
    opener mixer;

    bundleWorld()
    {
        // Set before a browser is opened, because "profiles/output" is looked up below the data
        // folder.
        dataFolderLocation::setOverride (root.path());
        const auto dir = root.file ("profiles/output");
        dir.getChildFile ("Studio").createDirectory();
        // This file makes the folder a bundle; "Empty" below gets none and must not be listed.
        dir.getChildFile ("Studio/meta.xml").replaceWithText ("<bundle description=\"Studio takes.\"/>");
        // One name for each rule: "Pick" and "Piezo" add sentences to the description, "Example"
        // marks an example recording, and "my.take" has a dot that has to survive. The three
        // extensions show the listing order. The content is a dummy, as these tests go by names.
        for (const auto* n : { "Pick Piezo.wav", "Example clean.ogg", "my.take.opus" })
            dir.getChildFile ("Studio").getChildFile (n).replaceWithText ("x");
        // A text file with the recording's base name supplies that recording's own description.
        dir.getChildFile ("Studio/Pick Piezo.txt").replaceWithText ("Bright.");
        dir.getChildFile ("Empty").createDirectory();
        jSimpleArchiveCreate packed (dir.getChildFile ("Vintage.sa").getFullPathName());
        packed.add ("meta.xml", juce::String ("<bundle description=\"Old amps.\"/>"));
        packed.add ("riff.wav", juce::String ("x"));
        // An EXPECT, because GoogleTest's ASSERT macros return from the function and can't be used
        // in a constructor.
        EXPECT_TRUE (packed.write().wasOk());
    }
    ~bundleWorld()
    {
        // Messages still pending run while the data folder is still overridden; after the next
        // line they would meet another folder.
        pumpMessages (20);
        dataFolderLocation::setOverride ({});
    }
};
} // namespace

TEST (profileBrowser, listsPackedBundlesThenBundleFoldersWithTheirRecordings)
{
    bundleWorld w;
    // The test keeps a weak pointer and never deletes the browser; it ends it through sayAndClose.
    // The 1 is the routing to say at opening: the mixer goes from 3 to 1, and the browser
    // remembers the 3.
    juce::Component::SafePointer<presetmanagerTMX> browser (
        new presetmanagerTMX (&w.window.content(), nullptr, &w.mixer, "profiles/output", "*", 1, false));
    pumpMessages (20);
    EXPECT_EQ (browser->getSavedRouting(), 3);
    EXPECT_EQ (w.mixer.routing, 1);
    auto& list = *browser->getBankList();
    ASSERT_EQ (list.getBankPanels().size(), 2u) << "no new-bank row in a picker, no bundle without meta.xml";
    EXPECT_EQ (list.getBankPanels()[0]->getBank().title, "Vintage");
    EXPECT_TRUE (list.getBankPanels()[0]->getBank().isPacked);
    EXPECT_EQ (list.getBankPanels()[1]->getBank().title, "Studio");
    EXPECT_FALSE (list.getBankPanels()[1]->getBank().isPacked);

    auto* studio = list.getBankPanels()[1];
    studio->getBankStrip()->say ("jControl", "unfold", 1);
    pumpMessages (20);
    juce::StringArray names;
    // A picker has no new-preset row, so index 0 is already a recording, unlike in the preset
    // manager.
    for (auto* row : studio->getRows())
        names.add (row->getShownName());
    EXPECT_EQ (names.joinIntoString (", "), "Example clean, Pick Piezo, my.take") << "ogg, then wav, then opus";

    auto* pick = studio->getRows()[1];
    pick->say ("jControl", "unfold");
    pumpMessages (50);
    auto* info = dynamic_cast<preset_metainfo_TMX*> (list.getBankPanels()[1]->getMetaPanel());
    ASSERT_NE (info, nullptr);
    // Three parts joined by blank lines: the bundle's description, the recording's text file, and
    // the sentences drawn from the words in its name. The space at the end belongs to the expected
    // text.
    EXPECT_EQ (info->getDescriptionEditor().getText(),
               "Studio takes.\n\nBright.\n\nPlayed with a pick. Recorded through a piezo pickup. ");
    EXPECT_TRUE (info->getDescriptionEditor().isReadOnly());

    // The handler is called directly, and the event carries little more than a click count of 2;
    // its position is zero and its component is the window's content.
    list.getBankPanels()[1]->getRows()[0]->mouseDoubleClick (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &w.window.content(),
        &w.window.content(), juce::Time(), {}, juce::Time(), 2, false));
    // The opener hears the bundle's path, the file name and the two joined, with paths relative to
    // the data folder.
    EXPECT_TRUE (w.mixer.heard.contains ("file|profiles/output/Studio|Example clean.ogg|profiles/output/Studio/Example clean.ogg"));
    snapshot (w.window.content(), "profile-browser");

    // Cleared so that the entry checked below can come from the closing alone.
    w.mixer.heard.clear();
    browser->sayAndClose ({});
    pumpMessages (20);
    EXPECT_EQ (w.mixer.routing, 3) << "the routing read at opening is said back";
    EXPECT_TRUE (w.mixer.heard.contains ("jControl|audition||"));
}

// Bundles whose description is hostile (2 MB of nesting, a processing instruction before text, entity declarations)
// are listed and unfolded like any other: the browser stays up and shows them without their description, and says
// nothing.
TEST (profileBrowser, bundlesWithHostileDescriptionsAreShownWithoutThem)
{
    bundleWorld w;
    recordingNotifier told;
    scopedNotifier scope (told);
    const auto dir = w.root.file ("profiles/output");
    juce::String deep;
    {
        juce::MemoryOutputStream text;
        text << "<bundle description=\"deep\">";
        // 700000 opening tags of 3 bytes are about 2.1 MB, and none of them is closed.
        for (int i = 0; i < 700000; ++i)
            text << "<g>";
        deep = text.toString();
    }
    // In "Bomb" the entity c stands for eight times a, and a is ten letters, so an expanded
    // description would be 80 letters long. Each description holds a word that would show if it
    // got through.
    const std::pair<const char*, juce::String> hostile[] = {
        { "Deep", deep },
        { "Spin", "<bundle description=\"spin\"><?tubeforge spin?>text</bundle>" },
        { "Bomb", "<!DOCTYPE b [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY c \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><bundle description=\"&c;\"/>" },
    };
    for (const auto& [name, meta] : hostile)
    {
        dir.getChildFile (name).createDirectory();
        dir.getChildFile (name).getChildFile ("meta.xml").replaceWithText (meta);
        // The recording gives the bundle a row to unfold, which brings up the panel that would
        // show the description.
        dir.getChildFile (name).getChildFile ("take.wav").replaceWithText ("x");
    }
    juce::Component::SafePointer<presetmanagerTMX> browser (
        new presetmanagerTMX (&w.window.content(), nullptr, &w.mixer, "profiles/output", "*", 1, false));
    pumpMessages (20);
    auto& list = *browser->getBankList();
    // Runs over the two ordinary bundles as well, which have to go on working beside the others.
    for (auto* panel : list.getBankPanels())
    {
        panel->getBankStrip()->say ("jControl", "unfold", 1);
        pumpMessages (20);
        if (! panel->getRows().empty())
        {
            panel->getRows()[0]->say ("jControl", "unfold");
            pumpMessages (20);
        }
        // The search is case-sensitive, so the title "Deep" doesn't count as the word "deep" from
        // the description.
        if (auto* info = dynamic_cast<preset_metainfo_TMX*> (panel->getMetaPanel()))
            for (const auto* word : { "deep", "spin", "aaaa" })
                EXPECT_FALSE (info->getDescriptionEditor().getText().contains (word)) << panel->getBank().title;
    }
    snapshot (w.window.content(), "profile-browser-hostile");
    // Nothing the user asked for is missing, so nothing is said (a dialog for each bundle would be a storm of them).
    EXPECT_TRUE (told.texts().isEmpty()) << told.texts().joinIntoString ("\n");
    // The weak pointer would be null had the browser gone away while the bundles were unfolded.
    ASSERT_NE (browser.getComponent(), nullptr);
    browser->sayAndClose ({});
    pumpMessages (20);
}

TEST (profileBrowser, exampleRecordingsCannotBeProfiled)
{
    bundleWorld w;
    juce::Component::SafePointer<presetmanagerTMX> browser (
        new presetmanagerTMX (&w.window.content(), nullptr, &w.mixer, "profiles/output", "*", -1, false));
    pumpMessages (20);
    auto* studio = browser->getBankList()->getBankPanels()[1];
    studio->getBankStrip()->say ("jControl", "unfold", 1);
    // Unfolds the row by its file name, not by its position. The row itself is looked up after the
    // refresh, so that the controls checked are the current ones.
    studio->say ("unfold preset", "Example clean.ogg");
    studio->say ("refreshstrip");
    auto* example = studio->findRow ("Example clean.ogg");
    ASSERT_NE (example, nullptr);
    // The row does have controls, so the two missing ones below are left out because of the word
    // "Example" and not because the row is empty.
    EXPECT_NE (example->findControl ("audition"), nullptr);
    EXPECT_EQ (example->findControl ("compute"), nullptr);
    EXPECT_EQ (example->findControl ("quick compute"), nullptr);
    browser->sayAndClose ({});
}

// A profile folder without any bundle yet (as a fresh data folder has): the browser's import button copies a
// recording of the player's own into "My recordings", lists it at once, and a double click chooses it as any other.
TEST (profileBrowser, importsARecordingIntoTheOwnBundleAndListsItAtOnce)
{
    // Sets up its own empty folder instead of using bundleWorld, whose bundles would hide the case
    // of a first import.
    temporaryFolder root;
    dataFolderLocation::setOverride (root.path());
    testWindow window (800, 700);
    opener mixer;
    // Outside the data folder, so the copy and the original can be told apart.
    temporaryFolder elsewhere;
    const auto take = elsewhere.file ("Studio take.wav");
    take.replaceWithText ("RIFF");
    // Shared with the chooser below, which captures by value: it writes the start folder through
    // its own pointer, and the test reads it here after the click.
    auto startedIn = std::make_shared<juce::File>();
    // Answers in place of the system's file dialog, which would block the test.
    setFileChoiceForTesting ({ [take, startedIn] (const juce::String&, bool, const juce::File& initial) {
        *startedIn = initial;
        return take;
    } });
    {
        juce::Component::SafePointer<presetmanagerTMX> browser (
            new presetmanagerTMX (&window.content(), nullptr, &mixer, "profiles/output", "*", -1, false));
        pumpMessages (20);
        // The import button belongs to the browser's own kind of list, so the base type isn't
        // enough.
        auto* list = dynamic_cast<bankbackgroundpanelTMX*> (browser->getBankList());
        ASSERT_NE (list, nullptr);
        EXPECT_TRUE (list->getBankPanels().empty());
        auto& button = list->getImportButton();
        ASSERT_TRUE (button.isShowing()) << "no import button in the browser";
        snapshot (window.content(), "profile-browser-empty");
        const auto at = window.content().getLocalPoint (&button, button.getLocalBounds().getCentre());
        window.mouseMove (at);
        window.click (at);
        pumpMessages (50);
        // The chooser starts in the user's documents (or home) folder, not in the program's working folder.
        EXPECT_TRUE (*startedIn == juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                     || *startedIn == juce::File::getSpecialLocation (juce::File::userHomeDirectory))
            << "the chooser started in \"" << startedIn->getFullPathName() << "\"";
        // Nothing asks for a refresh here: the import itself has to create the bundle and list it.
        ASSERT_EQ (list->getBankPanels().size(), 1u);
        auto* own = list->getBankPanels()[0];
        EXPECT_EQ (own->getBank().title, "My recordings");
        own->getBankStrip()->say ("jControl", "unfold", 1);
        pumpMessages (20);
        ASSERT_EQ (own->getRows().size(), 1u);
        EXPECT_EQ (own->getRows()[0]->getShownName(), "Studio take");
        snapshot (window.content(), "profile-browser-imported");
        list->getBankPanels()[0]->getRows()[0]->mouseDoubleClick (juce::MouseEvent (
            juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &window.content(),
            &window.content(), juce::Time(), {}, juce::Time(), 2, false));
        EXPECT_TRUE (mixer.heard.contains ("file|profiles/output/My recordings|Studio take.wav|profiles/output/My recordings/Studio take.wav"))
            << mixer.heard.joinIntoString ("\n");
        EXPECT_TRUE (root.file ("profiles/output/My recordings/Studio take.wav").existsAsFile());
        EXPECT_TRUE (take.existsAsFile()) << "the original stays where it was";

        // Anything but a recording is refused with the file's name and leaves the bundle as it was.
        recordingNotifier heard;
        // Installed after the successful import, so the single message counted below is the
        // refusal's.
        scopedNotifier scope (heard);
        const auto text = elsewhere.file ("notes.txt");
        text.replaceWithText ("x");
        // Called directly, without the chooser, whose prepared answer is the valid recording.
        EXPECT_FALSE (list->importRecording (text));
        ASSERT_EQ (heard.texts().size(), 1);
        EXPECT_TRUE (heard.texts()[0].contains (text.getFullPathName())) << heard.texts()[0];
        // The copied recording and the bundle's "meta.xml", without which the folder wouldn't be
        // listed; the refused file added nothing.
        EXPECT_EQ (root.file ("profiles/output/My recordings").getNumberOfChildFiles (juce::File::findFiles), 2);
        browser->sayAndClose ({});
        pumpMessages (20);
    }
    clearFileChoiceForTesting();
    dataFolderLocation::setOverride ({});
}

TEST (profileBrowser, withoutAnOpenerNeitherReadsNorSaysTheRouting)
{
    bundleWorld w;
    juce::Component::SafePointer<presetmanagerTMX> browser (
        new presetmanagerTMX (&w.window.content(), nullptr, nullptr, "profiles/output", "*", 1, false));
    // -1 means that no routing was read. It holds although the browser was asked to set routing 1,
    // and no messages are pumped first because the value is settled in the constructor.
    EXPECT_EQ (browser->getSavedRouting(), -1);
    browser->sayAndClose ({});
    pumpMessages (20);
    EXPECT_TRUE (w.mixer.heard.isEmpty());
}

TEST (profileBrowser, aFolderOutsideTheDataFolderListsNothing)
{
    bundleWorld w;
    // The path climbs out of the data folder to one that does exist, so the empty list comes from
    // the refusal of such paths and not from a missing folder.
    juce::Component::SafePointer<presetmanagerTMX> browser (
        new presetmanagerTMX (&w.window.content(), nullptr, &w.mixer, "../..", "*", -1, false));
    pumpMessages (20);
    EXPECT_TRUE (browser->getBankList()->getBankPanels().empty());
    browser->sayAndClose ({});
}

//======================================================================================================================

TEST (realtimeDialog, progressLabels)
{
    // A percentage is cut, not rounded: 0.426 is 42.6 percent and shows as 42. Other units show
    // the second argument with one rounded decimal, so -12.35 becomes -12.4, and the fraction
    // given first doesn't appear.
    EXPECT_EQ (rtgui_generic::progressLabel (0.426, 0.426, "%"), "42%");
    EXPECT_EQ (rtgui_generic::progressLabel (1.0, -12.34, "dB"), "-12.3 dB");
    EXPECT_EQ (rtgui_generic::progressLabel (1.0, -12.35, "dB"), "-12.4 dB");
    // Values outside the range are held at its ends: -1 in 0 to 10 gives 0, and 20 gives 1, not 2.
    EXPECT_DOUBLE_EQ (rtgui_generic::progressFraction (-1.0, 0.0, 10.0), 0.0);
    EXPECT_DOUBLE_EQ (rtgui_generic::progressFraction (20.0, 0.0, 10.0), 1.0);
}

TEST (realtimeDialog, readsItsItemAndReportsTheButton)
{
    testWindow window (800, 600);
    struct editor : genericlistener
    {
        juce::StringArray heard;
        juce::var ask (const juce::String& key, const juce::var& item, const juce::var& field, const juce::var&) override
        {
            // Both the key and the item have to match, so a dialog asking for the wrong item would
            // get no texts or numbers.
            if (key != "RTGUI" || item.toString() != "capture")
                return {};
            const auto f = field.toString();
            if (f == "TEXT")
                return "Play all strings for a few seconds.";
            if (f == "PROGRESS_HEADER")
                return "Captured";
            if (f == "PROGRESS_VALUE")
                return 42.6;
            if (f == "PROGRESS_TO")
                return 100.0;
            if (f == "PROGRESS_UNIT")
                return "%";
            return {};
        }
        void say (const juce::String& key, const juce::var& a, const juce::var& b, const juce::var& c) override
        {
            heard.add (key + "|" + a.toString() + "|" + b.toString() + "|" + c.toString());
        }
    } ed;
    juce::Component::SafePointer<rtgui_generic> dialog (
        new rtgui_generic (&window.content(), &ed, "capture", "Stop", "retry", {}));
    EXPECT_EQ (dialog->getWidth(), 600);
    // The command is posted, not run at once, so the dialog has asked for its texts and values
    // only after messages are pumped.
    dialog->postCommandMessage (rtgui_generic::refreshCommand);
    pumpMessages (50);
    snapshot (window.content(), "realtime-dialog");
    pumpMessages (50);
    EXPECT_GT (dialog->getHeight(), 30);
    dialog->sayAndClose ("jControl", "retry");
    pumpMessages (20);
    // The answer arrives under the key "RTGUI" with the dialog's item in front, not as the
    // "jControl" it was given, so the editor can tell which dialog was answered.
    EXPECT_TRUE (ed.heard.contains ("RTGUI|capture|retry|"));
}
} // namespace tubeforge::test
