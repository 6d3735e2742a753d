#include "tools/schematics/blockschematic.h"

#include "framework/circuit.h"

#include <algorithm>
#include <cmath>

namespace tubeforge
{
namespace
{
// Body size and the grid of the parameter parts below it (one slot per part, its label under the icon).
constexpr int bodyWidth = 192, pinLead = 48, pinPitch = 48, slotWidth = 160, slotHeight = 96, iconWidth = 48;
constexpr int minimumWidth = 432, maxColumns = 3;

struct segment
{
    float x1, y1, x2, y2;
};

// A polyline as segments.
std::vector<segment> path (std::initializer_list<float> xy)
{
    std::vector<float> v (xy);
    std::vector<segment> out;
    for (size_t i = 0; i + 3 < v.size(); i += 2)
        out.push_back ({ v[i], v[i + 1], v[i + 2], v[i + 3] });
    return out;
}

void append (std::vector<segment>& to, const std::vector<segment>& more)
{
    to.insert (to.end(), more.begin(), more.end());
}

// The symbol of a kind inside a 96 x 64 box (origin top left).
std::vector<segment> glyphOf (const juce::String& kind, const juce::String& type)
{
    std::vector<segment> g;
    if (kind == "gain")
        return path ({ 16, 4, 16, 60, 84, 32, 16, 4 });
    if (kind == "filter")
    {
        append (g, path ({ 4, 60, 92, 60 }));
        append (g, path ({ 4, 60, 4, 4 }));
        if (type.containsIgnoreCase ("high") || type.containsIgnoreCase ("hp"))
            append (g, path ({ 8, 56, 24, 48, 36, 28, 48, 20, 92, 20 }));
        else if (type.containsIgnoreCase ("low") || type.containsIgnoreCase ("lp"))
            append (g, path ({ 8, 20, 52, 20, 64, 28, 76, 48, 92, 56 }));
        else
            append (g, path ({ 8, 44, 28, 44, 40, 38, 48, 14, 56, 38, 68, 44, 92, 44 }));
        return g;
    }
    if (kind == "convolution")
    {
        // An impulse response: a spike and its decaying tail.
        append (g, path ({ 4, 56, 92, 56 }));
        const float heights[] = { 48, 30, 36, 20, 24, 13, 15, 8, 9, 5, 5 };
        for (int i = 0; i < (int) std::size (heights); ++i)
        {
            const float x = 12.0f + 7.0f * (float) i;
            append (g, path ({ x, 56, x, 56 - heights[i] }));
        }
        return g;
    }
    if (kind == "dynamics")
    {
        append (g, path ({ 8, 60, 92, 60 }));
        append (g, path ({ 8, 60, 8, 4 }));
        if (type.containsIgnoreCase ("gate"))
            append (g, path ({ 8, 60, 36, 60, 44, 36, 92, 8 }));
        else
            append (g, path ({ 8, 60, 52, 20, 92, 12 }));
        return g;
    }
    if (kind == "modulation")
    {
        // A sine over two periods.
        std::vector<segment> wave;
        float px = 4, py = 32;
        for (int i = 1; i <= 32; ++i)
        {
            const float x = 4.0f + 88.0f * (float) i / 32.0f;
            const float y = 32.0f - 22.0f * std::sin (juce::MathConstants<float>::twoPi * 2.0f * (float) i / 32.0f);
            wave.push_back ({ px, py, x, y });
            px = x, py = y;
        }
        return wave;
    }
    if (kind == "routing")
    {
        if (type.containsIgnoreCase ("bypass") || type.containsIgnoreCase ("switch"))
        {
            // A switch: a lever off its contact.
            append (g, path ({ 4, 40, 36, 40, 68, 18 }));
            append (g, path ({ 68, 40, 92, 40 }));
        }
        else if (type.containsIgnoreCase ("merg") || type.containsIgnoreCase ("sum") || type.containsIgnoreCase ("mix"))
        {
            append (g, path ({ 4, 12, 56, 32, 92, 32 }));
            append (g, path ({ 4, 52, 56, 32 }));
        }
        else
        {
            append (g, path ({ 4, 32, 40, 32, 92, 12 }));
            append (g, path ({ 40, 32, 92, 52 }));
        }
        return g;
    }
    if (kind == "connector")
    {
        // A jack plug: sleeve, ring and tip, pointing into the module or out of it.
        const bool in = type.containsIgnoreCase ("input");
        const float s = in ? 1.0f : -1.0f, o = in ? 0.0f : 96.0f;
        append (g, path ({ o + s * 8, 20, o + s * 36, 20, o + s * 36, 44, o + s * 8, 44, o + s * 8, 20 }));
        append (g, path ({ o + s * 36, 26, o + s * 64, 26, o + s * 64, 38, o + s * 36, 38 }));
        append (g, path ({ o + s * 64, 28, o + s * 80, 28, o + s * 88, 32, o + s * 80, 36, o + s * 64, 36 }));
        append (g, path ({ o + s * 70, 26, o + s * 70, 38 }));
        return g;
    }
    if (kind == "analysis")
    {
        append (g, path ({ 4, 60, 92, 60 }));
        const float heights[] = { 20, 34, 46, 40, 30, 36, 24, 16, 20, 10, 8 };
        for (int i = 0; i < (int) std::size (heights); ++i)
        {
            const float x = 10.0f + 8.0f * (float) i;
            append (g, path ({ x, 60, x, 60 - heights[i] }));
        }
        return g;
    }
    return g;
}

juce::String symbolForValue (const juce::var& v)
{
    if (v.isString())
        return "exposed_string";
    if (v.isBinaryData())
        return "exposed_memoryblock";
    if (v.isDouble())
        return "exposed_float";
    if (v.isInt() || v.isInt64() || v.isBool())
        return "exposed_integer";
    return {};
}

juce::String number (float v)
{
    return juce::String (juce::roundToInt (v));
}

juce::String pinName (II_circuit& c, int k, bool output)
{
    const auto name = output ? c.getOutputPinName (k) : c.getInputPinName (k);
    // A name the schematic's tokens cannot carry gets no pin.
    return name.containsAnyOf (" \t\r\n") ? juce::String() : name;
}
} // namespace

juce::String blockKindOf (const juce::String& typeName)
{
    const auto t = typeName.toLowerCase();
    auto any = [&t] (std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (t.contains (w))
                return true;
        return false;
    };
    if (any ({ "moduleinput", "moduleoutput" }))
        return "connector";
    if (any ({ "sourcecode", "tcc" }))
        return "program";
    if (any ({ "tmx", "profiler", "fft", "analyzer", "analyser", "matrix", "tonematch" }))
        return "analysis";
    if (any ({ "convolution", "irloader", "cabinet", "impulse" }))
        return "convolution";
    if (any ({ "gate", "compress", "limit", "envelope", "follower", "opto", "compander", "expander", "dynamic" }))
        return "dynamics";
    if (any ({ "chorus", "phaser", "phase", "flang", "tremolo", "vibrato", "sine", "lfo", "delay", "reverb", "echo",
               "pitch", "modulat", "wah", "ambience" }))
        return "modulation";
    if (any ({ "split", "merg", "bypass", "switch", "sum", "mix", "pan", "select", "router" }))
        return "routing";
    if (any ({ "filter", "eq", "crossover", "tilt", "shelf", "compensator", "lowpass", "highpass" }))
        return "filter";
    if (any ({ "gain", "volume", "attenuat", "level" }))
        return "gain";
    return "block";
}

std::vector<blockPart> blockParametersOf (II_circuit& circuit)
{
    std::vector<blockPart> parts;
    const auto type = circuit.getTypeName();
    if (blockKindOf (type) == "program")
        parts.push_back ({ "sourcecode", "tweak_sourcecode" });
    const auto tree = circuit.getParameters();
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i).toString();
        const auto symbol = symbolForValue (tree.getProperty (tree.getPropertyName (i)));
        if (symbol.isNotEmpty())
            parts.push_back ({ name, symbol });
    }
    for (const auto& child : tree)
    {
        const auto group = child.getProperty ("instname").toString();
        if (group.isEmpty() || group.containsAnyOf (" \t\r\n"))
            continue;
        if (child.hasProperty ("cType"))
        {
            parts.push_back ({ group, type.containsIgnoreCase ("1st") ? "tweak_genfilter_1st" : "tweak_genfilter_2nd" });
            continue;
        }
        for (int i = 0; i < child.getNumProperties(); ++i)
        {
            const auto property = child.getPropertyName (i).toString();
            if (property == "instname")
                continue;
            const auto symbol = symbolForValue (child.getProperty (child.getPropertyName (i)));
            if (symbol.isNotEmpty())
                parts.push_back ({ group + "-" + property, symbol });
        }
    }
    return parts;
}

