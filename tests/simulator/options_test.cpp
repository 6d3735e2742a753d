// Every run uses the adapter's option table, not whatever ngspice's build or a start-up file chose: the options
// the simulator reports during a run.

#include "circuits/spice/simulator/session.h"
#include "circuits/spice/simulator/simulator.h"

#include <gtest/gtest.h>

namespace tubeforge
{
// Runs a minimal deck that sets no options itself, has the simulator list its options while that
// run is still open, and compares the listing with the expected lines.
TEST (SimulatorOptions, EveryRunUsesTheOptionTable)
{
    juce::StringArray listing;
    const int code = spice_detail::runDeck ({ "* options", "R1 a 0 1k", "V1 a 0 1" }, [] (spice_detail::run_context&) {},
                                            [&] (spice_detail::run_context& ctx)
                                            {
                                                // The options reach the circuit when an analysis runs.
                                                juce::String error;
                                                // A failed analysis returns non-zero here, so the
                                                // listing is not read.
                                                if (! ctx.sim.analysis ("op", error))
                                                    return 1;
                                                // Without arguments the command prints the current
                                                // settings, which are then picked up from the
                                                // captured output.
                                                ctx.sim.command ("option", error);
                                                // Dropping the spaces frees the comparison from the
                                                // listing's column padding.
                                                for (auto& l : ctx.sim.stdoutLines)
                                                    listing.add (l.removeCharacters (" "));
                                                return 0;
                                            });
    ASSERT_EQ (0, code);
    // Each string must equal a whole line, including case and number format, so "temp=300.15"
    // would not match. Temperatures are in kelvin: 300.15 - 273.15 = 27 degrees Celsius.
    for (const char* expected : { "temp=300.150000", "tnom=300.150000", "IntegrationMethod=TRAPEZOIDAL", "MaxOrder=2",
                                  "abstol(current)=1e-12", "chgtol(charge)=1e-14", "vntol(voltage)=1e-06",
                                  "pivtol(pivot)=1e-13", "reltol(current)=0.001", "pivrel(pivot)=0.001",
                                  "itl1(DCiterations)=100", "itl2(DCtransfercurveiterations)=50",
                                  "itl4(transientiterations)=10", "gminsteps=1", "srcsteps=1", "trtol=7.000000",
                                  "gmin(devices)=1e-12", "gshunt=0", "DefaultM:1.000000", "DefaultL:0.000100",
                                  "DefaultW:0.000100", "DefaultAD:0.000000", "DefaultAS:0.000000" })
        EXPECT_TRUE (listing.contains (expected)) << expected << "\n" << listing.joinIntoString ("\n");
}
} // namespace tubeforge
