// spicecircuit<T>: subcircuit instances expanded from the model library into a deck, their nodes and names mapped.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/digital/digitalcommon.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/simulator/modellibrary.h"

namespace tubeforge
{
namespace
{
// Several library entries can share a subcircuit name, so an entry that matches but lacks the key
// is passed over and the search goes on. The first entry with both decides; the fallback is
// returned only at the end of the library.
double spiceModelParameter (const juce::String& subcircuit, const juce::String& key, double fallback)
{
    for (int i = 0;; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            return fallback;
        if (m->subcircuitName.equalsIgnoreCase (subcircuit) && m->parameters.containsKey (key))
            return m->parameters.getValue (key, {}).getDoubleValue();
    }
}

// Turns a node of the library text into a node of the deck. With pins P G K, nodes N1 N2 0 and
// instance V1a, "g" becomes N2, "K" becomes 0 and the internal node "7" becomes "7.V1a", which
// keeps two instances apart. Ground stays "0", and a pin beyond the given nodes yields an empty
// name.
juce::String mapSubcircuitNode (const juce::String& node, const juce::String& instance, const spice_model& entry,
                                const juce::StringArray& nodes)
{
    if (node == "0")
        return node;
    for (int i = 0; i < entry.pins.size(); ++i)
        if (entry.pins[i].equalsIgnoreCase (node))
            return i < nodes.size() ? nodes[i] : juce::String();
    return node + "." + instance;
}

// Maps the nodes of every V(a) and V(a,b) reference of a behavioural or controlled-source line. The walk goes over
// the line's bytes (juce::String indexes UTF-8 text from its start at every step): the characters it looks for are
// ASCII, which no byte of a longer UTF-8 sequence equals, so positions found are those of the characters. A line,
// instance or node with other characters keeps the walk by characters, whose end bound counts characters.
juce::String mapNodeReferences (juce::String l, const juce::String& instance, const spice_model& entry,
                                const juce::StringArray& nodes)
{
    std::string s (l.toRawUTF8());
    auto ascii = [] (const juce::String& text) {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p >= 0x80)
                return false;
        return true;
    };
    if (! ascii (l) || ! ascii (instance) || ! std::all_of (nodes.begin(), nodes.end(), ascii))
    {
        for (int j = 1; j < l.length() - 3; ++j)
        {
            if ((l[j] != 'V' && l[j] != 'v') || l[j + 1] != '(')
                continue;
            const int close = l.indexOf (j, ")");
            if (close < 0)
                break;
            // A comma counts only inside the same brackets. In "=V(a)+V(b,c)" the first reference
            // closes at 4 and the next comma is at 9, so it is taken as a single node.
            const int comma = l.indexOf (j, ",");
            if (j < comma && comma < close)
            {
                // The second node is replaced before the first: a change of length there leaves
                // `comma` valid, while replacing the first would shift it.
                const auto second = mapSubcircuitNode (l.substring (comma + 1, close), instance, entry, nodes);
                l = l.substring (0, comma + 1) + second + l.substring (close);
                const auto first = mapSubcircuitNode (l.substring (j + 2, comma), instance, entry, nodes);
                l = l.substring (0, j + 2) + first + l.substring (comma);
            }
            else
            {
                const auto only = mapSubcircuitNode (l.substring (j + 2, close), instance, entry, nodes);
                l = l.substring (0, j + 2) + only + l.substring (close);
            }
        }
        return l;
    }
    auto node = [&] (size_t from, size_t to) {
        return mapSubcircuitNode (juce::String (s.data() + from, to - from), instance, entry, nodes).toStdString();
    };
    // Signed, because size() - 3 would wrap to a huge unsigned number for a line under three
    // bytes; here the loop does not start. The bound is read again at each step, since
    // replacements change the length.
    for (size_t j = 1; (std::ptrdiff_t) j < (std::ptrdiff_t) s.size() - 3; ++j)
    {
        if ((s[j] != 'V' && s[j] != 'v') || s[j + 1] != '(')
            continue;
        const size_t close = s.find (')', j);
        if (close == std::string::npos)
            break;
        const size_t comma = s.find (',', j);
        if (comma != std::string::npos && j < comma && comma < close)
        {
            const auto second = node (comma + 1, close);
            s = s.substr (0, comma + 1) + second + s.substr (close);
            const auto first = node (j + 2, comma);
            s = s.substr (0, j + 2) + first + s.substr (comma);
        }
        else
        {
            const auto only = node (j + 2, close);
            s = s.substr (0, j + 2) + only + s.substr (close);
        }
    }
    return juce::String (s);
}
} // namespace

