#pragma once
// The drawings made of a core placed as an engineer draws it (placedschematic.h): the parts in place with their
// bodies, names and pins, the cores (a long-tailed pair, a chain of pots, a tube's stage beside its network), the other
// parts in the free places nearest their nodes, the wires found along a grid around them, and the text. Used by the
// placed writers only.

#include "circuits/spice/tables/circuitdefinition.h"
#include "tools/schematics/schematicwriter.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace tubeforge::placed
{
// Everything stands on a grid of this many pixels: anchors, pins and the wires between them.
inline constexpr int grid = 16;
// The widest frame that opens no wider than the tweak page at the zoom its names read at.
inline constexpr int pageFrame = 896;
// The widest a drawing of more than 25 parts may be when none fits the page.
inline constexpr int screenFrame = 1600;
inline const juce::String ground ("0");

inline int textWidth (const juce::Font& f, const juce::String& t)
{
    return (int) std::ceil (f.getStringWidthFloat (t));
}

inline int snapDown (int v)
{
    return (int) std::floor ((double) v / grid) * grid;
}

inline bool isTube (const juce::String& symbol)
{
    return symbol == "triode" || symbol == "tetrode" || symbol == "opamp";
}

using point = juce::Point<int>;
using rect = juce::Rectangle<int>;

// A part in place: its symbol's anchor and orientation as the schematic text names them, its body, the box its name
// takes (as the panel prints it), and its pins with the nets they join and the way they point out of the body.
struct placedItem
{
    int element = -1;  // index into the elements; -1 for the mark of a module pin
    juce::String symbol, orient, name;
    int ax = 0, ay = 0;
    rect body, label;
    std::vector<point> pins, out;
    juce::StringArray nets;
    // Ground symbols and rail labels at its pins, the boxes they take.
    std::vector<rect> extras;
};

struct layoutFont
{
    juce::Font name { 11.0f, juce::Font::bold }, flag { 11.0f }, pin { 12.0f, juce::Font::bold };
};

class placedLayout
{
public:
    enum class core
    {
        pair,      // two triodes side by side over their tail
        potChain,  // the chain of pots to ground upright in one column
    };
    placedLayout (const circuit_definition& definition, core kindIn, int variantIn) : d (definition), kind (kindIn), variant (variantIn)
    {
        elements = schematicElementsOf (d);
    }

    // Recognises the pair and places its core; false when the class holds none.
    bool findPair();

    bool build();

    juce::String text() const;
    juce::StringArray faults;

private:
    void fail (const juce::String& why) { faults.add (why); }

    // ---- geometry of a part in place, as the legibility check and the panel see it
    placedItem pose (int element, const juce::String& orient, int bx, int by, bool swapEnds) const;
    // Whether a net is a supply rail, asked once per net.
    bool rail (const juce::String& n) const;
    mutable std::map<juce::String, bool> rails;

    // Names measured once in the fonts the panel prints them with.
    int widthOf (const juce::String& text, bool flag) const;
    mutable std::map<juce::String, int> nameWidths, flagWidths;

    // Ground pins point down and rail pins up (the symbol and the label stand clear of the part).
    bool pinsFaceTheirRails (const placedItem& p) const;
    std::vector<rect> footprint (const placedItem& p) const;
    // Whether two parts join the same two nets (a bank of parallel parts).
    static bool parallel (const placedItem& p, const placedItem& q);
    bool fits (const placedItem& p) const;
    // The room kept free around every part for the wires.
    int margin() const { return (variant & 4) != 0 ? grid : 2 * grid; }
    void add (const placedItem& p);

    // ---- the pair's core: the triodes, their plate loads and the tail
    int twoPinOn (const juce::String& node, const std::function<bool (const schematicElement&, const juce::String&)>& accept) const;
    // The tail: the shortest chain of resistors (or a pot's ends) from the cathodes down to ground, avoiding the
    // triodes' other pins.
    std::vector<std::pair<int, bool>> tailChain() const;

    void placeCore();

    // ---- a passive network's core: the chain down to ground that holds the most pots (a part at ground, then pots
    // only) stands upright in one column, from its top down to ground; each pot's wiper faces the side its parts lie on
    void placePotChainAt (const std::vector<int>& chain, const std::vector<juce::String>& nodes, int column);
    // The network's longest chain of pots stands in one column; a second chain of pots of its own (a second channel
    // of the stack) stands in a column to its right.
    bool placePotChain();
    bool placeOnePotChain (int column, int fewestPots);

    // A network around a tube (a stage with its tone network between plate and grid): the tube stands as a stage
    // above and right of the pot chain, its plate load hanging from its rail straight above the plate and its cathode
    // part standing on ground straight below the cathode; the network's parts then take their places around it.
    bool placeTubeStage();

    // ---- the other parts: each in the free place nearest the nodes it joins
    int distanceToNet (const point& at, const juce::String& net) const;
    bool netPlaced (const juce::String& net) const;
    std::vector<placedItem> posesOf (int element, int bx, int by) const;
    // Which triode's side a node belongs to: -1 the left one's (nearer its grid), 1 the right one's, 0 neither.
    std::map<juce::String, int> sides() const;

    // The places beside a part in place for one parallel to it: upright on its row at either side, or lying stacked on
    // it a row or more above or below, centred on it; each with how far it is.
    std::vector<std::pair<placedItem, long>> twinPoses (int element, const placedItem& q, int fromX, int toX) const;

    bool placeRest();

    // The module's pins: a mark beside the nearest end of its net.
    void placeMarks();

    // ---- wires: each net's pins joined one after the other to what the net already has, along the grid
    struct cell
    {
        int net = -1;
        bool h = false, v = false, node = false;
    };
    bool route();

    // Draws one net: its pins joined one after the other to what it already has, the nearest first. When a pin cannot
    // be reached, inTheWay names the other nets whose wires stand in the way it would take.
    bool routeNet (const juce::String& n, std::set<int>& inTheWay);

    // The grid again from its pins and the wires of the nets drawn.
    void redraw();

    bool isMark (point p) const;
    int netId (const juce::String& n);
    bool inside (point p) const;
    size_t index (point p) const { return (size_t) (((p.y - originY) / grid) * cols + (p.x - originX) / grid); }
    cell& at (point p) { return cells[index (p)]; }
    int xOf (int i) const { return originX + (i % cols) * grid; }
    int yOf (int i) const { return originY + (i / cols) * grid; }

    // A shortest way with few bends from a pin (leaving the way it points) to the net's tree; crossing another net's
    // straight wire is allowed, running along it or through its joints is not. Through, the way may also run along
    // other nets' wires and through their joints (never through a part, a name or a pin), at a high price per step;
    // inTheWay then collects the nets it runs through.
    bool search (int net, point from, point outward, const std::set<int>& tree, bool through, std::vector<int>& path, std::set<int>& inTheWay);

    // Lays a way found by search() on the grid as the net's wire.
    void commit (int net, const std::vector<int>& path, std::set<int>* tree);

    const circuit_definition& d;
    const core kind;
    const int variant;
    std::vector<schematicElement> elements;
    int left = -1, right = -1, coreTop = 0, coreColumn = 0;
    juce::String cathode;
    std::vector<placedItem> items;
    std::set<int> placedElement;
    int originX = 0, originY = 0, cols = 0, rows = 0;
    std::vector<cell> cells, bare;
    std::vector<bool> blocked, straight;
    // How often a cell stood in the way a net had to take through others: each time it costs that much more.
    std::vector<int> history;
    std::map<juce::String, std::vector<std::pair<point, point>>> pinsOfNet;  // pin, the way it points
    std::map<int, std::vector<std::vector<int>>> paths;                       // each net's wires as found
    std::vector<juce::String> netNames;
    std::map<int, std::set<std::pair<int, int>>> edges;
    struct railLead
    {
        point pin, end;
        juce::String net;
    };
    std::vector<railLead> railLeads;
};
} // namespace tubeforge::placed
