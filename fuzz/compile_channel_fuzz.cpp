// libFuzzer target for what the host reads from a circuit program's process while it compiles: the input is the
// byte stream the process sends (records asking for include files, compiler messages, the result). The process runs
// the compiler on an untrusted program, so the host must survive any stream: it answers include requests, parses
// every message, and ends on a result, a malformed record or the stream's end, never reading past what it got.
// scripts/fuzz runs it, seeded from fuzz/compile_channel-seeds.

#include "circuits/compiled/circuitsandbox.h"
#include "circuits/compiled/tcc_circuit.h"
#include "fuzz/fuzzsupport.h"

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <thread>

namespace
{
using namespace tubeforge;

// Answers one include file ("gain.h") and passes the messages to a program's message parser.
struct fuzzClient : circuitSandbox::compileClient
{
    bool includeFile (const juce::String& name, juce::MemoryBlock& content, int& handle) override
    {
        if (name != "gain.h")
            return false;
        content.replaceAll ("#define GAIN 2\n", 15);
        handle = next++;
        return true;
    }
    void compilerMessage (const char* text) override { program.addMessage (text); }

    tcc_circuit<float> program;
    int next = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    int pair[2];
    if (socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    // The process's side: sends the input, then reads the host's answers until the host hangs up.
    std::thread process ([fd = pair[1], data, size] {
        for (size_t sent = 0; sent < size;)
        {
            const ssize_t n = send (fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += (size_t) n;
        }
        shutdown (fd, SHUT_WR);
        char sink[4096];
        while (recv (fd, sink, sizeof sink, 0) > 0)
        {
        }
    });
    fuzzClient client;
    timespec t {};
    clock_gettime (CLOCK_MONOTONIC, &t);
    constexpr size_t symbols = 12;
    const auto r = circuitSandbox::converse (pair[0], symbols, client,
                                             (double) t.tv_sec + 1e-9 * (double) t.tv_nsec + 30.0);
    close (pair[0]);
    process.join();
    close (pair[1]);
    if (r.found.size() != (r.result == circuitSandbox::outcome::compiled ? symbols : 0))
        __builtin_trap();
    tcc_circuit<float>::splitParameterNames (r.doubleList);
    tcc_circuit<float>::splitParameterNames (r.intList);
    client.program.getCompileReport();
    return 0;
}
