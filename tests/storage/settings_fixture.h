#pragma once
// A test whose data folder is a fresh temporary folder: the GUI archive choice and the module catalogue start over,
// notifications are recorded, and everything is restored afterwards.

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/catalogue.h"
#include "storage/settings.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
class dataFolderTest : public ::testing::Test
{
protected:
    dataFolderTest()
    {
        dataFolderLocation::setOverride (tmp.path());
        resetDataFolderForTesting();
        resetModuleCatalogueForTesting();
    }
    ~dataFolderTest() override
    {
        resetModuleCatalogueForTesting();
        resetDataFolderForTesting();
        dataFolderLocation::setOverride ({});
    }

    temporaryFolder tmp;
    recordingNotifier notes;
    scopedNotifier scope { notes };
};
} // namespace tubeforge::test
