// The options page, the hosted plug-in list with its menu, and the do-not-use dialog, against a temporary data
// folder.
#include "guitestsupport.h"

#include "gui/options/donotuselist.h"
#include "gui/options/knownpluginlist.h"
#include "gui/options/optionsdialog.h"
#include "gui/options/shellopen.h"
#include "gui/controls/singletooltipwindow.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "platform/datafolder.h"
#include "storage/options.h"
#include "storage/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Points the data folder at a temporary folder for as long as the object lives. The override is
// set once the folder exists and cleared before the folder is destroyed, as a destructor's body
// runs ahead of its members' destruction. Clearing does not bring back an earlier override, so two
// of these must not be nested.
struct dataFolderScope
{
    temporaryFolder folder;
    dataFolderScope() { dataFolderLocation::setOverride (folder.path()); }
    ~dataFolderScope() { dataFolderLocation::setOverride ({}); }
    juce::File file (const juce::String& name) const { return folder.file (name); }
};

// The option flags are read and set through free functions and outlast a page, so a test that
// closes the page changes them for the tests after it. The fixture notes six of them before each
// test and applies them again afterwards.
struct optionsPage : public ::testing::Test
{
    dataFolderScope data;
    testWindow window { 800, 700 };
    optionsValues flagsBefore;

    void SetUp() override
    {
        flagsBefore.retainTextEditorFocus = getRetainTextEditorFocus();
        flagsBefore.alwaysOnTopPlugins = getAlwaysOnTopPlugins();
        flagsBefore.qualityModeIgnoreSR = getQualityModeIgnoreSR();
        flagsBefore.ignoreOldTmxProfiles = getIgnoreOldTmxProfiles();
        flagsBefore.tmxComboDemo = getTmxComboDemo();
        flagsBefore.irNormalization = getIRnormalization();
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the window and the temporary data
        // folder are still there while the flags are put back and a page closed by the test gets
        // its remaining messages.
        applyOptionFlags (flagsBefore);
        pumpMessages (20);
    }
};
} // namespace

