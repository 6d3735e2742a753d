#pragma once
// The three ways a preset arrives at a playing plug-in: the host's program change, the host's state restore, and the
// plug-in's own preset buttons (the preset manager's load).
#include "hosts/plugin/factoryprograms.h"
#include "hosts/plugin/processor.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
struct loadPath
{
    const char* name;
    void (*load) (jAudioProcessor& processor, int program);
};

inline void hostProgram (jAudioProcessor& processor, int program) { processor.setCurrentProgram (program); }

inline void hostState (jAudioProcessor& processor, int program)
{
    juce::MemoryBlock state;
    ASSERT_TRUE (readFactoryProgram (factoryPrograms()[(size_t) program], state));
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

inline void presetButtons (jAudioProcessor& processor, int program)
{
    const auto& p = factoryPrograms()[(size_t) program];
    ASSERT_TRUE (processor.getEngine()->loadPreset (p.bank.getFileName(), p.id));
}

inline const loadPath loadPaths[] = { { "hostProgram", hostProgram },
                                      { "hostState", hostState },
                                      { "presetButtons", presetButtons } };
} // namespace tubeforge::test
