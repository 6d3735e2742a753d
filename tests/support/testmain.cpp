// The main of every test program: GoogleTest with a JUCE message manager on the main thread, so code that posts
// to the message thread can be tested (pump it with juce::MessageManager::getInstance()->runDispatchLoopUntil).
// The user's folders of every test lie in the build tree, however the program is started (by CTest or by hand): no
// test reads or writes the real home's data or settings. A test that wants folders of its own sets them itself, and
// the programs it starts inherit them.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    if (std::getenv ("TUBEFORGE_TEST_HOME") == nullptr)
    {
        const std::string home = TUBEFORGE_TEST_HOME_DIR;
        setenv ("TUBEFORGE_TEST_HOME", home.c_str(), 1);
        setenv ("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    }
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
