#pragma once
// The built plug-ins hosted through JUCE's own plug-in formats in a test: loading them, the VST3 chunk's wrapping,
// environment variables for the hosted copy, and a test run again in a process of its own.

#include "tests/support/testsupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <string>

namespace tubeforge::test
{
// The first plug-in type of a file (VST3) or URI (LV2), created at 48 kHz.
inline std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                               const juce::String& identifier, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        error = "no plug-in type for " + identifier;
        return nullptr;
    }
    return format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
}

// An environment variable set for the scope, restored after it.
class scopedEnvironment
{
public:
    scopedEnvironment (const char* name, const juce::String& value) : variable (name)
    {
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;
        setenv (name, value.toRawUTF8(), 1);
    }
    ~scopedEnvironment()
    {
        if (hadValue)
            setenv (variable, previous.c_str(), 1);
        else
            unsetenv (variable);
    }

private:
    const char* variable;
    std::string previous;
    bool hadValue = false;
};

inline std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (juce::String& error)
{
    juce::VST3PluginFormat format;
    return instantiate (format, builtVst3().getFullPathName(), error);
}

// A hosted VST3's chunk is JUCE's host format: the component's own state (here the engine's state stream) in base64
// inside an XML element.
inline juce::MemoryBlock wrapComponentState (const juce::MemoryBlock& state)
{
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (state.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    return wrapped;
}

inline juce::MemoryBlock unwrapComponentState (const juce::MemoryBlock& chunk)
{
    juce::MemoryBlock state;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            state.fromBase64Encoding (component->getAllSubText());
    return state;
}

// Runs one test of this program again in a process of its own (marked by TUBEFORGE_TEST_IN_CHILD); true when it
// passed. The hosted plug-in's copy of the engine and this program's own share the simulator library, which one
// process initialises once, so a test whose plug-in runs analyses needs a process in which this program has run none.
inline bool passesInAFreshProcess (const char* testName, juce::String& output)
{
    setenv ("TUBEFORGE_TEST_IN_CHILD", "1", 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray {
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        juce::String ("--gtest_filter=") + testName });
    unsetenv ("TUBEFORGE_TEST_IN_CHILD");
    if (! started)
        return false;
    output = child.readAllProcessOutput();
    const bool finished = child.waitForProcessToFinish (120000);
    const auto code = finished ? (int) child.getExitCode() : -1;
    if (! finished)
        output << "\n(the test's process did not end within two minutes)";
    else if (! output.contains ("[  PASSED  ]") && ! output.contains ("[  FAILED  ]"))
        output << "\n(the test's process ended before its result, with code " << code << ": it crashed or was killed)";
    return finished && code == 0 && output.contains ("[  PASSED  ] 1 test");
}
} // namespace tubeforge::test
