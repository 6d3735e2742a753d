#include "circuits/compiled/tcc_if.h"

#include "platform/datafolder.h"
#include "platform/notifier.h"
#include "storage/archive.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace tubeforge
{
namespace
{
using openCallback = int (*) (const char*);
using readCallback = int (*) (int, void*, int);
using closeCallback = void (*) (int);
using seekCallback = int (*) (int, int);
using errorCallback = void (*) (void*, const char*);

// The nine functions of the compiler library.
struct libraryFunctions
{
    int (*setOutputType) (void*, int) = nullptr;
    void (*setErrorFunc) (void*, void*, errorCallback) = nullptr;
    void* (*create) (openCallback, readCallback, closeCallback, seekCallback) = nullptr;
    void (*destroy) (void*) = nullptr;
    int (*compileString) (void*, const char*) = nullptr;
    int (*addSymbol) (void*, const char*, const void*) = nullptr;
    void* (*getSymbol) (void*, const char*) = nullptr;
    int (*relocate) (void*) = nullptr;
    void (*defineSymbol) (void*, const char*, const char*) = nullptr;
};

struct includeStream
{
    int handle;
    std::unique_ptr<juce::InputStream> stream;
};

// Process-wide state. The library handle lives until the process ends.
juce::DynamicLibrary* tccLibrary = nullptr;
bool tccLibraryMissing = false;
bool tccLibraryResolved = false;
libraryFunctions tcc;
std::recursive_mutex tccCompileLock;
std::recursive_mutex tccLoadLock;
jSimpleArchive* tccIncludeArchive = nullptr;
juce::String tccIncludeFolder;
std::vector<includeStream> tcc_include_streams;
int tccNextStreamHandle = 0;

const char* const libraryMissingText = "Fatal error! Could not load 3rd party library TCC. File not found.";

int tccIncludeOpen (const char* name)
{
    if (tccIncludeArchive == nullptr || name == nullptr)
        return -1;
    const auto entry = juce::String::fromUTF8 (name);
    auto stream = tccIncludeArchive->createInputStream (entry);
    if (stream == nullptr && tccIncludeFolder.isNotEmpty())
        stream = tccIncludeArchive->createInputStream (tccIncludeFolder + entry);
    if (stream == nullptr)
        return -1;
    const int handle = tccNextStreamHandle++;
    tcc_include_streams.push_back ({ handle, std::move (stream) });
    return handle;
}

includeStream* findStream (int handle)
{
    for (auto& s : tcc_include_streams)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

int tccIncludeRead (int handle, void* buffer, int count)
{
    auto* s = findStream (handle);
    if (s == nullptr || count < 0)
        return -1;
    return s->stream->read (buffer, count);
}

void tccIncludeClose (int handle)
{
    for (auto it = tcc_include_streams.begin(); it != tcc_include_streams.end(); ++it)
        if (it->handle == handle)
        {
            tcc_include_streams.erase (it);
            return;
        }
}

int tccIncludeSeek (int handle, int position)
{
    auto* s = findStream (handle);
    if (s == nullptr)
        return -1;
    return s->stream->setPosition (position) ? 1 : 0;
}

void tccErrorCallback (void* object, const char* message)
{
    static_cast<tcc_if*> (object)->addMessage (message);
}

// The functions every program may call.
double hostSin (double x)
{
    return std::sin (x);
}
double hostCos (double x)
{
    return std::cos (x);
}
void hostLogline (const char*) {}
void hostLogAnything() {}

struct hostCallback
{
    const char* name;
    const void* address;
};

const hostCallback tcc_host_callbacks[] = {
    { "strcmp", reinterpret_cast<const void*> (static_cast<int (*) (const char*, const char*)> (&std::strcmp)) },
    { "malloc", reinterpret_cast<const void*> (static_cast<void* (*) (size_t)> (&std::malloc)) },
    { "free", reinterpret_cast<const void*> (static_cast<void (*) (void*)> (&std::free)) },
    { "sin", reinterpret_cast<const void*> (&hostSin) },
    { "cos", reinterpret_cast<const void*> (&hostCos) },
    { "logline", reinterpret_cast<const void*> (&hostLogline) },
    { "logline1", reinterpret_cast<const void*> (&hostLogAnything) },
    { "loglinef32", reinterpret_cast<const void*> (&hostLogAnything) },
    { "loglinef64", reinterpret_cast<const void*> (&hostLogAnything) },
};

template <typename F>
bool resolve (F& target, const char* name)
{
    target = reinterpret_cast<F> (tccLibrary->getFunction (name));
    return target != nullptr;
}

// Runs under the compile lock.
void loadLibrary()
{
    std::lock_guard<std::recursive_mutex> load (tccLoadLock);
    if (tccLibrary == nullptr)
        tccLibrary = new juce::DynamicLibrary();
    tccLibrary->close();
    const auto name = tcc_if::libraryFileName();
    if (! tccLibrary->open (dataFolderLocation::get().getChildFile (name).getFullPathName())
        && ! tccLibrary->open (juce::File::getCurrentWorkingDirectory().getChildFile (name).getFullPathName()))
    {
        jNotifier::showAlert (libraryMissingText);
        tccLibraryMissing = true;
        return;
    }
    bool all = true;
    all = resolve (tcc.setOutputType, "tcc_set_output_type") && all;
    all = resolve (tcc.setErrorFunc, "tcc_set_error_func") && all;
    all = resolve (tcc.create, "tcc_new") && all;
    all = resolve (tcc.destroy, "tcc_delete") && all;
    all = resolve (tcc.compileString, "tcc_compile_string") && all;
    all = resolve (tcc.addSymbol, "tcc_add_symbol") && all;
    all = resolve (tcc.getSymbol, "tcc_get_symbol") && all;
    all = resolve (tcc.relocate, "tcc_relocate") && all;
    all = resolve (tcc.defineSymbol, "tcc_define_symbol") && all;
    tccLibraryResolved = all;
}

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
    releaseState();
}

bool tcc_if::compile (const juce::String& source, jSimpleArchive* archive)
{
    success = false;
    if (source.isEmpty())
        return false;
    std::lock_guard<std::recursive_mutex> lock (tccCompileLock);
    includeArchiveScope scope (archive, includeFolder);
    if (tccLibraryMissing)
        return false;
    if (state != nullptr)
        releaseState();
    if (! tccLibraryResolved)
    {
        loadLibrary();
        if (tccLibraryMissing || ! tccLibraryResolved)
            return false;
    }
    messages.clear();
    state = tcc.create (&tccIncludeOpen, &tccIncludeRead, &tccIncludeClose, &tccIncludeSeek);
    if (state == nullptr)
        return false;
    tcc.setErrorFunc (state, this, &tccErrorCallback);
    tcc.setOutputType (state, 0);
    defineSymbols();
    bool failed = tcc.compileString (state, source.toRawUTF8()) != 0;
    if (! failed)
    {
        for (const auto& h : tcc_host_callbacks)
            tcc.addSymbol (state, h.name, h.address);
        beforeRelocate();
        failed = tcc.relocate (state) != 0;
    }
    // Streams the compiler left open belong to this compile only.
    tcc_include_streams.clear();
    if (failed)
    {
        tcc.destroy (state);
        state = nullptr;
        success = false;
        programReleased();
        return false;
    }
    success = true;
    bindEntryPoints();
    if (success)
    {
        initProgram = reinterpret_cast<void (*)()> (tcc.getSymbol (state, "initProgram"));
        wrapupProgram = reinterpret_cast<void (*)()> (tcc.getSymbol (state, "wrapupProgram"));
        if (initProgram != nullptr)
            initProgram();
        initProgram = nullptr;
    }
    return success;
}

void tcc_if::releaseState()
{
    if (tccLibraryMissing || state == nullptr)
        return;
    if (success && wrapupProgram != nullptr)
        wrapupProgram();
    wrapupProgram = nullptr;
    tcc.destroy (state);
    state = nullptr;
    success = false;
    programReleased();
}

juce::String tcc_if::getCompileReport() const
{
    juce::String report = success ? "Compilation successful!" : "Compilation failed!";
    if (! messages.empty())
    {
        report << "\n\n";
        for (const auto& m : messages)
            report << (m.isError ? "Error: Line " : "Warning: Line ") << m.line << ": " << m.text << "\n";
    }
    return report;
}

void tcc_if::defineSymbol (const juce::String& name, const juce::String& value)
{
    if (tcc.defineSymbol != nullptr && state != nullptr)
        tcc.defineSymbol (state, name.toRawUTF8(), value.toRawUTF8());
}

void* tcc_if::getSymbol (const char* name, bool required)
{
    void* address = state != nullptr ? tcc.getSymbol (state, name) : nullptr;
    if (address == nullptr && required)
    {
        jNotifier::showAlert ("The required function: " + juce::String (name)
                              + " could not be found in the C-program and it will now be disabled. Please add this "
                                "function to your program.");
        success = false;
    }
    return address;
}

void tcc_if::addMessage (const char* message)
{
    const juce::String whole = juce::String::fromUTF8 (message != nullptr ? message : "");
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
        if (value > 1000000000)
            value = 1000000000;
    }
    const int secondColon = rest.indexOfChar (':');
    tcc_message m;
    m.line = static_cast<int> (negative ? -value : value);
    m.text = secondColon >= 0 ? rest.substring (secondColon + 1) : juce::String();
    m.isError = whole.contains ("error:");
    messages.push_back (m);
}
} // namespace tubeforge
