#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/deckforms.h"
#include "circuits/spice/simulator/decklimits.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tubeforge
{
juce::String formatSpiceNumber (double value)
{
    if (std::isnan (value))
        return "0";
    if (std::isinf (value))
        value = value > 0 ? 1e300 : -1e300;
    char buffer[64];
    auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, (size_t) (result.ptr - buffer));
}

juce::StringArray spiceDeckStartingAt (const juce::StringArray& deckLines, const juce::StringArray& nodes,
                                       const std::vector<double>& voltages)
{
    juce::StringArray cards;
    juce::String card;
    int onCard = 0;
    for (int k = 0; k < nodes.size() && (size_t) k < voltages.size(); ++k)
    {
        if (nodes[k].containsChar ('#') || ! std::isfinite (voltages[(size_t) k]))
            continue;
        if (onCard == 0)
            card = ".nodeset";
        card << " v(" << nodes[k] << ")=" << formatSpiceNumber (voltages[(size_t) k]);
        // Eight nodes a card keeps the lines short.
        if (++onCard == 8)
        {
            cards.add (card);
            onCard = 0;
        }
    }
    if (onCard > 0)
        cards.add (card);
    juce::StringArray lines (deckLines);
    int end = lines.size();
    while (end > 0 && ! lines[end - 1].trim().equalsIgnoreCase (".end"))
        --end;
    if (end == 0)
        end = lines.size() + 1;
    for (int k = 0; k < cards.size(); ++k)
        lines.insert (end - 1 + k, cards[k]);
    return lines;
}

bool parseSpiceNumber (const juce::String& text, double& value)
{
    const std::string s = text.trim().toStdString();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const char* begin = s.data() + i;
    const char* end = s.data() + s.size();
    if (begin == end || ! (std::isdigit ((unsigned char) *begin) || *begin == '.'))
        return false;
    double mantissa = 0.0;
    auto parsed = std::from_chars (begin, end, mantissa, std::chars_format::general);
    if (parsed.ec != std::errc())
    {
        // from_chars refuses a bare exponent-less form like "5."; accept it through the fixed format.
        parsed = std::from_chars (begin, end, mantissa, std::chars_format::fixed);
        if (parsed.ec != std::errc())
            return false;
    }
    std::string suffix (parsed.ptr, end);
    for (auto& c : suffix)
        c = (char) std::tolower ((unsigned char) c);
    double scale = 1.0;
    if (suffix.rfind ("meg", 0) == 0)
        scale = 1e6;
    else if (suffix.rfind ("mil", 0) == 0)
        scale = 25.4e-6;
    else if (! suffix.empty())
    {
        switch (suffix[0])
        {
            case 'f': scale = 1e-15; break;
            case 'p': scale = 1e-12; break;
            case 'n': scale = 1e-9; break;
            case 'u': scale = 1e-6; break;
            case 'm': scale = 1e-3; break;
            case 'k': scale = 1e3; break;
            case 'g': scale = 1e9; break;
            case 't': scale = 1e12; break;
            default: break;
        }
    }
    value = (negative ? -mantissa : mantissa) * scale;
    return true;
}

const juce::StringArray& spicePredefinedFunctions()
{
    static const juce::StringArray lines { ".func LIMIT(x,a,b) {min(max(x, a), b)}", ".func PWR(x,a) {abs(x) ** a}",
                                           ".func PWRS(x,a) {sgn(x) * PWR(x,a)}" };
    return lines;
}

