/*
 * Open scopes form a per-thread chain from the innermost outwards, and the compile bookkeeping
 * walks that chain. A caller asks allow before a compile and charges the time afterwards, or calls
 * leaveOut when refused. Names gather in the innermost scope and, as scopes close, move out to the
 * one that ran dry, which shows the alert.
 */
#include "framework/compilebudget.h"

#include "platform/notifier.h"

#include <atomic>

namespace tubeforge
{
namespace
{
thread_local compileBudget::scope* innermost = nullptr;

// Shared by all threads, unlike the chain. A scope copies its seconds when constructed, so a later
// setFigures does not alter one already open.
std::atomic<double> moduleProcessor { compileBudget::moduleProcessorSeconds };
std::atomic<double> moduleWall { compileBudget::moduleWallSeconds };
std::atomic<double> presetProcessor { compileBudget::presetProcessorSeconds };
std::atomic<double> presetWall { compileBudget::presetWallSeconds };
}

compileBudget::figures compileBudget::inForce() noexcept
{
    figures f;
    f.moduleProcessor = moduleProcessor.load();
    f.moduleWall = moduleWall.load();
    f.presetProcessor = presetProcessor.load();
    f.presetWall = presetWall.load();
    return f;
}

void compileBudget::setFigures (const figures& given) noexcept
{
    moduleProcessor = given.moduleProcessor;
    moduleWall = given.moduleWall;
    presetProcessor = given.presetProcessor;
    presetWall = given.presetWall;
}

compileBudget::scope::scope (const juce::String& name, double processorSeconds, double wallSeconds)
    : what (name), processorLeft (processorSeconds), wallLeft (wallSeconds), processorGiven (processorSeconds),
      wallGiven (wallSeconds), outer (innermost)
{
    innermost = this;
}

compileBudget::scope::~scope()
{
    // Restoring the outer scope requires scopes to close in reverse order of opening, on the
    // thread that opened them.
    innermost = outer;
    if (leftOut.isEmpty())
        return;
    // The scope that was spent: this one or one around it. One around it is still open; it names what this one left
    // out together with what its other loads left out, in one message when it closes.
    scope* spent = this;
    // The search starts here and goes outwards, so if both a module and its preset are spent, the
    // module reports its own programs.
    for (scope* s = this; s != nullptr; s = s->outer)
        if (s->processorLeft <= 0.0 || s->wallLeft <= 0.0)
        {
            spent = s;
            break;
        }
    if (spent != this)
    {
        // Adding this scope's name keeps equally named programs of two modules apart when
        // duplicates are dropped.
        for (const auto& program : leftOut)
            spent->leftOut.addIfNotAlreadyThere (program + " of " + what);
        return;
    }
    jNotifier::showAlert ("Compiling the circuit programs of " + what + " took longer than it may ("
                          + juce::String (processorGiven, 0) + " s of processor time, "
                          + juce::String (wallGiven, 0) + " s in all): "
                          + (leftOut.size() == 1 ? "the program " : "the programs ")
                          + leftOut.joinIntoString (", ") + (leftOut.size() == 1 ? " was" : " were")
                          + " not compiled and stay" + (leftOut.size() == 1 ? "s" : "") + " silent.");
}

bool compileBudget::allow (double& processorSeconds, double& wallSeconds) noexcept
{
    for (const scope* s = innermost; s != nullptr; s = s->outer)
    {
        if (s->processorLeft <= 0.0 || s->wallLeft <= 0.0)
            return false;
        // The tightest scope wins: a bound of 5 s with 3 s left inside and 2 s outside becomes 2
        // s.
        processorSeconds = std::min (processorSeconds, s->processorLeft);
        wallSeconds = std::min (wallSeconds, s->wallLeft);
    }
    return true;
}

void compileBudget::charge (double processorSeconds, double wallSeconds) noexcept
{
    for (scope* s = innermost; s != nullptr; s = s->outer)
    {
        // An overrun may push this below zero, which is why spent is tested as <= 0.0.
        s->processorLeft -= processorSeconds;
        s->wallLeft -= wallSeconds;
    }
}

void compileBudget::leaveOut (const juce::String& program)
{
    // With no scope open, the name is dropped and nothing is reported.
    if (innermost != nullptr)
        innermost->leftOut.addIfNotAlreadyThere ("\"" + program + "\"");
}
} // namespace tubeforge
