/*
 * Draws the gig slots as a row of numbered boxes beside seven equaliser knobs and passes clicks,
 * menu choices and knob moves on to the processor. A 50 ms timer brings the playing slot and the
 * preset ids back into local copies, which paint uses. Knob positions travel the other way through
 * refresh, which sets them without notification so that they are not sent back as new settings.
 * Layout numbers are shared between resized, paint and slotBounds and have to change together.
 */
#include "hosts/standalone/gigstrip.h"

#include "storage/bankstore.h"

namespace tubeforge
{
namespace
{
// Labels, ranges and the processor's valueNames are joined by index alone: entry 4 is "Mid Q",
// runs from 0.1 to 10 and drives m_eq0_q.
const char* const knobLabels[7] = { "Low Hz", "Low dB", "Mid Hz", "Mid dB", "Mid Q", "High Hz", "High dB" };
// skewCentre is the value at the middle of the knob's travel: the first knob spans 20 to 500 but
// shows 80 halfway, which gives the low end more room.
struct knobRange
{
    double lo, hi, skewCentre;
};
const knobRange knobRanges[7] = { { 20, 500, 80 },    { -18, 18, 0 },     { 100, 8000, 800 }, { -18, 18, 0 },
                                  { 0.1, 10, 0.7 },   { 1000, 16000, 3000 }, { -18, 18, 0 } };
const juce::Colour panelColour (0xff202428), slotColour (0xff2e3338), playingColour (0xffd9a441),
    textColour (0xffe8e2d0);
} // namespace

gigStrip::gigStrip (jAudioProcessorGigEnabled& p) : processor (p)
{
    for (int i = 0; i < 7; ++i)
    {
        auto knob = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        knob->setRange (knobRanges[i].lo, knobRanges[i].hi, 0.0);
        // The skew is worked out from the midpoint's distance above the lower end, so a midpoint
        // at that end would give no usable factor.
        if (knobRanges[i].skewCentre > knobRanges[i].lo)
            knob->setSkewFactorFromMidPoint (knobRanges[i].skewCentre);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 58, 16);
        knob->setNumDecimalPlacesToDisplay (i == 4 ? 2 : 1);
        knob->setTooltip (knobLabels[i]);
        const juce::String name = jAudioProcessorGigEnabled::valueNames[i];
        // The raw pointer k is valid whenever this runs, because the slider owns the callback. The
        // name is captured by value, as the local string ends with each turn of the loop.
        knob->onValueChange = [this, name, k = knob.get()] { processor.setGigValue (name, k->getValue()); };
        addAndMakeVisible (*knob);
        knobs[(size_t) i] = std::move (knob);
    }
    // Loads the processor's values into the knobs before the strip is first shown or the timer
    // starts.
    refresh();
    startTimer (50);
}

gigStrip::~gigStrip() = default;

void gigStrip::refresh()
{
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
        names[(size_t) i] = processor.getSlotPresetId (i);
    for (int i = 0; i < 7; ++i)
        knobs[(size_t) i]->setValue ((double) processor.getGigValue (jAudioProcessorGigEnabled::valueNames[i]),
                                     juce::dontSendNotification);
    repaint();
}

juce::Rectangle<int> gigStrip::slotBounds (int index) const
{
    // Seven knobs at 64 pixels and a margin of 16 are taken off before the slots share the rest.
    // With eight slots, a width of 1104 gives (1104 - 448 - 16) / 8 = 80 each, of which 74 are
    // drawn. Below 60 a slot does not shrink further.
    const int width = juce::jmax (60, (getWidth() - 7 * 64 - 16) / jAudioProcessorGigEnabled::numGigSlots);
    return { 8 + index * width, 8, width - 6, getHeight() - 16 };
}

// The 6-pixel gaps between slots belong to none of them, so a click there gives -1.
int gigStrip::slotAt (juce::Point<int> p) const
{
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
        if (slotBounds (i).contains (p))
            return i;
    return -1;
}

void gigStrip::resized()
{
    int x = getWidth() - 7 * 64 - 4;
    for (auto& knob : knobs)
    {
        knob->setBounds (x, 14, 62, getHeight() - 20);
        x += 64;
    }
}

