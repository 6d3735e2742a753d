// The panel of a module that hosts another maker's plug-in: its plug-in menu, the plug-in's editor in a window of
// its own (which remembers its place in the module's state), and the scan that keeps the list files of the data
// folder, blacklisting what crashed a scan before.

#include "tests/editor/editorfixture.h"

#include "engine/engine.h"
#include "engine/module3rdparty.h"
#include "tests/support/fakeplugininstance.h"
#include "gui/editor/hostedpluginpanel.h"
#include "gui/options/knownpluginlist.h"
#include "gui/options/pluginscandialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tubeforge::test
{
namespace
{
// Puts a module hosting an in-process plug-in into a running editor and drives its panel through
// messages and menu choices, then checks the module's state, the plug-in's window and the menu
// texts. Closing a window, or opening one after a choice, finishes on the message loop, so those
// steps are followed by a wait. Menu tests that need scanned plug-ins go through the list file and
// the shared list, which has to be created again after the file changes and is put back at the
// end. The scan tests use files in a temporary folder, run to the end without a window and read
// the written list back.
class fakeEditor : public juce::AudioProcessorEditor
{
public:
    explicit fakeEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (320, 200); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgreen); }
};

class fakePlugin : public fakePluginInstance
{
public:
    juce::AudioProcessorEditor* createEditor() override { return new fakeEditor (*this); }
    bool hasEditor() const override { return true; }
};

struct hostedEditorWorld : editorWorld
{
    hostedEditorWorld()
    {
        // The factory has to be in place before the module is inserted, because the module loads
        // the plug-in its state names. Any identifier but "fake" gives null, which is a plug-in
        // that can't be loaded.
        setPluginInstanceFactory ([] (const juce::String& id, double) -> std::unique_ptr<juce::AudioPluginInstance> {
            return id == "fake" ? std::make_unique<fakePlugin>() : nullptr;
        });
        juce::ValueTree state ("module");
        state.setProperty ("identifier", "fake", nullptr);
        // The cast leaves null both when the insertion fails and when the module is of another
        // class.
        module = dynamic_cast<jcModule3rdParty*> (engine().insertModule (
            nullptr, jcEngine::hostedPluginUuid, 0, 1, state, {}, 0, false));
        gui().rebuildModuleViews();
        pump (50);
    }
    ~hostedEditorWorld()
    {
        // This body runs before the base's own destruction, so the editor is dropped here while
        // the factory still stands. The pump lets deletions that were put off to the message loop
        // finish. The factory is shared by the whole process and must not reach the next test.
        editor.reset();
        pump (50);
        setPluginInstanceFactory (nullptr);
    }

    // Null when there is no module or its panel is of another class, so tests assert the result
    // before they use it.
    jModuleGUI3rdParty* panel() { return module != nullptr ? dynamic_cast<jModuleGUI3rdParty*> (module->getGUI()) : nullptr; }

    jcModule3rdParty* module = nullptr;
};

// Gives each item of the top level as its id, a blank and its text, for example "-4 Manage scanned
// plug-ins...". Separators are left out, so the indexes count real items only, and what lies
// inside a submenu is not listed.
juce::StringArray itemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
    return texts;
}

TEST (hostedPluginPanel, namesItsPluginAndOffersRemoveScanAndManage)
{
    hostedEditorWorld w;
    ASSERT_NE (w.module, nullptr);
    auto* panel = w.panel();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->ask ("jControl", "plugin_name").toString(), "Fake");
    EXPECT_TRUE (panel->ask ("get automation type", "INPUTDB").isVoid());
    const auto texts = itemTexts (panel->buildPluginMenu());
    // A lower bound, since the number of items depends on what the shared list holds; only the
    // first three are fixed.
    ASSERT_GE (texts.size(), 3);
    EXPECT_EQ (texts[0], "-2 Remove \"Fake\"");
    EXPECT_TRUE (texts[1].startsWith ("-1 Scan system for (64 bit)")) << texts[1];
    EXPECT_EQ (texts[2], "-4 Manage scanned plug-ins...");
    snapshot (w.window->content(), "hosted_plugin_panel");
}