TEST_F (optionsPage, opensWithTheDefaultsWithoutAFile)
{
    // The temporary folder has no options file, so what the page shows are its defaults. The safe
    // pointer turns null once the page is deleted, which a bare pointer would not.
    juce::Component::SafePointer<optionsdialog> page (new optionsdialog (&window.content()));
    EXPECT_DOUBLE_EQ (page->zoom.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (page->height.getValue(), 1000.0);
    EXPECT_FALSE (page->height.isEnabled());
    EXPECT_FALSE (page->retainFocus.getToggleState());
    EXPECT_FALSE (page->pluginsOnTop.getToggleState());
    EXPECT_TRUE (page->irNormalisation.getToggleState());
    EXPECT_TRUE (page->splash.getToggleState());
    EXPECT_EQ (page->getWidth(), 400);
    EXPECT_EQ (page->getHeight(), 584);
    snapshot (window.content(), "options-page");
    page->sayAndClose ({});
}

// Hovers each control of the page that has a tip (the page opened over `parent`, a component of `window`) and
// checks that the bubble lies whole within the window, never running past its edge; returns how many bubbles showed
// of how many controls have tips.
static std::pair<int, int> hoverEveryTipWithinTheWindow (testWindow& window, juce::Component& parent, const char* snapshotName)
{
    lookAndFeelTubeforge::installAsDefault();
    singleTooltipWindow::ensure();
    auto* tip = singleTooltipWindow::current();
    // The counts of 0 and 0 do not pass unnoticed: the callers require at least four controls with
    // tips.
    if (tip == nullptr)
        return { 0, 0 };
    juce::Component::SafePointer<optionsdialog> page (new optionsdialog (&parent));
    window.content().toFront (true);
    pumpMessages (100);
    std::vector<juce::Component*> tipped;
    // A std::function and not auto, because the lambda calls itself for the children of each
    // child.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Controls that are hidden or have an empty tip are left out, as no bubble could be
            // expected of them. Children are searched in either case, so a control inside a group
            // is found too.
            if (auto* t = dynamic_cast<juce::TooltipClient*> (child); t != nullptr && t->getTooltip().isNotEmpty() && child->isShowing())
                tipped.push_back (child);
            collect (*child);
        }
    };
    collect (*page);
    // Screen coordinates, so that the bubble's screen bounds can be compared directly, whatever
    // scale the page is drawn at.
    const auto inWindow = window.content().getScreenBounds();
    // A resting place 10 pixels in from the bottom right corner, (790, 690) in a window of 800 by
    // 700, where the pointer waits between controls.
    const juce::Point<int> away (window.content().getWidth() - 10, window.content().getHeight() - 10);
    int shown = 0;
    for (auto* control : tipped)
    {
        // The conversion runs through the parents' transforms, so the centre is right in a scaled
        // editor too. Adding up the components' positions would miss the scale.
        const auto centre = window.content().getLocalPoint (control, control->getLocalBounds().getCentre());
        // The desktop's pointer and the window's own mouse event go to the same place, here and
        // below, so that code asking either one gets the same answer.
        juce::Desktop::setMousePosition (window.content().localPointToGlobal (away));
        window.mouseMove (away);
        // Waits up to 20 times 50 ms, one second, for the last bubble to go. Were it still up, the
        // wait below would end at once and the old bubble would be measured for the new control.
        for (int i = 0; i < 20 && tip->isVisible(); ++i)
            pumpMessages (50);
        juce::Desktop::setMousePosition (window.content().localPointToGlobal (centre));
        window.mouseMove (centre);
        // Up to two seconds for the bubble to appear; the loop ends as soon as it does.
        for (int i = 0; i < 40 && ! tip->isVisible(); ++i)
            pumpMessages (50);
        // A bubble that does not come is not a failure here. It is left out of the count, and the
        // caller decides how many may be lacking.
        if (! tip->isVisible())
            continue;
        ++shown;
        EXPECT_TRUE (inWindow.contains (tip->getScreenBounds()))
            << control->getName() << ": the tip at " << tip->getScreenBounds().toString() << " runs past the window at "
            << inWindow.toString();
        // One picture for the whole run, taken at the last control collected. If that control's
        // bubble did not show, no picture is written.
        if (control == tipped.back())
        {
            // The window (outlined in red, with room around it) and the bubble where it shows on the screen.
            juce::Image picture (juce::Image::ARGB, inWindow.getWidth() + 240, inWindow.getHeight() + 120, true);
            juce::Graphics g (picture);
            g.fillAll (juce::Colours::white);
            g.drawImageAt (window.content().createComponentSnapshot (window.content().getLocalBounds()), 0, 0);
            // From screen to window coordinates: with the window at (100, 50), a bubble at (700,
            // 600) lands at (600, 550) in the picture. The picture has 240 pixels spare on the
            // right and 120 below, so running over those edges can be seen; past the left or top
            // edge it would be cut off.
            const auto bubble = tip->getScreenBounds() - inWindow.getPosition();
            // The bubble's snapshot has the size of its local bounds and is stretched to its
            // bounds on the screen, so it appears at the scale it really has there.
            g.drawImage (tip->createComponentSnapshot (tip->getLocalBounds()), bubble.toFloat());
            g.setColour (juce::Colours::red);
            g.drawRect (0, 0, inWindow.getWidth(), inWindow.getHeight(), 1);
            writePng (picture, snapshotName);
        }
    }
    // The pointer leaves the last control before the page closes, so that no bubble is asked for
    // on behalf of a control about to go.
    juce::Desktop::setMousePosition (window.content().localPointToGlobal (away));
    window.mouseMove (away);
    page->sayAndClose ({});
    pumpMessages (20);
    return { shown, (int) tipped.size() };
}

// The tips of the page's controls stay inside the window the page is in: hovering each control that has one (the
// one nearest the window's right edge among them) shows its bubble whole within the window, never running past its
// edge.
TEST_F (optionsPage, aControlsTipStaysInsideTheWindow)
{
    const auto [shown, tipped] = hoverEveryTipWithinTheWindow (window, window.content(), "optionsPage_tip");
    // Keeps the next check from passing on nothing: with no tips at all it would read 0 >= -1.
    ASSERT_GE (tipped, 4);
    // One bubble may fail to show in time. One that shows past the window's edge is still a
    // failure, reported inside the helper.
    EXPECT_GE (shown, tipped - 1) << "tips shown for " << shown << " of " << tipped << " controls";
}

// The same in a window the user made larger or smaller, where the editor, and the page over it, are drawn scaled
// to fit it (the bubble is then drawn at the editor's scale too).
struct scaledEditorCase
{
    // Used both in the test's name and in the picture's file name, so letters and digits only.
    const char* name;
    float scale;
    // The window's size, not the editor's; the editor's own size is worked out from it and the
    // scale.
    int width, height;
};

