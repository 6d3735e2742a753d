#pragma once
// spicemodel<T>: a circuit definition together with everything the netlist engine derives from it: the ten path
// filters, the two slew limiters, the two transfer tables, the five decks with their run hashes and the results
// of the last analyses. A netlist circuit holds two: modelA as defined, modelB for a second operating condition.

#include "circuits/spice/kernels/kernelstate.h"
#include "circuits/spice/netlist/sourceshelf.h"
#include "circuits/spice/simulator/records.h"
#include "circuits/spice/tables/alut.h"
#include "circuits/spice/tables/circuitdefinition.h"
#include "circuits/spice/tables/polefilter.h"
#include "circuits/spice/tables/slewlimiter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace tubeforge
{
// The bits of a deck build: which netlist, which deck slot, which analysis lines.
enum deckMode : int
{
    deckInputB = 0x02,
    deckAc = 0x04,
    deckPoleZero = 0x08,
    deckDcSweep = 0x10,
    deckOutputImpedance = 0x20,
    deckOperatingPoint = 0x40,
    // With deckOutputImpedance: both inputs keep their sources and neither is tied to ground (a deck of a whole
    // module joins each input to what feeds it).
    deckBothInputs = 0x80,
    // With deckOutputImpedance: the probe between OutA and OutB (the impedance a push-pull pair's grids see).
    deckOutputPair = 0x100
};

// "InA_OutA", ... in pathFilters order.
const char* modelPathName (int path);
// The simulator's index of a model path (its records keep another order), -1 for a path designed from a run of
// its own.
int simulatorPathOf (int path);

// One deck: its text and the same as lines.
struct netlist_deck
{
    juce::String text;
    juce::StringArray lines;

    void clear()
    {
        text.clear();
        lines.clear();
    }
};

// A triode of a stage with more than one, linearised at its own operating point: the slope of its plate current
// over its grid-to-cathode voltage (A/V) and its plate resistance (ohms), with the nodes of its plate and cathode.
struct triode_slope
{
    juce::String instance;
    juce::String plate;
    juce::String grid;
    juce::String cathode;
    double transconductance = 0.0;
    double plateResistance = 0.0;
};

// A triode of the small-signal decks as its plate current's tangent at the stage's operating point (grid and plate
// volts against the cathode): Ip = biasAmperes + transconductance Vgk + Vpk / plateOhms.
struct linearisedTriode
{
    juce::String instance;  // the device's name in the netlist ("V1a" of "XV1a")
    double transconductance = 0.0;
    double plateOhms = 0.0;
    double biasAmperes = 0.0;
};

// A tetrode (or pentode) of the small-signal decks as the tangents of its plate and screen currents at the stage's
// operating point: each current's slope against the grid's, the screen's and the plate's voltage (all against the
// cathode), so that a cathode that moves changes both currents through all three.
struct linearisedTetrode
{
    juce::String instance;  // the device's name in the netlist ("U1" of "XU1")
    double plateFromGrid = 0.0, plateFromScreen = 0.0, plateFromPlate = 0.0;
    double screenFromGrid = 0.0, screenFromScreen = 0.0, screenFromPlate = 0.0;
};

// The per-sample half (path filters, slew chains, clip level, transfer tables) is the kernel's kernelmodel<T>.
template <typename T>
struct spicemodel : kernelmodel<T>
{
    static constexpr int outputCount = 8;

    circuit_definition definition;
    std::int64_t poleZeroHashA = 0;
    std::int64_t poleZeroHashB = 0;
    std::int64_t dcSweepHash = 0;
    double preparedSampleRate = -1.0;
    // The rate the path filters were last designed for (the rebuild redesigns them when it changed).
    double designedSampleRate = -1.0;
    std::int64_t builtDeckHash = 0;
    // The last deck built resolved every name and brace: it may be handed to the simulator.
    bool builtDeckComplete = true;
    // Which path filters have had a design installed (a path never designed is not a model of anything).
    std::array<bool, modelPathCount> pathInstalled {};
    std::array<double, outputCount> outputImpedance {};
    std::array<std::int64_t, outputCount> outputImpedanceHash {};
    // Each output's impedance over the band, measured with it (none where it is no shelf).
    std::array<source_shelf, outputCount> outputShelf {};
    named_value_list operatingPointResults;
    // Where above 0, the volts its decks give the plate supply VHT in place of its scaled value (the sagged model of
    // a power stage whose plate rests where its supply puts it).
    double plateSupplyVolts = 0.0;
    named_value_list dcResults;
    // The triodes of a stage with several, as measured at the last operating point (empty for one triode).
    std::vector<triode_slope> triodeSlopes;
    std::int64_t operatingPointHash = 0;
    netlist_deck poleZeroDeckA;
    netlist_deck poleZeroDeckB;
    netlist_deck dcSweepDeck;
    netlist_deck operatingPointDeck;
    netlist_deck outputImpedanceDeck;
    // The triodes as the small-signal decks take them, and the hash of the devices and voltages they were measured at.
    std::vector<linearisedTriode> linearisedTriodes;
    std::int64_t linearisedTriodesHash = 0;
    // The same for the tetrodes whose cathode is not on ground.
    std::vector<linearisedTetrode> linearisedTetrodes;
    std::int64_t linearisedTetrodesHash = 0;

    // Forgets every run hash and measured impedance, so that the next passes run everything again.
    void forgetRuns()
    {
        builtDeckHash = poleZeroHashA = poleZeroHashB = dcSweepHash = operatingPointHash = linearisedTriodesHash = linearisedTetrodesHash = 0;
        outputImpedance.fill (0.0);
        outputImpedanceHash.fill (0);
        outputShelf.fill ({});
    }
};
} // namespace tubeforge