TEST (hostedPluginPanel, guiOpensThePluginsEditorInItsOwnWindowWhosePlaceTheModuleKeeps)
{
    hostedEditorWorld w;
    auto* panel = w.panel();
    ASSERT_NE (panel, nullptr);
    // Lower case here and upper case further down: both spellings have to reach the same switch,
    // which opens a closed window and closes an open one.
    panel->say ("jControl", "gui", 1);
    // A safe pointer turns null when the component is deleted, which is how the test sees the
    // window go. A plain pointer would dangle.
    juce::Component::SafePointer<editorProxyPseudoModal> window (panel->getEditorWindow());
    ASSERT_NE (window.getComponent(), nullptr);
    ASSERT_NE (window->getHostedEditor(), nullptr);
    EXPECT_EQ (window->getHostedEditor()->getName(), "Fake");
    EXPECT_EQ (window->getTitleBar()->getTitle(), "Tubeforge 4 hosting \"Fake\"");
    EXPECT_TRUE (window->isShowing());
    auto* top = window->getTopLevelComponent();
    // The place that counts is that of the top-level component, so that one is moved, and the pump
    // gives the move time to reach the module's state.
    top->setTopLeftPosition (40, 30);
    pump (50);
    EXPECT_EQ ((int) w.module->getSharedState().getProperty ("gui_x"), top->getX());
    EXPECT_EQ ((int) w.module->getSharedState().getProperty ("gui_y"), top->getY());
    // "GUI" again closes the window; the plug-in keeps its editor.
    auto* pluginEditor = window->getHostedEditor();
    panel->say ("jControl", "GUI", 1);
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    EXPECT_EQ (w.module->getHostedPlugin()->getActiveEditor(), pluginEditor);
    // Reopened, it comes back where the player put it.
    panel->openPluginEditor (false);
    ASSERT_NE (panel->getEditorWindow(), nullptr);
    EXPECT_EQ (panel->getEditorWindow()->getTopLevelComponent()->getPosition(), juce::Point<int> (40, 30));
}

TEST (hostedPluginPanel, removingThePluginClosesItsWindowAndForgetsItsPlace)
{
    hostedEditorWorld w;
    auto* panel = w.panel();
    ASSERT_NE (panel, nullptr);
    panel->openPluginEditor (true);
    juce::Component::SafePointer<editorProxyPseudoModal> window (panel->getEditorWindow());
    ASSERT_NE (window.getComponent(), nullptr);
    // Written by hand, so that there is surely a place to forget, whether or not the window has
    // stored one by now.
    w.module->getSharedState().setProperty ("gui_x", 12, nullptr);
    // The choice is handed over directly, with no menu on screen. The name and the place must be
    // gone on return; the window may take until the message loop runs, hence the wait for it.
    panel->pluginMenuChoice (jModuleGUI3rdParty::removeItem);
    EXPECT_EQ (w.module->getPluginName(), "");
    EXPECT_FALSE (w.module->getSharedState().hasProperty ("gui_x"));
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }, 2000));
    // Without a plug-in "GUI" does nothing and the menu has no "Remove".
    panel->say ("jControl", "GUI", 1);
    EXPECT_EQ (panel->getEditorWindow(), nullptr);
    EXPECT_FALSE (itemTexts (panel->buildPluginMenu())[0].startsWith ("-2"));
}

TEST (hostedPluginPanel, choosingAScannedPluginLoadsItForgetsTheOldPlaceAndOpensItsEditorSoonAfter)
{
    hostedEditorWorld w;
    auto* panel = w.panel();
    ASSERT_NE (panel, nullptr);
    // Loading an empty string unloads the plug-in the world started with. Otherwise the name
    // "Fake" below would prove nothing about the choice.
    w.module->paramToCore ("LOAD", juce::String());
    const auto files = pluginScanFiles::forFormat ("VST");
    {
        juce::KnownPluginList list;
        juce::PluginDescription d;
        d.name = "Fake";
        d.pluginFormatName = "VST3";
        // Has to be the identifier the factory accepts, or the choice would load nothing.
        d.fileOrIdentifier = "fake";
        d.manufacturerName = "Testers";
        list.addType (d);
        ASSERT_TRUE (list.createXml()->writeTo (files.list));
    }
    // Reads the list file just written. It must come before the choice, because the menu ids stand
    // for entries of this shared list.
    jKnownPluginList::createSingleton();
    w.module->getSharedState().setProperty ("gui_x", 5, nullptr);
    // The base id is the first plug-in of the list, here the only one.
    panel->pluginMenuChoice (jKnownPluginList::pluginMenuIdBase);
    EXPECT_EQ (w.module->getPluginName(), "Fake");
    EXPECT_FALSE (w.module->getSharedState().hasProperty ("gui_x"));
    // The plug-in is loaded at once but its editor is not: there must be no window on return from
    // the choice, and one must appear while messages are pumped.
    EXPECT_EQ (panel->getEditorWindow(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return panel->getEditorWindow() != nullptr; }, 3000));
    // The list file is shared with the other tests, so it is deleted and the list created again
    // without the entry.
    files.list.deleteFile();
    jKnownPluginList::createSingleton();
}

