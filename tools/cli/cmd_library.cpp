// tubeforge-cli modules / presets: what a user can name on the command line (render --module, render --preset).

#include "platform/datafolder.h"
#include "storage/bankstore.h"
#include "storage/catalogue.h"
#include "storage/settings.h"
#include "tools/cli/cli.h"
#include "tools/cli/commandmessages.h"
#include "tools/cli/presetlookup.h"

#include <ostream>

namespace tubeforge::cli
{
namespace
{
// "--data DIR" or nothing; false (with the usage said) for anything else.
bool useDataFolder (const char* name, const juce::StringArray& args, std::ostream& err)
{
    if (args.isEmpty())
        return true;
    if (args.size() == 2 && args[0] == "--data")
    {
        const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        if (! folder.isDirectory())
        {
            err << name << ": no data folder " << folder.getFullPathName() << "\n";
            return false;
        }
        dataFolderLocation::setOverride (folder);
        return true;
    }
    err << "usage: tubeforge-cli " << name << " [--data DIR]\n";
    return false;
}

int runModules (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (! useDataFolder ("modules", args, err))
        return 2;
    commandMessages messages (err, "modules: ");
    initDataFolder();
    scanModuleCatalogue();
    for (int i = 0; i < getModuleCount(); ++i)
    {
        const auto* entry = getModuleAt (i);
        out << entry->name << '\t' << entry->categories.joinIntoString ("/") << '\t' << entry->uuid << '\n';
    }
    // The count goes to standard error: standard output holds only names a script can hand to render.
    err << getModuleCount() << " modules\n";
    return 0;
}

int runPresets (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (! useDataFolder ("presets", args, err))
        return 2;
    commandMessages messages (err, "presets: ");
    initDataFolder();
    const auto all = listNamedPresets();
    for (auto& p : all)
        out << p.bankName << '/' << p.presetName << (p.isFactory ? "\tfactory" : "\tuser") << '\n';
    err << all.size() << " presets\n";
    return 0;
}

const registrar modulesCommand ({ "modules", "[--data DIR] - one line per module a rig can hold: name, categories, uuid "
                                             "(the names render --module takes)",
                                  &runModules });
const registrar presetsCommand ({ "presets", "[--data DIR] - one line per factory and user preset: BANK/NAME and where "
                                             "it is kept (the names render --preset takes)",
                                  &runPresets });
} // namespace
} // namespace tubeforge::cli
