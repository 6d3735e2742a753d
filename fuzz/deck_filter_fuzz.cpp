// libFuzzer target for the deck filter (prepareSpiceDeck). The input is netlist text, one caller line per "\n" (a
// caller line may still hold "\r" and any other byte). Nothing may crash, hang or grow without bound, and every deck
// the filter accepts must hold only what the simulator reads as a title, an element of an allowed kind or an allowed
// card: no line that ngspice would take, by its prefix-matching reading, as a control block, a script, a file
// inclusion, a library or any other command; and read again, it must prepare to itself. The simulator itself is
// never called. scripts/fuzz runs it, seeded
// from fuzz/deck_filter-seeds with the dictionary fuzz/deck_filter.dict.

#include "circuits/spice/simulator/deck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void require (bool holds, const char* what, const std::string& line)
{
    if (holds)
        return;
    std::fprintf (stderr, "deck filter invariant broken: %s: [%s]\n", what, line.c_str());
    std::abort();
}

std::string lower (std::string s)
{
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char) (c - 'A' + 'a');
    return s;
}

bool startsWith (const std::string& s, const char* prefix)
{
    return s.rfind (prefix, 0) == 0;
}

// Every line as ngspice meets it: white space skipped, compared ignoring case, by prefix.
void checkAcceptedDeck (const juce::StringArray& lines)
{
    require (lines.size() >= 2, "a deck has a title and an end card", {});
    for (int i = 0; i < lines.size(); ++i)
    {
        const auto raw = lines[i].toStdString();
        for (unsigned char c : raw)
            require ((c >= 0x20 && c < 0x7f) || c == '\t', "only printable ASCII and tabs", raw);
        const auto t = lower (raw.substr (std::min (raw.size(), raw.find_first_not_of (" \t"))));
        if (i == 0)
        {
            require (! startsWith (t, "*ng_script"), "the title never starts a script", raw);
            continue;
        }
        require (! t.empty(), "no empty line", raw);
        require (! startsWith (t, ".control") && ! startsWith (t, ".endc"), "no control block", raw);
        require (! startsWith (t, ".inc") && ! startsWith (t, ".lib"), "no file inclusion or library", raw);
        require (t[0] != '+', "no continuation line", raw);
        if (t[0] == '.')
        {
            const auto keyword = t.substr (0, t.find_first_of (" \t"));
            require (keyword == ".func" || keyword == ".options" || keyword == ".model" || keyword == ".subckt"
                         || keyword == ".ends" || keyword == ".param" || keyword == ".end",
                     "only allowed cards", raw);
            require ((keyword == ".end") == (i == lines.size() - 1), "one end card, at the end", raw);
        }
        else
            require (std::string ("bcdefghijlqrvx").find (t[0]) != std::string::npos, "only allowed element kinds",
                     raw);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::StringArray callerLines;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
        if (i == size || data[i] == '\n')
        {
            callerLines.add (juce::String::fromUTF8 (reinterpret_cast<const char*> (data + start), (int) (i - start)));
            start = i + 1;
        }

    tubeforge::spice_prepared_deck deck;
    juce::String error;
    if (tubeforge::prepareSpiceDeck (callerLines, deck, error))
    {
        checkAcceptedDeck (deck.lines);
        // A deck printed as the simulator receives it reads back as itself.
        tubeforge::spice_prepared_deck again;
        require (tubeforge::prepareSpiceDeck (deck.lines, again, error), "an accepted deck is accepted again",
                 error.toStdString());
        require (again.lines == deck.lines, "an accepted deck prepares to itself",
                 (deck.lines.joinIntoString ("\n") + "\n--- read again:\n" + again.lines.joinIntoString ("\n"))
                     .toStdString());
    }
    else
        require (error.isNotEmpty(), "a refusal says why", {});
    return 0;
}