// Adds one more copy of an instance under names of its own, so that it shares no internal node
// with other copies: for V1a, device 2, probe 0, "7.V1a" becomes "7.V1a_2_0". The copy is expanded
// into a separate list first, so the renaming cannot touch lines already in the deck.
template <typename T>
void spicecircuit<T>::expandProbeCopy (juce::StringArray& deckLines, const juce::String& instance,
                                       const juce::StringArray& nodes, const juce::String& modelName, int device,
                                       int probe, bool& complete)
{
    juce::StringArray expanded;
    expandSubcircuit (expanded, "X" + instance + " " + nodes.joinIntoString (" ") + " " + modelName, "dc", false, complete);
    const juce::String suffix = "." + instance;
    for (auto& l : expanded)
        l = l.replace (suffix, suffix + "_" + juce::String (device) + "_" + juce::String (probe), true);
    deckLines.addArray (expanded);
}

// Expands the instance into a scratch list and keeps its capacitor lines, already mapped to deck
// nodes. Whether the expansion was complete is not passed on, and a missing model gives an empty
// list.
template <typename T>
juce::StringArray spicecircuit<T>::electrodeCapacitanceLines (const juce::String& instanceLine)
{
    juce::StringArray expanded, lines;
    bool complete = true;
    expandSubcircuit (expanded, instanceLine, "dc", false, complete);
    for (const auto& l : expanded)
        if (l.startsWithIgnoreCase ("c"))
            lines.add (l);
    return lines;
}

