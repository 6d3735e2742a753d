#pragma once
// The one door to the run-time C compiler library (found in the data folder, then the working directory). A program
// is compiled and runs in a process of its own (`circuitSandbox`, the helper tubeforge-circuithost), never in the
// host's address space: the host offers it the module's archive as the source of its include files, keeps the
// compiler's messages as a report, and ends the process again when the program is released. All compiles of the
// process are serialised.

#include "circuits/compiled/circuitsandbox.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <vector>

namespace tubeforge
{
class jSimpleArchive;

// One compiler message: an error or a warning, its text and the source line it names (0 when none).
struct tcc_message
{
    bool isError = false;
    juce::String text;
    int line = 0;
};

class tcc_if
{
public:
    tcc_if() = default;
    virtual ~tcc_if();

    tcc_if (const tcc_if&) = delete;
    tcc_if& operator= (const tcc_if&) = delete;

    // Compiles, links and binds the source; includes are read from the archive (may be null) during the call. True
    // when the program is ready to run (its initProgram, when it has one, returned in time). An empty source returns
    // false at once and changes nothing.
    bool compile (const juce::String& source, jSimpleArchive* archive);

    // How the program is named in the messages of a stopped program (its file name).
    void setLabel (const juce::String& text) { label = text; }

    // Calls the program's wrapupProgram when it is enabled, then frees the code. The messages stay.
    void releaseState();

    // "Compilation successful!" or "Compilation failed!", then one line per message kept (the first
    // maxReportedMessages, each cut to maxMessageCharacters) and how many more there were.
    juce::String getCompileReport() const;

    static constexpr int maxReportedMessages = 300;
    static constexpr int maxMessageCharacters = 500;
    // The messages of the last compile past the first maxReportedMessages (counted, not kept).
    int getMessagesLeftOut() const noexcept { return messagesLeftOut; }

    // A folder of the archive (ending in "/") where an include not found under its own name is looked for next:
    // the folder of the program's file, so that a program's own headers sit beside it.
    void setIncludeFolder (const juce::String& folder) { includeFolder = folder; }

    // Defines a macro for the source compiled next (from defineSymbols).
    void defineSymbol (const juce::String& name, const juce::String& value);

    // Whether the compiled program defines that global (one of those symbolsToFind names); a missing required one
    // is reported to the user and disables the program.
    bool getSymbol (const char* name, bool required);

    // The value of an int global of the running program (tests and diagnostics); false when it has none or the
    // program is not running.
    bool readProgramInt (const char* name, int& value);

    bool isEnabled() const noexcept { return success; }
    // Whether the last compile was not run because the load it belongs to spent its compile budget (compileBudget):
    // the load tells the user.
    bool wasLeftOut() const noexcept { return leftOutByBudget; }
    bool holdsState() const noexcept { return sandbox != nullptr; }
    // The process the program runs in (-1 when none; tests and diagnostics).
    int programProcess() const noexcept { return sandbox != nullptr ? sandbox->processId() : -1; }
    // Offline the program's deadlines are processor time, not time on the clock (circuitSandbox::holdToProcessorTime).
    void holdToProcessorTime (bool offline) noexcept
    {
        if (sandbox != nullptr)
            sandbox->holdToProcessorTime (offline);
    }
    // Whether the program's process runs (false once it was stopped for misbehaving, or released).
    bool isRunning() const noexcept { return sandbox != nullptr && sandbox->isRunning(); }
    const std::vector<tcc_message>& getMessages() const noexcept { return messages; }

    // The compiler library's file name ("libtcc64.so": the system's "tcc64.dll").
    static juce::String libraryFileName();
    // Whether an earlier compile found no compiler library (final for the process).
    static bool libraryMissing();
    // Tests only: forgets the loaded library and the missing flag, so the next compile loads it again.
    static void resetLibraryForTesting();

    // Parses one compiler message into the list (the message callback's work; public for tests). Past the first
    // maxReportedMessages a message is only counted, unless it is the host's own word on the compile (`always`).
    void addMessage (const char* message, bool always = false);

protected:
    // The globals whose presence binding asks about (at most 30; initProgram and wrapupProgram are added).
    virtual std::vector<const char*> symbolsToFind() const { return {}; }
    // The program's two parameter list texts (empty when it has none); set by a compile.
    const juce::String& programList (bool doubles) const noexcept { return doubles ? doubleList : intList; }
    circuitSandbox* getSandbox() const noexcept { return success ? sandbox.get() : nullptr; }
    virtual void bindEntryPoints() {}
    virtual void defineSymbols() {}
    virtual void beforeRelocate() {}
    // The program's code is gone (released, or a compile failed): entry points taken from it must not be used.
    virtual void programReleased() {}

private:
    std::unique_ptr<circuitSandbox> sandbox;
    juce::String includeFolder;
    juce::String label { "a circuit program" };
    juce::StringPairArray macros;
    std::map<juce::String, bool> symbolsFound;
    juce::String doubleList, intList;
    std::vector<tcc_message> messages;
    int messagesLeftOut = 0;
    bool success = false;
    bool hasWrapup = false;
    bool leftOutByBudget = false;
};

// The include-file handles the compiler library was given so far in this process (0, 1, 2, ...; tests).
int tccIncludeHandlesIssued();
} // namespace tubeforge
