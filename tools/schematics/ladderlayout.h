#pragma once
// The ladder a passive network with pots is drawn as (ladderschematic.h): its columns, the parts placed in them (upright
// in a column, lying across between two) and the wires and node columns ("buses") joining them, grown from the pot
// chain outward one part at a time; and its text. Used by the ladder writer only.

#include "circuits/spice/tables/circuitdefinition.h"
#include "tools/schematics/schematicwriter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace tubeforge::ladder
{
// Rows are counted in half rows of this many pixels: an upright part spans two, its wiper lies at the one between.
inline constexpr int halfRow = 64;
inline const juce::String ground ("0");

// Whether an element is a pot (or a resistor named as one).
bool isPot (const schematicElement& e);

// The drawn length of a symbol.
int symbolLength (const juce::String& symbol);

struct placedPart
{
    size_t element = 0;
    bool upright = true;
    // Upright: its column, its top at half row y and its bottom at y + 2, the nodes there; a pot's wiper at y + 1,
    // on the left when mirrored.
    int column = -1, y = 0;
    bool mirrored = false;
    juce::String top, bottom;
    // Lying: from the left column to the right one at half row y; an end at a wiper leaves from the wiper's pin.
    int left = -1, right = -1, leftDx = 0, rightDx = 0;
    juce::String leftNode, rightNode;
    // Lying in parallel with the lying part of this index, on a row next to it.
    int stackedOn = -1;
};

struct plainWire
{
    int left, right, y, leftDx, rightDx;
    juce::String node;
};

struct wiperPin
{
    int column, y, dx;
};

class ladderLayout
{
public:
    // The variant's bits choose among ways of growing the drawing: 1 new columns at the far edge rather than beside
    // their node, 2 a new node always across rather than down the input's column, 4 parts in netlist order rather
    // than those joining placed nodes first, 8 parts to ground beside a node that leads on rather than under it.
    ladderLayout (const circuit_definition& definition, int variantIn) : d (definition), variant (variantIn)
    {
        elements = schematicElementsOf (d);
    }

    bool build();

    // What build() could not place.
    juce::StringArray unplaced;

    juce::String text() const;

private:
    // ---- the signal's distance from the input, which tells left from right
    void measureDistances();
    int distOf (const juce::String& n) const;
    // A wiper faces the side its other parts come from: left when one of them reaches nearer the input.
    bool facesLeft (size_t pot) const;
    int degreeOf (const juce::String& node, size_t except) const;
    bool isPin (const juce::String& n) const { return isSchematicSignalInput (d, n) || d.outputPins.contains (n); }

    // ---- columns
    int indexOf (int column) const { return (int) (std::find (order.begin(), order.end(), column) - order.begin()); }
    int newColumn (int nextTo, bool right);
    bool outward (int column) const { return indexOf (column) >= indexOf (spineColumn); }

    // ---- what a column holds
    bool passes (int left, int right, int y, int column, int a, int b) const;
    bool lyingPasses (int column, int a, int b) const;
    bool busClashes (const juce::String& node, int column, int a, int b) const;
    std::pair<int, int> extended (const juce::String& node, int column, int y) const;
    bool canExtend (const juce::String& node, int column, int y) const;
    bool uprightClashes (int column, int y, const juce::String& top, const juce::String& bottom) const;
    // A lying part or wire at half row y between two columns: nothing on its way, no other lying thing on the same
    // row across the same columns. A wire of net may run over that net's own points and wires.
    bool lyingClashes (int left, int right, int y, bool leftPin, bool rightPin, const juce::String& net = {}) const;

    // ---- placing
    void addBus (const juce::String& node, int column, int y);
    bool isPlaced (const juce::String& n) const { return placed.count (n) > 0; }
    bool hasBus (const juce::String& n) const { return bus.count (n) > 0 && ! bus.at (n).empty(); }

    // A wire from a wiper's pin to a column on the side the wiper faces.
    void wireFromPin (const wiperPin& at, int column, const juce::String& node);

    // The wiper of a placed pot: a pin where one part attaches, or a column of its own beside the pot.
    void placeWiper (size_t pot);
    void placeUpright (size_t i, int column, int y, const juce::String& top, const juce::String& bottom);
    void placeLying (size_t i, int a, int b, int y, const juce::String& na, const juce::String& nb, int dxa, int dxb);
    // The place of a node's pin, when it is attached there alone.
    const wiperPin* pinOnly (const juce::String& n) const;

    // The chain down to ground that holds the most pots (a part at ground, then pots only) stands upright in the
    // first column; without pots, the part at ground alone.
    bool placeSpine();

    // Whether every node of the part but its wiper is ground or placed.
    bool joinsPlaced (size_t i) const;

    bool tryPlace (size_t i);

    bool tryPot (size_t i);

    // A pot reached only through its wiper stands beside the wiper's node, its wiper turned towards it.
    bool fromWiper (size_t i);

    // The node's columns, the one the part should hang from first.
    std::vector<int> busColumns (const juce::String& n) const;

    // The rows a node's column offers for a part beside it: its own span first, then further down and up.
    std::vector<int> rowsOf (const juce::String& n, int column) const;

    // A node's pin alone gets a column beside it before a second part attaches.
    void giveBus (const juce::String& n);

    // An upright part under a node, to ground or to a new node: straight below the node's column, or in a new
    // column beside it.
    bool hang (size_t i, const juce::String& p);
    bool below (size_t i, const juce::String& p, const juce::String& q);
    bool leadsOn (const juce::String& p, size_t except) const;
    bool placeBeside (size_t i, const juce::String& p, const juce::String& q);

    // A two-pin part from a placed node to a new one: down the node's column when the new node also meets parts
    // placed further down (the input's series parts beside the pot chain), else across to a new column on the side
    // of the signal it carries.
    bool extend (size_t i, const juce::String& p, const juce::String& q);

    // A two-pin part between two placed nodes lies across between their columns, on a row both can reach.
    bool rung (size_t i, const juce::String& p, const juce::String& q);

    // What the rules above cannot place stands upright in a new column at the edge of the drawing, on rows below
    // everything drawn so far, its nodes' columns reaching it by wires along those rows.
    bool placeAside (size_t i);

    // A part in parallel with one already standing (a bank of parts between the same two nodes) stands beside it
    // in a column of its own, its top and bottom joined to the other's by wires, so that the bank reads as one rung.
    bool besideTwin (size_t i);

    // A part beside another between two nodes of one column stands upright in a column of its own, joined to both
    // by wires.
    bool bridge (size_t i, const juce::String& p, const juce::String& q, int column);

    // A pot whose wiper meets a node placed before it: a wire from the wiper's pin, turned to the side the node
    // lies on, or through a column beside the pot joined to the node's column on a free row.
    bool linkWiper (size_t pot, const juce::String& w);

    const circuit_definition& d;
    const int variant;
    std::vector<schematicElement> elements;
    std::map<juce::String, int> distance;
    std::vector<int> order;
    int columns = 0, spineColumn = -1;
    std::vector<placedPart> parts;
    std::vector<plainWire> wires;
    std::map<juce::String, std::map<int, std::pair<int, int>>> bus;
    std::map<juce::String, wiperPin> pins;
    std::set<juce::String> placed, usedPins;
    std::vector<std::pair<size_t, juce::String>> pendingWipers;
};
} // namespace tubeforge::ladder
