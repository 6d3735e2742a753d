#include "circuits/spice/simulator/decklimits.h"
#include "circuits/spice/simulator/deckforms.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tubeforge
{
namespace
{
using count = std::int64_t;

// Saturating sum: every count above the limits reads the same, so nothing overflows however the deck is built.
count addCapped (count a, count b)
{
    constexpr count cap = count (1) << 40;
    return std::min (cap, a + b);
}

bool isIdentifierStart (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentifierChar (char c)
{
    return isIdentifierStart (c) || (c >= '0' && c <= '9');
}

juce::StringArray wordsOf (const juce::String& line)
{
    auto words = juce::StringArray::fromTokens (line, " \t", "");
    words.removeEmptyStrings();
    return words;
}

// A graph of definitions (subcircuits or functions) that use each other, with a size of their own each. The walk
// finds, for every definition, its size once every use is expanded and how deep uses nest, and stops at the first
// definition that uses itself or passes a bound. Uses of names that are not defined count as size 1.
struct expansionWalk
{
    struct definition
    {
        count ownSize = 0;
        juce::StringArray uses;  // lower case, once per use
    };
    enum class outcome
    {
        fine,
        usesItself,
        tooDeep,
        tooLarge
    };

    std::map<juce::String, definition> definitions;
    int maxDepth = 0;
    count maxSize = 0;

    outcome result = outcome::fine;
    juce::String culprit;
    std::map<juce::String, count> size;  // finished definitions
    std::map<juce::String, int> depth;   // finished definitions: levels of uses inside

    // Walks the definition (and what it uses); `level` is its distance from where the walk started.
    void walk (const juce::String& name, int level)
    {
        if (result != outcome::fine || size.count (name) != 0)
            return;
        if (std::find (path.begin(), path.end(), name) != path.end())
            return fail (outcome::usesItself, name);
        if (level > maxDepth + 1)
            return fail (outcome::tooDeep, name);
        path.push_back (name);
        const auto& def = definitions.at (name);
        count total = def.ownSize;
        int deepest = 0;
        for (auto& used : def.uses)
        {
            if (definitions.count (used) == 0)
            {
                total = addCapped (total, 1);
                continue;
            }
            walk (used, level + 1);
            if (result != outcome::fine)
                return;
            total = addCapped (total, size[used]);
            deepest = std::max (deepest, depth[used] + 1);
        }
        path.pop_back();
        if (deepest > maxDepth)
            return fail (outcome::tooDeep, name);
        if (total > maxSize)
            return fail (outcome::tooLarge, name);
        size[name] = total;
        depth[name] = deepest;
    }

    // Walks every definition.
    void walkAll()
    {
        for (auto& entry : definitions)
            walk (entry.first, 0);
    }

private:
    std::vector<juce::String> path;

    void fail (outcome o, const juce::String& name)
    {
        result = o;
        culprit = name;
    }
};

// ---- subcircuits ----------------------------------------------------------------------------------------------

// The subcircuit an "X" line instantiates: the last word before "params:" that is not an assignment.
juce::String instantiatedName (const juce::String& line)
{
    auto words = wordsOf (glueSpiceAssignments (line));
    words.remove (0);
    juce::String name;
    for (auto& w : words)
    {
        if (w.equalsIgnoreCase ("params:"))
            break;
        if (! w.containsChar ('='))
            name = w;
    }
    return name.toLowerCase();
}

// ---- functions ------------------------------------------------------------------------------------------------

// Calls of the named functions in a text: identifiers followed by "(" (white space between allowed).
juce::StringArray callsIn (const juce::String& line, const std::set<juce::String>& functions)
{
    const auto text = line.toStdString();
    juce::StringArray calls;
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        if (! isIdentifierStart (text[i]) || (i > 0 && isIdentifierChar (text[i - 1])))
        {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n && isIdentifierChar (text[i]))
            ++i;
        size_t j = i;
        while (j < n && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        if (j < n && text[j] == '(')
        {
            const auto name = juce::String (text.substr (start, i - start)).toLowerCase();
            if (functions.count (name) != 0)
                calls.add (name);
        }
    }
    return calls;
}

// Reads ".func NAME(PARAMETERS) BODY"; false with `problem` set when the line is not that.
bool readFunction (const juce::String& line, juce::String& name, juce::String& body, juce::String& problem)
{
    const auto rest = line.trim().substring (5).trimStart().toStdString();
    size_t i = 0;
    while (i < rest.size() && isIdentifierChar (rest[i]))
        ++i;
    size_t open = i;
    while (open < rest.size() && (rest[open] == ' ' || rest[open] == '\t'))
        ++open;
    const size_t close = rest.find (')', open);
    if (i == 0 || ! isIdentifierStart (rest[0]) || open >= rest.size() || rest[open] != '(' || close == std::string::npos)
    {
        problem = "a .func card must read \".func NAME(PARAMETERS) {BODY}\": " + line.substring (0, 60);
        return false;
    }
    name = juce::String (rest.substr (0, i)).toLowerCase();
    body = juce::String (rest.substr (close + 1));
    return true;
}

bool isCard (const juce::String& line, const char* keyword)
{
    const auto t = line.trimStart();
    const auto k = juce::String (keyword);
    return t.startsWithIgnoreCase (k) && (t.length() == k.length() || t[k.length()] == ' ' || t[k.length()] == '\t');
}
} // namespace

juce::String checkSubcircuitExpansion (const juce::StringArray& lines)
{
    expansionWalk w;
    w.maxDepth = spice_deck_limits::maxSubcircuitDepth;
    w.maxSize = spice_deck_limits::maxExpandedElements;
    // The deck itself goes under a name no subcircuit can have. A second definition of a name adds to the first.
    const juce::String top;
    w.definitions[top];
    juce::StringArray open { top };
    for (auto& line : lines)
    {
        const auto t = line.trimStart();
        if (isCard (t, ".subckt"))
        {
            const auto words = wordsOf (t);
            if (words.size() < 2)
                return "a .subckt card needs a name";
            open.add (words[1].toLowerCase());
            w.definitions[open[open.size() - 1]];
        }
        else if (isCard (t, ".ends"))
        {
            if (open.size() < 2)
                return "a .ends card closes no subcircuit";
            open.remove (open.size() - 1);
        }
        else if (t.startsWithChar ('x') || t.startsWithChar ('X'))
            w.definitions[open[open.size() - 1]].uses.add (instantiatedName (t));
        else if (t.isNotEmpty() && ! t.startsWithChar ('.'))
            ++w.definitions[open[open.size() - 1]].ownSize;
    }
    if (open.size() > 1)
        return "the subcircuit " + open[open.size() - 1] + " has no .ends card";

    w.walkAll();
    const auto what = w.culprit.isEmpty() ? juce::String ("the netlist") : "the subcircuit " + w.culprit;
    switch (w.result)
    {
        case expansionWalk::outcome::usesItself: return what + " instantiates itself";
        case expansionWalk::outcome::tooDeep:
            return "subcircuit instances nest deeper than " + juce::String (spice_deck_limits::maxSubcircuitDepth)
                 + " levels";
        case expansionWalk::outcome::tooLarge:
            return what + " expands to more than " + juce::String (spice_deck_limits::maxExpandedElements)
                 + " elements";
        case expansionWalk::outcome::fine: break;
    }
    return {};
}

juce::String checkFunctionDefinitions (const juce::StringArray& lines, const juce::StringArray& builtInFunctions)
{
    expansionWalk w;
    w.maxDepth = spice_deck_limits::maxFunctionDepth;
    w.maxSize = spice_deck_limits::maxExpandedLineLength;
    std::vector<std::pair<juce::String, juce::String>> read;  // name, body
    for (auto& line : lines)
    {
        if (! isCard (line, ".func"))
            continue;
        juce::String name, body, problem;
        if (! readFunction (line, name, body, problem))
            return problem;
        if (builtInFunctions.contains (name, true))
            return "the function name " + name + " is taken by a built-in function";
        if (w.definitions.count (name) != 0)
            return "the function " + name + " is defined twice";
        w.definitions[name].ownSize = body.length();
        read.emplace_back (name, body);
    }
    if (read.empty())
        return {};
    std::set<juce::String> names;
    for (auto& [name, body] : read)
        names.insert (name);
    for (auto& [name, body] : read)
        w.definitions[name].uses = callsIn (body, names);

    w.walkAll();
    switch (w.result)
    {
        case expansionWalk::outcome::usesItself: return "the function " + w.culprit + " calls itself";
        case expansionWalk::outcome::tooDeep:
            return "function calls nest deeper than " + juce::String (spice_deck_limits::maxFunctionDepth) + " levels";
        case expansionWalk::outcome::tooLarge:
            return "the function " + w.culprit + " grows beyond "
                 + juce::String (spice_deck_limits::maxExpandedLineLength) + " characters when expanded";
        case expansionWalk::outcome::fine: break;
    }

    // Every use of a function is replaced by its expanded body.
    for (auto& line : lines)
    {
        if (isCard (line, ".func"))
            continue;
        count length = line.length();
        for (auto& callee : callsIn (line, names))
            length = addCapped (length, w.size[callee]);
        if (length > spice_deck_limits::maxExpandedLineLength)
            return "a line grows beyond " + juce::String (spice_deck_limits::maxExpandedLineLength)
                 + " characters when its function calls are expanded: " + line.substring (0, 60);
    }
    return {};
}
} // namespace tubeforge
