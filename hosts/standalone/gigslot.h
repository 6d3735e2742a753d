#pragma once
// gigSlot: one of the gig panel's eight slot buttons, standing for one gig engine slot of the live-mode processor.
// An empty slot shows a dashed frame and "Empty" ("Load!" under the pointer); a press opens the preset manager as a
// picker whose "load preset" fills the slot with a new engine. A loaded slot shows a thumbnail of its engine's editor;
// a press makes it the playing engine from the next audio block. The delete icon in a loaded slot's top right corner
// empties it, but only after the pointer has moved onto the icon inside the slot: a press that comes right after
// entering (the pointer jumped in) never deletes. The requested slot pulses in a white frame, the others lie under a
// grey veil; every slot explains itself in its bubble, headed by the preset's name. Emptying the slot that plays
// asks first. Message thread only.

#include "gui/controls/control.h"
#include "hosts/standalone/gigprocessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class presetmanagerPRESETS;

class gigSlot : public jControl, public genericlistener
{
public:
    static constexpr int blinkTimerId = 888;
    static constexpr int pollTimerId = 889;
    static constexpr int closeManagerCommand = 1;
    static constexpr double blinkStep = 0.03925;

    gigSlot (juce::Component* dialogParent, jAudioProcessorGigEnabled* processor, int index);
    ~gigSlot() override;

    // The window marks the slot that the processor was asked to play.
    void setActive (bool active);
    bool isActive() const { return active; }
    bool isLoaded() const { return bankId.isNotEmpty() && presetId.isNotEmpty(); }
    bool isOverDelete() const { return overDelete; }
    double getBlinkPhase() const { return blinkPhase; }
    int getIndex() const { return index; }
    const juce::Image& getPicture() const { return picture; }
    // The preset manager this slot opened last, while it is open.
    juce::Component* getPresetManager() const;
    void closePresetManager();
    // The delete icon's area (top right corner), empty without the icon.
    juce::Rectangle<int> getDeleteArea() const;
    // Empties the slot (the processor's and this button's), its bubble with it.
    void empty();

    // Asked before the playing slot is emptied: "Empty the slot" (0) or "Cancel" (1).
    static constexpr const char* playingSlotQuestion =
        "This slot is playing now. Emptying it switches to the main preset, which may play much louder or "
        "quieter than this one.\n\nEmpty the slot?";

    // genericlistener: "load preset" (bank uuid, preset uuid) from the preset manager.
    void say (const juce::String& name, const juce::var& value1 = {}, const juce::var& value2 = {},
              const juce::var& value3 = {}) override;

    void handleCommandMessage (int command) override;
    void renderFace() override;
    int getBubbleDelayMs() override;
    // Below the strip: beside a slot the bubble would cover its neighbour.
    bool bubbleGoesBelow() const override { return true; }
    void timerCallbackOther (int id) override;
    void paintOverlay (juce::Graphics& g) override;
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseEnter (const juce::MouseEvent& e) override;
    void controlMouseExit (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    juce::Point<int> picturePosition() const;

    juce::String bankId, presetId, presetName;
    juce::Component* dialogParent;
    juce::Component::SafePointer<juce::Component> presetManager;
    jAudioProcessorGigEnabled* processor;
    int index;
    juce::Image picture;
    bool active = false, hover = false, overDelete = false;
    juce::Font plainFont { 14.0f }, boldFont { 14.0f, juce::Font::bold };
    double blinkPhase = 0.0;
    juce::Image deleteHoverIcon, deleteIcon;
    int lastChangeCount = -2; // never answered: the first poll renders
};
} // namespace tubeforge
