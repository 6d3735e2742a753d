#pragma once
// offlineRunner: one circuit in a network of its own (module input -> circuit input pin 0; every named output pin
// -> a module output), run offline in stereo. Used by the command line, tests and benchmarks to look at a circuit
// from outside.

#include "framework/circuit.h"
#include "framework/registry.h"

#include <memory>
#include <vector>

namespace tubeforge
{
class offlineRunner
{
public:
    // Creates the circuit by exact type name from registry; isValid() is false when the name is unknown.
    offlineRunner (const circuitRegistry& registry, const juce::String& typeName, bool doublePrecision,
                   double sampleRate);
    ~offlineRunner();

    bool isValid() const noexcept { return circuit != nullptr; }
    II_circuit& getCircuit() { return *circuit; }
    double getSampleRate() const noexcept { return rate; }

    // Stores a parameter before prepare(). The text becomes a value of the kind already stored under that name
    // (integer, double, boolean or text; a number or a text for an undeclared name). False with a message when the
    // text does not fit the kind.
    bool setParameter (const juce::String& name, const juce::String& valueText, juce::String& error);

    // Sets every circuit's rate, rebuilds and prepares them, and fetches their stereo step functions.
    void prepare();

    // The named output pins, in pin order.
    int getNumOutputs() const noexcept { return (int) outputs.size(); }
    juce::String getOutputName (int k) const;

    // Runs count stereo samples; output k's samples land in outLeft[k][0..count) and outRight[k][0..count).
    void process (const float* left, const float* right, int count, std::vector<std::vector<float>>& outLeft,
                  std::vector<std::vector<float>>& outRight);

    struct response
    {
        double gainDb;        // 20 log10 of the amplitude ratio
        double phaseDegrees;  // output against input, -180 .. 180
    };
    // Steady-state gain and phase of an output (0: the first) for a sine of the given frequency and peak amplitude
    // on both channels (left channel measured). Prepares the circuits first.
    response measure (double hz, double amplitude, int output = 0);

private:
    struct outputTap
    {
        int pin;
        std::unique_ptr<II_circuit> sink;
        processFunction step;
    };

    double rate;
    std::unique_ptr<II_circuit> source;
    std::unique_ptr<II_circuit> circuit;
    std::vector<outputTap> outputs;
    processFunction sourceStep, circuitStep;
    std::vector<float> scratchLeft, scratchRight;
};
} // namespace tubeforge
