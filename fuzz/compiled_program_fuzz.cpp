// libFuzzer target for a compiled circuit's program as a module brings it: the input is the program's text. It is
// compiled in the program's own process and, when it compiles, its parameters are read and written, it is started
// and runs blocks, mono and stereo, the way a module drives it. Whatever the program does (refused, crashing, endless,
// publishing odd parameter lists), the host must go on: every call returns within its deadline and nothing in the
// host may read out of bounds. Include files come from the Code Tremolo module's program folder. scripts/fuzz runs
// it, seeded from fuzz/compiled_program-seeds and the programs the content ships (the template and the modules'
// programs).

#include "circuits/compiled/tcc_circuit.h"
#include "fuzz/fuzzsupport.h"
#include "platform/datafolder.h"
#include "storage/archive.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace tubeforge;
    static fuzz::silentNotifier silent;
    static scopedNotifier scope (silent);
    static jSimpleArchiveDirectory includes;
    static const bool ready = [] {
        includes.open (TUBEFORGE_FUZZ_SOURCE_DIR "/content/modules/code_tremolo/c source code");
        // The compiler library and its helper process from this build tree.
        dataFolderLocation::setOverride (juce::File (TUBEFORGE_FUZZ_DATA_DIR));
        if (! dataFolderLocation::get().getChildFile (tcc_if::libraryFileName()).existsAsFile()
            || circuitSandbox::helperProgram() == juce::File())
        {
            std::fprintf (stderr, "compiled_program_fuzz: no compiler library or helper program in the build\n");
            std::abort();
        }
        return true;
    }();
    (void) ready;

    tcc_circuit<float> program;
    if (! program.compile (textFromBytes (data, size), &includes))
    {
        program.getCompileReport();
        return 0;
    }
    float in[2] = { 0.25f, -0.25f }, out[2] = {};
    program.hookUpInport (0, in);
    program.hookUpOutport (0, out);
    for (const auto& name : program.getParameterNames())
    {
        double number = 0.0;
        int integer = 0;
        program.getParameterDouble (name.toRawUTF8(), &number);
        program.getParameterInt (name.toRawUTF8(), &integer);
        number = 0.5;
        integer = 2;
        program.setParameterDouble (name.toRawUTF8(), &number);
        program.setParameterInt (name.toRawUTF8(), &integer);
    }
    double rate = 48000.0;
    program.start (&rate);
    float block[64][2] = {}, result[64][2] = {};
    for (int i = 0; i < 64; ++i)
        block[i][0] = block[i][1] = (float) i / 64.0f;
    program.processBlock (true, block, result, 64, 0.05);
    program.processBlock (false, block, result, 64, 0.05);
    program.processMono();
    program.processStereo();
    int value = 0;
    program.readProgramInt ("sampleBytes", value);
    return 0;
}
