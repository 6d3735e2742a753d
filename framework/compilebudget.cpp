#include "framework/compilebudget.h"

#include "platform/notifier.h"

namespace tubeforge
{
namespace
{
thread_local compileBudget::scope* innermost = nullptr;
}

compileBudget::scope::scope (const juce::String& name, double processorSeconds, double wallSeconds)
    : what (name), processorLeft (processorSeconds), wallLeft (wallSeconds), processorGiven (processorSeconds),
      wallGiven (wallSeconds), outer (innermost)
{
    innermost = this;
}

compileBudget::scope::~scope()
{
    innermost = outer;
    if (leftOut.isEmpty())
        return;
    // The scope that was spent: this one or one around it.
    const scope* spent = this;
    for (const scope* s = this; s != nullptr; s = s->outer)
        if (s->processorLeft <= 0.0 || s->wallLeft <= 0.0)
        {
            spent = s;
            break;
        }
    jNotifier::showAlert ("Compiling the circuit programs of " + spent->what + " took longer than it may ("
                          + juce::String (spent->processorGiven, 0) + " s of processor time, "
                          + juce::String (spent->wallGiven, 0) + " s in all): "
                          + (leftOut.size() == 1 ? "the program " : "the programs ")
                          + leftOut.joinIntoString (", ") + (spent == this ? juce::String() : " of " + what)
                          + (leftOut.size() == 1 ? " was" : " were") + " not compiled and stay"
                          + (leftOut.size() == 1 ? "s" : "") + " silent.");
}

bool compileBudget::allow (double& processorSeconds, double& wallSeconds) noexcept
{
    for (const scope* s = innermost; s != nullptr; s = s->outer)
    {
        if (s->processorLeft <= 0.0 || s->wallLeft <= 0.0)
            return false;
        processorSeconds = std::min (processorSeconds, s->processorLeft);
        wallSeconds = std::min (wallSeconds, s->wallLeft);
    }
    return true;
}

void compileBudget::charge (double processorSeconds, double wallSeconds) noexcept
{
    for (scope* s = innermost; s != nullptr; s = s->outer)
    {
        s->processorLeft -= processorSeconds;
        s->wallLeft -= wallSeconds;
    }
}

void compileBudget::leaveOut (const juce::String& program)
{
    if (innermost != nullptr)
        innermost->leftOut.addIfNotAlreadyThere ("\"" + program + "\"");
}
} // namespace tubeforge
