#pragma once
// Tests that share one test program use different data folders (the test modules, the factory content with its
// variants): each fixture makes its folder the one in effect, with its module catalogue, whenever it is asked for
// it, so that the program's tests also pass when they run one after another in a single process.

#include "platform/datafolder.h"
#include "storage/catalogue.h"

namespace tubeforge::test
{
inline void useDataFolder (const juce::File& folder)
{
    if (dataFolderLocation::get() == folder)
        return;
    dataFolderLocation::setOverride (folder);
    resetModuleCatalogueForTesting();
    scanModuleCatalogue();
}
} // namespace tubeforge::test
