#pragma once
// One element of a circuit's schematic drawing and the reader of the schematic text (the ".asc" line format:
// WIRE, LINE, RECTANGLE, FLAG, IOPIN, SYMBOL and SYMATTR lines; anything else is skipped).
//
// Schematic files come from the data folder and are untrusted: a text over maxSchematicBytes, a drawing of more
// than maxSchematicParts parts or a coordinate beyond maxSchematicCoordinate is refused whole with an error text.

#include "storage/archive.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace tubeforge
{
enum class partKind : int
{
    none = -1,
    ground = 0,
    wire = 1,
    netFlag = 2,
    resistor = 3,
    trimmer = 4,
    potentiometer = 5,
    npn = 6,
    pnp = 7,
    capacitor = 8,
    diode = 9,
    triode = 10,
    tetrode = 11,
    frame = 12,
    exposedMemoryBlock = 13,
    exposedInteger = 14,
    exposedFloat = 15,
    exposedString = 16,
    exposedTextReport = 17,
    parameterTransform = 18,
    filter2nd = 19,
    filter1st = 20,
    opamp = 21,
    sourceCode = 22,
    diodeBridge = 25,
    sine = 26,
    rectifier = 27,
    transformer = 28,
    inductor = 29,
    njfet = 30,
    fixedVoltage = 31,
};

// Orientation codes: symbols 4 R0 ... 7 R270, 8 M0 ... 11 M270, 3 anything else; net flags 3 plain label, 0 input
// pin, 1 output pin, 2 ground.
namespace orientation
{
constexpr int inputPin = 0, outputPin = 1, groundPin = 2, other = 3, r0 = 4, r90 = 5, r180 = 6, r270 = 7, m0 = 8,
              m90 = 9, m180 = 10, m270 = 11;
}

struct schematicpart
{
    partKind kind = partKind::none;
    int orientation = 0;
    float x = 0, y = 0, x2 = 0, y2 = 0;
    juce::String name, designator, alias, valueText, description;
    juce::Rectangle<float> bounds;
    bool highlighted = false;
};

constexpr int maxSchematicBytes = 1 << 20;
constexpr int maxSchematicParts = 20000;
constexpr float maxSchematicCoordinate = 20000.0f;

// A SYMBOL's kind from its symbol name (exact), partKind::none for any other name.
partKind symbolKind (const juce::String& symbolName);
// "R0" 4 ... "M270" 11, any other text 3.
int parseOrientation (const juce::String& text);
// The designator prefix of a kind ("R", "C", "NPN", "PNP", "V", "L", "D"), empty for kinds without one; and the
// index of its counter among the six a work area shares (capacitors, resistors, transistors, valves, inductors,
// diodes), -1 without.
juce::String designatorPrefix (partKind kind);
int designatorCounter (partKind kind);
// The vector symbol a kind is drawn and measured with ("res", "cap", "gnd", ...), empty for icon kinds.
juce::String vectorSymbolName (partKind kind);
// The icon file an icon kind is measured and drawn with, empty for the others.
juce::String iconFileName (partKind kind);

struct schematicReadResult
{
    std::vector<schematicpart> parts;  // in file order; positions as written
    juce::String error;                // empty when the text was read
};

// Reads a schematic text into parts: names, orientations, anchor points, descriptions. Value texts, designators
// and rectangles are the panel's business (layoutSchematic).
schematicReadResult readSchematic (const juce::String& text);

// The text of a schematic entry of an archive (or of a folder read as one), read only when its size is known and
// no larger than maxSchematicBytes, checked before reading; "" with error set otherwise. A missing entry gives ""
// without an error. Entries of a folder are regular files inside it (never a pipe or a device).
juce::String readSchematicEntry (const jSimpleArchive& archive, const juce::String& name, juce::String& error);

// Moves every part so that the drawing starts 3 pixels from the top left corner and places every part's rectangle
// from its measured size (measure gives the symbol's or icon's own rectangle; empty for none). The extents are those
// of the first frame when there is one, else of every anchor and wire end and the origin. Returns the panel size.
juce::Point<int> layoutSchematic (std::vector<schematicpart>& parts,
                                  const std::function<juce::Rectangle<float> (const schematicpart&)>& measure);

// Whether a point lies in a part: the left and top edges belong to it, the right and bottom ones do not; a part
// without rectangle holds no point.
bool partContains (const schematicpart& part, juce::Point<float> p);
} // namespace tubeforge
