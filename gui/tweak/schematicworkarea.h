#pragma once
// The body of the tweak page: a viewport on one level of the module's network at a time. The root level holds one
// circuit panel per live circuit of the module, at the circuit's stored position or, when a drawing is larger than
// its place had room for, pushed right within its row and down with the rows after it (circuits without one are laid
// out in rows in the module's order, below the placed ones), and the wires between the pins that are connected in the
// running module. The wheel zooms (0.125 to 1, 0.25 at first), dragging the background pans, dragging a panel moves
// it (the wires follow, and its circuit keeps the place), a double click on a section level goes up one level.
// Message thread only.

#include "gui/tweak/circuitpanel.h"
#include "gui/tweak/schematicnode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tubeforge
{
class SchematicWorkarea;

struct schematicwire
{
    juce::Path curve;
    juce::Point<float> start, end;
    bool routed = false;  // drawn around the panels rather than as one curve
    // The other panels' drawings, which the wire never shows over (a curve that found no free way passes under them).
    std::vector<juce::Rectangle<int>> hiddenUnder;
};

// The curve of a wire from an output pin (leaving in direction fromDx) to an input pin (entered from toDx).
schematicwire makeSchematicWire (juce::Point<float> from, float fromDx, juce::Point<float> to, float toDx);
// A wire around the blocks (every panel, its own two included): out of the output pin to the gap beside its panel,
// along a free corridor at the height nearest the pins (between them, as in the gap between two rows of panels, or
// above or below them), and down or up into the input pin, all lines at right angles; lane
// spreads wires that share a gap. Empty curve when no free corridor is found.
schematicwire routeSchematicWire (juce::Point<float> from, float fromDx, juce::Rectangle<float> fromPanel,
                                  juce::Point<float> to, float toDx, juce::Rectangle<float> toPanel,
                                  const std::vector<juce::Rectangle<float>>& blocks, int lane);
// The wire's opacity: a routed wire is drawn firmly; a curve by its length, opaque up to 400, fading to 0.075.
float schematicWireAlpha (const schematicwire& wire);

class hugeschematicbackground : public juce::Component, public genericlistener
{
public:
    hugeschematicbackground (SchematicWorkarea* area, schematicnode* level);
    ~hugeschematicbackground() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;

    float getZoom() const;
    void setZoom (float zoom);

    std::vector<schematicwire> wires;
    juce::Viewport* panView = nullptr;

private:
    SchematicWorkarea* area;
    schematicnode* level;
    juce::Point<float> dragAnchor;
};

class SchematicWorkarea : public juce::Viewport
{
public:
    SchematicWorkarea (juce::Component* dialogParent, std::vector<II_circuit*> circuits, schematicnode* root);
    ~SchematicWorkarea() override;

    void showNode (schematicnode* level);
    void fitBackground();
    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleCommandMessage (int id) override;

    // Opens a circuit's schematic: the whole network's level, zoomed for reading (1, or less so that the drawing
    // fits, down to the zoom where its labels can still be read), scrolled to the circuit's panel.
    void showCircuit (II_circuit* circuit);
    // The smallest zoom at which a stage opens: the parts' labels (11 pixels at zoom 1) stand at least
    // minimumLabelPixels high on the screen.
    static constexpr float minimumLabelPixels = 9.0f, labelPixels = 11.0f;
    static constexpr float readableZoom() { return minimumLabelPixels / labelPixels; }

    schematicnode* getCurrentLevel() const { return current; }
    hugeschematicbackground* getBackground (schematicnode* level) const;
    // The panel of a circuit, or null.
    circuitpanel* findPanel (II_circuit* circuit) const;
    // The first panel that has a part of that name, or null.
    circuitpanel* findPanelWithPart (const juce::String& partName) const;
    const std::vector<std::pair<II_circuit*, circuitpanel*>>& getPanels() const { return panels; }

private:
    void placePanels();
    void panelMoved (circuitpanel& panel, bool finished);
    void drawLiveWires();

    schematicnode* current = nullptr;
    schematicnode* root;
    symbolCache symbols;
    designatorCounters counters {};
    std::vector<std::pair<II_circuit*, circuitpanel*>> panels;
    std::vector<std::unique_ptr<juce::Component>> wrappers;
};
} // namespace tubeforge
