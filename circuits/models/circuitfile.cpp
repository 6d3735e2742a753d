/*
 * Turns the text of a circuit file into a circuit_file, and later copies that into a circuit.
 * parseCircuitFile has the text split into sections, gives each to its reader, then checks the
 * required sections and the name, and derives the dc and reduced netlists when the file has none.
 * The readers stop at the first mistake and return false with a message that carries the line.
 * applyCircuitFile hands over the finished definition and then sets the switches to their starting
 * positions.
 */
#include "circuits/models/circuitfile.h"

#include "circuits/spice/simulator/sectionfile.h"
#include "framework/circuit.h"

#include <map>

namespace tubeforge
{
namespace
{
// These are the spellings a file may use after "kind", matched exactly; a new circuitKind needs a
// row here before a file can name it.
const std::map<juce::String, circuitKind>& kindNames()
{
    static const std::map<juce::String, circuitKind> names {
        { "none", circuitKind::none },
        { "linear", circuitKind::linear },
        { "tubeStage", circuitKind::tubeStage },
        { "softClip", circuitKind::softClip },
        { "diode", circuitKind::diode },
        { "opAmp", circuitKind::opAmp },
        { "unusedDiodeLike", circuitKind::unusedDiodeLike },
        { "linearTubeBias", circuitKind::linearTubeBias },
        { "powerStage", circuitKind::powerStage },
        { "supply", circuitKind::supply },
        { "diodeSwitch", circuitKind::diodeSwitch },
        { "allPassSweep", circuitKind::allPassSweep },
        { "transistorStage", circuitKind::transistorStage },
    };
    return names;
}

// Returns a pointer into d, or null for an unknown name. The table holds addresses inside this
// particular d, so it is rebuilt on each call and cannot be static.
bool* flagNamed (circuit_definition& d, const juce::String& name)
{
    const std::pair<const char*, bool*> flags[] = {
        { "hasInA", &d.hasInA },
        { "hasInB", &d.hasInB },
        { "hasOutA", &d.hasOutA },
        { "hasOutB", &d.hasOutB },
        { "hasOutC", &d.hasOutC },
        { "hasOutD", &d.hasOutD },
        { "hasOutE", &d.hasOutE },
        { "hasTransferCurves", &d.hasTransferCurves },
        { "hasDirectInA", &d.hasDirectInA },
        { "hasDirectInB", &d.hasDirectInB },
        { "jitterFromFirstAttempt", &d.jitterFromFirstAttempt },
        { "broadcastsOutputImpedance", &d.broadcastsOutputImpedance },
    };
    for (auto& [n, flag] : flags)
        if (name == n)
            return flag;
    return nullptr;
}

// Must agree with parseCircuitFile, which takes the raw text of these three section types and the
// parsed fields of the others.
bool isNetlistSection (const juce::String& type)
{
    return type == "ac" || type == "dc" || type == "reduced";
}

// Reads the [circuit] section.
bool readCircuit (const section_file& f, const file_section& s, circuit_file& c, juce::String& error)
{
    auto& d = c.definition;
    juce::StringArray seen;
    juce::StringArray categories;
    for (const auto& field : s.fields)
    {
        const auto& key = field.key;
        const auto& value = field.value;
        // These keys add to a list, so they may recur; a second line with another key would
        // silently replace the first and is refused.
        const bool repeatable = key == "category" || key == "node-pair" || key == "live-update" || key == "options";
        if (! repeatable && seen.contains (key))
        {
            error = f.errorAt (field.line, "\"" + key + "\" is given twice");
            return false;
        }
        seen.add (key);
        if (key == "name")
            c.name = value;
        else if (key == "kind")
        {
            const auto it = kindNames().find (value);
            if (it == kindNames().end())
            {
                error = f.errorAt (field.line, "unknown kind \"" + value + "\"");
                return false;
            }
            d.kind = static_cast<std::int32_t> (it->second);
        }
        else if (key == "flags")
        {
            // A flag can only be switched on here; one that is not listed keeps the default of
            // circuit_definition.
            for (const auto& word : splitWords (value))
            {
                bool* flag = flagNamed (d, word);
                if (flag == nullptr)
                {
                    error = f.errorAt (field.line, "unknown flag \"" + word + "\"");
                    return false;
                }
                *flag = true;
            }
        }
        else if (key == "inputs" || key == "outputs")
        {
            // The whole list stands on one line, since the key may not be repeated. The key itself
            // completes the message, as in "at most eight inputs".
            const auto pins = splitWords (value);
            if (pins.size() > 8)
            {
                error = f.errorAt (field.line, "a circuit has at most eight " + key);
                return false;
            }
            (key == "inputs" ? d.inputPins : d.outputPins) = pins;
        }
        else if (key == "keywords")
            c.keywords = value;
        else if (key == "category")
            categories.add (value);
        else if (key == "description")
            c.description = value;
        else if (key == "version")
            c.version = value;
        else if (key == "creator")
        {
            c.creator = value;
            c.creatorLine = field.line;
        }
        else if (key == "options")
            d.analysisOptions.addArray (splitWords (value));
        else if (key == "node-pair" || key == "live-update")
        {
            const auto words = splitWords (value);
            if (words.size() != 2)
            {
                error = f.errorAt (field.line, "\"" + key + "\" takes two words");
                return false;
            }
            appendStringPair (key == "node-pair" ? d.outputNodePairs : d.liveUpdatePaths,
                              makeStringPair (words[0], words[1]));
        }
        else
        {
            error = f.errorAt (field.line, "unknown key \"" + key + "\" in [circuit]");
            return false;
        }
    }
    c.categories = categories.joinIntoString ("\n");
    // The kind is checked by its key because the stored number cannot tell an explicit kind from
    // the default. The name is checked by its content, so an empty "name" line fails too.
    if (c.name.isEmpty() || ! seen.contains ("kind"))
    {
        error = f.errorAt (s.line, "[circuit] gives at least the name and the kind");
        return false;
    }
    return true;
}

// One line of [components]: "NAME = NUMBER [taper NUMBER]", "NAME = model MODELNAME", "NAME = text TEXT",
// "<MEASURE> = EXPRESSION"; a quoted value is always a text.
bool readComponent (const section_file& f, const section_field& field, circuit_definition& d, juce::String& error)
{
    circuit_component c;
    c.name = field.key;
    const auto& value = field.value;
    // Tested before the "model" and "text" prefixes, so a quoted "model X" is stored whole, while
    // the unquoted form stores just X.
    if (c.name.startsWithChar ('<') || field.quoted)
    {
        if (c.name.startsWithChar ('<') && ! c.name.endsWithChar ('>'))
        {
            error = f.errorAt (field.line, "a measure's name ends with \">\"");
            return false;
        }
        c.text = value;
    }
    else if (value.startsWith ("model ") || value.startsWith ("text "))
        c.text = value.fromFirstOccurrenceOf (" ", false, false).trim();
    else
    {
        const auto words = splitWords (value);
        // "250000 taper 0.5" makes three words and sets value and taper; a lone "250000" sets the
        // value and leaves the taper at its default. Two words, or a different middle word, are
        // refused.
        const bool tapered = words.size() == 3 && words[1] == "taper";
        if (! ((words.size() == 1 || tapered) && parseDataNumber (words[0], c.value)
               && (! tapered || parseDataNumber (words[2], c.taper))))
        {
            error = f.errorAt (field.line, "expected \"" + c.name
                                               + " = NUMBER [taper NUMBER]\", \"model NAME\" or \"text TEXT\", not \""
                                               + value + "\"");
            return false;
        }
    }
    // Measures and the "model" and "text" forms need a text. An ordinary component with an empty
    // quoted value passes and is added with an empty text.
    if (c.text.isEmpty() && (c.name.startsWithChar ('<') || value.startsWith ("model ") || value.startsWith ("text ")))
    {
        error = f.errorAt (field.line, "\"" + c.name + "\" has an empty text");
        return false;
    }
    d.addComponent (c);
    return true;
}

// A [switch NAME] section: "start = N" and "position N = NAMES" for N from 0 to 3.
bool readSwitch (const section_file& f, const file_section& s, circuit_file& c, juce::String& error)
{
    if (s.arguments.size() != 1)
    {
        error = f.errorAt (s.line, "a switch section is [switch NAME]");
        return false;
    }
    // A position the section does not mention keeps an empty text, and a section without "start"
    // begins at position 0.
    juce::String texts[circuit_switch::positions];
    int start = 0;
    juce::StringArray seen;
    for (const auto& field : s.fields)
    {
        if (seen.contains (field.key))
        {
            error = f.errorAt (field.line, "\"" + field.key + "\" is given twice");
            return false;
        }
        seen.add (field.key);
        double number = 0.0;
        const auto words = splitWords (field.key);
        if (field.key == "start")
        {
            // The comparison with the integer part refuses fractions: 1.5 differs from 1, while 2
            // passes.
            if (! parseDataNumber (field.value, number) || number != (int) number || number < 0
                || number >= circuit_switch::positions)
            {
                error = f.errorAt (field.line, "a switch starts at a position from 0 to 3");
                return false;
            }
            start = (int) number;
        }
        else if (words.size() == 2 && words[0] == "position" && parseDataNumber (words[1], number) && number >= 0
                 && number < circuit_switch::positions && number == (int) number)
            texts[(int) number] = field.value;
        else
        {
            error = f.errorAt (field.line, "expected \"start = N\" or \"position N = NAMES\" (N from 0 to 3)");
            return false;
        }
    }
    // Each section adds one switch and one start together, because applyCircuitFile pairs the two
    // lists by index.
    c.definition.addSwitch (circuit_switch (s.arguments[0], texts[0], texts[1], texts[2], texts[3]));
    c.switchStarts.push_back (start);
    return true;
}
} // namespace

bool parseCircuitFile (const juce::String& path, const char* data, std::size_t size, circuit_file& c,
                       juce::String& error)
{
    // A reused object must not carry anything over from an earlier file. After a failure it may be
    // partly filled, so callers should use it only when the result is true.
    c = {};
    c.path = path;
    section_file f;
    if (! readSectionFile (path, data, size, isNetlistSection, f, error))
        return false;
    juce::StringArray seen;
    auto& d = c.definition;
    for (const auto& s : f.sections)
    {
        // Switch sections may recur, one for each switch, and they alone take an argument, the
        // switch's name.
        const bool single = s.type != "switch";
        if (single && seen.contains (s.type))
        {
            error = f.errorAt (s.line, "[" + s.type + "] is given twice");
            return false;
        }
        seen.add (s.type);
        if (s.type != "switch" && ! s.arguments.isEmpty())
        {
            error = f.errorAt (s.line, "[" + s.type + "] takes no arguments");
            return false;
        }
        bool ok = true;
        if (s.type == "circuit")
            ok = readCircuit (f, s, c, error);
        else if (s.type == "components")
        {
            // Once a line fails, the short circuit skips the remaining ones, so the error text
            // stays that of the first bad line.
            for (const auto& field : s.fields)
                ok = ok && readComponent (f, field, d, error);
        }
        else if (s.type == "switch")
            ok = readSwitch (f, s, c, error);
        else if (s.type == "ac")
            d.acNetlist.text = s.text;
        else if (s.type == "dc")
            d.dcNetlist.text = s.text;
        else if (s.type == "reduced")
            d.reducedNetlist.text = s.text;
        else
        {
            error = f.errorAt (s.line, "unknown section [" + s.type + "]");
            return false;
        }
        if (! ok)
            return false;
    }
    // The [components], [switch], [dc] and [reduced] sections are optional. These two are checked
    // after the loop because sections may come in any order.
    if (! seen.contains ("circuit") || ! seen.contains ("ac"))
    {
        error = f.errorAt (1, "a class file has a [circuit] and an [ac] section");
        return false;
    }
    // "models/abc.circuit" gives "abc". Only the forward slash counts as a separator, so the path
    // must be written with it, and the comparison respects case.
    const auto stem = path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
    if (c.name != stem)
    {
        error = f.errorAt (1, "the class \"" + c.name + "\" belongs in a file named " + c.name + ".circuit");
        return false;
    }
    // Whether the section was seen decides, not whether its text is empty, so a file can give an
    // empty [dc] on purpose. The derivation waits until here because [ac] may stand later in the
    // file than other sections.
    if (! seen.contains ("dc"))
        d.dcNetlist.text = dcSweepNetlistOf (d.acNetlist.text);
    if (! seen.contains ("reduced"))
        d.reducedNetlist.text = reducedNetlistOf (d.acNetlist.text);
    return true;
}

void applyCircuitFile (const circuit_file& file, circuit_definition& definition, II_circuit& circuit)
{
    // Assigned first, since the loop reads the switch names from the new definition.
    definition = file.definition;
    // Stops at the shorter list, so a switch without a recorded start is left alone.
    for (size_t i = 0; i < file.switchStarts.size() && i < definition.switches.size(); ++i)
        circuit.storeParameter (definition.switches[i].name, file.switchStarts[i], false);
}

namespace
{
// The text without the lines for which `drop` holds; lines keep their line ends.
template <typename Predicate>
juce::String withoutLines (const juce::String& text, Predicate drop)
{
    juce::String out;
    int start = 0;
    const int length = text.length();
    while (start < length)
    {
        int end = text.indexOfChar (start, '\n');
        // The end lies just past the line feed, or at the end of the text for an unfinished last
        // line: "A\nB" is read as "A\n" and "B". It is always beyond start, so the loop ends.
        end = end < 0 ? length : end + 1;
        const auto line = text.substring (start, end);
        if (! drop (line))
            out += line;
        start = end;
    }
    return out;
}
} // namespace

juce::String reducedNetlistOf (const juce::String& acText)
{
    // In a SPICE netlist the first letter gives the element type, and C is a capacitor. The test
    // respects case and looks only at the first character, so a line starting with a small c
    // stays.
    return withoutLines (acText, [] (const juce::String& line) { return line.startsWithChar ('C'); });
}

juce::String dcSweepNetlistOf (const juce::String& acText)
{
    // The blank after the name keeps a source such as VAB from being dropped along with VA. In
    // place of the two sources, VDCINPUT drives node dcinput and is swept from 0 to 1 V in steps
    // of 0.1, which makes 11 points. The addition follows the kept text directly, so that text has
    // to end with a line feed for VDCINPUT to start its own line.
    return withoutLines (acText, [] (const juce::String& line) { return line.startsWith ("VA ") || line.startsWith ("VB "); })
           + "VDCINPUT dcinput 0 0\n.dc VDCINPUT 0 1 0.1\n";
}
} // namespace tubeforge
