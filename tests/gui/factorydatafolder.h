#pragma once
// The factory data folder (build/data) as the data folder in effect, with its GUI folder open, for the lifetime of
// a scope.

#include "platform/datafolder.h"
#include "storage/settings.h"

namespace tubeforge::test
{
class factoryDataFolder
{
public:
    factoryDataFolder()
    {
        dataFolderLocation::setOverride (dataFolderLocation::factory());
        resetDataFolderForTesting();
        ready = dataFolderLocation::factory().isDirectory() && initDataFolder() && guiArchive() != nullptr;
    }
    ~factoryDataFolder()
    {
        dataFolderLocation::setOverride ({});
        resetDataFolderForTesting();
    }
    factoryDataFolder (const factoryDataFolder&) = delete;
    factoryDataFolder& operator= (const factoryDataFolder&) = delete;

    // The build made the folder and its GUI folder opened.
    bool isReady() const { return ready; }

private:
    bool ready = false;
};
} // namespace tubeforge::test