namespace
{
const juce::StringArray& knownFunctions()
{
    static const juce::StringArray names { "abs",   "sqrt",  "sin",   "cos",   "tan",   "asin",  "acos",   "atan",
                                           "sinh",  "cosh",  "tanh",  "asinh", "acosh", "atanh", "exp",    "ln",
                                           "log",   "log10", "min",   "max",   "pow",   "pwr",   "pwrs",   "sgn",
                                           "sign",  "uramp", "u",     "u2",    "ceil",  "floor", "int",    "nint",
                                           "if",    "limit", "hypot", "atan2", "db",    "ternary_fcn", "gauss",
                                           "agauss", "unif", "aunif", "fabs" };
    return names;
}

const juce::StringArray& knownConstants()
{
    static const juce::StringArray names { "pi", "e", "temper", "hertz", "time", "true", "false", "boltz", "echarge",
                                           "kelvin", "planck" };
    return names;
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isIdentifierStart (char c)
{
    return isLetter (c) || c == '_';
}

bool isIdentifierChar (char c)
{
    return isIdentifierStart (c) || isDigit (c);
}

// Checks one expression; returns the first unknown name.
juce::String checkExpression (const std::string& expr, const juce::StringArray& parameters,
                              const juce::StringArray& functions)
{
    const size_t n = expr.size();
    size_t i = 0;
    while (i < n)
    {
        const char c = expr[i];
        if (isDigit (c) || (c == '.' && i + 1 < n && isDigit (expr[i + 1])))
        {
            // A number with its exponent and suffix letters.
            while (i < n && (isDigit (expr[i]) || expr[i] == '.'))
                ++i;
            if (i < n && (expr[i] == 'e' || expr[i] == 'E') && i + 1 < n
                && (isDigit (expr[i + 1]) || ((expr[i + 1] == '+' || expr[i + 1] == '-') && i + 2 < n && isDigit (expr[i + 2]))))
            {
                i += 2;
                while (i < n && isDigit (expr[i]))
                    ++i;
            }
            while (i < n && isLetter (expr[i]))
                ++i;
            continue;
        }
        if (isIdentifierStart (c))
        {
            const size_t start = i;
            while (i < n && isIdentifierChar (expr[i]))
                ++i;
            const juce::String name (expr.substr (start, i - start));
            size_t j = i;
            while (j < n && (expr[j] == ' ' || expr[j] == '\t'))
                ++j;
            if (j < n && expr[j] == '(')
            {
                if (name.equalsIgnoreCase ("v") || name.equalsIgnoreCase ("i"))
                {
                    // A node voltage or branch current: its arguments are names, not expressions.
                    int depth = 0;
                    for (i = j; i < n; ++i)
                    {
                        if (expr[i] == '(')
                            ++depth;
                        else if (expr[i] == ')' && --depth == 0)
                        {
                            ++i;
                            break;
                        }
                    }
                    continue;
                }
                if (! knownFunctions().contains (name, true) && ! functions.contains (name, true))
                    return name;
                continue;
            }
            if (! knownConstants().contains (name, true) && ! parameters.contains (name, true))
                return name;
            continue;
        }
        ++i;
    }
    return {};
}

juce::String wordAfter (const juce::String& line, int wordIndex)
{
    auto words = juce::StringArray::fromTokens (line.replaceCharacters ("(=", "  "), " \t", "");
    words.removeEmptyStrings();
    return wordIndex < words.size() ? words[wordIndex] : juce::String();
}
} // namespace

juce::String findUnresolvedExpressionName (const juce::String& line, const juce::StringArray& parameters,
                                           const juce::StringArray& functions)
{
    const auto text = line.toStdString();
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i)
    {
        const char open = text[i];
        if (open != '{' && open != '\'')
            continue;
        const char close = open == '{' ? '}' : '\'';
        int depth = 1;
        size_t j = i + 1;
        for (; j < n; ++j)
        {
            if (open == '{' && text[j] == '{')
                ++depth;
            else if (text[j] == close && --depth == 0)
                break;
        }
        if (j >= n)
            return juce::String (text.substr (i));  // an expression that never closes
        auto unknown = checkExpression (text.substr (i + 1, j - i - 1), parameters, functions);
        if (unknown.isNotEmpty())
            return unknown;
        i = j;
    }
    return {};
}

