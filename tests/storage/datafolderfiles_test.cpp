// The data folder's own files (options, settings, the module archives and their folders) are read only as regular
// files of bounded size: a pipe, /dev/zero or a folder in their place is refused quickly, with a message where the
// user would otherwise lose something, and a link cycle among the module folders does not hang the scan.

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/catalogue.h"
#include "storage/options.h"
#include "storage/settings.h"
#include "tests/support/boundedcost.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tubeforge::test
{
namespace
{
// What stands in the place of the data file. Opening a pipe that has no writer waits, /dev/zero
// never ends, a folder has no bytes to read, and the sparse file claims far more than it stores.
enum class kind { pipe, devZero, folder, huge };
enum class reader { options, settings, moduleArchive };

struct dataFileCase
{
    reader what;
    kind how;
};

const char* readerName (reader r)
{
    return r == reader::options ? "options" : r == reader::settings ? "settings" : "moduleArchive";
}

const char* kindName (kind k)
{
    return k == kind::pipe ? "pipe" : k == kind::devZero ? "linkToDevZero" : k == kind::folder ? "folder" : "sparseHugeFile";
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// dataFileCase. A failed case is then printed as, for example, settings_pipe and not as raw bytes.
void PrintTo (const dataFileCase& c, std::ostream* os) { *os << readerName (c.what) << "_" << kindName (c.how); }

class dataFolderFiles : public ::testing::TestWithParam<dataFileCase>
{
};

TEST_P (dataFolderFiles, areRefusedQuicklyWhenTheyAreNoRegularFilesOfASaneSize)
{
    const auto& c = GetParam();
    temporaryFolder data;
    dataFolderLocation::setOverride (data.path());
    const auto target = c.what == reader::options    ? data.file ("options.xml")
                        : c.what == reader::settings ? data.file ("lastbank.txt")
                                                     : data.file ("modules/x.sa");
    // Needed for modules/x.sa, since mkfifo, symlink and truncate do not create missing parent
    // folders. For the other two readers the parent is the data folder itself.
    target.getParentDirectory().createDirectory();
    switch (c.how)
    {
        case kind::pipe: ASSERT_EQ (mkfifo (target.getFullPathName().toRawUTF8(), 0600), 0); break;
        case kind::devZero: ASSERT_EQ (symlink ("/dev/zero", target.getFullPathName().toRawUTF8()), 0); break;
        case kind::folder: ASSERT_TRUE (target.createDirectory()); break;
        case kind::huge:
        {
            // A sparse file of 8 GB: no disk used, but reading it whole would take gigabytes of memory.
            ASSERT_TRUE (target.create());
            // The cast binds before the shift, so the product 8 * 2^30 = 8589934592 is computed as
            // off_t. A plain int could not hold it.
            ASSERT_EQ (truncate (target.getFullPathName().toRawUTF8(), (off_t) 8 << 30), 0);
            break;
        }
    }
    // The recorder has to be installed before the reader runs, because the message check further
    // down looks only at what it collected.
    recordingNotifier notes;
    scopedNotifier installed (notes);
    bool read = true;
    const auto spent = measureCost ([&] {
        switch (c.what)
        {
            case reader::options:
            {
                optionsValues values;
                read = readOptionsFile (values);
                break;
            }
            // A setting that can't be loaded shows only through the returned default, so getting
            // anything other than the fallback counts as having read the file.
            case reader::settings: read = loadSettingText ("lastbank", "fallback") != "fallback"; break;
            case reader::moduleArchive:
                // The catalogue is state shared by the whole process. It is reset first so that
                // the count below comes from this data folder and not from an earlier scan.
                resetModuleCatalogueForTesting();
                scanModuleCatalogue();
                read = getModuleCount() > 0;
                break;
        }
    });
    EXPECT_FALSE (read);
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    // The bound lies far below the 8192 MB of the sparse file, so a reader that loads first and
    // checks the size afterwards fails here even on a fast machine.
    EXPECT_LT (spent.peakGrowthMegabytes, 64);
    // Only the options reader has its message checked, and not for a folder in its place. For
    // settings and module archives the test asks for the refusal alone.
    if (c.what == reader::options && c.how != kind::folder)
        EXPECT_TRUE (notes.texts().joinIntoString ("\n").contains (target.getFileName())) << notes.texts().joinIntoString ("\n");
    EXPECT_TRUE (target.exists() || c.how == kind::devZero) << "the file is left as it was";
    // The override and the catalogue outlive this test body, while the temporary folder does not.
    // Both are put back so that the next test does not look into a deleted folder.
    dataFolderLocation::setOverride ({});
    resetModuleCatalogueForTesting();
}

// Three readers times four kinds gives 12 pairs, less the one left out below, so 11 cases.
std::vector<dataFileCase> allCases()
{
    std::vector<dataFileCase> cases;
    for (auto r : { reader::options, reader::settings, reader::moduleArchive })
        for (auto k : { kind::pipe, kind::devZero, kind::folder, kind::huge })
            if (! (r == reader::moduleArchive && k == kind::folder)) // a folder "x.sa" is an unpacked module
                cases.push_back ({ r, k });
    return cases;
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique.
// Joining reader and kind gives both, as in moduleArchive_linkToDevZero.
INSTANTIATE_TEST_SUITE_P (cases, dataFolderFiles, ::testing::ValuesIn (allCases()),
                          [] (const auto& info) {
                              return std::string (readerName (info.param.what)) + "_" + kindName (info.param.how);
                          });

TEST (dataFolderWalk, aModulesFolderLinkedToItselfDoesNotHangTheScan)
{
    temporaryFolder data;
    dataFolderLocation::setOverride (data.path());
    const auto modules = data.file ("modules");
    modules.getChildFile ("sub").createDirectory();
    // A relative target is resolved from the folder that holds the link. So loop leads back to
    // modules itself, and sub/up leads from sub to modules again, giving endless paths such as
    // modules/sub/up/sub/up.
    ASSERT_EQ (symlink (".", modules.getChildFile ("loop").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink ("..", modules.getChildFile ("sub/up").getFullPathName().toRawUTF8()), 0);
    const auto spent = measureCost ([] {
        resetModuleCatalogueForTesting();
        scanModuleCatalogue();
    });
    // The tree holds folders and links but no module, so a scan that ends must find none, however
    // often it passed through a link.
    EXPECT_EQ (getModuleCount(), 0);
    EXPECT_LT (spent.seconds, spent.quickSeconds);
    EXPECT_LT (spent.peakGrowthMegabytes, 64);
    dataFolderLocation::setOverride ({});
    resetModuleCatalogueForTesting();
}
} // namespace
} // namespace tubeforge::test
