/*
 * Turns command numbers and wait statuses into message text through two independent, stateless
 * lookups.
 */
#include "circuits/compiled/sandboxreasons.h"
#include "circuits/compiled/sandbox/protocol.h"

#include <signal.h>
#include <sys/wait.h>

namespace tubeforge
{
const char* sandboxCommandName (int command)
{
    switch (command)
    {
        case tfCommandInit: return "initProgram";
        case tfCommandHook: return "hookUpInport/hookUpOutport";
        case tfCommandProcessMono: return "processMono";
        case tfCommandProcessStereo: return "processStereo";
        case tfCommandSetDouble: return "setParameterDouble";
        case tfCommandSetInt: return "setParameterInt";
        case tfCommandGetDouble: return "getParameterDouble";
        case tfCommandGetInt: return "getParameterInt";
        case tfCommandStart: return "start";
        case tfCommandWrapup: return "wrapupProgram";
        // tfCommandReadInt lands here too: it reads a global and runs no function of the program.
        default: return "the program";
    }
}

juce::String sandboxEndReason (int status)
{
    // The exit code is meaningful only after WIFEXITED. The helper's channel code, for example,
    // exits with 3 when the channel fails.
    if (WIFEXITED (status))
        return "it ended on its own (exit code " + juce::String (WEXITSTATUS (status)) + ")";
    if (! WIFSIGNALED (status))
        return "it ended";
    switch (WTERMSIG (status))
    {
        // A stack overflow normally arrives as SIGSEGV, just like a stray pointer, so the text
        // names both causes.
        case SIGSEGV:
        case SIGBUS: return "it touched memory it does not own, or ran out of stack or memory";
        // Integer division by zero raises this on x86; floating-point division by default yields
        // infinity or NaN without a signal.
        case SIGFPE: return "an arithmetic error (a division by zero)";
        case SIGSYS: return "it asked the system for something a circuit program may not do";
        case SIGILL: return "it ran an invalid instruction";
        case SIGXCPU: return "it used too much processor time";
        case SIGABRT: return "it aborted";
        case SIGKILL: return "it was killed";
        default: return "it ended with signal " + juce::String (WTERMSIG (status));
    }
}
} // namespace tubeforge
