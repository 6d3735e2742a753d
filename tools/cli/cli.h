#pragma once
// tubeforge-cli: the developer's window into the system. Each subcommand lives in its own file and registers
// itself with a static cliRegistrar.

#include <juce_core/juce_core.h>

#include <iosfwd>

namespace tubeforge::cli
{
struct command
{
    const char* name;
    const char* usage;  // one line: arguments and what the command prints
    // args excludes the program and command names. Returns the process exit code.
    int (*run) (const juce::StringArray& args, std::ostream& out, std::ostream& err);
};

struct registrar
{
    explicit registrar (const command& c);
};

// Runs a command line (argv[1..]) and returns the exit code. "--help" or "-h" anywhere after a command prints that
// command's usage to `out` (status 0); a word that starts with "-" and is neither an option the command's usage names
// nor a number after such an option is refused with its usage on `err` (status 2), so that no command takes it for a
// file name.
int dispatch (const juce::StringArray& args, std::ostream& out, std::ostream& err);

// The options ("--name" words) a usage text names.
juce::StringArray optionsOf (const juce::String& usage);
} // namespace tubeforge::cli
