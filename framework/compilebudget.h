#pragma once
// What compiling circuit programs may cost one load: a module's network, or a preset with all its modules. Each
// circuit's compile has bounds of its own, but circuits compile one after the other, so a module of many slow
// programs would hold its load for their sum. A load opens a scope on the thread that loads; every compile that
// thread runs meanwhile counts against every scope open (its child's processor time and its time on the clock), and
// once one of them is spent the programs still to come are not compiled: they stay silent, and the scope that was
// spent names them to the user, once, when it closes (a preset's: every module's programs it left out, together).

#include <juce_core/juce_core.h>

namespace tubeforge
{
class compileBudget
{
public:
    // A module's network, and a preset load with all its modules.
    static constexpr double moduleProcessorSeconds = 15.0;
    static constexpr double moduleWallSeconds = 30.0;
    static constexpr double presetProcessorSeconds = 30.0;
    static constexpr double presetWallSeconds = 60.0;

    // The figures loads are given: the ones above, unless changed (tests make a budget small, so that spending it
    // costs them little).
    struct figures
    {
        double moduleProcessor = moduleProcessorSeconds, moduleWall = moduleWallSeconds;
        double presetProcessor = presetProcessorSeconds, presetWall = presetWallSeconds;
    };
    static figures inForce() noexcept;
    static void setFigures (const figures& given) noexcept;

    class scope
    {
    public:
        // `what`: how the message names the load (the module's name, "the preset").
        scope (const juce::String& what, double processorSeconds, double wallSeconds);
        ~scope();  // tells the user the programs left out in this scope
        scope (const scope&) = delete;
        scope& operator= (const scope&) = delete;

    private:
        friend class compileBudget;
        juce::String what;
        double processorLeft, wallLeft;
        const double processorGiven, wallGiven;
        juce::StringArray leftOut;
        scope* outer;
    };

    // Before a compile on this thread: false when an open scope is spent (the program is then left out: call
    // leaveOut). Otherwise `processorSeconds` and `wallSeconds`, the compile's own bounds, are lowered to what the
    // open scopes have left.
    static bool allow (double& processorSeconds, double& wallSeconds) noexcept;
    // After a compile on this thread: what it took.
    static void charge (double processorSeconds, double wallSeconds) noexcept;
    // A program not compiled because an open scope is spent (`program`: how the user knows it, its file name).
    static void leaveOut (const juce::String& program);
};
} // namespace tubeforge
