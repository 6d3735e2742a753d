// jcModule: the passes of its circuits' analyses, in order or side by side where the circuits allow it.

#include "circuits/spice/simulator/simulator.h"
#include "engine/analysistimes.h"
#include "engine/engine.h"
#include "engine/module.h"

#include "framework/besidework.h"

#include "storage/options.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace tubeforge
{
namespace
{
std::atomic<bool> parallelAnalyses { true };
// Per update pass (1 to 4), the most analysing circuits one of its batches held.
std::array<std::atomic<int>, 5> widestBatches {};

// Whether `circuit` reads `other` through its sources, directly or further up.
bool readsFrom (II_circuit* circuit, II_circuit* other, int depth = 0)
{
    if (depth > 64)
        return true;  // a loop: treat as dependent
    for (int i = 0; i < jcCircuitCommon::numPins; ++i)
    {
        II_circuit* source = nullptr;
        juce::String name;
        if (circuit->getInputSource (i, source, name) && source != nullptr
            && (source == other || readsFrom (source, other, depth + 1)))
            return true;
    }
    return false;
}

// The inputs through which the analyses of `circuit` in this pass may see other circuits: those with a source whose
// answers are not settled (readsSettledThrough), one bit each. An input with settled answers is read the same before,
// during and after the source's analyses, and reading it changes nothing.
unsigned unsettledInputs (II_circuit* circuit)
{
    static_assert (jcCircuitCommon::numPins <= 32, "one bit an input");
    unsigned inputs = 0;
    for (int i = 0; i < jcCircuitCommon::numPins; ++i)
    {
        II_circuit* source = nullptr;
        juce::String name;
        if (circuit->getInputSource (i, source, name) && source != nullptr && ! circuit->readsSettledThrough (i))
            inputs |= 1u << i;
    }
    return inputs;
}

// Whether the analyses of `circuit` in this pass may see `other`'s: through one of its unsettled inputs, whose source
// is `other` or reads it further up.
bool analysisReads (II_circuit* circuit, unsigned unsettled, II_circuit* other)
{
    for (int i = 0; i < jcCircuitCommon::numPins; ++i)
    {
        II_circuit* source = nullptr;
        juce::String name;
        if ((unsettled & (1u << i)) != 0 && circuit->getInputSource (i, source, name) && source != nullptr
            && (source == other || readsFrom (source, other)))
            return true;
    }
    return false;
}
} // namespace

void jcModule::setParallelAnalyses (bool on)
{
    parallelAnalyses.store (on);
}

int jcModule::takeWidestAnalysisBatch (int pass)
{
    return pass >= 0 && pass < (int) widestBatches.size() ? widestBatches[(size_t) pass].exchange (0) : 0;
}

namespace
{
double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

const char* passName (void (II_circuit::*step)())
{
    if (step == &II_circuit::solveOperatingPoint)
        return "operating points";
    if (step == &II_circuit::buildTransferCurves)
        return "transfer curves";
    if (step == &II_circuit::rebuild)
        return "filters and kernels";
    return "analyses";
}
} // namespace

// The supply voltages in order, each circuit reading its sources' output impedances as it stores its own (a source
// measures its impedance on the voltage it stored just before, which the operating points found so far change in
// nothing); then the operating points on what they read, side by side where the circuits allow it. With the
// side-by-side analyses off, each circuit does both before the next one starts.
void jcModule::readSupplyVoltagesPass()
{
    if (! parallelAnalyses.load())
    {
        for (auto* c : m_circuits)
            c->readSupplyVoltages();
        return;
    }
    for (auto* c : m_circuits)
        c->takeSupplyVoltages();
    runAnalysisPass (&II_circuit::solveOperatingPoint);
}

// Runs one analysis pass over the circuits in their order. Neighbouring circuits whose analyses are their own
// (analysesAlone) and of which none reads another through its sources (a stage asks its source's output impedance,
// unless the source keeps it already; a stage asks its supply's voltage, unless the supply has settled it) form a
// batch whose members run side by side, one simulator copy each; a batch is finished before the next circuit
// outside it starts, so every circuit sees the others just as the serial order leaves them. This thread keeps the
// chain lock meanwhile (the audio thread stays out); the members' installs take a lock of the batch instead.
void jcModule::runAnalysisPass (void (II_circuit::*step)())
{
    std::vector<II_circuit*> batch;
    // Each member's unsettled inputs, found as it joined: nothing runs before the batch is finished, so they hold
    // until then. (The search through a netlist's texts costs more than the rest of a load from the run cache.)
    std::vector<unsigned> unsettled;
    // With a load report asked for, each member's time and the batch's go to the record.
    const bool timed = analysisTimesRecorded();
    std::vector<double> memberMs;
    const auto batchStart = [&] { return timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point(); };
    auto report = [&] (std::chrono::steady_clock::time_point start, const std::vector<II_circuit*>& members) {
        analysis_batch_time t;
        t.module = m_name;
        t.pass = passName (step);
        t.ms = millisecondsSince (start);
        for (size_t i = 0; i < members.size(); ++i)
        {
            if (members[i]->isDigital())
                continue;
            ++t.members;
            if (i < memberMs.size() && memberMs[i] >= t.slowestMs)
            {
                t.slowestMs = memberMs[i];
                t.slowest = members[i]->getTypeName() + " #" + juce::String (members[i]->getId());
            }
        }
        if (t.members > 0)
            addAnalysisBatchTime (std::move (t));
    };
    auto timedStep = [&] (II_circuit* c, size_t i) {
        if (! timed)
        {
            (c->*step)();
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        (c->*step)();
        memberMs[i] = millisecondsSince (start);
    };
    auto finish = [&] {
        const auto started = batchStart();
        memberMs.assign (timed ? batch.size() : 0, 0.0);
        // A digital member's passes do nothing: it takes no thread (nor simulator copy) of its own, and the copies
        // stay free for the commands the members' sweeps send ahead.
        const auto working = (size_t) std::count_if (batch.begin(), batch.end(),
                                                     [] (II_circuit* c) { return ! c->isDigital(); });
        if (! batch.empty() && batch[0]->updatePass >= 0 && batch[0]->updatePass < (int) widestBatches.size())
        {
            auto& widestOfPass = widestBatches[(size_t) batch[0]->updatePass];
            int widest = widestOfPass.load();
            while (widest < (int) working && ! widestOfPass.compare_exchange_weak (widest, (int) working))
            {
            }
        }
        const size_t threads = std::min (std::max (working, (size_t) 1), (size_t) std::max (1, spiceInstanceLimit()));
        if (threads < 2 || ! parallelAnalyses.load())
        {
            for (size_t i = 0; i < batch.size(); ++i)
                timedStep (batch[i], i);
            if (timed)
                report (started, batch);
            batch.clear();
            unsettled.clear();
            return;
        }
        // Analysed while the module plays, the installs keep the chain lock (this thread does not hold it);
        // otherwise the module holds it and the installs take a lock of the pass.
        juce::CriticalSection passLock;
        auto& installLock = m_bAnalysingWhilePlaying && m_engine != nullptr && ! m_bBeside ? m_engine->getChainLock() : passLock;
        std::vector<juce::CriticalSection*> previous;
        for (auto* c : batch)
            previous.push_back (c->exchangeCircuitLock (&installLock));
        // Each thread starts on a member of its own (so every copy of the simulator takes part even when one
        // thread would be quicker to take them all), then takes the next one left. The threads are the passes' own,
        // kept from one batch to the next.
        std::atomic<size_t> next { threads };
        std::mutex failureLock;
        std::exception_ptr failure;
        auto run = [&] (size_t i) {
            try
            {
                timedStep (batch[i], i);
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> l (failureLock);
                if (failure == nullptr)
                    failure = std::current_exception();
            }
        };
        auto work = [&] (size_t first) {
            for (size_t i = first; i < batch.size(); i = next.fetch_add (1))
                run (i);
        };
        std::vector<besideWork> workers (threads - 1);
        std::vector<size_t> unstarted;
        for (size_t t = 1; t < threads; ++t)
            if (! workers[t - 1].startForPass ([&work, t] { work (t); }))
                unstarted.push_back (t);
        work (0);
        // A member whose thread could not be started is done here.
        for (const size_t t : unstarted)
            run (t);
        for (auto& w : workers)
            w.join();
        for (size_t i = 0; i < batch.size(); ++i)
            batch[i]->exchangeCircuitLock (previous[i]);
        if (timed)
            report (started, batch);
        batch.clear();
        unsettled.clear();
        if (failure != nullptr)
            std::rethrow_exception (failure);
    };
    for (auto* c : m_circuits)
    {
        // A settling module may stop here, between two circuits (or batches) of the pass.
        if (! c->isDigital())
            giveWayIfAsked();
        if (! c->analysesAlone())
        {
            finish();
            const auto started = batchStart();
            memberMs.assign (timed ? 1 : 0, 0.0);
            timedStep (c, 0);
            if (timed)
                report (started, { c });
            continue;
        }
        unsigned inputs = unsettledInputs (c);
        for (size_t m = 0; m < batch.size(); ++m)
            if (analysisReads (c, inputs, batch[m]) || analysisReads (batch[m], unsettled[m], c))
            {
                finish();
                // The members that ran may have settled what `c` reads.
                inputs = unsettledInputs (c);
                break;
            }
        batch.push_back (c);
        unsettled.push_back (inputs);
    }
    finish();
}

} // namespace tubeforge