juce::String sanitiseModelLine (const juce::String& line)
{
    // ".model NAME TYPE(p=v ...)" or ".model NAME TYPE p=v ..."
    const auto rest = line.trim().substring (6).trimStart().toStdString();
    size_t k = 0;
    while (k < rest.size() && rest[k] != ' ' && rest[k] != '\t')
        ++k;
    const juce::String name (rest.substr (0, k));
    while (k < rest.size() && (rest[k] == ' ' || rest[k] == '\t'))
        ++k;
    const size_t typeStart = k;
    while (k < rest.size() && (isLetter (rest[k]) || isDigit (rest[k])))
        ++k;
    const juce::String type (rest.substr (typeStart, k - typeStart));
    auto body = juce::String (rest.substr (k)).trim();
    const bool parenthesised = body.startsWithChar ('(');
    body = glueSpiceAssignments (body.removeCharacters ("()"));
    auto words = juce::StringArray::fromTokens (body, " \t,", "");
    words.removeEmptyStrings();
    juce::StringArray kept;
    for (auto& w : words)
    {
        // Once the parentheses are gone, a word starting with "$" would begin an in-line comment: so it ends here.
        if (w.startsWithChar ('$'))
            break;
        const int eq = w.indexOfChar ('=');
        if (eq < 0)
        {
            kept.add (w);
            continue;
        }
        if (eq == 0 || w.lastIndexOfChar ('=') != eq)
            continue;  // a value without a name, or a word that would glue itself to the next
        const auto value = w.substring (eq + 1);
        double number = 0.0;
        if (parseSpiceNumber (value, number) || value.startsWithChar ('{') || value.startsWithChar ('\''))
            kept.add (w);
    }
    juce::String out = ".model " + name + " " + type;
    if (kept.isEmpty())
        return out;
    return parenthesised ? out + "(" + kept.joinIntoString (" ") + ")" : out + " " + kept.joinIntoString (" ");
}

