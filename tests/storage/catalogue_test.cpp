// The module catalogue: scanning "modules", reading "meta.xml", lookups.

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/catalogue.h"
#include "storage/settings.h"
#include "tests/storage/archive_builder.h"
#include "tests/storage/settings_fixture.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge
{
namespace
{
using test::rawEntry;

class Catalogue : public test::dataFolderTest
{
protected:
    void module (const juce::String& relativePath, const std::string& meta, std::vector<rawEntry> more = {})
    {
        if (! meta.empty())
            more.insert (more.begin(), rawEntry { "meta.xml", meta, true });
        test::writeBytes (tmp.file ("modules/" + relativePath), test::buildArchive (4, more));
    }
};

TEST_F (Catalogue, ReadsMetaXmlAndSortsByPath)
{
    module ("zeta.sa", R"(<module name="Zeta Amp" UUID="Z-1" description="loud" categories="Amps|&quot;Hi|Gain&quot;|Tube"
                               resample_preference="2" bDisableWhenOutputTMX="true"/>)",
            { rawEntry { "gui_rack.xml", "<r/>" } });
    module ("Pedals/fuzz.sa", R"(<module name="Fuzz" UUID="F-1"/>)", { rawEntry { "GUI_PEDAL.XML", "<p/>" } });
    module ("alpha.sa", R"(<module name="Alpha" UUID="A-1" bDisableWhenOutputTMX="1"/>)");
    module ("broken.sa", R"(<module name="Broken" <<)");
    module ("nometa.sa", "", { rawEntry { "other.txt", "x" } });
    module ("other-root.sa", R"(<cabinet name="Cab"/>)", { rawEntry { "gui_rack.xml", "<r/>" } });
    test::writeBytes (tmp.file ("modules/readme.txt"), "not a module");

    scanModuleCatalogue();
    juce::StringArray names;
    for (int i = 0; i < getModuleCount(); ++i)
        names.add (getModuleAt (i)->path.fromLastOccurrenceOf ("modules/", false, false));
    ASSERT_EQ (getModuleCount(), 4) << names.joinIntoString (", ");
    EXPECT_EQ (names, juce::StringArray ({ "alpha.sa", "other-root.sa", "Pedals/fuzz.sa", "zeta.sa" }));

    auto zeta = findModuleByUuid ("z-1");
    EXPECT_EQ (zeta.name, "Zeta Amp");
    EXPECT_EQ (zeta.description, "loud");
    EXPECT_EQ (zeta.categories, juce::StringArray ({ "Amps", "\"Hi|Gain\"", "Tube" }));
    EXPECT_EQ (zeta.resamplePreference, 2);
    EXPECT_TRUE (zeta.disableWhenOutputTmx);
    EXPECT_TRUE (zeta.hasGuiRack);
    EXPECT_FALSE (zeta.hasGuiPedal);

    auto fuzz = findModuleByName ("FUZZ");
    EXPECT_TRUE (fuzz.hasGuiPedal);
    EXPECT_TRUE (fuzz.categories.isEmpty());
    EXPECT_EQ (fuzz.resamplePreference, 0);
    EXPECT_FALSE (fuzz.disableWhenOutputTmx);
    EXPECT_TRUE (findModuleByName ("Alpha").disableWhenOutputTmx);

    auto cab = *getModuleAt (1); // another root: path and panel flags only
    EXPECT_EQ (cab.name, "");
    EXPECT_EQ (cab.uuid, "");
    EXPECT_TRUE (cab.hasGuiRack);

    EXPECT_TRUE (moduleHasCategory ("Z-1", "tube"));
    EXPECT_FALSE (moduleHasCategory ("Z-1", "Speakers"));
    EXPECT_FALSE (moduleHasCategory ("F-1", "Amps"));
    EXPECT_FALSE (moduleHasCategory ("nobody", "Amps"));
    EXPECT_EQ (getModuleUuidByName ("zeta amp"), "Z-1");
    EXPECT_EQ (getModuleNameByUuid ("a-1"), "Alpha");
    EXPECT_EQ (getModuleNameByUuid ("nobody"), "");
    EXPECT_EQ (findModuleByUuid ("nobody").path, "");
    EXPECT_EQ (getModuleAt (-1), nullptr);
    EXPECT_EQ (getModuleAt (4), nullptr);
    EXPECT_EQ (notes.entries().size(), 0u);
}

TEST_F (Catalogue, DuplicatesAndASecondScan)
{
    module ("a.sa", R"(<module name="First" UUID="SAME"/>)");
    module ("b.sa", R"(<module name="Second" UUID="same"/>)");
    scanModuleCatalogue();
    EXPECT_EQ (getModuleNameByUuid ("SAME"), "First");  // the first in path order
    EXPECT_EQ (findModuleByUuid ("SAME").name, "Second"); // the last match

    module ("c.sa", R"(<module name="Late" UUID="L"/>)");
    scanModuleCatalogue();
    EXPECT_EQ (getModuleCount(), 2);
    EXPECT_EQ (getModuleNameByUuid ("L"), "");
}

TEST_F (Catalogue, OpenModuleArchiveHasTheGuiArchiveAsParent)
{
    test::writeBytes (tmp.file ("gui/tubeforge 4/knob.txt"), "shared knob");
    ASSERT_TRUE (initDataFolder());
    module ("amp.sa", R"(<module name="Amp" UUID="AMP"/>)", { rawEntry { "circuitnetwork.xml", "<net/>", true } });
    scanModuleCatalogue();

    auto archive = openModuleArchive ("amp");
    ASSERT_NE (archive, nullptr);
    EXPECT_EQ (archive->parent, guiArchive());
    EXPECT_EQ (archive->readText ("circuitnetwork.xml"), "<net/>");
    EXPECT_EQ (archive->readText ("knob.txt"), "shared knob");
    EXPECT_EQ (openModuleArchive ("missing"), nullptr);
}

TEST_F (Catalogue, DamagedArchivesAreToldAndLeftOut)
{
    module ("good.sa", R"(<module name="Good" UUID="G"/>)");
    auto bytes = test::buildArchive (4, { rawEntry { "meta.xml", R"(<module name="Bad" UUID="B"/>)", true } });
    bytes.back() ^= 1;
    test::writeBytes (tmp.file ("modules/bad.sa"), bytes);
    scanModuleCatalogue();
    EXPECT_EQ (getModuleCount(), 1);
    ASSERT_EQ (notes.texts().size(), 1);
    EXPECT_TRUE (notes.texts()[0].contains ("bad.sa can't be opened because it's damaged"));
}

TEST_F (Catalogue, NoModulesFolderGivesAnEmptyCatalogue)
{
    scanModuleCatalogue();
    EXPECT_EQ (getModuleCount(), 0);
    EXPECT_TRUE (notes.entries().empty());
}
} // namespace
} // namespace tubeforge
