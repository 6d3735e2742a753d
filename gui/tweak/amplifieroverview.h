#pragma once
// The tweak page's overview of a whole module: one block per live circuit, the stages along the signal path in their
// order (the path followed back from the module's output through each circuit's first input), left to right and on
// in rows below, joined by arrows that run in the gaps between the blocks; the circuits off that path (the supply,
// feedback and side chains) stand beside it in a column of their own. Each block names the stage's role (input,
// preamp, tone stack, phase inverter, power stage, supply, level, output) and its circuit type; a click on a block
// asks to open that circuit's schematic. Message thread only.

#include "framework/circuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tubeforge
{
class amplifierOverview : public juce::Component
{
public:
    struct block
    {
        II_circuit* circuit = nullptr;
        juce::String role, type;
        juce::Rectangle<int> bounds;
        bool onPath = true;
        // A part that only carries its input on to its output, in time with a path it meets (a path aligner): drawn
        // as the wire it is, a stretch of the arrow with its type named above it, not as a stage's box.
        bool wire = false;
    };

    explicit amplifierOverview (const std::vector<II_circuit*>& circuits);

    // The height the blocks need at a width (the component's own layout follows its size).
    int heightFor (int width) const;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;

    const std::vector<block>& getBlocks() const { return blocks; }
    // The block under a point, or null.
    const block* blockAt (juce::Point<int> p) const;

    std::function<void (II_circuit*)> onOpen;

    static constexpr juce::uint32 backgroundColour = 0xfff4f1ea, wireColour = 0xff2c64a8;

private:
    // Places the blocks at a width; returns the height used.
    int layOut (int width, std::vector<block>& into) const;

    std::vector<block> blocks;
    II_circuit* opened = nullptr;
};

// The role of a circuit in an amplifier, by its type's category and its place on the path ("Preamp" stages are
// numbered by the caller); "Wire" for a part that is a wire as it plays (its keywords name it one).
juce::String stageRole (II_circuit& circuit);
} // namespace tubeforge