namespace
{
// The lines of a text, split at "\n", "\r\n" and "\r"; an empty text is one empty line. Stops after `most` lines.
juce::StringArray physicalLines (const juce::String& text, int most)
{
    juce::StringArray lines;
    const auto s = text.toStdString();
    size_t start = 0;
    for (size_t i = 0; i <= s.size() && lines.size() < most; ++i)
    {
        if (i < s.size() && s[i] != '\n' && s[i] != '\r')
            continue;
        lines.add (juce::String (s.substr (start, i - start)));
        if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return lines;
}

bool isCommentLine (const juce::String& trimmed)
{
    return trimmed.isEmpty() || trimmed.startsWithChar ('*') || trimmed.startsWithChar (';')
        || trimmed.startsWithChar ('$');
}

juce::String excerpt (const juce::String& line)
{
    return line.length() > 60 ? line.substring (0, 60) + "..." : line;
}

bool isPredefinedFunctionLine (const juce::String& line)
{
    const auto compact = line.removeCharacters (" \t");
    for (auto& predefined : spicePredefinedFunctions())
        if (compact.equalsIgnoreCase (predefined.removeCharacters (" \t")))
            return true;
    return false;
}

// The functions of the simulator itself: a deck may not define a function under one of these names.
juce::StringArray nativeFunctionNames()
{
    juce::StringArray names (knownFunctions());
    for (auto& line : spicePredefinedFunctions())
        names.removeString (line.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf ("(", false, false),
                            true);
    names.addArray ({ "v", "i" });
    return names;
}

juce::String tooLong (const juce::String& line)
{
    return "a netlist line is longer than " + juce::String (spice_deck_limits::maxLineLength)
         + " characters: " + excerpt (line);
}

// Reads the caller's lines as the simulator reads a netlist: the first line is the title (a caller line may hold
// several lines); comment lines go first, then in-line comments; a "+" line continues the last line that is left.
// False with `error` set when the deck is too large or a continuation has no line to continue.
bool readDeckLines (const juce::StringArray& callerLines, juce::String& title, juce::StringArray& lines,
                    juce::String& error)
{
    juce::StringArray physical;
    size_t characters = 0;
    for (int i = 0; i < callerLines.size(); ++i)
    {
        characters += callerLines[i].getNumBytesAsUTF8();
        if (characters > (size_t) spice_deck_limits::maxCharacters || physical.size() > spice_deck_limits::maxLines)
        {
            error = "the netlist is larger than " + juce::String (spice_deck_limits::maxLines) + " lines or "
                  + juce::String (spice_deck_limits::maxCharacters / 1024) + " kB";
            return false;
        }
        auto split = physicalLines (callerLines[i], spice_deck_limits::maxLines + 2 - physical.size());
        if (i == 0)
        {
            title = split[0];
            split.remove (0);
        }
        physical.addArray (split);
    }
    if (physical.size() > spice_deck_limits::maxLines)
    {
        error = "the netlist is larger than " + juce::String (spice_deck_limits::maxLines) + " lines";
        return false;
    }

    for (auto& p : physical)
    {
        const auto t = p.trim();
        if (isCommentLine (t))
            continue;
        const auto line = stripSpiceInlineComment (t);
        if (! line.startsWithChar ('+'))
            lines.add (line);
        else if (lines.isEmpty())
        {
            error = "a continuation line (\"+\") follows no line it could continue: " + excerpt (line);
            return false;
        }
        else
        {
            auto& last = lines.getReference (lines.size() - 1);
            // Joined, a "$" right after the "+" follows white space: it then starts a comment as well.
            last = stripSpiceInlineComment ((last + " " + line.substring (1).trim()).trimEnd());
            if (last.length() > spice_deck_limits::maxLineLength)
            {
                error = tooLong (last);
                return false;
            }
        }
    }
    return true;
}
} // namespace

bool prepareSpiceDeck (const juce::StringArray& callerLines, spice_prepared_deck& deck, juce::String& error)
{
    deck = {};
    if (callerLines.isEmpty())
    {
        error = "the netlist is empty";
        return false;
    }
    juce::String title;
    juce::StringArray lines;
    if (! readDeckLines (callerLines, title, lines, error))
        return false;

    juce::StringArray parameters, functions, body;
    int subcircuitDepth = 0;
    for (auto& line : lines)
    {
        if (line.length() > spice_deck_limits::maxLineLength)
        {
            error = tooLong (line);
            return false;
        }
        const int bad = findForbiddenSpiceCharacter (line);
        if (bad >= 0)
        {
            error = "a netlist line holds a control character or one outside plain ASCII at position "
                  + juce::String (bad + 1) + ": " + excerpt (line.substring (0, bad));
            return false;
        }
        const auto form = classifySpiceLine (line);
        switch (form.kind)
        {
            case spice_line_kind::comment:
            case spice_line_kind::ignored:
                continue;
            case spice_line_kind::refused:
                error = form.problem + ": " + excerpt (line);
                return false;
            case spice_line_kind::analysis:
                deck.analyses.ac = deck.analyses.ac || form.keyword == ".ac";
                deck.analyses.dc = deck.analyses.dc || form.keyword == ".dc";
                deck.analyses.op = deck.analyses.op || form.keyword == ".op";
                deck.analyses.pz = deck.analyses.pz || form.keyword == ".pz";
                continue;
            case spice_line_kind::element:
                if (subcircuitDepth == 0)
                    deck.elementNames.add (wordAfter (line.toLowerCase(), 0));
                body.add (line);
                continue;
            case spice_line_kind::card:
                break;
        }
        if (form.keyword == ".subckt")
            ++subcircuitDepth;
        else if (form.keyword == ".ends")
            subcircuitDepth = juce::jmax (0, subcircuitDepth - 1);
        else if (form.keyword == ".param")
        {
            for (auto& w : juce::StringArray::fromTokens (glueSpiceAssignments (line.substring (6)), " \t,", "{}'"))
                if (w.containsChar ('='))
                    parameters.add (w.upToFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (form.keyword == ".func")
        {
            // A deck printed from a prepared one carries the predefined functions: they are added anyway.
            if (isPredefinedFunctionLine (line))
                continue;
            functions.add (line.substring (5).trim().upToFirstOccurrenceOf ("(", false, false).trim());
        }
        body.add (form.keyword == ".model" ? sanitiseModelLine (line) : line);
    }
    if (deck.elementNames.isEmpty())
    {
        error = "the netlist holds no circuit element";
        return false;
    }

    // Bounds on what the simulator expands before it starts.
    auto problem = checkSubcircuitExpansion (body);
    if (problem.isEmpty())
    {
        juce::StringArray withPredefined (spicePredefinedFunctions());
        withPredefined.addArray (body);
        problem = checkFunctionDefinitions (withPredefined, nativeFunctionNames());
    }
    if (problem.isNotEmpty())
    {
        error = problem;
        return false;
    }

    for (auto& line : body)
    {
        if (line.startsWithIgnoreCase (".func"))
            continue;
        const auto unknown = findUnresolvedExpressionName (line, parameters, functions);
        if (unknown.isNotEmpty())
        {
            error = "unresolved expression \"" + unknown + "\" in the netlist line: " + line;
            return false;
        }
    }

    deck.lines.add (spiceDeckTitle (title));
    deck.lines.addArray (spicePredefinedFunctions());
    deck.lines.add (".options savecurrents");
    deck.lines.addArray (body);
    deck.lines.add (".end");
    return true;
}
} // namespace tubeforge
