// libFuzzer target for the compile report a program's compiler messages make: the input is split into messages at
// every newline and passed many times over, as a flood of messages from the compiler's process comes. The report
// keeps the first messages, each cut short, and counts the rest: its size stays bounded whatever comes.
// scripts/fuzz runs it, seeded from fuzz/compile_report-seeds.

#include "circuits/compiled/tcc_if.h"
#include "fuzz/fuzzsupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    tcc_if program;
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    size_t messages = 0;
    for (int round = 0; round < 4; ++round)
        for (size_t at = 0; at <= bytes.size();)
        {
            const auto end = std::min (bytes.find ('\n', at), bytes.size());
            program.addMessage (bytes.substr (at, end - at).c_str());
            ++messages;
            at = end + 1;
        }
    const auto report = program.getCompileReport();
    const auto kept = program.getMessages().size();
    if (kept > (size_t) tcc_if::maxReportedMessages || kept + (size_t) program.getMessagesLeftOut() != messages)
        __builtin_trap();
    // A line per kept message (its text cut to maxMessageCharacters, a line number of at most ten digits and a sign),
    // the heading and the count.
    const auto longest = (size_t) tcc_if::maxReportedMessages * (size_t) (tcc_if::maxMessageCharacters + 40) + 200;
    if ((size_t) report.length() > longest)
        __builtin_trap();
    return 0;
}
