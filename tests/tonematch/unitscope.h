#pragma once
// The surroundings of a tone-matching test: a data folder of its own for the scope (settings and profile folders
// live in it) and the notifications recorded.

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "tests/support/testsupport.h"

namespace tubeforge::test
{
struct dataFolderScope
{
    dataFolderScope() { dataFolderLocation::setOverride (folder.path()); }
    ~dataFolderScope() { dataFolderLocation::setOverride ({}); }
    dataFolderScope (const dataFolderScope&) = delete;
    dataFolderScope& operator= (const dataFolderScope&) = delete;
    temporaryFolder folder;
};

struct notedScope : dataFolderScope
{
    recordingNotifier notes;
    scopedNotifier installed { notes };
};
} // namespace tubeforge::test
