// Option flags and "options.xml".

#include "platform/datafolder.h"
#include "storage/options.h"
#include "tests/storage/archive_builder.h"
#include "tests/storage/settings_fixture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
// Checks that option values survive the trip through the options file and that loading them sets
// the right global flags. An optionsValues struct goes out through writeOptionsFile and back
// through readOptionsFile, while the engine and editor loaders copy values from the file into
// flags read by the getters. Those flags outlive a single test, so the fixture applies a default
// set before and after each one. The remaining tests cover foreign or broken input, a write that
// cannot succeed, and the marker file for the GUI scale.
class Options : public test::dataFolderTest
{
protected:
    Options() { applyOptionFlags ({}); }
    ~Options() override { applyOptionFlags ({}); }
};

TEST_F (Options, DefaultsWithoutAFile)
{
    EXPECT_FALSE (getRetainTextEditorFocus());
    EXPECT_FALSE (getAlwaysOnTopPlugins());
    EXPECT_FALSE (getQualityModeIgnoreSR());
    EXPECT_FALSE (getIgnoreOldTmxProfiles());
    EXPECT_FALSE (getTmxComboDemo());
    EXPECT_TRUE (getIRnormalization());

    optionsValues v;
    v.guiZoom = 3;
    EXPECT_FALSE (readOptionsFile (v));
    EXPECT_EQ (v.guiZoom, 3); // untouched
    // The opposite of the default checked above, so a load that reset the flags without a file
    // would show.
    setTmxComboDemo (true);
    loadEngineOptionFlags(); // no file: flags stay as they are
    EXPECT_TRUE (getTmxComboDemo());
}

TEST_F (Options, WrittenInTheFixedFormAndReadBack)
{
    optionsValues v;
    v.guiZoom = 1.5;
    v.forceGuiHeight = true;
    v.forcedGuiHeight = 1200;
    v.alwaysOnTopPlugins = true;
    v.irNormalization = false;
    ASSERT_TRUE (writeOptionsFile (v).wasOk());
    auto text = optionsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("fGUIzoom=\"1.5\""));
    EXPECT_TRUE (text.contains ("bForceGUIheight=\"1\""));
    EXPECT_TRUE (text.contains ("bRetainTextEditorFocus=\"0\""));
    // indexOf gives -1 for missing text, so a missing bIRnormalization fails here too.
    EXPECT_LT (text.indexOf ("fGUIzoom"), text.indexOf ("bIRnormalization")); // attribute order kept

    optionsValues back;
    ASSERT_TRUE (readOptionsFile (back));
    EXPECT_EQ (back.guiZoom, 1.5);
    EXPECT_TRUE (back.forceGuiHeight);
    EXPECT_EQ (back.forcedGuiHeight, 1200);
    EXPECT_TRUE (back.alwaysOnTopPlugins);
    EXPECT_FALSE (back.irNormalization);
    EXPECT_FALSE (back.retainTextEditorFocus);

    // Each loader sets its own share of the flags: the file holds alwaysOnTopPlugins as true, yet
    // the getter stays false until the editor's load.
    loadEngineOptionFlags();
    EXPECT_FALSE (getIRnormalization());
    EXPECT_FALSE (getAlwaysOnTopPlugins()); // the editor's flag
    loadEditorOptionFlags();
    EXPECT_TRUE (getAlwaysOnTopPlugins());
}

TEST_F (Options, HandWrittenFilesAndOtherRoots)
{
    test::writeBytes (optionsFile(), R"(<options bTMXcomboDemo="true" extra="kept?" fGUIzoom="1.25"/>)");
    optionsValues v;
    ASSERT_TRUE (readOptionsFile (v));
    EXPECT_TRUE (v.tmxComboDemo);
    EXPECT_TRUE (v.irNormalization); // absent reads as true
    EXPECT_EQ (v.forcedGuiHeight, 1000);

    // setOptionsAttribute keeps the others; a whole write drops attributes it does not know.
    ASSERT_TRUE (setOptionsAttribute ("fGUIzoom", 1).wasOk());
    auto kept = parseXml (optionsFile().loadFileAsString());
    ASSERT_NE (kept, nullptr);
    EXPECT_EQ (kept->getStringAttribute ("extra"), "kept?");
    EXPECT_EQ (kept->getDoubleAttribute ("fGUIzoom"), 1.0);
    // v was read before the zoom changed and has no field for "extra", so writing it replaces the
    // whole element.
    ASSERT_TRUE (writeOptionsFile (v).wasOk());
    EXPECT_FALSE (optionsFile().loadFileAsString().contains ("extra"));

    // Well-formed XML with a known attribute is still refused when the root is not "options".
    test::writeBytes (optionsFile(), R"(<settings bTMXcomboDemo="1"/>)");
    EXPECT_FALSE (readOptionsFile (v));
    test::writeBytes (optionsFile(), "not xml");
    EXPECT_FALSE (readOptionsFile (v));
}

TEST_F (Options, FailedWriteKeepsTheOldFile)
{
    test::writeBytes (optionsFile(), R"(<options fGUIzoom="1.75"/>)");
    // Make the data folder unwritable by putting a file where the folder should be.
    auto blockedFolder = tmp.file ("blocked");
    test::writeBytes (blockedFolder, "a file");
    // A folder cannot be created below a regular file, so the write has nowhere to go.
    dataFolderLocation::setOverride (blockedFolder.getChildFile ("inner"));
    EXPECT_TRUE (writeOptionsFile ({}).failed());
    // optionsFile() follows the override, so it must point back before the old contents are
    // compared.
    dataFolderLocation::setOverride (tmp.path());
    EXPECT_EQ (optionsFile().loadFileAsString(), R"(<options fGUIzoom="1.75"/>)");
}

TEST_F (Options, GuiScaleMarker)
{
    // The three calls build on each other: the marker made here must still exist for the last call
    // to prove its removal.
    updateGuiScaleMarker (1.0, 1.5); // zoom changed under an unscaled editor
    EXPECT_TRUE (guiScaleMarkerFile().existsAsFile());
    updateGuiScaleMarker (1.5, 1.51); // no change
    EXPECT_TRUE (guiScaleMarkerFile().existsAsFile());
    updateGuiScaleMarker (1.5, 1.0); // back to 1 under a scaled editor
    EXPECT_FALSE (guiScaleMarkerFile().exists());
}
} // namespace
} // namespace tubeforge
