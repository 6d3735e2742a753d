// Time of the simulator's analyses: operating point, DC sweeps, AC gains, the own pole-zero solver, and every
// analysis of one tube stage.

#include "circuits/spice/simulator/simulator.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace tubeforge;

// The current source feeds the plate only while the uramp argument is positive. At 300 V from
// plate to cathode it reaches zero at a grid voltage of -(300 + 50.07) / 89.27, about -3.92 V, so
// the sweeps that start at -5.1 V begin with the tube cut off. No element draws DC grid current.
const juce::StringArray tubeSubcircuitDc {
    ".subckt 12AX7A_kr P G K",
    "Bp  P K  I=((0.001162961073m)+(0.0001179305949m)*V(G,K))*uramp((89.27317344)*V(G,K)+V(P,K)+(50.06656412))**1.5 * V(P,K)/(V(P,K)+(1.191219264))",
    "Cgk G K 1.6p", "Cgp G P 1.6p", "Cpk P K 0.33p", ".ends"
};

// The grid hangs directly on VDCINPUT, with no resistors in between, so the swept voltage is the
// grid voltage itself. DcSweep256Points names this source in its call, so the two must keep the
// same name.
juce::StringArray stageDc()
{
    juce::StringArray d { "* stage dc", "VHT VPP 0 300", "R3 cathode 0 1000", "R4 VPP OutA 110000" };
    d.addArray (tubeSubcircuitDc);
    d.addArray ({ "XV1a OutA dcinput cathode 12AX7A_kr", "VDCINPUT dcinput 0 0" });
    return d;
}

// With VA at 0 V DC and no grid current, R1, R2 and R5 hold the grid at 0 V. The bias then comes
// from R3 alone: 1 mA through its 1000 ohms would lift the cathode by 1 V and put the grid at -1 V
// against it.
juce::StringArray stageOp()
{
    juce::StringArray d { "* stage op", "VA InA 0 0 AC 1 0", "VHT VPP 0 300", "R3 cathode 0 1000", "R4 VPP OutA 110000",
                          "R1 N001 0 1000000", "R2 dcinput N001 10000", "R5 N001 InA 1000" };
    d.addArray (tubeSubcircuitDc);
    d.add ("XV1a OutA dcinput cathode 12AX7A_kr");
    return d;
}

// The same stage with the tube replaced by a linear source: G1 draws 0.56325 mA from OutA to the
// cathode per volt between grid and cathode, the minus sign turning the direction round. C21
// across the 1000 ohms of R3 gives a zero near 1 / (2 pi * 1000 * 6.8e-07) = 234 Hz. With G1
// fixed, this deck needs no tube subcircuit.
juce::StringArray stagePz()
{
    return { "* stage pz", "VA InA 0 0 AC 1 0", "VHT VPP 0 300", "R3 cathode 0 1000", "R4 VPP OutA 110000",
             "R1 N001 0 1000000", "R2 dcinput N001 10000", "C21 cathode 0 6.8e-07", "R5 N001 InA 1000",
             "G1 cathode OutA dcinput cathode -0.00056325", "Cgp dcinput OutA 1.6p" };
}

// Two linearised stages with a tone stack between them: ten capacitors.
juce::StringArray tenCapacitors()
{
    // The plate resistors go to node 0 because an ideal supply is ground for small signals. In
    // SPICE notation "meg" is a million while "m" alone is a thousandth, so 1meg must not be
    // shortened. The capacitors run from 1.7p to 22u, seven decades, which spreads the poles far
    // apart.
    return { "* two stages and a tone stack", "VA InA 0 0 AC 1 0", "R1 InA g1 68k", "Rg1 g1 0 1meg",
             "G1 k1 p1 g1 k1 -0.0016", "Cgp1 g1 p1 1.7p", "R4 p1 0 100k", "Rk1 k1 0 1.5k", "Ck1 k1 0 22u",
             "Cc1 p1 t1 22n", "Rt1 t1 t2 100k", "Ct1 t2 0 250p", "Ct2 t1 t3 22n", "Rt2 t3 0 250k", "Ct3 t3 t4 22n",
             "Rt3 t4 0 25k", "Cc2 t4 g2 22n", "Rg2 g2 0 1meg", "G2 k2 OutA g2 k2 -0.0016", "Cgp2 g2 OutA 1.7p",
             "R5 OutA 0 100k", "Rk2 k2 0 1.5k", "Ck2 k2 0 1u" };
}

// Runs one measured call per iteration; a failing call marks the benchmark as failed.
template <typename Run>
void measure (benchmark::State& state, Run&& run)
{
    for (auto _ : state)
        if (run() != 0)
        {
            // SkipWithError does not leave a range-for loop by itself, so the break has to follow
            // it.
            state.SkipWithError (spiceLastError().message.toRawUTF8());
            break;
        }
}

void OperatingPoint (benchmark::State& state)
{
    const auto deck = stageOp();
    named_value_list op;
    measure (state, [&] { return spiceRunOperatingPoint (deck, &op); });
}
BENCHMARK (OperatingPoint)->Unit (benchmark::kMillisecond);

void DcSweep256Points (benchmark::State& state)
{
    const auto deck = stageDc();
    spice_sweep_table table;
    // 5.1 V in steps of 0.02 V is 255 steps, thus 256 points with both ends counted.
    measure (state, [&] { return spiceDcSweep (deck, "VDCINPUT", -5.1, 0.0, 0.02, table); });
}
BENCHMARK (DcSweep256Points)->Unit (benchmark::kMillisecond);

