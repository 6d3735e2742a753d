#pragma once
// The only door into the circuit simulator (ngspice, loaded at run time from libngspice.so.0).
//
// Every run takes a deck (netlist lines, the title first), prepares it (circuits/spice/simulator/deck.h), loads
// it, runs the analyses its cards ask for (".ac", ".dc", ".op", ".pz", in that order) into the caller's records,
// removes the circuit and every result plot, and returns 0 or an error code. Each run has one simulator instance to
// itself (see spiceLock); results are copied into the records before the instance is released. A DC transfer may
// also send commands whose results it knows it will need to instances that are free at the time (each loads the
// same deck): a command's result depends only on the circuit and the command, so the records are the same. On a
// circuit that is slow to solve from scratch, a DC transfer starts its later commands from solutions it found already
// (what decides this is the simulator's own notes and the points solved, never a clock or a thread). A deck that fails
// never spoils the next run: when the simulator says it cannot recover, it is unloaded and loaded again.

#include "circuits/spice/simulator/records.h"

#include <juce_core/juce_core.h>

#include <complex>

namespace tubeforge
{
// Error codes of the runs besides the simulator's own (its table: 1 "impossible error", 103 "iteration limit
// reached", ...).
enum spice_error_code
{
    spiceOk = 0,
    spiceErrorBadMode = 1,           // a DC transfer request with a mode outside 1 to 6
    spiceErrorNotFound = 14,         // a node, source or resistor the analysis needs is missing
    spiceErrorLibrary = 1000,        // the simulator library cannot be loaded
    spiceErrorDeck = 1001,           // the deck was refused before it reached the simulator
    spiceErrorSetup = 1002,          // the simulator did not accept the circuit
    spiceErrorAnalysis = 1003,       // an analysis failed (no convergence, ...)
    spiceErrorUnsupported = 1004,    // the pole-zero solver met an element it cannot linearise
    spiceErrorSingular = 1005        // the pole-zero system is singular
};

// The text of an error code: the simulator's texts for its codes, ours for the others.
juce::String spiceErrorText (int code);

// What went wrong in the calling thread's last run: its code and a message that names the cause (the simulator's
// own error lines included). Code 0 and an empty text after a run that succeeded.
struct spice_run_error
{
    int code = 0;
    juce::String message;
};
spice_run_error spiceLastError();

// Runs are served by a small pool of separately loaded copies of the simulator, each under its own lock: runs on
// different threads go side by side, and a run holds its instance's lock from deck loading to clean-up. This is the
// lock of the first instance, the one a run takes whenever it is free.
juce::CriticalSection& spiceLock();

// How many simulator copies the pool has loaded so far (tests and benchmarks).
int spiceLoadedInstances();
// How many copies the pool loads at most: the number of runs that can go side by side.
int spiceInstanceLimit();
// How many commands DC transfers have taken from copies that ran them ahead of their turn (tests).
long spiceCommandsTakenAhead();
// How many commands DC transfers started from a solution they had found, not from scratch (tests).
long spiceCommandsStartedFromSolution();

// Loads and initialises the simulator once per process; later calls return at once. False when the library
// cannot be loaded (the runs then fail with spiceErrorLibrary).
bool spiceInitialise();

// The run entries. The holders belong to the caller; `nodePairs` may be null.
int spiceRunPoleZero (const juce::StringArray& deck, const juce::String& inputNode, ac_reference_set* acReference,
                      pz_result_set* poleZeroResults, const spice_node_pairs* nodePairs = nullptr);
int spiceRunDcTransfer (const juce::StringArray& deck, dc_transfer_result* result,
                        const spice_node_pairs* nodePairs = nullptr);
int spiceRunAcImpedance (const juce::StringArray& deck, impedance_result* result,
                         const spice_node_pairs* nodePairs = nullptr);
int spiceRunOperatingPoint (const juce::StringArray& deck, named_value_list* result,
                            const spice_node_pairs* nodePairs = nullptr);
int spiceRunAllPassSweep (const juce::StringArray& deck, allpass_sweep_request* request,
                          const spice_node_pairs* nodePairs = nullptr);

// Direct analyses for tools and tests; the deck's analysis cards are ignored.
struct spice_sweep_table
{
    juce::StringArray columns;                // node names, as the simulator holds them
    std::vector<double> sweep;                // the source values
    std::vector<std::vector<double>> values;  // values[point][column]
};
// Operating point: node voltages ("V" + node) and resistor currents ("I" + resistor, unsigned).
int spiceOperatingPoint (const juce::StringArray& deck, named_value_list& result);
// A DC sweep of a voltage or current source from start to stop (inclusive, within half a step) in steps.
int spiceDcSweep (const juce::StringArray& deck, const juce::String& source, double start, double stop, double step,
                  spice_sweep_table& table);
// Complex gains V(out) / V(in) at each frequency (Hz).
int spiceAcGains (const juce::StringArray& deck, const std::vector<double>& frequencies, const juce::String& inNode,
                  const juce::String& outNode, std::vector<std::complex<double>>& gains);
// Poles and zeros of V(outPos) - V(outNeg) over V(inPos) - V(inNeg) ("0" is ground), as root lists.
int spiceTransferPoleZero (const juce::StringArray& deck, const juce::String& inPos, const juce::String& inNeg,
                           const juce::String& outPos, const juce::String& outNeg, pz_result& result);

// Sorts a root list the way every root list is kept: ascending real part, then imaginary part.
void sortSpiceRoots (spice_root_list& roots);
} // namespace tubeforge