juce::String writeBlockSchematic (II_circuit& circuit)
{
    const auto type = circuit.getTypeName();
    const auto kind = blockKindOf (type);
    const auto parameters = blockParametersOf (circuit);
    juce::StringArray inputs, outputs;
    for (int k = 0; k < 8; ++k)
    {
        if (auto in = pinName (circuit, k, false); in.isNotEmpty())
            inputs.add (in);
        if (auto out = pinName (circuit, k, true); out.isNotEmpty())
            outputs.add (out);
    }

    // Each parameter's slot is wide enough for the longest name, written whole and centred below its part.
    const juce::Font nameFont (11.0f, juce::Font::bold);
    int slot = slotWidth;
    for (const auto& p : parameters)
        slot = std::max (slot, ((int) std::ceil (nameFont.getStringWidthFloat (p.name)) + 16 + 15) / 16 * 16);
    const int columns = juce::jlimit (1, maxColumns, (int) parameters.size());
    const int rows = ((int) parameters.size() + columns - 1) / columns;
    const int width = std::max (minimumWidth, columns * slot);
    const int pins = std::max (1, std::max (inputs.size(), outputs.size()));
    const int bodyHeight = std::max (128, pinPitch * pins + 32);
    const int left = (width - bodyWidth) / 2, right = left + bodyWidth, top = 0;

    juce::StringArray out { "Version 4", "SHEET 1 " + juce::String (width) + " " + juce::String (bodyHeight + rows * slotHeight) };
    const int bottom = top + bodyHeight + 24 + rows * slotHeight;
    out.add ("RECTANGLE Normal 0 " + juce::String (top - 40) + " " + juce::String (width) + " " + juce::String (bottom));
    auto lineOf = [&out] (float x1, float y1, float x2, float y2)
    {
        out.add ("LINE Normal " + number (x1) + " " + number (y1) + " " + number (x2) + " " + number (y2));
    };
    // The box, and the type name above it.
    lineOf ((float) left, (float) top, (float) right, (float) top);
    lineOf ((float) right, (float) top, (float) right, (float) (top + bodyHeight));
    lineOf ((float) right, (float) (top + bodyHeight), (float) left, (float) (top + bodyHeight));
    lineOf ((float) left, (float) (top + bodyHeight), (float) left, (float) top);
    out.add ("FLAG " + juce::String (left + bodyWidth / 2) + " " + juce::String (top - 4) + " " + type.replaceCharacter (' ', '_'));
    // The kind's symbol, centred in the box.
    const float gx = (float) (left + (bodyWidth - 96) / 2), gy = (float) (top + (bodyHeight - 64) / 2);
    for (const auto& s : glyphOf (kind, type))
        lineOf (gx + s.x1, gy + s.y1, gx + s.x2, gy + s.y2);
    // Pins: a lead from the box to the pin's label, spread evenly over the box's height.
    auto pinsOn = [&] (const juce::StringArray& names, bool output)
    {
        for (int k = 0; k < names.size(); ++k)
        {
            const int y = top + bodyHeight / 2 - pinPitch * (names.size() - 1) / 2 + pinPitch * k;
            const int edge = output ? right : left, end = output ? right + pinLead : left - pinLead;
            out.add ("WIRE " + juce::String (edge) + " " + juce::String (y) + " " + juce::String (end) + " " + juce::String (y));
            out.add ("FLAG " + juce::String (end) + " " + juce::String (y) + " " + names[k]);
            out.add (juce::String ("IOPIN ") + juce::String (end) + " " + juce::String (y) + (output ? " Out" : " In"));
        }
    };
    pinsOn (inputs, false);
    pinsOn (outputs, true);
    // The parameters, in rows under the box.
    const int gridLeft = (width - columns * slot) / 2, gridTop = top + bodyHeight + 32;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const int column = (int) i % columns, row = (int) i / columns;
        const int x = gridLeft + column * slot + (slot - iconWidth) / 2, y = gridTop + row * slotHeight;
        out.add ("SYMBOL " + parameters[i].symbol + " " + juce::String (x) + " " + juce::String (y) + " R0");
        out.add ("SYMATTR InstName " + parameters[i].name);
    }
    return out.joinIntoString ("\n") + "\n";
}
} // namespace tubeforge
