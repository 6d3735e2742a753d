/*
 * Turns the text of a schematic into a list of parts and places them for drawing and mouse hits.
 * readSchematicEntry fetches the text from an archive, and readSchematic gathers one part at a
 * time from consecutive lines, using symbolKind and parseOrientation. layoutSchematic then shifts
 * the parts and computes the bounds that partContains tests, so hits need a finished layout. The
 * remaining lookups map a kind to its designator, counter and picture.
 */
#include "gui/tweak/schematicpart.h"

#include <cmath>

namespace tubeforge
{
namespace
{
struct symbolRow
{
    const char* name;
    partKind kind;
};

// Names are compared exactly, including case. Two names may share a kind, as "opamp" and
// "ideal_opamp" do; from then on the two are treated alike.
const symbolRow symbolRows[] = {
    { "res", partKind::resistor },
    { "r_adjustable", partKind::trimmer },
    { "r_pot", partKind::potentiometer },
    { "npn", partKind::npn },
    { "pnp", partKind::pnp },
    { "cap", partKind::capacitor },
    { "diode", partKind::diode },
    { "triode", partKind::triode },
    { "tetrode", partKind::tetrode },
    { "exposed_memoryblock", partKind::exposedMemoryBlock },
    { "exposed_integer", partKind::exposedInteger },
    { "exposed_float", partKind::exposedFloat },
    { "exposed_string", partKind::exposedString },
    { "exposed_textreport", partKind::exposedTextReport },
    { "tweak_parameter_transform", partKind::parameterTransform },
    { "tweak_genfilter_2nd", partKind::filter2nd },
    { "tweak_genfilter_1st", partKind::filter1st },
    { "opamp", partKind::opamp },
    { "ideal_opamp", partKind::opamp },
    { "tweak_sourcecode", partKind::sourceCode },
    { "diodebridge", partKind::diodeBridge },
    { "sine", partKind::sine },
    { "rectifier", partKind::rectifier },
    { "transformer", partKind::transformer },
    { "ind", partKind::inductor },
    { "njf", partKind::njfet },
    { "fixed_voltage", partKind::fixedVoltage },
};

// Icons and value boxes always stand upright, whatever orientation the line gives.
bool alwaysUpright (partKind k)
{
    switch (k)
    {
        case partKind::exposedMemoryBlock:
        case partKind::exposedInteger:
        case partKind::exposedFloat:
        case partKind::exposedString:
        case partKind::exposedTextReport:
        case partKind::parameterTransform:
        case partKind::filter2nd:
        case partKind::filter1st:
        case partKind::sourceCode: return true;
        default: return false;
    }
}

// A leading decimal integer: blanks, an optional sign, digits up to the first other character; no digits give 0.
// Digits past the coordinate limit only keep the value beyond it.
float numberToken (const juce::StringArray& tokens, int index)
{
    // A line that ends early reads as zeros: "WIRE 10 20" becomes a wire from 10, 20 to 0, 0.
    if (index >= tokens.size())
        return 0.0f;
    auto p = tokens[index].getCharPointer();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');
    double v = 0.0;
    while (*p >= '0' && *p <= '9')
    {
        // Once the value reaches 1e9 further digits are skipped, so a very long number cannot
        // overflow: "123456789012" stops at 1234567890. A token such as "-48px" gives -48.
        if (v < 1e9)
            v = v * 10.0 + (*p - '0');
        ++p;
    }
    return static_cast<float> (negative ? -v : v);
}

// The line's tokens, split at every space, tab or line end; one pass over the characters.
juce::StringArray splitTokens (const juce::String& line)
{
    juce::StringArray tokens;
    auto p = line.getCharPointer();
    auto start = p;
    for (;;)
    {
        const auto c = *p;
        // Each separator ends a token, so two blanks in a row give an empty token between them and
        // shift the later ones. The end of the text adds a last token too, so even an empty line
        // yields one and t[0] exists in readSchematic.
        if (c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            tokens.add (juce::String (start, p));
            if (c == 0)
                break;
            start = ++p;
        }
        else
            ++p;
    }
    return tokens;
}

// Empty tokens are joined as well, so repeated blanks inside a text survive, while a tab comes
// back as a blank.
juce::String joinFrom (const juce::StringArray& tokens, int first)
{
    juce::StringArray rest;
    for (int i = first; i < tokens.size(); ++i)
        rest.add (tokens[i]);
    return rest.joinIntoString (" ");
}

bool outOfRange (const schematicpart& p)
{
    // The negated comparison also counts a NaN as far, which a plain "greater than" would let
    // through.
    auto far = [] (float v) { return ! (std::abs (v) <= maxSchematicCoordinate); };
    return far (p.x) || far (p.y) || far (p.x2) || far (p.y2);
}
} // namespace

partKind symbolKind (const juce::String& symbolName)
{
    for (const auto& r : symbolRows)
        if (symbolName == r.name)
            return r.kind;
    return partKind::none;
}

int parseOrientation (const juce::String& text)
{
    static const char* names[] = { "R0", "R90", "R180", "R270", "M0", "M90", "M180", "M270" };
    // The eight orientation constants have to be consecutive and in the order of names: "M90" is
    // at index 5, so r0 + 5 must be m90. The comparison is exact, and any other text gives other.
    for (int i = 0; i < 8; ++i)
        if (text == names[i])
            return orientation::r0 + i;
    return orientation::other;
}

juce::String designatorPrefix (partKind kind)
{
    switch (kind)
    {
        case partKind::resistor:
        case partKind::trimmer:
        case partKind::potentiometer: return "R";
        case partKind::capacitor: return "C";
        case partKind::npn: return "NPN";
        case partKind::pnp: return "PNP";
        case partKind::triode:
        case partKind::tetrode:
        case partKind::opamp: return "V";
        case partKind::inductor: return "L";
        case partKind::diode: return "D";
        default: return {};
    }
}

// The index fits the order of designatorCounters in panelarguments.h, and both have to change
// together. Kinds that share the prefix "V" also share counter 3, which keeps their numbers apart;
// npn and pnp share counter 2 although their prefixes differ. A caller has to check for -1 before
// indexing.
int designatorCounter (partKind kind)
{
    switch (kind)
    {
        case partKind::capacitor: return 0;
        case partKind::resistor:
        case partKind::trimmer:
        case partKind::potentiometer: return 1;
        case partKind::npn:
        case partKind::pnp: return 2;
        case partKind::triode:
        case partKind::tetrode:
        case partKind::opamp: return 3;
        case partKind::inductor: return 4;
        case partKind::diode: return 5;
        default: return -1;
    }
}

// The names fit symbolCache, which adds ".svg". A kind listed here is absent from iconFileName and
// the other way round, so a part has one source for its picture at most; wires, frames and net
// flags have none.
juce::String vectorSymbolName (partKind kind)
{
    switch (kind)
    {
        case partKind::ground: return "gnd";
        case partKind::resistor: return "res";
        case partKind::trimmer: return "r_adjustable";
        case partKind::potentiometer: return "r_pot";
        case partKind::capacitor: return "cap";
        case partKind::diode: return "diode";
        case partKind::triode: return "triode";
        case partKind::tetrode: return "tetrode";
        case partKind::opamp: return "opamp";
        default: return {};
    }
}

juce::String iconFileName (partKind kind)
{
    switch (kind)
    {
        case partKind::npn: return "npn.png";
        case partKind::pnp: return "pnp.png";
        case partKind::njfet: return "njf.png";
        case partKind::sourceCode: return "tweak_sourcecode.png";
        case partKind::diodeBridge: return "diodebridge.png";
        case partKind::fixedVoltage: return "fixed_voltage.png";
        case partKind::sine: return "sine.png";
        case partKind::rectifier: return "rectifier.png";
        case partKind::transformer: return "transformer.png";
        case partKind::inductor: return "inductance.png";
        case partKind::parameterTransform: return "tweak_parameter_transform.png";
        case partKind::filter2nd: return "tweak_filter_2nd_icon.png";
        case partKind::filter1st: return "tweak_filter_1st_icon.png";
        case partKind::exposedMemoryBlock:
        case partKind::exposedInteger:
        case partKind::exposedFloat:
        case partKind::exposedString: return "exposed_value.png";
        case partKind::exposedTextReport: return "exposed_textreport.png";
        default: return {};
    }
}

schematicReadResult readSchematic (const juce::String& text)
{
    schematicReadResult result;
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (maxSchematicBytes))
    {
        result.error = "The schematic is larger than " + juce::String (maxSchematicBytes / 1024) + " kB.";
        return result;
    }
    // The part being gathered. A line that starts a part first commits the previous one, and
    // attribute lines then fill in this one. Its kind is none while there is nothing to keep.
    schematicpart held;
    auto commit = [&result, &held]
    {
        if (held.kind != partKind::none)
            result.parts.push_back (held);
        // The reset also happens when nothing was stored, so attributes collected after an unknown
        // symbol do not leak into the next part. Coordinates and orientation are not reset here.
        held.kind = partKind::none;
        held.bounds = {};
        held.highlighted = false;
        held.name = held.designator = held.alias = held.valueText = held.description = {};
    };

