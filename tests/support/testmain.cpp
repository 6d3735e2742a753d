// The main of every test program: GoogleTest with a JUCE message manager on the main thread, so code that posts
// to the message thread can be tested (pump it with juce::MessageManager::getInstance()->runDispatchLoopUntil).
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
