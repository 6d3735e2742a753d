#include "tools/cli/cli.h"

#include <iostream>
#include <vector>

namespace tubeforge::cli
{
namespace
{
std::vector<command>& commands()
{
    static std::vector<command> list;
    return list;
}

void usage (std::ostream& err)
{
    err << "usage: tubeforge-cli <command> [arguments]\ncommands:\n";
    for (auto& c : commands())
        err << "  " << c.name << " " << c.usage << "\n";
}
} // namespace

registrar::registrar (const command& c)
{
    commands().push_back (c);
}

int dispatch (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h")
    {
        usage (err);
        return args.isEmpty() ? 2 : 0;
    }
    for (auto& c : commands())
        if (args[0] == c.name)
        {
            juce::StringArray rest (args);
            rest.remove (0);
            return c.run (rest, out, err);
        }
    err << "tubeforge-cli: unknown command \"" << args[0] << "\"\n";
    usage (err);
    return 2;
}
} // namespace tubeforge::cli

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return tubeforge::cli::dispatch (args, std::cout, std::cerr);
}