TEST (hostedPluginPanel, scanNewFromTheMenuListsThePluginsOfTheChosenFoldersInTheMenu)
{
    const auto vst3 = builtVst3();
    ASSERT_TRUE (vst3.exists()) << vst3.getFullPathName() << " is missing: build the plug-in";
    hostedEditorWorld w;
    auto* panel = w.panel();
    ASSERT_NE (panel, nullptr);
    temporaryFolder folder;
    // Only a copy of the bundle lies in the scanned folder, so the count of one further down
    // doesn't depend on what else is installed.
    ASSERT_TRUE (vst3.copyDirectoryTo (folder.file (vst3.getFileName())));
    const auto files = pluginScanFiles::forFormat ("VST");
    // With no earlier list, whatever the file holds later comes from this scan.
    files.list.deleteFile();

    panel->pluginMenuChoice (jModuleGUI3rdParty::scanItem);
    auto* choice = findOpen<pluginScanFolders> (w.window->content());
    ASSERT_NE (choice, nullptr);
    // Replaces the folders the dialog starts with, which keeps the scan away from the system's
    // own.
    choice->getFolderList().setPath (juce::FileSearchPath (folder.path().getFullPathName()));
    snapshot (w.window->content(), "plugin_scan_folders");
    // "Scan new...", the second of the three keys.
    auto* bar = choice->getButtonBar();
    ASSERT_EQ (bar->getButtonCount(), 3);
    ASSERT_EQ (bar->getLabel (1), "Scan new...");
    // With three keys side by side the centre of the bar falls on the middle one: in a bar 300
    // wide, x is 150, inside the key from 100 to 200.
    const juce::Point<int> p (bar->getWidth() / 2, bar->getHeight() / 2);
    w.window->mouseMove (w.where (*bar, p));
    w.window->click (w.where (*bar, p));
    // Both must be gone, because the progress window is also absent before the scan has begun.
    EXPECT_TRUE (pumpUntil ([&] { return findOpen<pluginScanProgress> (w.window->content()) == nullptr
                                         && findOpen<pluginScanFolders> (w.window->content()) == nullptr; },
                            20000));
    EXPECT_TRUE (files.list.existsAsFile());
    EXPECT_EQ (pluginScan::lastFolders (files).toString(), folder.path().getFullPathName());
    // The shared list was reloaded: the menu offers the plug-in found under its maker.
    {
        // The shared list is read under its lock, which the block releases before the menu is
        // built.
        const juce::ScopedLock sl (jKnownPluginList::lock());
        ASSERT_EQ (jKnownPluginList::get().getNumTypes(), 1);
        EXPECT_EQ (jKnownPluginList::get().getTypes()[0].name, "Tubeforge 4");
    }
    EXPECT_TRUE (itemTexts (panel->buildPluginMenu()).contains ("1 Korvane Electronics"))
        << itemTexts (panel->buildPluginMenu()).joinIntoString ("|");
    // Both files outlive the test unless deleted, and the shared list would go on offering the
    // plug-in.
    files.list.deleteFile();
    files.folders.deleteFile();
    jKnownPluginList::createSingleton();
}

//======================================================================================================================
struct blacklistCase
{
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores
    // only.
    const char* name;
    const char* list;    // the list file's text, or null when there is none
    const char* crashed; // the crashed file's lines
    // Whether an entry was added. This is the function's result and also decides the crashed
    // file's fate: deleted when true, kept when false.
    bool written;
    int blacklisted; // "BLACKLISTED" entries of the list afterwards
};

std::ostream& operator<< (std::ostream& os, const blacklistCase& c) { return os << c.name; }

class crashedPlugins : public ::testing::TestWithParam<blacklistCase>
{
};