void DcTransferFixedStep256Points (benchmark::State& state)
{
    const auto deck = stageDc();
    measure (state,
             [&]
             {
                 // The structure carries the request in and the sweep out, so each iteration
                 // starts from a new one and not from the results of the last.
                 dc_transfer_result dc;
                 dc.mode = 6;
                 dc.low = -5.1;
                 dc.high = 0.0;
                 // 255 steps over 5.1 V give the same 0.02 V spacing as DcSweep256Points, which
                 // keeps the two figures comparable.
                 dc.stepCount = 255;
                 dc.fixedStep = true;
                 return spiceRunDcTransfer (deck, &dc);
             });
}
BENCHMARK (DcTransferFixedStep256Points)->Unit (benchmark::kMillisecond);

void AcFiveFrequencies (benchmark::State& state)
{
    const auto deck = stagePz();
    std::vector<std::complex<double>> gains;
    measure (state, [&] { return spiceAcGains (deck, { 20, 40, 250, 500, 750 }, "InA", "OutA", gains); });
}
BENCHMARK (AcFiveFrequencies)->Unit (benchmark::kMillisecond);

void PoleZeroOneStage (benchmark::State& state)
{
    const auto deck = stagePz();
    pz_result pz;
    // Each port is a pair of nodes; "0" makes both the input and the output refer to ground.
    measure (state, [&] { return spiceTransferPoleZero (deck, "InA", "0", "OutA", "0", pz); });
}
BENCHMARK (PoleZeroOneStage)->Unit (benchmark::kMillisecond);

void PoleZeroTenCapacitors (benchmark::State& state)
{
    const auto deck = tenCapacitors();
    pz_result pz;
    measure (state, [&] { return spiceTransferPoleZero (deck, "InA", "0", "OutA", "0", pz); });
}
BENCHMARK (PoleZeroTenCapacitors)->Unit (benchmark::kMillisecond);

// The knee-search DC transfer of a tube stage.
dc_transfer_result kneeRequest()
{
    // The remaining fields keep their defaults. Unlike the fixed-step request, this one sets no
    // step count, which is why TubeStageDcTransfer reports how many points came out.
    dc_transfer_result dc;
    dc.mode = 2;
    dc.low = -250;
    return dc;
}

// What the netlist engine runs for one tube stage: operating point, the knee-search DC transfer, the output
// impedance and the pole-zero pass with its AC reference gains.
void AllAnalysesOfOneTubeStage (benchmark::State& state)
{
    const auto op = stageOp(), dcDeck = stageDc();
    auto impedanceDeck = stagePz();
    // Only this copy gets the extra resistor; pzDeck is built afresh without it. Across the 110k
    // of R4, 100meg lowers the resistance by only about 0.11 percent.
    impedanceDeck.add ("Rout_OUTZ 0 OutA 100meg");
    const auto pzDeck = stagePz();
    measure (state,
             [&]
             {
                 // The result objects are made inside the measured call, so every iteration starts
                 // with empty ones and their construction is part of the time.
                 named_value_list values;
                 auto dc = kneeRequest();
                 impedance_result z;
                 ac_reference_set ac;
                 ac.selectPaths ({});
                 pz_result_set pz;
                 pz.selectPaths ({});
                 int code = spiceRunOperatingPoint (op, &values);
                 // The first non-zero code is carried to the end and the analyses after it are not
                 // run, so measure sees the code of the one that failed.
                 code = code != 0 ? code : spiceRunDcTransfer (dcDeck, &dc);
                 code = code != 0 ? code : spiceRunAcImpedance (impedanceDeck, &z);
                 return code != 0 ? code : spiceRunPoleZero (pzDeck, "InA", &ac, &pz);
             });
}
BENCHMARK (AllAnalysesOfOneTubeStage)->Unit (benchmark::kMillisecond);

// The parts of the above one by one: the knee-search DC transfer (with its number of points), the output impedance,
// the AC reference gains with the pole-zero pass.
void TubeStageDcTransfer (benchmark::State& state)
{
    const auto dcDeck = stageDc();
    measure (state,
             [&]
             {
                 auto dc = kneeRequest();
                 const int code = spiceRunDcTransfer (dcDeck, &dc);
                 // A plain counter is neither summed nor divided by the iterations: it shows the
                 // points of the last run. It has to be read after the call that fills the sweep.
                 state.counters["points"] = (double) dc.sweep.size();
                 return code;
             });
}
BENCHMARK (TubeStageDcTransfer)->Unit (benchmark::kMillisecond);

void TubeStageOutputImpedance (benchmark::State& state)
{
    // The same deck and resistor as in AllAnalysesOfOneTubeStage, so that this figure can be set
    // against the total.
    auto impedanceDeck = stagePz();
    impedanceDeck.add ("Rout_OUTZ 0 OutA 100meg");
    measure (state,
             [&]
             {
                 impedance_result z;
                 return spiceRunAcImpedance (impedanceDeck, &z);
             });
}
BENCHMARK (TubeStageOutputImpedance)->Unit (benchmark::kMillisecond);

void TubeStageReferenceGainsAndPoleZero (benchmark::State& state)
{
    const auto pzDeck = stagePz();
    measure (state,
             [&]
             {
                 ac_reference_set ac;
                 ac.selectPaths ({});
                 pz_result_set pz;
                 pz.selectPaths ({});
                 return spiceRunPoleZero (pzDeck, "InA", &ac, &pz);
             });
}
BENCHMARK (TubeStageReferenceGainsAndPoleZero)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
