#include "circuits/spice/simulator/deck.h"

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
bool startsWithWord (const juce::String& lowerLine, const char* word)
{
    if (! lowerLine.startsWith (word))
        return false;
    const auto next = lowerLine[(int) std::strlen (word)];
    return next == 0 || juce::CharacterFunctions::isWhitespace (next) || next == '(';
}

bool isOneOf (const juce::String& lowerLine, std::initializer_list<const char*> words)
{
    for (auto* w : words)
        if (startsWithWord (lowerLine, w))
            return true;
    return false;
}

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

bool isIdentifierStart (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c) || c == '_';
}

bool isIdentifierChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_';
}

// Checks one expression; returns the first unknown name.
juce::String checkExpression (const juce::String& expr, const juce::StringArray& parameters,
                              const juce::StringArray& functions)
{
    const int n = expr.length();
    int i = 0;
    while (i < n)
    {
        const auto c = expr[i];
        if (juce::CharacterFunctions::isDigit (c) || (c == '.' && i + 1 < n && juce::CharacterFunctions::isDigit (expr[i + 1])))
        {
            // A number with its exponent and suffix letters.
            while (i < n && (juce::CharacterFunctions::isDigit (expr[i]) || expr[i] == '.'))
                ++i;
            if (i < n && (expr[i] == 'e' || expr[i] == 'E') && i + 1 < n
                && (juce::CharacterFunctions::isDigit (expr[i + 1])
                    || ((expr[i + 1] == '+' || expr[i + 1] == '-') && i + 2 < n
                        && juce::CharacterFunctions::isDigit (expr[i + 2]))))
            {
                i += 2;
                while (i < n && juce::CharacterFunctions::isDigit (expr[i]))
                    ++i;
            }
            while (i < n && juce::CharacterFunctions::isLetter (expr[i]))
                ++i;
            continue;
        }
        if (isIdentifierStart (c))
        {
            const int start = i;
            while (i < n && isIdentifierChar (expr[i]))
                ++i;
            const auto name = expr.substring (start, i);
            int j = i;
            while (j < n && juce::CharacterFunctions::isWhitespace (expr[j]))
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
    const int n = line.length();
    for (int i = 0; i < n; ++i)
    {
        const auto open = line[i];
        if (open != '{' && open != '\'')
            continue;
        const juce::juce_wchar close = open == '{' ? '}' : '\'';
        int depth = 1;
        int j = i + 1;
        for (; j < n; ++j)
        {
            if (open == '{' && line[j] == '{')
                ++depth;
            else if (line[j] == close && --depth == 0)
                break;
        }
        if (j >= n)
            return line.substring (i);  // an expression that never closes
        auto unknown = checkExpression (line.substring (i + 1, j), parameters, functions);
        if (unknown.isNotEmpty())
            return unknown;
        i = j;
    }
    return {};
}

juce::String sanitiseModelLine (const juce::String& line)
{
    // ".model NAME TYPE(p=v ...)" or ".model NAME TYPE p=v ..."
    auto rest = line.trim().substring (6).trimStart();
    int k = 0;
    while (k < rest.length() && ! juce::CharacterFunctions::isWhitespace (rest[k]))
        ++k;
    const auto name = rest.substring (0, k);
    rest = rest.substring (k).trimStart();
    k = 0;
    while (k < rest.length() && juce::CharacterFunctions::isLetterOrDigit (rest[k]))
        ++k;
    const auto type = rest.substring (0, k);
    auto body = rest.substring (k).trim();
    const bool parenthesised = body.startsWithChar ('(');
    body = body.removeCharacters ("()");
    // Glue "name = value" into one word.
    while (body.contains (" =") || body.contains ("= ") || body.contains ("\t=") || body.contains ("=\t"))
        body = body.replace (" =", "=").replace ("= ", "=").replace ("\t=", "=").replace ("=\t", "=");
    auto words = juce::StringArray::fromTokens (body, " \t,", "");
    words.removeEmptyStrings();
    juce::StringArray kept;
    for (auto& w : words)
    {
        const int eq = w.indexOfChar ('=');
        if (eq < 0)
        {
            kept.add (w);
            continue;
        }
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

bool prepareSpiceDeck (const juce::StringArray& callerLines, spice_prepared_deck& deck, juce::String& error)
{
    deck = {};
    if (callerLines.isEmpty())
    {
        error = "the netlist is empty";
        return false;
    }

    // Join continuation lines; line breaks inside a caller line split it.
    juce::StringArray lines;
    for (int i = 1; i < callerLines.size(); ++i)
    {
        juce::StringArray parts;
        parts.addLines (callerLines[i]);
        for (auto& part : parts)
        {
            const auto t = part.trim();
            if (t.startsWithChar ('+') && ! lines.isEmpty())
                lines.getReference (lines.size() - 1) += " " + t.substring (1).trim();
            else
                lines.add (t);
        }
    }

    juce::StringArray parameters, functions, body;
    bool inControl = false;
    int subcircuitDepth = 0;
    for (auto line : lines)
    {
        // Inline comments (";" or a "$" after white space) end the line.
        for (auto* marker : { ";", " $", "\t$" })
            if (line.contains (marker))
                line = line.upToFirstOccurrenceOf (marker, false, false).trimEnd();
        const auto lower = line.toLowerCase();
        if (line.isEmpty() || line.startsWithChar ('*') || line.startsWithChar (';') || line.startsWithChar ('$'))
            continue;
        if (inControl)
        {
            inControl = ! startsWithWord (lower, ".endc");
            continue;
        }
        if (startsWithWord (lower, ".control"))
        {
            inControl = true;
            continue;
        }
        if (isOneOf (lower, { ".include", ".inc", ".lib", ".incl" }))
        {
            error = "file inclusion is not supported in netlists: " + line;
            return false;
        }
        if (startsWithWord (lower, ".ac"))
            deck.analyses.ac = true;
        else if (startsWithWord (lower, ".dc"))
            deck.analyses.dc = true;
        else if (startsWithWord (lower, ".op"))
            deck.analyses.op = true;
        else if (startsWithWord (lower, ".pz"))
            deck.analyses.pz = true;
        if (isOneOf (lower, { ".ac", ".dc", ".op", ".pz", ".tran", ".noise", ".tf", ".sens", ".disto", ".four",
                              ".print", ".plot", ".probe", ".save", ".meas", ".measure", ".width", ".options",
                              ".option", ".opt", ".temp", ".end", ".endl" }))
            continue;
        if (startsWithWord (lower, ".subckt"))
            ++subcircuitDepth;
        else if (startsWithWord (lower, ".ends"))
            subcircuitDepth = juce::jmax (0, subcircuitDepth - 1);
        else if (startsWithWord (lower, ".param"))
        {
            auto assignments = line.substring (6).replace (" =", "=").replace ("= ", "=");
            for (auto& w : juce::StringArray::fromTokens (assignments, " \t,", "{}'"))
                if (w.containsChar ('='))
                    parameters.add (w.upToFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (startsWithWord (lower, ".func"))
            functions.add (line.substring (5).trim().upToFirstOccurrenceOf ("(", false, false).trim());
        else if (startsWithWord (lower, ".model"))
        {
            body.add (sanitiseModelLine (line));
            continue;
        }
        else if (! lower.startsWithChar ('.') && subcircuitDepth == 0)
            deck.elementNames.add (wordAfter (lower, 0));
        body.add (line);
    }
    if (deck.elementNames.isEmpty())
    {
        error = "the netlist holds no circuit element";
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

    auto title = callerLines[0].trim();
    deck.lines.add (title.isEmpty() ? juce::String ("* netlist") : title);
    deck.lines.addArray (spicePredefinedFunctions());
    deck.lines.add (".options savecurrents");
    deck.lines.addArray (body);
    deck.lines.add (".end");
    return true;
}
} // namespace tubeforge
