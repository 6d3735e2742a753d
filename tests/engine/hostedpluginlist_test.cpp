// A hosted module loads only a plug-in that a scan listed in the data folder and that is not on the do-not-use list.
// A state that names any other file (a path to a binary of its choosing) leaves the module empty and says why.

#include "engine/hostedpluginlist.h"
#include "engine/module3rdparty.h"
#include "tests/engine/enginefixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tubeforge::test
{
namespace
{
// Only name and file vary. Both go into JUCE's identifier string (the file as a hash), so two
// descriptions stay distinct although they share the unique id.
juce::PluginDescription scanned (const juce::String& name, const juce::String& file)
{
    juce::PluginDescription d;
    d.name = name;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = file;
    d.manufacturerName = "Testers";
    d.uniqueId = 77;
    return d;
}

// Written by JUCE's own KnownPluginList, so the cases feed the lookup the same XML layout that
// class saves.
juce::String knownListText (std::initializer_list<juce::PluginDescription> types)
{
    juce::KnownPluginList list;
    for (const auto& t : types)
        list.addType (t);
    return list.createXml()->toString();
}

const auto good = scanned ("Good", "/plugins/good.vst3");
const auto hidden = scanned ("Hidden", "/plugins/hidden.vst3");

// One lookup and its outcome. A null foundName selects the refusal branch, which needs
// messagePart; a row that expects a plug-in leaves messagePart null, as it is not read there.
struct lookupCase
{
    // Becomes the test's name suffix, so it must be unique and hold only characters GoogleTest
    // accepts there.
    const char* name;
    juce::String known, ignored, identifier;
    const char* foundName;      // null: refused
    const char* messagePart;    // in the refusal
};

class hostedPluginLookup : public ::testing::TestWithParam<lookupCase>
{
};

TEST_P (hostedPluginLookup, findsOnlyScannedPluginsThatAreNotHidden)
{
    const auto& c = GetParam();
    hostedPluginList list;
    list.addKnownPlugins (c.known);
    list.addIgnoredFiles (c.ignored);
    // Filled by find when it refuses; a successful lookup must leave it empty.
    juce::String message;
    const auto* found = list.find (c.identifier, message);
    if (c.foundName != nullptr)
    {
        ASSERT_NE (found, nullptr) << message;
        EXPECT_EQ (found->name, c.foundName);
        EXPECT_TRUE (message.isEmpty());
    }
    else
    {
        EXPECT_EQ (found, nullptr);
        EXPECT_TRUE (message.contains (c.messagePart)) << message;
    }
}

// Names the file alone, the same path that the hidden description carries. That is how a lookup by
// identifier string is refused too, not just one by path.
const juce::String hiddenList = "<IGNOREPLUGINS><PLUGIN file=\"/plugins/hidden.vst3\"/></IGNOREPLUGINS>";

// A lookup may give the identifier string or the plain file path. The row with another root holds
// a PLUGIN entry with the very file asked for, so only the root tag can cause its refusal. Damaged
// XML ends in the same message as no list at all. In the last row the escape byte 0x1b comes back
// as a question mark: evil, 0x1b, [2J is reported as evil?[2J.
INSTANTIATE_TEST_SUITE_P (
    cases, hostedPluginLookup,
    ::testing::Values (
        lookupCase { "identifierOfAScannedPlugin", knownListText ({ good, hidden }), hiddenList,
                     good.createIdentifierString(), "Good", nullptr },
        lookupCase { "fileOfAScannedPlugin", knownListText ({ good }), {}, "/plugins/good.vst3", "Good", nullptr },
        lookupCase { "pathToABinaryNoScanListed", knownListText ({ good }), {}, "/tmp/evil/evil.vst3", nullptr,
                     "\"/tmp/evil/evil.vst3\"" },
        lookupCase { "scannedButOnTheDoNotUseList", knownListText ({ good, hidden }), hiddenList,
                     hidden.createIdentifierString(), nullptr, "do-not-use" },
        lookupCase { "fileOnTheDoNotUseList", knownListText ({ hidden }), hiddenList, "/plugins/hidden.vst3", nullptr,
                     "do-not-use" },
        lookupCase { "noScanYet", {}, {}, "/plugins/good.vst3", nullptr, "was not found" },
        lookupCase { "damagedListFile", "<KNOWNPLUGINS><PLUGIN name=", {}, "/plugins/good.vst3", nullptr,
                     "was not found" },
        lookupCase { "listWithAnotherRoot", "<IGNOREPLUGINS><PLUGIN name=\"Good\" file=\"/plugins/good.vst3\"/></IGNOREPLUGINS>",
                     {}, "/plugins/good.vst3", nullptr, "was not found" },
        lookupCase { "controlCharactersInTheIdentifierAreNotEchoed", {}, {}, "evil\x1b[2J", nullptr, "evil?[2J" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (hostedPluginModule, aStateNamingTheBuiltPluginBinaryLeavesTheModuleEmptyAndNamesIt)
{
    const auto vst3 = builtVst3();
    // The binary has to be there, or an empty module would show only that the file is missing. A
    // VST3 may be a bundle folder, hence exists and not existsAsFile.
    ASSERT_TRUE (vst3.exists()) << vst3.getFullPathName() << " is missing: build the plug-in";
    engineWorld w;
    setPluginInstanceFactory (nullptr);
    juce::ValueTree state ("module");
    state.setProperty ("identifier", vst3.getFullPathName(), nullptr);
    auto* module = dynamic_cast<jcModule3rdParty*> (
        w.engine->insertModule (nullptr, jcEngine::hostedPluginUuid, 0, 0, state, {}, -1, false));
    // The refusal concerns the plug-in, not the module: the module is still inserted, with no
    // hosted plug-in inside.
    ASSERT_NE (module, nullptr);
    EXPECT_EQ (module->getHostedPlugin(), nullptr);
    EXPECT_TRUE (w.notifications.texts().joinIntoString ("\n").contains (vst3.getFullPathName()))
        << w.notifications.texts().joinIntoString ("\n");
    // Still loaded as audio: the chain runs with the empty slot.
    const auto out = w.run (256, 0.25f, 0.25f);
    // A NaN or an infinity from the empty slot would show here; the level itself is not checked.
    for (float v : out[0])
        EXPECT_TRUE (std::isfinite (v));
}

TEST (hostedPluginModule, theListFilesAreReadFromTheDataFolderAndAPipeThereIsNotWaitedOn)
{
    temporaryFolder folder;
    hostedPluginList::listFile (folder.path(), "VST_plugins_").replaceWithText (knownListText ({ good, hidden }));
    hostedPluginList::listFile (folder.path(), "ignore_plugins_").replaceWithText (hiddenList);
    const auto list = hostedPluginList::read (folder.path());
    // Both plug-ins count, the hidden one included: reading keeps the two lists side by side, and
    // the do-not-use list takes effect in find.
    EXPECT_EQ (list.types.size(), 2);
    EXPECT_TRUE (list.ignoredFiles.contains ("/plugins/hidden.vst3"));

    // A second folder, because the first already has a regular file under this name and mkfifo
    // fails on an existing path.
    temporaryFolder piped;
    const auto fifo = hostedPluginList::listFile (piped.path(), "VST_plugins_");
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (hostedPluginList::read (piped.path()).types.size(), 0);
    // A list that waited for a writer would wait for ever; thirty seconds leave a busy machine room.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 30000.0);
}
} // namespace
} // namespace tubeforge::test
