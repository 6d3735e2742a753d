#pragma once
// A data folder whose module runs a circuit program of the test's own, and the programs the tests write: a module
// with a program circuit beside a dry path (input x 0.5) or alone, packed with the test modules and the compiler
// library.

#include "tests/engine/clitool.h"
#include "tests/engine/enginefixture.h"

namespace tubeforge::test
{
inline const char* const hostileUuid = "7e5700000000000000000000000000c0";

// A program with every required function whose processMono, processStereo and initProgram run the given bodies;
// `top` goes before them. The input passes through unchanged when the bodies do nothing.
inline juce::String program (const juce::String& top, const juce::String& process, const juce::String& init = {})
{
    return R"(int strcmp(const char* a, const char* b);
void* malloc(unsigned long size);
char g_pcAllDoubleParameters[] = "";
char g_pcAllIntParameters[] = "";
static float silence[2];
static float* input = silence;
static float* output = silence;
#ifndef GAIN
#define GAIN 1.0f
#endif
void hookUpInport(int port, float* pair) { input = pair; }
void hookUpOutport(int port, float* pair) { output = pair; }
int getParameterDouble(const char* name, double* value) { return 1; }
int getParameterInt(const char* name, int* value) { return 1; }
void setParameterDouble(const char* name, double* value) {}
void setParameterInt(const char* name, int* value) {}
void start(double* rate) {}
void stop(void) {}
)" + top + "\nstatic void body(void) {\n" + process
           + "\n}\nvoid processMono(void) { body(); output[0] = GAIN * input[0]; output[1] = GAIN * input[0]; }\n"
             "void processStereo(void) { body(); output[0] = GAIN * input[0]; output[1] = GAIN * input[1]; }\n"
             "void initProgram(void) {\n"
           + init + "\n}\n";
}

// What a program puts before its bodies to sleep without taking processor time: pause() waits `milliseconds` on a
// futex nobody wakes (the call in machine code, as the program links against nothing).
inline juce::String pauseDeclarations (int milliseconds)
{
    return R"(__attribute__((section(".text"))) unsigned char futexCall[] =
    { 0xb8, 0xca, 0, 0, 0, 0x49, 0x89, 0xca, 0x0f, 0x05, 0xc3 };  /* mov eax, futex; mov r10, rcx; syscall; ret */
typedef struct { long seconds, nanoseconds; } span;
static int word = 0; static span pauseSpan = { )"
           + juce::String (milliseconds / 1000) + ", " + juce::String ((milliseconds % 1000) * 1000000L) + R"( };
static void pause(void) { ((long (*)(int*, int, int, span*)) futexCall)(&word, 0, 0, &pauseSpan); })";
}

// A data folder with the test modules, the compiler library and a module whose program is the case's (beside a
// dry path, or alone). With `programs` above one the module runs that many circuits of the same program one after
// the other, each from a file of its own ("c source code/circuitcode_<i>.c"). `attributes` go into every program
// circuit's element (bIsOversampled="1" runs it sample by sample).
inline juce::File dataFolderFor (const temporaryFolder& folder, const juce::String& source, bool dryPath = true,
                                 int programs = 1, const juce::String& attributes = {})
{
    const auto data = folder.file ("data");
    const auto modules = data.getChildFile ("modules");
    modules.createDirectory();
    for (const auto* name : { "libtcc64.so", "libtcc1.a" })
        dataFolderLocation::factory().getChildFile (name).copyFileTo (data.getChildFile (name));
    for (const auto& entry : juce::RangedDirectoryIterator (testDataFolder().getChildFile ("modules"), false, "*.sa"))
        entry.getFile().copyFileTo (modules.getChildFile (entry.getFile().getFileName()));
    const auto module = folder.file ("hostile");
    module.getChildFile ("c source code").createDirectory();
    juce::String programCircuits, programStates;
    for (int i = 0; i < programs; ++i)
    {
        const auto file = "c source code/circuitcode_" + juce::String (i) + ".c";
        module.getChildFile (file).replaceWithText (source);
        const int suid = i == 0 ? 2 : 100 + i;
        programCircuits << "  <circuit stockname=\"sourcecode_circuit\" SUID=\"" << suid << "\" " << attributes
                        << "><nodemap In=\""
                        << (i == 0 ? juce::String ("in") : "stage" + juce::String (i - 1)) << "\" Out=\""
                        << (i + 1 == programs ? juce::String ("program") : "stage" + juce::String (i))
                        << "\"/></circuit>\n";
        programStates << "  <circuit suid=\"" << suid << "\" circuitname=\"sourcecode_circuit\">\n"
                      << "    <string name=\"m_cProgramName\" value=\"" << file << "\"/>\n  </circuit>\n";
    }
    module.getChildFile ("meta.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<module name=\"Hostile\" UUID=\"" + juce::String (hostileUuid)
        + "\" description=\"A module whose program misbehaves.\" categories=\"Test\" resample_preference=\"0\"/>\n");
    module.getChildFile ("circuitnetwork.xml").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<circuitnetwork>
  <circuit stockname="moduleinput" SUID="1"><nodemap MODULEINPUT="in"/></circuit>
)" + programCircuits + juce::String (dryPath ? R"(  <circuit stockname="simplegain" SUID="3">
    <nodemap In="in" Out="dry"/>
    <parametermap m_fGainCoeff="fGain"/>
    <parametertransformation m_fGainCoeff="x*0.5"/>
  </circuit>
  <circuit stockname="summation_2" SUID="4"><nodemap In0="program" In1="dry" Out="out"/></circuit>
  <circuit stockname="moduleoutput" SUID="5"><nodemap MODULEOUTPUT="out"/></circuit>
)"
                                                          : R"(  <circuit stockname="moduleoutput" SUID="5"><nodemap MODULEOUTPUT="program"/></circuit>
)") + "</circuitnetwork>\n");
    module.getChildFile ("defaultstate.xml").replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<defaultstate>
)" + programStates + "</defaultstate>\n");
    int code = 0;
    const auto log = runTool ({ "pack-module", module.getFullPathName(),
                                modules.getChildFile ("hostile.sa").getFullPathName() },
                              code);
    EXPECT_EQ (code, 0) << log;
    return data;
}
} // namespace tubeforge::test