// Not built on the optionsPage fixture, whose window has a fixed size: the window here depends on
// the parameter, so the body makes its own window and data folder.
class optionsPageInAScaledEditor : public ::testing::TestWithParam<scaledEditorCase>
{
};

TEST_P (optionsPageInAScaledEditor, aControlsTipStaysInsideTheWindow)
{
    dataFolderScope data;
    const auto c = GetParam();
    testWindow window { c.width, c.height };
    juce::Component editor;
    // The editor's size before scaling, rounded up so that it covers the window once scaled. For
    // 640 by 900 at 1.5 it is 427 by 600, and for 400 by 460 at 0.75 it is 534 by 614. In both, a
    // page of 400 by 584 has room.
    editor.setBounds (0, 0, (int) std::ceil ((float) c.width / c.scale), (int) std::ceil ((float) c.height / c.scale));
    editor.setTransform (juce::AffineTransform::scale (c.scale));
    // Adding does not hand over ownership. The editor is a local declared after the window, so it
    // is destroyed first and takes itself out of the window's content.
    window.content().addAndMakeVisible (editor);
    // The text behind toRawUTF8 belongs to a temporary string that lives until the end of this
    // statement, so the name is valid throughout the call but must not be kept.
    const auto [shown, tipped] = hoverEveryTipWithinTheWindow (window, editor, (juce::String ("optionsPage_tip_") + c.name).toRawUTF8());
    ASSERT_GE (tipped, 4);
    EXPECT_GE (shown, tipped - 1) << "tips shown for " << shown << " of " << tipped << " controls";
}

