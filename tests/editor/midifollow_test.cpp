// MIDI learn on stage: a knob bound to a controller follows it on screen (the controller comes with the audio blocks,
// the parameter thread applies it, the panel re-reads its controls on the message thread), and the control's menu
// names the binding ("CC (7)") and removes it.

#include "tests/editor/editorfixture.h"

#include "gui/controls/filmstripknob.h"
#include "gui/controls/midimapping.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
jModuleGUI* panelWithGain (editorWorld& w)
{
    for (int i = 0; i < 8; ++i)
        if (auto* p = w.panelAt (i); p != nullptr && p->findControl ("fGain", true) != nullptr)
            return p;
    return nullptr;
}

// The item of the control's "MIDI mapping..." submenu whose text starts so, or null.
struct menuItem
{
    juce::String text;
    int id = 0;
    bool enabled = false;
};

menuItem midiMenuItem (jControl& control, const juce::String& start)
{
    float typed = 0.0f;
    const auto menu = control.buildMappingMenu (&typed);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == "MIDI mapping..." && it.getItem().subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                if (sub.getItem().text.startsWith (start))
                    return { sub.getItem().text, sub.getItem().itemID, sub.getItem().isEnabled };
    return {};
}

// Pixels that differ between two pictures of the same size.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

TEST (midiFollow, aControllerMovesItsLearnedKnobOnScreenAndTheMenuShowsAndRemovesTheBinding)
{
    editorWorld w;
    auto* panel = panelWithGain (w);
    ASSERT_NE (panel, nullptr) << "no module of the default preset has a gain knob";
    auto* knob = panel->findControl ("fGain", true);
    auto* module = panel->getModule();
    ASSERT_NE (knob, nullptr);
    EXPECT_FALSE (midiMenuItem (*knob, "Remove midi mapping").enabled) << "nothing is bound yet";

    // Bound as the learn dialog binds it: controller 7 over the knob's own range.
    module->addMidiMapping ("fGain", juce::MidiMessage::controllerEvent (1, 7, 0));
    ASSERT_EQ (module->getNumMidiEntries(), 1);
    const auto remove = midiMenuItem (*knob, "Remove midi mapping");
    EXPECT_EQ (remove.text, "Remove midi mapping for this control: CC (7)");
    EXPECT_TRUE (remove.enabled);

    const auto play = [&w] (int value) {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
        w.processor->processBlock (buffer, midi);
    };
    for (int value : { 0, 127 })
    {
        const auto before = snapshot (*knob, "midi_follow_knob_before_" + juce::String (value));
        const double wanted = value / 127.0;
        play (value);
        // The knob on screen follows: its position and its picture change, with nothing but the message loop run.
        EXPECT_TRUE (pumpUntil ([&] { return std::abs ((double) knob->getEntry (0).value - wanted) < 1e-3; }))
            << "the knob stayed at " << knob->getEntry (0).value.toString() << " for controller value " << value;
        pump (100);
        const auto after = snapshot (*knob, "midi_follow_knob_after_" + juce::String (value));
        EXPECT_GT (differingPixels (before, after), 20) << "the knob's picture did not move to " << value;
        EXPECT_NEAR ((double) module->getParameterValue ("fGain"), wanted, 1e-3);
    }
    snapshot (w.window->content(), "midi_follow_editor");

    // The menu removes the binding: the controller moves nothing any more.
    knob->handleMappingMenuResult (remove.id, 0.0f);
    EXPECT_EQ (module->getNumMidiEntries(), 0);
    EXPECT_FALSE (midiMenuItem (*knob, "Remove midi mapping").enabled);
    EXPECT_EQ (midiMenuItem (*knob, "Remove midi mapping").text, "Remove midi mapping for this control");
    play (0);
    w.engine().getParamThread().deliverQueued();
    pump (100);
    EXPECT_NEAR ((double) module->getParameterValue ("fGain"), 1.0, 1e-3);
    EXPECT_NEAR ((double) knob->getEntry (0).value, 1.0, 1e-3);
}

// Learning from the knob's menu: the dialog names the knob as its panel prints it, and the controller moves the knob
// as soon as the dialog has heard it, before DONE is pressed.
TEST (midiFollow, theLearnDialogNamesTheKnobAsPrintedAndTheBindingActsBeforeDone)
{
    editorWorld w;
    auto* panel = panelWithGain (w);
    ASSERT_NE (panel, nullptr) << "no module of the default preset has a gain knob";
    auto* knob = dynamic_cast<jControlFilmstrip*> (panel->findControl ("fGain", true));
    ASSERT_NE (knob, nullptr);
    const auto printed = knob->getShownName();
    ASSERT_TRUE (printed.isNotEmpty());
    ASSERT_NE (printed, juce::String ("fGain"));

    knob->handleMappingMenuResult (jControl::menuCreateMidi, 0.0f);
    auto* dialog = findOpen<midimapping> (w.window->content());
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->getTypeText().contains ("\"" + printed + "\"")) << dialog->getTypeText();
    EXPECT_FALSE (dialog->getTypeText().contains ("fGain")) << dialog->getTypeText();

    const auto play = [&w] (int value) {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, value), 0);
        w.processor->processBlock (buffer, midi);
    };
    play (0);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->getStatusText() == "CC 7"; })) << dialog->getStatusText();
    snapshot (w.window->content(), "midi_learn_heard");
    // The dialog is still open: the controller already moves the knob.
    for (int value : { 127, 0 })
    {
        play (value);
        EXPECT_TRUE (pumpUntil ([&] { return std::abs ((double) knob->getEntry (0).value - value / 127.0) < 1e-3; }))
            << "the knob stayed at " << knob->getEntry (0).value.toString() << " for controller value " << value;
    }
    ASSERT_NE (findOpen<midimapping> (w.window->content()), nullptr);
    dialog->defaultButtonPressed();
    pump (50);
    EXPECT_EQ (panel->getModule()->getNumMidiEntries(), 1);
}
} // namespace
} // namespace tubeforge::test