    // Counted after every part is committed, the last one too.
    auto tooManyParts = [&result]
    {
        // One line commits at most one part and the check follows each line, so the list exceeds
        // the limit by no more than one part before it is emptied.
        if (result.parts.size() <= static_cast<size_t> (maxSchematicParts))
            return false;
        result.parts.clear();
        result.error = "The schematic has more than " + juce::String (maxSchematicParts) + " parts.";
        return true;
    };

    juce::StringArray lines;
    lines.addLines (text);
    for (const auto& line : lines)
    {
        const auto t = splitTokens (line);
        const auto& key = t[0];
        if (key == "RECTANGLE" || key == "WIRE" || key == "LINE")
        {
            commit();
            // RECTANGLE and LINE carry one more word before their coordinates: "LINE Normal 10 20
            // 30 20" starts at token 2, "WIRE 10 20 30 20" at token 1.
            const int first = key == "WIRE" ? 1 : 2;
            held.kind = key == "RECTANGLE" ? partKind::frame : partKind::wire;
            held.x = numberToken (t, first), held.y = numberToken (t, first + 1);
            held.x2 = numberToken (t, first + 2), held.y2 = numberToken (t, first + 3);
        }
        else if (key == "FLAG")
        {
            commit();
            held.kind = partKind::netFlag;
            held.x = numberToken (t, 1), held.y = numberToken (t, 2);
            held.name = t[3];
            // Stays other unless an IOPIN line follows. layoutSchematic gives a net flag with this
            // orientation no bounds, so it cannot be hit.
            held.orientation = orientation::other;
            // A net named "0" is the ground: it becomes a part with a symbol, whose bounds hang
            // centred below its point.
            if (t[3] == "0")
            {
                held.kind = partKind::ground;
                held.orientation = orientation::groundPin;
                held.name = "Gnd";
            }
        }
        else if (key == "IOPIN")
        {
            // Does not commit, because the line describes the flag read just before it. Any other
            // pin type leaves the orientation as it is.
            if (t[3] == "0")
                held.orientation = orientation::groundPin;
            else if (t[3] == "In")
                held.orientation = orientation::inputPin;
            else if (t[3] == "Out")
                held.orientation = orientation::outputPin;
        }
        else if (key == "SYMBOL")
        {
            commit();
            // An unknown symbol leaves the kind at none, and the next commit drops it together
            // with its attributes.
            const auto kind = symbolKind (t[1]);
            if (kind != partKind::none)
            {
                held.kind = kind;
                held.x = numberToken (t, 2), held.y = numberToken (t, 3);
                held.orientation = alwaysUpright (kind) ? orientation::r0 : parseOrientation (t[4]);
            }
        }
        else if (key == "SYMATTR")
        {
            if (t[1] == "InstName")
                held.name = t[2];
            else if (t[1] == "SpiceModel")
                held.description = joinFrom (t, 2).replace ("\\n", "\n").replace ("|", "\n");
            else if (t[1] == "Value2")
                held.description = joinFrom (t, 2);
        }
        // Checked on the held part after each line, before it can be committed. An error empties
        // the list, so a caller gets either all parts or none.
        if (outOfRange (held))
        {
            result.parts.clear();
            result.error = "A schematic coordinate lies beyond " + juce::String (maxSchematicCoordinate, 0) + ".";
            return result;
        }
        if (tooManyParts())
            return result;
    }
    commit();
    // The last part is committed after the loop and needs its own count. The return value is not
    // needed, as the check itself has already emptied the list and set the error.
    tooManyParts();
    return result;
}