INSTANTIATE_TEST_SUITE_P (windows, optionsPageInAScaledEditor,
                          ::testing::Values (scaledEditorCase { "resizedLarger", 1.5f, 640, 900 },
                                             scaledEditorCase { "resizedSmaller", 0.75f, 400, 460 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (optionsPage, namesTheFileBrowserOfTheSystemItRunsOn)
{
    juce::Component::SafePointer<optionsdialog> page (new optionsdialog (&window.content()));
    juce::StringArray titles;
    // The headings are the texts of the page's group boxes. They are joined into one string, so a
    // check can look for a word in whichever heading has it, and a failure prints them all.
    for (auto* c : page->getChildren())
        if (auto* group = dynamic_cast<juce::GroupComponent*> (c))
            titles.add (group->getText());
    const auto folders = titles.joinIntoString ("|");
    EXPECT_TRUE (folders.contains ("Open files and folders...")) << folders;
#if JUCE_LINUX
    EXPECT_FALSE (folders.contains ("Finder")) << folders;
    EXPECT_FALSE (folders.contains ("Windows Explorer")) << folders;
#endif
    page->sayAndClose ({});
}

TEST_F (optionsPage, forceHeightEnablesTheHeightSliderAtOnce)
{
    juce::Component::SafePointer<optionsdialog> page (new optionsdialog (&window.content()));
    // The synchronous notification runs the page's handler before the call returns, so the slider
    // can be checked on the next line without pumping messages.
    page->forceHeight.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (page->height.isEnabled());
    page->forceHeight.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (page->height.isEnabled());
    page->sayAndClose ({});
}

TEST_F (optionsPage, theImpulseNormalisationTipReadsAsASentence)
{
    juce::Component::SafePointer<optionsdialog> page (new optionsdialog (&window.content()));
    EXPECT_EQ (page->irNormalisation.getTooltip(),
               juce::String ("In some versions of Tubeforge 4, Impulse Responses had different volumes depending on the "
                             "sample rate of the DAW. Enabling this option normalizes the volume correctly, but may "
                             "change the tone of old presets."));
    page->sayAndClose ({});
}

TEST_F (optionsPage, closingWritesTheFileSetsTheFlagsAndDropsForeignAttributes)
{
    // Written before the page is made, since the page takes its values from the file as it opens.
    // The zoom and the demo flag are known to the page; the third attribute is not, and must be
    // gone after closing.
    data.file ("options.xml").replaceWithText ("<options fGUIzoom=\"1.25\" bTMXcomboDemo=\"1\" extra=\"7\"/>");
    juce::Component::SafePointer<optionsdialog> page (new optionsdialog (&window.content()));
    EXPECT_DOUBLE_EQ (page->zoom.getValue(), 1.25);
    EXPECT_TRUE (page->tmxDemo.getToggleState());
    // No notification is sent for these three, so no click handler can have stored them: closing
    // has to read the state of the buttons itself.
    page->pluginsOnTop.setToggleState (true, juce::dontSendNotification);
    page->irNormalisation.setToggleState (false, juce::dontSendNotification);
    page->splash.setToggleState (false, juce::dontSendNotification);
    page->defaultButtonPressed();
    pumpMessages (20);
    EXPECT_TRUE (getAlwaysOnTopPlugins());
    EXPECT_FALSE (getIRnormalization());
    // The test did not touch this one. It came from the file, and closing must carry it into the
    // running program along with the changed flags.
    EXPECT_TRUE (getTmxComboDemo());
    auto xml = juce::XmlDocument::parse (data.file ("options.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("extra"));
    EXPECT_EQ (xml->getStringAttribute ("bAlwaysOnTopPlugins"), "1");
    // A flag that is off is written as 0 and not left out, so the file tells it apart from one
    // that was not set.
    EXPECT_EQ (xml->getStringAttribute ("bIRnormalization"), "0");
    // The default passed is true, so false can only come from a stored value, not from the setting
    // being absent.
    EXPECT_FALSE (loadSettingBool ("showsplash", true));
    EXPECT_TRUE (data.file ("keepguisettings").existsAsFile()) << "zoom 1.25 under an unscaled editor";
}

TEST (shellOpen, passesOnlyExistingPathsAsOneArgument)
{
    temporaryFolder folder;
    // A name with spaces and a semicolon shows whether the path is kept in one piece. Joined with
    // bars, the arguments must read as exactly two: the command and the whole path.
    const auto spaced = folder.file ("a folder; rm -rf x");
    spaced.createDirectory();
    EXPECT_EQ (shellOpenArguments (spaced).joinIntoString ("|"), "xdg-open|" + spaced.getFullPathName());
    // A path that does not exist gives no arguments, and opening it reports false.
    EXPECT_TRUE (shellOpenArguments (folder.file ("missing")).isEmpty());
    EXPECT_FALSE (openInShell (folder.file ("missing")));
}

//======================================================================================================================

namespace
{
// Three plug-ins of two files and a blank manufacturer, and one file that failed the scan.
const char* const scannedList = R"(<KNOWNPLUGINS>
  <PLUGIN name="Verb 10" format="VST3" category="Effect" manufacturer="Acme" version="1" file="/p/acme.vst3" uniqueId="1" isInstrument="0" fileTime="0" infoUpdateTime="0" numInputs="2" numOutputs="2" isShell="0" hasARAExtension="0" uid="1"/>
  <PLUGIN name="Verb 2" format="VST3" category="Effect" manufacturer="Acme" version="1" file="/p/acme.vst3" uniqueId="2" isInstrument="0" fileTime="0" infoUpdateTime="0" numInputs="2" numOutputs="2" isShell="0" hasARAExtension="0" uid="2"/>
  <PLUGIN name="Fuzz" format="VST3" category="Effect" manufacturer=" " version="1" file="/p/fuzz.vst3" uniqueId="3" isInstrument="0" fileTime="0" infoUpdateTime="0" numInputs="2" numOutputs="2" isShell="0" hasARAExtension="0" uid="3"/>
  <BLACKLISTED id="/p/broken.vst3"/>
</KNOWNPLUGINS>)";

struct pluginListScope : dataFolderScope
{
    pluginListScope()
    {
        // The base class has set the folder override by now, so the list is written into the
        // temporary folder. It must be there before the singleton is made anew, as that is when
        // the list files are read.
        jKnownPluginList::listFile ("/VST_plugins_").replaceWithText (scannedList);
        jKnownPluginList::createSingleton();
    }
    ~pluginListScope() { jKnownPluginList::createSingleton(); }
};

// The texts of a menu's items (headers with their submenu's items in brackets).
juce::String menuText (const juce::PopupMenu& menu)
{
    // Builds the text from the inside out: a submenu is turned into text by the same function and
    // put in brackets after its header. An item with neither a text component nor a submenu, such
    // as the quick search, adds nothing.
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();
        auto* text = dynamic_cast<jKnownPluginList::customMenuText*> (item.customComponent.get());
        // The question mark marks a submenu whose header has no text component, so that it shows
        // in the comparison instead of vanishing.
        juce::String entry = text != nullptr ? text->getText() : juce::String ("?");
        if (item.subMenu != nullptr)
            entry << " [" << menuText (*item.subMenu) << "]";
        if (text != nullptr || item.subMenu != nullptr)
            out.add (entry);
    }
    return out.joinIntoString (", ");
}
} // namespace

TEST (pluginList, menuGroupsByManufacturerInNaturalOrderWithOtherFirst)
{
    pluginListScope scope;
    juce::PopupMenu menu;
    jKnownPluginList::fillPluginMenu (menu);
    // The list has Verb 10 ahead of Verb 2, and plain text order would keep it so; comparing the
    // numbers as numbers puts 2 first. Fuzz has a blank manufacturer and falls under Other, which
    // leads although Acme comes before it in the alphabet.
    EXPECT_EQ (menuText (menu), "Other [Fuzz (VST3)], Acme [Verb 2 (VST3), Verb 10 (VST3)]");
}

TEST (pluginList, chosenItemsResolveByTheirIndexInTheList)
{
    pluginListScope scope;
    const auto types = jKnownPluginList::get().getTypes();
    ASSERT_EQ (types.size(), 3);
    // A menu ID is the base plus the index in the list as stored, not the place in the sorted
    // menu. With three plug-ins the indices 0 to 2 are valid; the ID 1 and the base plus 3 lie
    // outside and give an empty string.
    EXPECT_EQ (jKnownPluginList::getChosenPlugin (jKnownPluginList::pluginMenuIdBase + 1), types[1].createIdentifierString());
    EXPECT_EQ (jKnownPluginList::getChosenPlugin (1), "");
    EXPECT_EQ (jKnownPluginList::getChosenPlugin (jKnownPluginList::pluginMenuIdBase + 3), "");
}

TEST (pluginList, hidingAFileHidesAllItsPlugins)
{
    pluginListScope scope;
    // The entry names Verb 2 alone, but Verb 10 is in the same file, so both go and the Acme group
    // goes with them.
    jKnownPluginList::listFile ("/ignore_plugins_")
        .replaceWithText ("<IGNOREPLUGINS><PLUGIN manufacturer=\"Acme\" name=\"Verb 2\" uid=\"2\" file=\"/p/acme.vst3\"/></IGNOREPLUGINS>");
    // Made a second time because the scope built the list before the ignore file existed.
    jKnownPluginList::createSingleton();
    juce::PopupMenu menu;
    jKnownPluginList::fillPluginMenu (menu);
    EXPECT_EQ (menuText (menu), "Other [Fuzz (VST3)]");
}

TEST (pluginList, listFilesLieInTheDataFolder)
{
    dataFolderScope scope;
    EXPECT_EQ (jKnownPluginList::listFile ("/VST_plugins_"), scope.file ("VST_plugins_64bit.xml"));
    EXPECT_EQ (jKnownPluginList::listFile ("/ignore_plugins_"), scope.file ("ignore_plugins_64bit.xml"));
}

TEST (pluginList, withoutListFilesTheMenuHoldsTheQuickSearchOnly)
{
    dataFolderScope scope;
    jKnownPluginList::createSingleton();
    juce::PopupMenu menu;
    jKnownPluginList::fillPluginMenu (menu);
    // The one item is the search field. It has no text component, so the count finds it while the
    // text of the menu is empty.
    EXPECT_EQ (menu.getNumItems(), 1);
    EXPECT_EQ (menuText (menu), "");
}

TEST (pluginList, quickSearchFadesWhatDoesNotMatch)
{
    pluginListScope scope;
    juce::PopupMenu menu;
    jKnownPluginList::fillPluginMenu (menu);
    jKnownPluginList::customMenuFilter* filter = nullptr;
    // Filled in menu order: the headers are Other and Acme, the items Fuzz, Verb 2 and Verb 10.
    // The components belong to the menu's items, so these bare pointers are good only while the
    // menu lives.
    std::vector<jKnownPluginList::customMenuText*> headers, items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto* c = it.getItem().customComponent.get();
        if (auto* f = dynamic_cast<jKnownPluginList::customMenuFilter*> (c))
            filter = f;
        if (auto* t = dynamic_cast<jKnownPluginList::customMenuText*> (c))
        {
            headers.push_back (t);
            // Counts on each text item at the top level being a group header with a submenu, as
            // the submenu is used without a check.
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                items.push_back (dynamic_cast<jKnownPluginList::customMenuText*> (sub.getItem().customComponent.get()));
        }
    }
    ASSERT_NE (filter, nullptr);
    ASSERT_EQ (headers.size(), 2u);
    ASSERT_EQ (items.size(), 3u);
    // The search ignores case and matches part of a name. Acme's header stays because one of its
    // items matches, while Other has no match and fades. Messages are pumped after each change of
    // text before the result is read.
    filter->getField().setText ("verb 1", true); // only "Verb 10"
    pumpMessages (20);
    EXPECT_FALSE (headers[0]->isShown());
    EXPECT_TRUE (headers[1]->isShown());
    EXPECT_FALSE (items[1]->isShown());
    EXPECT_TRUE (items[2]->isShown());
    filter->getField().setText ("acme", true); // the manufacturer: the whole group
    pumpMessages (20);
    EXPECT_TRUE (items[1]->isShown());
    EXPECT_TRUE (items[2]->isShown());
    filter->getField().setText ({}, true);
    pumpMessages (20);
    EXPECT_TRUE (headers[0]->isShown());
}

TEST (doNotUseList, showsBlacklistedFilesAndNeverWritesThem)
{
    pluginListScope scope;
    testWindow window (800, 500);
    juce::Component::SafePointer<editDoNotUseList> dialog (new editDoNotUseList (&window.content()));
    EXPECT_EQ (dialog->getHeight(), 400) << "three quarters of 500 is below 400";
    EXPECT_EQ (dialog->getWidth(), 700);
    auto& rows = dialog->getRows();
    // Three plug-ins and the file that failed the scan, which gets a row of its own.
    ASSERT_EQ (rows.size(), 4);
    int blacklisted = 0;
    for (auto& r : rows)
        if (r.blacklisted != 0)
        {
            ++blacklisted;
            // A file that failed the scan has only its path in the list, so the row fills the
            // other columns with these fixed texts.
            EXPECT_EQ (r.manufacturer, "Unknown");
            EXPECT_EQ (r.format, "N/A");
        }
    EXPECT_EQ (blacklisted, 1);
    snapshot (window.content(), "do-not-use-list");
    // Ticks all rows, the one of the failed file included, so that its absence from the written
    // file is the dialog's doing and not for want of a tick.
    dialog->getCheckAll().setToggleState (true, juce::sendNotificationSync);
    dialog->defaultButtonPressed();
    pumpMessages (20);
    auto xml = juce::XmlDocument::parse (jKnownPluginList::listFile ("/ignore_plugins_"));
    ASSERT_NE (xml, nullptr);
    // Three entries for four ticked rows: the failed file is kept in the scan list and is not
    // repeated here.
    EXPECT_EQ (xml->getNumChildElements(), 3);
    for (auto* child : xml->getChildIterator())
        EXPECT_NE (child->getStringAttribute ("file"), "/p/broken.vst3");
    EXPECT_EQ (jKnownPluginList::get().getIgnoredFiles().size(), 3) << "closing reloads the list";
}

TEST (doNotUseList, anIgnoreEntryTicksOnlyTheFirstRowOfItsFile)
{
    pluginListScope scope;
    // The entry has no name or ID, only a path in other letter case, so it can match by the file
    // alone and must do so ignoring case. Two rows share that file, yet one tick is expected.
    jKnownPluginList::listFile ("/ignore_plugins_").replaceWithText ("<IGNOREPLUGINS><PLUGIN file=\"/P/ACME.vst3\"/></IGNOREPLUGINS>");
    testWindow window (800, 700);
    juce::Component::SafePointer<editDoNotUseList> dialog (new editDoNotUseList (&window.content()));
    int ticked = 0;
    for (auto& r : dialog->getRows())
        ticked += r.hidden;
    EXPECT_EQ (ticked, 1);
    // The expected places follow the plug-ins' names: Fuzz, then Unknown, then the two Verbs.
    // Sorting the other way puts Fuzz last, at index 3 of the four rows.
    dialog->sortOrderChanged (3, true);
    EXPECT_EQ (dialog->getRows()[0].name, "Fuzz");
    EXPECT_EQ (dialog->getRows()[1].name, "Unknown");
    dialog->sortOrderChanged (3, false);
    EXPECT_EQ (dialog->getRows()[3].name, "Fuzz");
    dialog->sayAndClose ({});
    pumpMessages (20);
}
} // namespace tubeforge::test
