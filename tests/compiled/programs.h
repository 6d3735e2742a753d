/*
 * Builds the C text of a small gain program as one string, from fixed definitions, then the
 * caller's `extra`, then processMono, so tests can compile a working program or one broken in a
 * chosen place.
 */
#pragma once
// Small circuit programs for the compiled-circuit tests.

#include <juce_core/juce_core.h>

namespace tubeforge::test
{
// Everything a program must define, around a body that sets `gain` and the ports; `extra` goes before the
// processing functions.
inline juce::String circuitProgram (const juce::String& extra = {}, const juce::String& processMonoBody = {})
{
    // The first two defines turn the word the host gives for tFLOAT, such as float_huh, into a
    // real type. `extra` follows the statics, so it can use input, output and gain. An empty
    // processMonoBody selects the default body, which copies the left result to the right. Tests
    // replace some of these lines by exact text and expect error line numbers, so edits here can
    // break them.
    return juce::String (R"(#define float_huh float
#define double_huh double
typedef tFLOAT sample;
int strcmp(const char* a, const char* b);
char g_pcAllDoubleParameters[] = "gain";
char g_pcAllIntParameters[] = "steps";
static float silence[2];
static float* input = silence;
static float* output = silence;
static double gain = 1.0;
static int steps = 3;
int startCount;
double startRate;
int initCount;
void hookUpInport(int port, float* pair) { if (port == 0) input = pair; }
void hookUpOutport(int port, float* pair) { if (port == 0) output = pair; }
int getParameterDouble(const char* name, double* value) { if (strcmp(name, "gain") == 0) { *value = gain; return 0; } return 1; }
int getParameterInt(const char* name, int* value) { if (strcmp(name, "steps") == 0) { *value = steps; return 0; } return 1; }
void setParameterDouble(const char* name, double* value) { if (strcmp(name, "gain") == 0) gain = *value; }
void setParameterInt(const char* name, int* value) { if (strcmp(name, "steps") == 0) steps = *value; }
void start(double* rate) { startCount++; startRate = *rate; }
void stop(void) {}
void processStereo(void) { output[0] = (float) ((sample) input[0] * gain); output[1] = (float) ((sample) input[1] * gain); }
int sampleBytes = sizeof (sample);
void initProgram(void) { initCount++; }
)") + extra + "\nvoid processMono(void) {"
           + (processMonoBody.isNotEmpty() ? processMonoBody
                                            : juce::String (" output[0] = (float) ((sample) input[0] * gain); "
                                                            "output[1] = output[0]; "))
           + "}\n";
}
} // namespace tubeforge::test
