/*
 * Turns C source into a program running in a helper process and keeps what came back: the symbols
 * found, the two parameter lists and the messages. One compile runs from the library search
 * through the budget check and the child's compile to binding and initProgram. A step that fails
 * returns false, and from the size check on the reasons that are worded here go into the report.
 * The file-level variables are shared by all instances, and compile holds tccCompileLock
 * throughout, so the include archive set for one compile serves that one alone. releaseState ends
 * the process and tells the derived class to drop its pointers.
 */
#include "circuits/compiled/tcc_if.h"

#include "framework/compilebudget.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace tubeforge
{
namespace
{
// Process-wide state.
bool tccLibraryMissing = false;
bool tccLibraryResolved = false;
// Held for the whole of compile. It is recursive, so a virtual hook called from compile can ask
// libraryMissing() on the same thread without a deadlock.
std::recursive_mutex tccCompileLock;
std::recursive_mutex tccLoadLock;
// Borrowed, not owned: includeArchiveScope sets it for one compile and clears it again. While it
// is null, each include request is refused.
jSimpleArchive* tccIncludeArchive = nullptr;
juce::String tccIncludeFolder;
// Counts on across compiles and is not set back by resetLibraryForTesting. A refused include uses
// up no number.
int tccNextStreamHandle = 0;

const char* const libraryMissingText = "Fatal error! Could not load 3rd party library TCC. File not found.";

// How long the program's own functions may take outside the audio path (seconds).
constexpr double initSeconds = 1.0;

// Runs under the compile lock: the library's path, or empty (and the user told once) when there is none.
juce::String findLibrary()
{
    std::lock_guard<std::recursive_mutex> load (tccLoadLock);
    const auto name = tcc_if::libraryFileName();
    // The first file that exists wins, so a copy in the data folder hides one in the working
    // directory.
    for (const auto& candidate : { dataFolderLocation::get().getChildFile (name),
                                   juce::File::getCurrentWorkingDirectory().getChildFile (name) })
        if (candidate.existsAsFile())
            return candidate.getFullPathName();
    jNotifier::showAlert (libraryMissingText);
    // Once this is set, compile returns before it gets here, which is what keeps the alert to a
    // single showing.
    tccLibraryMissing = true;
    return {};
}

// Serves the child's include files from the module's archive and passes the compiler's messages on.
struct compileClient : circuitSandbox::compileClient
{
    explicit compileClient (tcc_if& o) : owner (o) {}

    // Tries the name as written, then with the program's folder in front: with the folder "amps/",
    // the include "tubes.h" is looked for as "tubes.h" and then as "amps/tubes.h". On false,
    // content and handle are left as they were.
    bool includeFile (const juce::String& name, juce::MemoryBlock& content, int& handle) override
    {
        if (tccIncludeArchive == nullptr || name.isEmpty())
            return false;
        auto stream = tccIncludeArchive->createInputStream (name);
        if (stream == nullptr && tccIncludeFolder.isNotEmpty())
            stream = tccIncludeArchive->createInputStream (tccIncludeFolder + name);
        // The length is tested before anything is read, so an oversized entry is turned down
        // without being loaded. Exactly maxIncludeBytes still passes.
        if (stream == nullptr || stream->getTotalLength() > circuitSandbox::maxIncludeBytes)
            return false;
        stream->readIntoMemoryBlock (content);
        handle = tccNextStreamHandle++;
        return true;
    }

    void compilerMessage (const char* text) override { owner.addMessage (text); }

    tcc_if& owner;
};

// Clears the include archive on every way out of a compile.
struct includeArchiveScope
{
    includeArchiveScope (jSimpleArchive* archive, const juce::String& folder)
    {
        tccIncludeArchive = archive;
        tccIncludeFolder = folder;
    }
    ~includeArchiveScope()
    {
        tccIncludeArchive = nullptr;
        tccIncludeFolder.clear();
    }
};
} // namespace

juce::String tcc_if::libraryFileName()
{
    return "libtcc64.so";
}

bool tcc_if::libraryMissing()
{
    // A compile on another thread holds this lock until it ends, so the call may wait that long
    // for its answer.
    std::lock_guard<std::recursive_mutex> lock (tccCompileLock);
    return tccLibraryMissing;
}

void tcc_if::resetLibraryForTesting()
{
    std::lock_guard<std::recursive_mutex> lock (tccCompileLock);
    tccLibraryMissing = false;
    tccLibraryResolved = false;
}

int tccIncludeHandlesIssued()
{
    std::lock_guard<std::recursive_mutex> lock (tccCompileLock);
    return tccNextStreamHandle;
}

tcc_if::~tcc_if()
{
    // The derived part is already destroyed here, so the programReleased call inside reaches this
    // class's empty version and not an override.
    releaseState();
}

bool tcc_if::compile (const juce::String& source, jSimpleArchive* archive)
{
    success = false;
    if (source.isEmpty())
        return false;
    std::lock_guard<std::recursive_mutex> lock (tccCompileLock);
    // Declared after the lock and therefore destroyed before it: the archive pointer is cleared
    // while other compiles are still kept out.
    includeArchiveScope scope (archive, includeFolder);
    if (tccLibraryMissing)
        return false;
    if (sandbox != nullptr)
        releaseState();
    const auto library = findLibrary();
    if (library.isEmpty())
        return false;
    messages.clear();
    messagesLeftOut = 0;
    leftOutByBudget = false;
    symbolsFound.clear();
    doubleList = intList = {};
    hasWrapup = false;
    // Measured in UTF-8 bytes, not characters; a text of exactly maxSourceBytes is accepted.
    if (source.getNumBytesAsUTF8() > (size_t) circuitSandbox::maxSourceBytes)
    {
        addMessage (("<program>:0: error: the program text is larger than "
                     + juce::String (circuitSandbox::maxSourceBytes / 1024) + " KB")
                        .toRawUTF8(), true);
        programReleased();
        return false;
    }
    macros.clear();
    defineSymbols();
    // The order of this list matters: the child's answers are matched to it by index further down.
    auto symbols = symbolsToFind();
    symbols.push_back ("initProgram");
    symbols.push_back ("wrapupProgram");
    // What the load that compiles this program has left of its budget (a module's programs, a preset's).
    double processorSeconds = circuitSandbox::compileProcessorSeconds;
    double wallSeconds = circuitSandbox::compileWallSeconds;
    if (! compileBudget::allow (processorSeconds, wallSeconds))
    {
        leftOutByBudget = true;
        compileBudget::leaveOut (label);
        addMessage ("<program>:0: error: the program was not compiled: compiling the load's programs took longer "
                    "than it may", true);
        programReleased();
        return false;
    }
    // Held locally until the compile has succeeded. Each early return below destroys the process
    // and leaves sandbox null.
    auto process = std::make_unique<circuitSandbox> (label);
    compileClient client (*this);
    const auto result = process->compile (library, source, macros, symbols, client, processorSeconds, wallSeconds);
    // Charged before the result is looked at, so a failed compile uses up the load's budget too.
    compileBudget::charge (result.processorSeconds, result.wallSeconds);
    switch (result.result)
    {
        case circuitSandbox::outcome::compiled:
            break;
        case circuitSandbox::outcome::library:
            tccLibraryResolved = false;
            programReleased();
            return false;
        case circuitSandbox::outcome::noHelper:
            addMessage ("<program>:0: error: the process that runs circuit programs (tubeforge-circuithost) could "
                        "not be started", true);
            programReleased();
            return false;
        case circuitSandbox::outcome::tooMany:
            addMessage (("<program>:0: error: the program was not started: " + result.reason).toRawUTF8(), true);
            programReleased();
            return false;
        case circuitSandbox::outcome::stopped:
            addMessage (("<program>:0: error: the compiler stopped: " + result.reason).toRawUTF8(), true);
            programReleased();
            return false;
        // Adds no message here: what the compiler had to say has already come in through
        // compileClient.
        case circuitSandbox::outcome::refused:
            programReleased();
            return false;
    }
    tccLibraryResolved = true;
    // found runs parallel to symbols. A name beyond its end counts as absent, so a short answer is
    // not read out of range.
    for (size_t i = 0; i < symbols.size(); ++i)
        symbolsFound[symbols[i]] = i < result.found.size() && result.found[i];
    doubleList = result.doubleList;
    intList = result.intList;
    sandbox = std::move (process);
    // Must be set before binding: getSandbox() gives null while success is false, and getSymbol
    // switches success off again when a required symbol is absent.
    success = true;
    bindEntryPoints();
    if (! success)
    {
        // Disabled: nothing of it ever runs; what it declared still answers.
        sandbox->finish (false);
        return false;
    }
    sandbox->watch();
    hasWrapup = symbolsFound["wrapupProgram"];
    // An initProgram that fails or overruns initSeconds disables the program. With success off, a
    // later releaseState does not ask for wrapupProgram.
    if (symbolsFound["initProgram"] && ! sandbox->run (tfCommandInit, nullptr, 0.0, 0, initSeconds))
    {
        success = false;
        programReleased();
        return false;
    }
    return success;
}

bool tcc_if::readProgramInt (const char* name, int& value)
{
    // isRunning comes first because it also covers a null sandbox. value is written only when the
    // read succeeded.
    if (! isRunning() || ! sandbox->run (tfCommandReadInt, name) || sandbox->lastResult() != 0)
        return false;
    value = sandbox->lastInteger();
    return true;
}

void tcc_if::releaseState()
{
    if (sandbox == nullptr)
        return;
    // Evaluated before the two flags are cleared below; programReleased comes last, when
    // getSandbox() already gives null.
    sandbox->finish (success && hasWrapup);
    sandbox.reset();
    hasWrapup = false;
    success = false;
    programReleased();
}

juce::String tcc_if::getCompileReport() const
{
    // Built in a stream: appending to a juce::String copies the whole text each time.
    juce::MemoryOutputStream report;
    report << (success ? "Compilation successful!" : "Compilation failed!");
    if (! messages.empty())
    {
        report << "\n\n";
        for (const auto& m : messages)
            report << (m.isError ? "Error: Line " : "Warning: Line ") << m.line << ": " << m.text << "\n";
    }
    // With 305 compiler messages, 300 are listed and this line says "... and 5 more messages".
    if (messagesLeftOut > 0)
        report << "... and " << messagesLeftOut << " more messages\n";
    return report.toString();
}

void tcc_if::defineSymbol (const juce::String& name, const juce::String& value)
{
    macros.set (name, value);
}

// A name that was not in the compile's symbol list counts as absent. Clearing success does not
// stop the binding, so each further missing required symbol raises its own alert; compile checks
// success afterwards.
bool tcc_if::getSymbol (const char* name, bool required)
{
    const auto found = symbolsFound.find (name);
    const bool present = found != symbolsFound.end() && found->second;
    if (! present && required)
    {
        jNotifier::showAlert ("The required function: " + juce::String (name)
                              + " could not be found in the C-program and it will now be disabled. Please add this "
                                "function to your program.");
        success = false;
    }
    return present;
}

void tcc_if::addMessage (const char* message, bool always)
{
    // Messages marked always are kept even when the list is full, so it can grow slightly past
    // maxReportedMessages.
    if (messages.size() >= (size_t) maxReportedMessages && ! always)
    {
        ++messagesLeftOut;
        return;
    }
    // The compiler's text quotes the program, which may hold any bytes; a line of the report quotes a few hundred.
    const size_t length = message != nullptr ? strnlen (message, 4 * (size_t) maxMessageCharacters) : 0;
    const juce::String whole = message != nullptr ? textFromBytes (message, length) : juce::String();
    const int firstColon = whole.indexOfChar (':');
    const juce::String rest = firstColon >= 0 ? whole.substring (firstColon + 1) : juce::String();
    // The decimal number at the start of rest: white space and one sign skipped, digits up to the first other.
    int i = 0;
    while (i < rest.length() && juce::CharacterFunctions::isWhitespace (rest[i]))
        ++i;
    bool negative = false;
    if (i < rest.length() && (rest[i] == '-' || rest[i] == '+'))
        negative = rest[i++] == '-';
    long long value = 0;
    while (i < rest.length() && rest[i] >= '0' && rest[i] <= '9')
    {
        value = value * 10 + (rest[i++] - '0');
        // Capped after each digit, so a long run of digits cannot overflow: the next step reaches
        // at most 10000000009, which fits a long long, and the final value fits an int.
        if (value > 1000000000)
            value = 1000000000;
    }
    const int secondColon = rest.indexOfChar (':');
    tcc_message m;
    m.line = static_cast<int> (negative ? -value : value);
    m.text = secondColon >= 0 ? rest.substring (secondColon + 1, secondColon + 1 + maxMessageCharacters) : juce::String();
    m.isError = whole.contains ("error:");
    messages.push_back (m);
}
} // namespace tubeforge