juce::String readSchematicEntry (const jSimpleArchive& archive, const juce::String& name, juce::String& error)
{
    auto in = archive.createInputStream (name);
    // A missing entry returns empty text and leaves error alone, so a caller can tell it from an
    // entry that is too large, provided error was empty before.
    if (in == nullptr)
        return {};
    const auto size = in->getTotalLength();
    // Tested before any byte is read, so an oversized entry is not loaded into memory. A negative
    // length means that the size is unknown and is refused too.
    if (size < 0 || size > maxSchematicBytes)
    {
        error = "The schematic " + name + " is larger than " + juce::String (maxSchematicBytes / 1024) + " kB.";
        return {};
    }
    juce::MemoryBlock bytes;
    in->readIntoMemoryBlock (bytes);
    return textFromBytes (bytes.getData(), bytes.getSize());
}

juce::Point<int> layoutSchematic (std::vector<schematicpart>& parts,
                                  const std::function<juce::Rectangle<float> (const schematicpart&)>& measure)
{
    // Without a frame the extent starts at the origin and includes it: parts from x 100 to 300
    // give minX 0 and a width of 306.
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (const auto& p : parts)
    {
        if (p.kind == partKind::frame)
        {
            // The first frame replaces whatever was collected and ends the search. A frame from x
            // 100 to 300 gives a shift of -97, so it lands at 3 to 203 in a width of 206, with a
            // margin of 3 on both sides.
            minX = juce::jmin (p.x, p.x2), maxX = juce::jmax (p.x, p.x2);
            minY = juce::jmin (p.y, p.y2), maxY = juce::jmax (p.y, p.y2);
            break;
        }
        minX = juce::jmin (minX, p.x, p.x2), maxX = juce::jmax (maxX, p.x, p.x2);
        minY = juce::jmin (minY, p.y, p.y2), maxY = juce::jmax (maxY, p.y, p.y2);
    }
    const float dx = 3 - minX, dy = 3 - minY;
    for (auto& p : parts)
    {
        // The parts are moved in place, so a second call without a frame would shift them by
        // another 3. measure is called after the shift and sees the final position.
        p.x += dx, p.y += dy, p.x2 += dx, p.y2 += dy;
        juce::Rectangle<float> m;
        if (p.kind == partKind::netFlag)
            m = { p.x - 16, p.y - 16, 32, 32 };
        else if (p.kind != partKind::wire && p.kind != partKind::frame && measure)
            m = measure (p);
        p.bounds = {};
        const float w = m.getWidth(), h = m.getHeight(), x = p.x, y = p.y;
        // Wires, frames and parts without a measured size keep empty bounds.
        if (w <= 0 || h <= 0)
            continue;
        switch (p.orientation)
        {
            case orientation::inputPin:
            case orientation::outputPin: p.bounds = m; break;
            case orientation::groundPin: p.bounds = { x - w / 2, y, w, h }; break;
            case orientation::r0: p.bounds = { x, y, w, h }; break;
            // Quarter turns swap width and height, and the part's point stays the fixed corner. A
            // 40 by 80 symbol at 100, 100 covers x 20 to 100 and y 100 to 140 for r90, but x 100
            // to 180 and the same y for m90.
            case orientation::r90: p.bounds = { x - h, y, h, w }; break;
            case orientation::r180: p.bounds = { x - w, y - h, w, h }; break;
            case orientation::r270: p.bounds = { x, y - w, h, w }; break;
            case orientation::m0: p.bounds = { x - w, y, w, h }; break;
            case orientation::m90: p.bounds = { x, y, h, w }; break;
            case orientation::m180: p.bounds = { x, y - h, w, h }; break;
            case orientation::m270: p.bounds = { x - h, y - w, h, w }; break;
            default: break;
        }
    }
    return { static_cast<int> (maxX - minX + 6), static_cast<int> (maxY - minY + 6) };
}

bool partContains (const schematicpart& part, juce::Point<float> p)
{
    const auto& b = part.bounds;
    // The left and top edges belong to the part and the right and bottom ones do not, so two parts
    // that touch do not both claim a point: at x 10 with width 32, 10 is inside and 42 is outside.
    return b.getWidth() > 0 && b.getHeight() > 0 && b.getX() <= p.x && p.x < b.getRight() && b.getY() <= p.y
           && p.y < b.getBottom();
}
} // namespace tubeforge