void gigStrip::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
    {
        auto r = slotBounds (i).toFloat();
        const bool on = i == playing;
        // The fill changes every 10 ticks, half a second at 50 ms: ticks 0 to 9 are lit, 10 to 19
        // dark. The outline keeps its colour, so the slot can be told apart in the dark half too.
        g.setColour (on && (blink / 10) % 2 == 0 ? playingColour : slotColour);
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (on ? playingColour : textColour.withAlpha (0.4f));
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.5f);
        g.setColour (on && (blink / 10) % 2 == 0 ? panelColour : textColour);
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        // removeFromTop shortens r, so the name below works from fresh slotBounds, trimmed by the
        // same 55 percent.
        g.drawText (juce::String (i + 1), r.removeFromTop (r.getHeight() * 0.55f), juce::Justification::centred);
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (names[(size_t) i].isNotEmpty() ? names[(size_t) i] : juce::String ("empty"),
                          slotBounds (i).withTrimmedTop ((int) (slotBounds (i).getHeight() * 0.55f)).reduced (3, 0),
                          juce::Justification::centredTop, 2);
    }
    g.setColour (textColour.withAlpha (0.7f));
    g.setFont (juce::Font (11.0f));
    // Same start and step as in resized, which puts each label above its knob.
    int x = getWidth() - 7 * 64 - 4;
    for (auto* label : knobLabels)
    {
        g.drawText (label, x, 0, 62, 14, juce::Justification::centred);
        x += 64;
    }
}

void gigStrip::timerCallback()
{
    const int active = processor.getActiveSlot();
    // Any answer outside the slot range becomes -1, which matches no box, so none is lit.
    const int now = active >= 0 && active < jAudioProcessorGigEnabled::numGigSlots ? active : -1;
    if (now != playing)
    {
        playing = now;
        // Restarting the count makes a newly playing slot begin in its lit half.
        blink = 0;
    }
    ++blink;
    bool changed = false;
    // Catches loads and clears that did not come from this strip's own menu.
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
        if (names[(size_t) i] != processor.getSlotPresetId (i))
        {
            names[(size_t) i] = processor.getSlotPresetId (i);
            changed = true;
        }
    if (playing >= 0 || changed)
        repaint();
}

void gigStrip::mouseUp (const juce::MouseEvent& e)
{
    const int index = slotAt (e.getPosition());
    // Only a press and release on the same slot counts.
    if (index < 0 || slotAt (e.getMouseDownPosition()) != index)
        return;
    // The menu opens for empty slots as well, which is how they get filled; a plain click on an
    // empty slot does nothing.
    if (e.mods.isPopupMenu())
        showSlotMenu (index);
    else if (processor.isSlotLoaded (index))
        processor.selectSlot (index);
}

void gigStrip::showSlotMenu (int index)
{
    juce::PopupMenu menu;
    std::vector<bankentry> banks;
    listBanks (banks);
    int id = 1;
    // Held by a shared pointer because showMenuAsync returns before the user chooses, and the
    // callback still needs the list.
    auto choices = std::make_shared<std::vector<std::pair<juce::String, juce::String>>>();
    for (const auto& bank : banks)
    {
        std::vector<presetentry> presets;
        bank.listPresets (presets);
        juce::PopupMenu sub;
        for (const auto& preset : presets)
        {
            // Ids start at 1 because 0 means the menu was dismissed, so id n belongs to choices[n
            // - 1]. With banks of 3 and 2 presets, the last one has id 5 and sits at index 4.
            choices->emplace_back (bank.id, preset.id);
            sub.addItem (id++, preset.title.isNotEmpty() ? preset.title : preset.id);
        }
        menu.addSubMenu (bank.title.isNotEmpty() ? bank.title : bank.id, sub, ! presets.empty());
    }
    menu.addSeparator();
    // Has to stay above the highest preset id, since the callback tests for it first.
    const int clearId = 100000;
    menu.addItem (clearId, "Empty slot " + juce::String (index + 1), processor.isSlotLoaded (index));
    juce::Component::SafePointer<gigStrip> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            localAreaToGlobal (slotBounds (index))),
                        [self, index, choices, clearId] (int chosen) {
                            // The strip may have been deleted while the menu was open.
                            if (self == nullptr || chosen <= 0)
                                return;
                            if (chosen == clearId)
                                self->processor.clearSlot (index);
                            else if (chosen - 1 < (int) choices->size())
                                self->processor.loadSlot (index, (*choices)[(size_t) chosen - 1].first,
                                                          (*choices)[(size_t) chosen - 1].second);
                            // Reads the names back from the processor, so the box shows what the
                            // slot really holds, whether or not the load succeeded.
                            self->refresh();
                        });
}
} // namespace tubeforge
