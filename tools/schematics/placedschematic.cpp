#include "tools/schematics/placedschematic.h"

#include "tools/schematics/placedlayout.h"
#include "tools/schematics/schematiclegibility.h"
#include "tools/schematics/schematicwriter.h"

#include <algorithm>
#include <map>

namespace tubeforge
{
using placed::grid;
using placed::pageFrame;
using placed::screenFrame;
namespace
{
// How hard a drawing is to follow: each crossing of two wires counts most, then each bend and joint, then the wires'
// length in grid steps.
constexpr long crossing = 1000;
long tangle (const juce::String& text)
{
    long length = 0;
    std::map<std::pair<int, int>, int> ends;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("WIRE "))
        {
            const auto t = juce::StringArray::fromTokens (line, " ", "");
            const int x1 = std::min (t[1].getIntValue(), t[3].getIntValue()), x2 = std::max (t[1].getIntValue(), t[3].getIntValue());
            const int y1 = std::min (t[2].getIntValue(), t[4].getIntValue()), y2 = std::max (t[2].getIntValue(), t[4].getIntValue());
            length += (x2 - x1 + y2 - y1) / grid;
            ++ends[{ x1, y1 }], ++ends[{ x2, y2 }];
        }
    const long crossings = crossingWires (text);
    long bends = 0;
    for (const auto& [at, n] : ends)
        bends += n >= 2 ? 1 : 0;
    return crossings * crossing + bends * 20 + length;
}

// The clean drawing that fits the page and is easiest to follow among the ways tried in turn; once one is found,
// only a few more ways are tried, and none when it has no crossing wires. A network of more than 25 parts that no
// way fits to the page takes, of the first few clean drawings up to a screen's width, the one easiest to follow.
juce::String firstCleanDrawing (const circuit_definition& d, placed::placedLayout::core kind, const std::vector<int>& variants, juce::StringArray* faults)
{
    juce::String best, wide;
    long bestTangle = 0;
    long wideTangle = 0;
    int sinceFound = 0, sinceWide = 0;
    for (const int variant : variants)
    {
        if (best.isNotEmpty() && (bestTangle < crossing || ++sinceFound > 3))
            break;
        // A drawing wider than the page is kept for want of one that fits, from the first few ways that draw it.
        if (best.isEmpty() && wide.isNotEmpty() && ++sinceWide > 3)
            break;
        placed::placedLayout layout (d, kind, variant);
        if (! layout.build())
        {
            if (faults != nullptr)
                faults->add ("variant " + juce::String (variant) + ": " + layout.faults.joinIntoString ("; "));
            continue;
        }
        auto text = layout.text();
        auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        if (check.faults.isEmpty() && check.width <= pageFrame)
        {
            if (const long t = tangle (text); best.isEmpty() || t < bestTangle)
                best = text, bestTangle = t;
            continue;
        }
        if (check.faults.isEmpty() && check.parts > 25 && check.width <= screenFrame)
            if (const long t = tangle (text); wide.isEmpty() || t < wideTangle)
                wide = text, wideTangle = t;
        if (check.faults.isEmpty())
            check.faults.add (juce::String (check.width) + " px wide");
        if (faults != nullptr)
            faults->add ("variant " + juce::String (variant) + ": " + check.faults.joinIntoString ("; "));
    }
    return best.isNotEmpty() ? best : wide;
}
} // namespace

int crossingWires (const juce::String& text)
{
    struct run
    {
        int x1, y1, x2, y2;
    };
    std::vector<run> across, down;
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith ("WIRE "))
        {
            const auto t = juce::StringArray::fromTokens (line, " ", "");
            run r { t[1].getIntValue(), t[2].getIntValue(), t[3].getIntValue(), t[4].getIntValue() };
            if (r.x1 > r.x2)
                std::swap (r.x1, r.x2);
            if (r.y1 > r.y2)
                std::swap (r.y1, r.y2);
            (r.y1 == r.y2 ? across : down).push_back (r);
        }
    int crossings = 0;
    for (const auto& h : across)
        for (const auto& v : down)
            crossings += v.x1 > h.x1 && v.x1 < h.x2 && h.y1 > v.y1 && h.y1 < v.y2 ? 1 : 0;
    return crossings;
}

bool hasLongTailedPair (const circuit_definition& d)
{
    placed::placedLayout layout (d, placed::placedLayout::core::pair, 0);
    return layout.findPair();
}

juce::String writePairSchematic (const circuit_definition& d, juce::StringArray* faults)
{
    return firstCleanDrawing (d, placed::placedLayout::core::pair, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }, faults);
}

juce::String writePotChainSchematic (const circuit_definition& d, juce::StringArray* faults)
{
    return firstCleanDrawing (d, placed::placedLayout::core::potChain, { 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23 }, faults);
}

std::vector<juce::String> potChainSchematics (const circuit_definition& d)
{
    std::vector<juce::String> out;
    for (int variant = 0; variant < 32; ++variant)
    {
        placed::placedLayout layout (d, placed::placedLayout::core::potChain, variant);
        if (! layout.build())
            continue;
        auto text = layout.text();
        const auto check = checkSchematicLegibility (text, [&d] (const juce::String& n) { return isSchematicRail (d, n); });
        if (check.faults.isEmpty() && check.width <= pageFrame && std::find (out.begin(), out.end(), text) == out.end())
            out.push_back (text);
    }
    return out;
}
} // namespace tubeforge