TEST_P (crashedPlugins, joinTheBlacklistOnceAndTheCrashedFileGoesWhenAnythingWasAdded)
{
    const auto& c = GetParam();
    temporaryFolder folder;
    pluginScanFiles files { folder.file ("VST_plugins_64bit.xml"), folder.file ("VST_crashed_64bit.txt"),
                            folder.file ("VST_folders_64bit.xml"), "lastPluginScanPath_VST" };
    if (c.list != nullptr)
        files.list.replaceWithText (c.list);
    files.crashed.replaceWithText (c.crashed);
    EXPECT_EQ (blacklistCrashedPlugins (files), c.written);
    EXPECT_EQ (files.crashed.existsAsFile(), ! c.written);
    // Null when there is no list file or it can't be parsed; the count then stays 0, as the case
    // with the empty crashed file expects.
    auto xml = juce::XmlDocument::parse (files.list);
    int count = 0;
    if (xml != nullptr)
        for (auto* e : xml->getChildWithTagNameIterator ("BLACKLISTED"))
            count += e != nullptr ? 1 : 0;
    EXPECT_EQ (count, c.blacklisted);
    if (c.written)
        EXPECT_EQ (xml->getTagName(), "KNOWNPLUGINS");
}

// Blank lines are skipped and a repeated path counts once, so "/a/bad.vst3", a blank line and the
// same path again give 1 entry. An entry for another file is kept, making 1 + 1 = 2. A list that
// can't be parsed doesn't stop the blacklisting: a new one is written with the 1 entry.
INSTANTIATE_TEST_SUITE_P (
    pluginScan, crashedPlugins,
    ::testing::Values (
        blacklistCase { "noListYet", nullptr, "/a/bad.vst3\n", true, 1 },
        blacklistCase { "twoLinesNamingOneFile", nullptr, "/a/bad.vst3\n\n/a/bad.vst3\n", true, 1 },
        blacklistCase { "alreadyBlacklisted", "<KNOWNPLUGINS><BLACKLISTED id=\"/a/bad.vst3\"/></KNOWNPLUGINS>",
                        "/a/bad.vst3\n", false, 1 },
        blacklistCase { "addedToTheOthers", "<KNOWNPLUGINS><BLACKLISTED id=\"/a/old.vst3\"/></KNOWNPLUGINS>",
                        "/a/bad.vst3\n", true, 2 },
        blacklistCase { "unreadableList", "<KNOWNPLUGINS", "/a/bad.vst3\n", true, 1 },
        blacklistCase { "emptyCrashedFile", nullptr, "\n\n", false, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Four paths with four fates: the built bundle is listed, broken.vst3 is reported as failed,
// crashing.vst3 is blacklisted by this scan, and crasher.vst3 is blacklisted because the crashed
// file named it beforehand.
TEST (pluginScan, survivesACrashingPluginFindsTheBuiltOneListsAFileThatFailsAndRemembersTheFolders)
{
    const auto vst3 = builtVst3();
    ASSERT_TRUE (vst3.exists()) << vst3.getFullPathName() << " is missing: build the plug-in";
    ::setenv ("TUBEFORGE_DATA_DIR", editorDataFolder().getFullPathName().toRawUTF8(), 1);
    temporaryFolder folder;
    const auto plugins = folder.file ("plugins");
    plugins.createDirectory();
    ASSERT_TRUE (vst3.copyDirectoryTo (plugins.getChildFile (vst3.getFileName())));
    // Looks like a plug-in, is not one.
    plugins.getChildFile ("broken.vst3").replaceWithText ("not a plug-in");
    // Takes down whatever loads it.
    const auto crashing = plugins.getChildFile ("crashing.vst3");
    const juce::File crashingBinary (TUBEFORGE_TEST_CRASHING_PLUGIN);
    ASSERT_TRUE (crashingBinary.existsAsFile()) << crashingBinary.getFullPathName() << " is missing";
    ASSERT_TRUE (crashing.getChildFile ("Contents/x86_64-linux").createDirectory());
    // On Linux a VST3 bundle keeps its binary in this folder under the bundle's own name, so the
    // copy is renamed to match crashing.vst3.
    ASSERT_TRUE (crashingBinary.copyFileTo (crashing.getChildFile ("Contents/x86_64-linux/crashing.so")));
    pluginScanFiles files { folder.file ("VST_plugins_64bit.xml"), folder.file ("VST_crashed_64bit.txt"),
                            folder.file ("VST_folders_64bit.xml"), "lastPluginScanPath_VST" };
    // A plug-in that crashed an earlier scan is blacklisted and not tried again.
    files.crashed.replaceWithText (plugins.getChildFile ("crasher.vst3").getFullPathName());
    // Declared outside the block because the callback writes to it by reference and it is read
    // after the scan is gone.
    juce::StringArray failed;
    {
        pluginScan scan (files, juce::FileSearchPath (plugins.getFullPathName()), false, false,
                         [&] (const juce::StringArray& f) { failed = f; });
        // Returns only when the scan is over, so no messages need pumping.
        scan.runToEnd();
        EXPECT_FALSE (scan.isRunning());
    }
    // Nothing is left in the file being tested: no plug-in took the scan down.
    EXPECT_TRUE (files.crashed.loadFileAsString().trim().isEmpty());
    auto xml = juce::XmlDocument::parse (files.list);
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList list;
    list.recreateFromXml (*xml);
    ASSERT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getTypes()[0].pluginFormatName, "VST3");
    EXPECT_TRUE (list.getBlacklistedFiles().contains (plugins.getChildFile ("crasher.vst3").getFullPathName()));
    // The entry names the whole bundle, not the binary inside it.
    EXPECT_TRUE (list.getBlacklistedFiles().contains (crashing.getFullPathName()))
        << list.getBlacklistedFiles().joinIntoString (", ");
    // An exact match: the plug-in that crashed and the one blacklisted before must not turn up
    // among the failures.
    EXPECT_EQ (failed, juce::StringArray (plugins.getChildFile ("broken.vst3").getFullPathName()));
    EXPECT_EQ (pluginScan::lastFolders (files).toString(), plugins.getFullPathName());
}
// Whatever the system has installed (an LV2 package in /usr/lib/lv2, VST3s in ~/.vst3), a scan of one folder lists
// the plug-ins of that folder only: here one LV2 bundle (which describes the plug-in with a MIDI input and without
// one) and one VST3 bundle.
TEST (pluginScan, ofOneFolderListsExactlyTheLv2AndTheVst3BundleItHolds)
{
    const auto vst3 = builtVst3();
    const auto lv2 = builtLv2();
    ASSERT_TRUE (vst3.exists()) << vst3.getFullPathName() << " is missing: build the plug-in";
    // An LV2 bundle is recognised by its manifest, so a folder without one would make the scan
    // find too little.
    ASSERT_TRUE (lv2.getChildFile ("manifest.ttl").existsAsFile()) << lv2.getFullPathName() << " is missing";
    temporaryFolder folder;
    const auto plugins = folder.file ("plugins");
    ASSERT_TRUE (vst3.copyDirectoryTo (plugins.getChildFile (vst3.getFileName())));
    // One folder deeper than the VST3 bundle, so the scan has to look into subfolders as well.
    ASSERT_TRUE (lv2.copyDirectoryTo (plugins.getChildFile ("amps").getChildFile (lv2.getFileName())));
    pluginScanFiles files { folder.file ("VST_plugins_64bit.xml"), folder.file ("VST_crashed_64bit.txt"),
                            folder.file ("VST_folders_64bit.xml"), "lastPluginScanPath_VST" };
    juce::StringArray failed;
    {
        pluginScan scan (files, juce::FileSearchPath (plugins.getFullPathName()), true, true,
                         [&] (const juce::StringArray& f) { failed = f; });
        scan.runToEnd();
    }
    EXPECT_TRUE (failed.isEmpty()) << failed.joinIntoString (", ");
    auto xml = juce::XmlDocument::parse (files.list);
    ASSERT_NE (xml, nullptr);
    juce::KnownPluginList list;
    list.recreateFromXml (*xml);
    juce::StringArray found;
    for (const auto& t : list.getTypes())
        found.add (t.pluginFormatName + " " + t.name);
    // Sorted, so the check doesn't depend on the order of the scan. Two bundles give three
    // entries, because the LV2 one describes two plug-ins.
    found.sort (false);
    EXPECT_EQ (found.joinIntoString ("|"), "LV2 Tubeforge 4|LV2 Tubeforge 4 (no MIDI)|VST3 Tubeforge 4");
}
} // namespace
} // namespace tubeforge::test
