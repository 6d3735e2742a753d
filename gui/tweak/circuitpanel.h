#pragma once
// The schematic of one live circuit inside the tweak page's work area: read once from "TYPE.asc" of the circuit
// schematics archive (data folder "gui/circuits", a folder or a packed archive), drawn from the vector symbols
// ("NAME.svg") and icons of that archive with each component's designator and value, the values read from the
// circuit's live parameters. Pointing at a component highlights it and tells its designator, value and description
// in the tooltip; holding Alt fades the components whose value does not change the netlist; a click opens the
// component's dialog, whose result refreshes the value texts and asks the module to re-prepare its circuits.
// Obfuscated circuits hide every component's type and value and open nothing. Message thread only.

#include "framework/circuit.h"
#include "gui/tweak/panelarguments.h"
#include "gui/tweak/schematicpart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

namespace tubeforge
{
class jSimpleArchive;

// Where a wire to a circuit pin ends: screen coordinates, and the direction (+25 right, -25 left) it leaves in.
struct connectionPoint
{
    float x = 0, y = 0, dx = 0, dy = 0;
};

class circuitpanel : public juce::Component, public genericlistener, public juce::TooltipClient
{
public:
    circuitpanel (const juce::String& typeName, II_circuit* circuit, const circuitPanelArguments& arguments);
    ~circuitpanel() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    // Dialog results: "tweak_resistor", "tweak_capacitor", ... with the parameter name first.
    void say (const juce::String& key, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;
    juce::String getTooltip() override { return tooltipText; }

    bool getConnectionPoint (const juce::String& name, connectionPoint& out) const;
    // The same in the panel's own coordinates (dx in out.dx), for a work area that places wires on its background.
    bool getLocalConnectionPoint (const juce::String& name, connectionPoint& out) const;

    const std::vector<schematicpart>& getParts() const { return parts; }
    // The first part of that name, or null.
    const schematicpart* findPart (const juce::String& name) const;
    const juce::String& getTypeName() const { return typeName; }
    II_circuit* getCircuit() const { return circuit; }
    bool isObfuscated() const;
    bool isDimmed() const { return dimmed; }
    // Why the schematic could not be read (empty when it was, or when there is none).
    const juce::String& getReadError() const { return readError; }
    // The dialog the last press opened (null when it closed or none did).
    juce::Component* getOpenDialog() const { return openDialog.getComponent(); }

    // The text a part shows for the live value of its parameter.
    juce::String valueTextFor (const schematicpart& part, const juce::String& message = {}) const;

    // Installs the factory through which circuits create their panels (II_circuit::createPanel).
    static void installFactory();

private:
    juce::Drawable* getSymbolDrawable (const juce::String& symbolName);
    juce::Rectangle<float> measure (const schematicpart& part);
    const juce::Image& iconFor (const schematicpart& part);
    // A picture of the circuits folder, else of the GUI archive; invalid when neither holds it.
    juce::Image readPicture (const juce::String& file);
    void drawPart (juce::Graphics& g, const schematicpart& part, float opacity);
    void drawSymbol (juce::Graphics& g, const juce::String& symbolName, const schematicpart& part, float opacity);
    void drawIcon (juce::Graphics& g, const schematicpart& part, float opacity);
    void drawLabels (juce::Graphics& g, const schematicpart& part, float opacity);
    bool openDialogFor (schematicpart& part);
    // The input whose source impedance a drawn resistor stands for (its netlist value is the impedance of the circuit
    // that feeds the input), -1 for any other part.
    int sourceImpedanceInput (const schematicpart& part) const;
    juce::String sourceImpedanceText (int input) const;
    // The value a drawn resistor's netlist line gives it as a plain number (no parameter sets it), -1 for none.
    double fixedNetlistOhms (const schematicpart& part) const;
    // The line of the circuit class's netlist that places the part, empty for none.
    juce::StringArray netlistLineOf (const schematicpart& part) const;

    juce::String typeName;
    II_circuit* circuit;
    circuitPanelArguments arguments;
    symbolCache ownSymbols;  // when the work area shares none
    std::unique_ptr<jSimpleArchive> circuitArchive;
    std::vector<schematicpart> parts;
    std::map<juce::String, std::array<juce::Image, 8>> icons;  // per icon file, one image per orientation R0...M270
    juce::Image backgroundImage;
    // The puzzle piece of the module's own input or output circuit (drawn at the panel's left or right edge).
    juce::Image moduleInputIcon, moduleOutputIcon;
    juce::String readError;
    juce::String tooltipText;
    bool isDigital = false;
    bool isModuleIo = false; // the module's input or output circuit
    bool boxOnly = false;  // no schematic: a titled box with the circuit's pins
    bool isSection = false;
    bool dimmed = false;
    bool dialogOpenedByPress = false;
    float lastScreenX = 0, lastScreenY = 0;
    juce::Point<float> pressScreen;     // where the current press began
    juce::Point<int> positionAtPress;   // the panel's place then
    bool movedByDrag = false;           // the current press has moved the panel
    juce::Component::SafePointer<juce::Component> openDialog;
};
} // namespace tubeforge
