#include "tools/cli/cli.h"

#include <iostream>
#include <vector>

namespace tubeforge::cli
{
namespace
{
std::vector<command>& commands()
{
    // Built on the first call, so a registrar constructed during static initialization finds the
    // list ready, whatever the order of the source files.
    static std::vector<command> list;
    return list;
}

void usage (std::ostream& stream)
{
    stream << "usage: tubeforge-cli <command> [arguments]\n"
              "       tubeforge-cli <command> --help\n"
              "commands:\n";
    for (auto& c : commands())
        stream << "  " << c.name << " " << c.usage << "\n";
}

void commandUsage (const command& c, std::ostream& stream)
{
    stream << "usage: tubeforge-cli " << c.name << " " << c.usage << "\n";
}

bool isHelp (const juce::String& word) { return word == "--help" || word == "-h"; }

// "-20", "-1e-3": a value, not an option.
bool isNumber (const juce::String& word)
{
    const auto text = word.toStdString();
    char* end = nullptr;
    std::strtod (text.c_str(), &end);
    // strtod must consume the whole word: "-5" passes, "-5x" stops at the x and fails. An empty
    // word would also end where it starts, hence the separate test.
    return ! text.empty() && end == text.c_str() + text.size();
}
} // namespace

juce::StringArray optionsOf (const juce::String& usage)
{
    juce::StringArray options;
    // "(--op | --dc SOURCE" gives --op and --dc; a bare "--" adds nothing.
    for (int at = usage.indexOf ("--"); at >= 0; at = usage.indexOf (at + 2, "--"))
    {
        int end = at + 2;
        while (end < usage.length() && (juce::CharacterFunctions::isLetterOrDigit (usage[end]) || usage[end] == '-'))
            ++end;
        if (end > at + 2)
            options.addIfNotAlreadyThere (usage.substring (at, end));
    }
    return options;
}

registrar::registrar (const command& c)
{
    commands().push_back (c);
}

int dispatch (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.isEmpty())
    {
        usage (err);
        return 2;
    }
    if (isHelp (args[0]))
    {
        usage (out);
        return 0;
    }
    for (auto& c : commands())
        if (args[0] == c.name)
        {
            juce::StringArray rest (args);
            rest.remove (0);
            // A help word anywhere after the command wins over running it, even beside an unknown
            // option.
            for (auto& word : rest)
                if (isHelp (word))
                {
                    commandUsage (c, out);
                    return 0;
                }
            // A number is a value only once an option has come to take it ("--level -20", "--dc V1 -5 5 0.1"):
            // "di -1" would otherwise write a file named "-1".
            const auto options = optionsOf (c.usage);
            // Stays true once set, so in "--dc V1 -5 5 0.1" the -5 passes although V1 stands
            // between it and the option.
            bool optionSeen = false;
            for (auto& word : rest)
            {
                // A lone "-" counts as a plain argument.
                if (! word.startsWithChar ('-') || word == "-")
                    continue;
                if (options.contains (word))
                {
                    optionSeen = true;
                    continue;
                }
                if (optionSeen && isNumber (word))
                    continue;
                err << c.name << ": unknown option " << word;
                if (isNumber (word))
                    err << " (a number is taken only as the value of an option; a file name starting with \"-\" "
                           "is written as ./" << word << ")";
                err << "\n";
                commandUsage (c, err);
                return 2;
            }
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
