#pragma once
// The one door to the run-time C compiler library: loads the library once per process (from the data folder, then
// the working directory), compiles one C source text into code held in memory, offers the program the host
// functions and the module's archive as the source of its include files, keeps the compiler's messages as a report,
// and releases the code again. All compiles of the process are serialised.

#include <juce_core/juce_core.h>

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
    // when the program is ready to run. An empty source returns false at once and changes nothing.
    bool compile (const juce::String& source, jSimpleArchive* archive);

    // Calls the program's wrapupProgram when it is enabled, then frees the code. The messages stay.
    void releaseState();

    // "Compilation successful!" or "Compilation failed!", then one line per message.
    juce::String getCompileReport() const;

    // A folder of the archive (ending in "/") where an include not found under its own name is looked for next:
    // the folder of the program's file, so that a program's own headers sit beside it.
    void setIncludeFolder (const juce::String& folder) { includeFolder = folder; }

    // Defines a macro for the source compiled next (from defineSymbols).
    void defineSymbol (const juce::String& name, const juce::String& value);

    // The address of a global of the compiled program, null when it has none; a missing required one is reported
    // to the user and disables the program.
    void* getSymbol (const char* name, bool required);

    bool isEnabled() const noexcept { return success; }
    bool holdsState() const noexcept { return state != nullptr; }
    const std::vector<tcc_message>& getMessages() const noexcept { return messages; }

    // The compiler library's file name ("libtcc64.so": the system's "tcc64.dll").
    static juce::String libraryFileName();
    // Whether an earlier compile found no compiler library (final for the process).
    static bool libraryMissing();
    // Tests only: forgets the loaded library and the missing flag, so the next compile loads it again.
    static void resetLibraryForTesting();

    // Parses one compiler message into the list (the message callback's work; public for tests).
    void addMessage (const char* message);

protected:
    virtual void bindEntryPoints() {}
    virtual void defineSymbols() {}
    virtual void beforeRelocate() {}
    // The program's code is gone (released, or a compile failed): entry points taken from it must not be used.
    virtual void programReleased() {}

private:
    void* state = nullptr;
    juce::String includeFolder;
    std::vector<tcc_message> messages;
    bool success = false;
    void (*initProgram)() = nullptr;
    void (*wrapupProgram)() = nullptr;
};

// The include-file handles the compiler library was given so far in this process (0, 1, 2, ...; tests).
int tccIncludeHandlesIssued();
} // namespace tubeforge