// Writes the library lines of one instance into the deck. In "XV1a N1 N2 N3 type" the first letter
// is dropped to give V1a and the middle tokens are its nodes; the last token is compared only with
// relay2. The model's name comes from the parameter called V1a, so changing that parameter swaps
// the device. `complete` is only ever cleared here, so the caller sets it to true beforehand.
template <typename T>
void spicecircuit<T>::expandSubcircuit (juce::StringArray& deckLines, const juce::String& instanceLine,
                                        const juce::String& variant, bool withSlew, bool& complete)
{
    const auto tokens = splitAtWhiteSpace (instanceLine);
    if (tokens.size() < 2)
        return;
    const juce::String instance = tokens[0].substring (1);
    juce::StringArray nodes;
    for (int i = 1; i < tokens.size() - 1; ++i)
        nodes.add (tokens[i]);
    const juce::String last = tokens[tokens.size() - 1];

    if (last.equalsIgnoreCase ("relay2"))
    {
        // The relay becomes a small resistor from the selected contact to the third node: "XK1 a b
        // c relay2" with K1_SWITCH at 1 gives "R.K1 b c 0.001". Another position, or fewer than
        // three nodes, adds no line.
        const int position = static_cast<int> (this->getParameterValue (instance + "_SWITCH"));
        if (nodes.size() >= 3 && (position == 0 || position == 1))
            deckLines.add ("R." + instance + " " + nodes[position] + " " + nodes[2] + " 0.001");
        return;
    }

    const juce::String modelName = getParameter (instance).toString();
    if (modelName.isEmpty())
        return;
    const spice_model* entry = nullptr;
    // Both the model name and the variant must match; the first such entry ends the search.
    for (int i = 0; entry == nullptr; ++i)
    {
        const spice_model* m = getSpiceModel (i);
        if (m == nullptr)
            break;
        if (m->modelName.equalsIgnoreCase (modelName) && m->variant.equalsIgnoreCase (variant))
            entry = m;
    }
    if (entry == nullptr)
    {
        reportOnce ("Could not find Spice source code for subcircuit: " + modelName
                    + ". The preset will be in an undetermined state.");
        complete = false;
        return;
    }

    if (withSlew)
    {
        const double fs = this->sampleRate;
        // Concerns an instance only if one of its nodes is the output or its marker. Without a
        // positive slew rate in the library the limiter is left as it is, and an enabled limiter
        // that already has the rate is not set up again.
        auto setSlew = [&] (slewlimiter<T>& limiter, const char* out, const char* marker) {
            if (! nodes.contains (out) && ! nodes.contains (marker))
                return;
            const double rate = spiceModelParameter (modelName, "slewrate", -1.0);
            if (rate > 0.0 && ! (limiter.enabled && limiter.slewRate == rate))
            {
                optionalScopedLock l (this->circuitLock);
                limiter.setup (fs, rate);
            }
        };
        setSlew (modelA.slewA, "OutA", "SlewRateOutA");
        setSlew (modelA.slewB, "OutB", "SlewRateOutB");
    }

    const spice_model* byName = findSpiceModelBySubcircuit (modelName);
    const bool opamp = byName != nullptr && byName->kind.equalsIgnoreCase ("opamp");
    for (const auto& libraryLine : entry->lines)
    {
        auto t = splitAtWhiteSpace (libraryLine);
        if (t.isEmpty())
            continue;
        // Element names get the instance as a suffix so that two instances do not clash;
        // directives, which begin with a dot, keep their first word.
        if (! t[0].startsWith ("."))
            t.set (0, t[0] + "." + instance);
        const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase (t[0][0]);
        auto mapAt = [&] (int i) {
            if (i < t.size())
                t.set (i, mapSubcircuitNode (t[i], instance, *entry, nodes));
        };
        if (c == 'r' || c == 'c' || c == 'l' || c == 'd' || c == 'b')
            mapAt (1), mapAt (2);
        else if (c == 'g' || c == 'e')
        {
            mapAt (1), mapAt (2);
            // Tokens 3 and 4 are the controlling nodes, except in the "value" form, where an
            // expression follows and mapNodeReferences maps the nodes inside it.
            if (t.size() > 3 && ! t[3].startsWithIgnoreCase ("value"))
                mapAt (3), mapAt (4);
        }
        juce::String l = t.joinIntoString (" ");
        if (c == 'b' || c == 'e' || c == 'g')
            l = mapNodeReferences (l, instance, *entry, nodes);
        if (opamp && l.containsChar ('{') && l.containsChar ('}'))
        {
            // Only the first pair of braces is worked out. With a library parameter gain of 100,
            // "{gain*2}" becomes "100*2" and the deck receives the number 200 in place of the
            // braces.
            const int open = l.indexOfChar ('{');
            const int close = l.indexOfChar (open, '}');
            if (close > open)
            {
                juce::String expression = l.substring (open + 1, close);
                juce::StringArray keys, values;
                for (int i = 0;; ++i)
                {
                    const spice_model* m = getSpiceModel (i);
                    if (m == nullptr)
                        break;
                    if (! m->subcircuitName.equalsIgnoreCase (modelName))
                        continue;
                    for (const auto& k : m->parameters.getAllKeys())
                    {
                        // Keys are compared without regard to case, and a later library entry
                        // overrides an earlier one, unlike in spiceModelParameter, where the first
                        // entry wins.
                        const int at = keys.indexOf (k, true);
                        if (at >= 0)
                            values.set (at, m->parameters[k]);
                        else
                            keys.add (k), values.add (m->parameters[k]);
                    }
                }
                for (int k = 0; k < keys.size(); ++k)
                    expression = expression.replace (keys[k], values[k]);
                juce::StringArray unresolved;
                const double value = evaluateExpression (expression, modelA.definition.components, nullptr, nullptr,
                                                         &unresolved);
                // The line is still written with the number obtained, but the deck is marked as
                // incomplete.
                if (! unresolved.isEmpty())
                    complete = false;
                l = l.substring (0, open) + formatDeckNumber (value) + l.substring (close + 1);
            }
        }
        deckLines.add (l);
    }
}

// Instantiated for both number types, because the bodies are visible only in this source file.
template void spicecircuit<float>::expandSubcircuit (juce::StringArray&, const juce::String&, const juce::String&, bool, bool&);
template juce::StringArray spicecircuit<float>::electrodeCapacitanceLines (const juce::String&);
template void spicecircuit<float>::expandProbeCopy (juce::StringArray&, const juce::String&, const juce::StringArray&,
                                                    const juce::String&, int, int, bool&);
template void spicecircuit<double>::expandSubcircuit (juce::StringArray&, const juce::String&, const juce::String&, bool, bool&);
template juce::StringArray spicecircuit<double>::electrodeCapacitanceLines (const juce::String&);
template void spicecircuit<double>::expandProbeCopy (juce::StringArray&, const juce::String&, const juce::StringArray&,
                                                    const juce::String&, int, int, bool&);
} // namespace tubeforge
