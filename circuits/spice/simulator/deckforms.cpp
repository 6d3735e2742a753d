/*
 * Decides line by line which text a deck may contain. classifySpiceLine looks at the first
 * non-blank character and hands cards to checkCard and elements to checkElement; both compare the
 * whole first word with fixed lists, and whatever matches none ends in refuse, so a new form stays
 * shut out until it is listed. The text helpers work on one line each and depend on no earlier
 * call. Nothing is kept between calls except constant name lists.
 */
#include "circuits/spice/simulator/deckforms.h"

#include <string>

namespace tubeforge
{
namespace
{
// Resistors, capacitors, inductors, independent and controlled sources, behavioural sources, diodes, bipolar
// transistors, JFETs and subcircuit instances: what the stages, the model library and the pole-zero solver use.
constexpr const char* elementLetters = "bcdefghijlqrvx";

const juce::StringArray& keptCards()
{
    // Entries must be lower case: checkCard lowers the keyword first and then compares
    // case-sensitively.
    static const juce::StringArray names { ".model", ".subckt", ".ends", ".param", ".func" };
    return names;
}

const juce::StringArray& analysisCards()
{
    static const juce::StringArray names { ".ac", ".dc", ".op", ".pz" };
    return names;
}

const juce::StringArray& ignoredCards()
{
    static const juce::StringArray names { ".tran", ".noise", ".tf",   ".sens",  ".disto",   ".four",
                                           ".print", ".plot", ".probe", ".save", ".meas",   ".measure",
                                           ".width", ".options", ".option", ".opt", ".temp", ".end" };
    return names;
}

bool isWhite (juce::juce_wchar c)
{
    return c == ' ' || c == '\t';
}

bool isPlainNameChar (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// The first word of a line: up to white space.
juce::String firstWord (const juce::String& line)
{
    // The two cuts together end the word at whichever comes first, blank or tab. A line with
    // leading white space would give an empty word, which is why classifySpiceLine trims before it
    // calls the checks.
    return line.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("\t", false, false);
}

// The words of a line after its first, split at white space.
juce::StringArray laterWords (const juce::String& line)
{
    auto words = juce::StringArray::fromTokens (line, " \t", "");
    words.removeEmptyStrings();
    words.remove (0);
    return words;
}

spice_line_form refuse (const juce::String& why)
{
    return { spice_line_kind::refused, {}, why };
}

spice_line_form checkModelCard (const juce::String& line)
{
    // ".model NAME TYPE(...)" or ".model NAME TYPE ..."
    const auto words = laterWords (line);
    if (words.size() < 2)
        return refuse ("a .model card needs a name and a type");
    if (! isPlainSpiceName (words[0]))
        return refuse ("the model name \"" + words[0] + "\" is not a plain name");
    // The parameters may touch the type: ".model D1 D(Is=1n)" gives the word "D(Is=1n)", cut here
    // to "D". With a blank before the bracket the word is already the bare type.
    const auto type = words[1].upToFirstOccurrenceOf ("(", false, false);
    if (! isAllowedSpiceModelType (type))
        return refuse ("the model type \"" + type + "\" is not one the engine uses (d, npn, pnp, njf, pjf)");
    return { spice_line_kind::card, ".model", {} };
}

spice_line_form checkSubcircuitCard (const juce::String& line)
{
    const auto words = laterWords (line);
    if (words.isEmpty() || ! isPlainSpiceName (words[0]))
        return refuse ("a .subckt card needs a plain subcircuit name");
    return { spice_line_kind::card, ".subckt", {} };
}

spice_line_form checkCard (const juce::String& line)
{
    const auto keyword = firstWord (line).toLowerCase();
    if (keyword == ".model")
        return checkModelCard (line);
    if (keyword == ".subckt")
        return checkSubcircuitCard (line);
    // Only the keyword is checked for these. The pairing of ".ends" and the shape of ".func" are
    // left to checkSubcircuitExpansion and checkFunctionDefinitions.
    if (keptCards().contains (keyword))
        return { spice_line_kind::card, keyword, {} };
    if (analysisCards().contains (keyword))
        return { spice_line_kind::analysis, keyword, {} };
    if (ignoredCards().contains (keyword))
        return { spice_line_kind::ignored, keyword, {} };
    // The simulator reads these by prefix; name them plainly.
    if (keyword.startsWith (".inc") || keyword.startsWith (".lib"))
        return refuse ("file inclusion is not supported in netlists");
    // These prefix tests choose the message only; without them the line would still be refused
    // below.
    if (keyword.startsWith (".control") || keyword.startsWith (".endc"))
        return refuse ("simulator control blocks are not allowed in netlists");
    return refuse ("the card \"" + keyword.substring (0, 24)
                   + "\" is not allowed in netlists (only .model, .subckt, .ends, .param, .func and analysis, "
                     "output and option cards)");
}

// Expects a trimmed line that starts with an ASCII letter, so name[0] exists. Nodes and values are
// not examined here.
spice_line_form checkElement (const juce::String& line)
{
    const auto name = firstWord (line);
    const auto letter = juce::CharacterFunctions::toLowerCase (name[0]);
    if (! juce::String (elementLetters).containsChar (letter))
        return refuse (juce::String ("the element kind \"") + juce::String::charToString (name[0])
                       + "\" is not one the engine uses (" + juce::String (elementLetters).toUpperCase() + ")");
    if (! isPlainSpiceName (name))
        return refuse ("the element name \"" + name.substring (0, 24) + "\" is not a plain name");
    return { spice_line_kind::element, {}, {} };
}
} // namespace

const char* allowedSpiceElementLetters()
{
    return elementLetters;
}

bool isAllowedSpiceModelType (const juce::String& type)
{
    static const juce::StringArray types { "d", "npn", "pnp", "njf", "pjf" };
    // Ignores case because the type arrives as the caller wrote it, "NPN" or "npn".
    return types.contains (type, true);
}

int findForbiddenSpiceCharacter (const juce::String& line)
{
    // Counts characters, not UTF-8 bytes, so the result fits juce::String indexing.
    int i = 0;
    for (auto p = line.getCharPointer(); ! p.isEmpty(); ++i)
    {
        const auto c = p.getAndAdvance();
        if ((c < 0x20 && c != '\t') || c >= 0x7f)
            return i;
    }
    return -1;
}

juce::String stripSpiceInlineComment (const juce::String& line)
{
    const auto text = line.toStdString();
    // A "$" inside a word stays: "a$b" is untouched, while "R1 a b 1k $ load" becomes "R1 a b 1k".
    // A "$" in first position is left for classifySpiceLine, which takes the whole line as a
    // comment.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ';' || (text[i] == '$' && i > 0 && isWhite (text[i - 1])))
            return juce::String (text.substr (0, i)).trimEnd();
    return line;
}

// White space is held back until the next character shows whether it touches an "=". "a = 1  b"
// becomes "a=1  b": the blanks on both sides of "=" go, the two before "b" are copied unchanged.
juce::String glueSpiceAssignments (const juce::String& line)
{
    const auto text = line.toStdString();
    std::string out;
    out.reserve (text.size());
    size_t pendingFrom = std::string::npos;  // start of the white space run not yet copied
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (isWhite (c))
        {
            if (pendingFrom == std::string::npos)
                pendingFrom = i;
            continue;
        }
        if (pendingFrom != std::string::npos && c != '=' && (out.empty() || out.back() != '='))
            out.append (text, pendingFrom, i - pendingFrom);
        pendingFrom = std::string::npos;
        out += c;
    }
    // Trailing white space is copied too, unless the line ends in "=".
    if (pendingFrom != std::string::npos && (out.empty() || out.back() != '='))
        out.append (text, pendingFrom, std::string::npos);
    return juce::String (out);
}

spice_line_form classifySpiceLine (const juce::String& line)
{
    const auto t = line.trimStart();
    if (t.isEmpty() || t[0] == '*' || t[0] == ';' || t[0] == '$')
        return { spice_line_kind::comment, {}, {} };
    if (t[0] == '.')
        return checkCard (t);
    // isLetter also accepts letters outside ASCII; the second test sends those to the refusal at
    // the end.
    if (juce::CharacterFunctions::isLetter (t[0]) && t[0] < 0x80)
        return checkElement (t);
    if (t[0] == '+')
        return refuse ("a continuation line (\"+\") follows no line it could continue");
    return refuse ("the line is neither an element nor a card");
}

bool isPlainSpiceName (const juce::String& name)
{
    // A leading "." would make the name read as a card.
    if (name.isEmpty() || name.length() > 64 || name[0] == '.' || name[0] == '_')
        return false;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (! isPlainNameChar (p.getAndAdvance()))
            return false;
    return true;
}

juce::String spiceDeckTitle (const juce::String& callerTitle)
{
    juce::String kept;
    for (auto p = callerTitle.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // "_" and "." already pass as name characters, so the list holds only the additional ones.
        // Every other character except tab is dropped without a replacement.
        if (isPlainNameChar (c) || c == ' ' || juce::String ("-,:()/").containsChar (c))
            kept += juce::String::charToString (c);
        else if (c == '\t')
            kept += " ";
    }
    kept = kept.trim();
    if (kept.isEmpty())
        kept = "netlist";
    // The blank after "*" matters: "*ng_script" loses its star above and comes out as "*
    // ng_script", a plain comment. The second trim is needed because the cut at 80 can fall just
    // after a blank.
    return "* " + kept.substring (0, 80).trimEnd();
}
} // namespace tubeforge
