/*
 * Runs one slot button as a view of a processor slot: the processor holds the truth, and the
 * button keeps copies of the ids, a thumbnail and the bubble text. A one-second poll compares
 * change counts and invalidates the face, and renderFace then fetches the ids and picture again. A
 * press asks the processor directly whether the slot is loaded, then deletes, selects or opens a
 * picker, whose answer comes back through say. Pickers and questions can outlive a press, so both
 * are reached through safe pointers.
 */
#include "hosts/standalone/gigslot.h"

#include "gui/look/imageops.h"
#include "gui/panel/builderrules.h"
#include "gui/presets/presetmanager.h"
#include "platform/notifier.h"
#include "storage/bankstore.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
// Slots count from 0 but the text counts from 1: index 0 reads "MIDI PROGRAM CHANGE 1."
juce::String programChangeText (int index)
{
    return "MIDI PROGRAM CHANGE " + juce::String (index + 1) + ".";
}

// The name a preset shows: its meta tree's "name", else its listed title, else its id.
juce::String presetDisplayName (const juce::String& bankId, const juce::String& presetId)
{
    bankentry bank;
    presetentry preset;
    // A preset that cannot be found still gets a label, its bare id, so a loaded slot does not
    // lose its heading.
    if (! findPreset (bankId, presetId, bank, preset))
        return presetId;
    const auto name = preset.meta.isValid() ? preset.meta.getProperty ("name").toString() : juce::String();
    if (name.isNotEmpty())
        return name;
    return preset.title.isNotEmpty() ? preset.title : presetId;
}
} // namespace

gigSlot::gigSlot (juce::Component* parent, jAudioProcessorGigEnabled* p, int i)
    : dialogParent (parent), processor (p), index (i)
{
    auto* gui = guiArchive();
    deleteIcon = panelxml::readImage (gui, "delete_nohover.png");
    if (deleteIcon.isValid())
    {
        // Copies of a juce::Image share their pixels. The desaturation therefore works on a
        // separate copy and leaves other holders of the image unchanged.
        deleteIcon = deleteIcon.createCopy();
        multiplyImageSaturation (&deleteIcon, 0.5f);
    }
    deleteHoverIcon = panelxml::readImage (gui, "delete_hover.png");
    startTimer (pollTimerId, 1000);
    invalidateFace();
}

gigSlot::~gigSlot()
{
    // A picker that is still open must never call into a deleted slot: it closes without an answer.
    if (auto* manager = dynamic_cast<jpseudomodaldialog*> (presetManager.getComponent()))
        manager->discardAsync();
}

// A picker that is already closing counts as gone, so callers do not close it twice or treat it as
// open.
juce::Component* gigSlot::getPresetManager() const
{
    auto* manager = dynamic_cast<jpseudomodaldialog*> (presetManager.getComponent());
    return manager != nullptr && ! manager->isClosing() ? manager : nullptr;
}

// Closing is posted as a command rather than done here, because say calls this while handling the
// picker's own message. The picker closes on a later pass of the message loop.
void gigSlot::closePresetManager()
{
    if (getPresetManager() != nullptr)
        postCommandMessage (closeManagerCommand);
}

void gigSlot::handleCommandMessage (int command)
{
    if (command != closeManagerCommand)
        return;
    // Looked up again because the picker may have closed between the posting and the delivery of
    // the command.
    if (auto* manager = dynamic_cast<jpseudomodaldialog*> (getPresetManager()))
        manager->sayAndClose ({});
}

// The pulse restarts from phase 0 on each call, even when the state stays the same; only the
// repaint depends on a change.
void gigSlot::setActive (bool on)
{
    if (on != active)
        repaint();
    active = on;
    if (active)
        startTimer (blinkTimerId, 50);
    else
        stopTimer (blinkTimerId);
    blinkPhase = 0.0;
}

// The hover icon alone sets the size. On a slot 80 wide with an icon 16 wide the area starts at x
// = 64. An empty area also turns off deleting by press, since both mouse tests check for it.
juce::Rectangle<int> gigSlot::getDeleteArea() const
{
    if (! deleteHoverIcon.isValid())
        return {};
    return { getWidth() - deleteHoverIcon.getWidth(), 0, deleteHoverIcon.getWidth(), deleteHoverIcon.getHeight() };
}

// Centres the picture on the face with integer halves: a face 100 wide and a picture 61 wide give
// x = 50 - 30 = 20.
juce::Point<int> gigSlot::picturePosition() const
{
    return { faceImage.getWidth() / 2 - picture.getWidth() / 2, faceImage.getHeight() / 2 - picture.getHeight() / 2 };
}

void gigSlot::renderFace()
{
    const int w = getWidth(), h = getHeight();
    if (getNumEntries() > 0)
        getEntry (0).value = juce::String();
    // The ids are copied first because isLoaded, which picks the branch below, looks only at these
    // copies.
    bankId = processor->getSlotBankId (index);
    presetId = processor->getSlotPresetId (index);
    if (isLoaded())
    {
        presetName = presetDisplayName (bankId, presetId);
        // Cleared first, so a loaded slot without an editor shows no picture rather than the
        // previous thumbnail.
        picture = {};
        if (auto* editor = processor->getSlotEditor (index))
        {
            const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            // Fitting into 6 pixels less each way leaves a margin of at least 3 on each side once
            // the picture is centred.
            picture = scaleImageToFit (shot, w - 6, h - 6);
        }
        tipformat = presetName + "^This preset can be engaged with zero delay either by clicking on it or using:\n\n"
                    + programChangeText (index);
    }
    else
    {
        presetName.clear();
        // A slot that has no size yet still needs an image of at least 1 by 1, since the drawing
        // below requires a valid one.
        picture = juce::Image (juce::Image::ARGB, std::max (1, w), std::max (1, h), true, juce::SoftwareImageType());
        juce::Path frame;
        frame.addRoundedRectangle (5.0f, 5.0f, (float) (w - 10), (float) (h - 10), 5.0f, 5.0f);
        juce::Path dashes;
        const float lengths[] = { 5.0f, 7.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashes, frame, lengths, 2, {}, 1.0f);
        juce::Graphics g (picture);
        g.setColour (juce::Colour (0xaaffffff));
        g.strokePath (dashes, juce::PathStrokeType (2.5f));
        tipformat = "Click to bring up the preset manager.^After you have loaded the slot with a preset you can switch to "
                    "it with zero delay, either by clicking on it or using:\n\n"
                    + programChangeText (index);
    }
    // This comes after the ids and bubble text are set, so those are right even while there is no
    // face to draw on.
    if (! faceImage.isValid())
        return;
    clearImageRect (&faceImage, -1, -1, -1, -1);
    if (picture.isValid())
    {
        const auto at = picturePosition();
        blendImageOver (&faceImage, &picture, at.x, at.y, picture.getWidth(), picture.getHeight());
    }
}

int gigSlot::getBubbleDelayMs()
{
    return isLoaded() ? 0 : 1000;
}

void gigSlot::timerCallbackOther (int id)
{
    if (id == pollTimerId)
    {
        const int count = processor->getSlotChangeCount (index);
        // Any difference counts, not only a rise. Several changes within one second lead to a
        // single new rendering.
        if (count != lastChangeCount)
        {
            lastChangeCount = count;
            invalidateFace();
        }
    }
    else if (id == blinkTimerId)
    {
        // Phase 1 is passed on the 26th step (26 x 0.03925 = 1.0205), so at 50 ms a step one pulse
        // lasts about 1.3 seconds.
        blinkPhase += blinkStep;
        if (blinkPhase >= 1.0)
            blinkPhase = 0.0;
        repaint();
    }
}

void gigSlot::paintOverlay (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int faceW = faceImage.getWidth(), faceH = faceImage.getHeight();
    const int picW = picture.getWidth(), picH = picture.getHeight();
    const auto at = picturePosition();
    if (active)
    {
        // The frame starts 13 pixels wide and invisible, then narrows towards 1 while it turns
        // opaque. At phase 0.5 it is 7 wide with alpha 0.375; full alpha is reached near phase
        // 0.82.
        const float lw = (float) (1.0 - blinkPhase) * 12.0f + 1.0f;
        const float a = juce::jlimit (0.0f, 1.0f, 1.5f * (float) (blinkPhase * blinkPhase));
        g.setColour (juce::Colour (0xffffffff).withMultipliedAlpha (a));
        // The size grows by lw while the origin moves back by half of it, which keeps the frame
        // centred as its width changes.
        g.drawRect (juce::Rectangle<float> ((float) (faceW - lw - picW) * 0.5f + 1.5f,
                                            (float) (faceH - lw - picH) * 0.5f + 1.5f, (float) picW - 2.0f + lw,
                                            (float) picH - 2.0f + lw),
                    lw);
        g.setColour (juce::Colour (0xffffffff));
        g.drawRect (at.x + 1, at.y + 1, picW - 2, picH - 2, 1);
        g.setColour (juce::Colour (0xff000000));
        g.drawRect (at.x, at.y, picW, picH, 1);
    }
    else if (isLoaded())
    {
        g.setColour (juce::Colour (0xff000000));
        g.drawRect (at.x, at.y, picW, picH, 1);
        g.setColour (juce::Colour (0x44999999));
        g.fillRect (at.x, at.y, picW, picH);
    }
    else
    {
        if (hover)
        {
            g.setColour (juce::Colour (0x11000000));
            g.fillRect (5, 5, w - 10, h - 10);
        }
        g.setColour (juce::Colour (0xffffffff));
        g.setFont (hover ? boldFont : plainFont);
        g.drawText (hover ? "Load!" : "Empty", getLocalBounds(), juce::Justification::centred, true);
    }
    if (isLoaded())
    {
        const auto& icon = overDelete ? deleteHoverIcon : deleteIcon;
        if (icon.isValid())
        {
            g.setColour (juce::Colour (overDelete ? 0xffffffff : 0xccffffff));
            // Images are drawn at the context's opacity, so the resting icon gets 0.8 here, and
            // full opacity is restored afterwards.
            g.setOpacity (overDelete ? 1.0f : (float) 0xcc / 255.0f);
            g.drawImageAt (icon, w - icon.getWidth(), 0);
            g.setOpacity (1.0f);
        }
    }
}

void gigSlot::controlMouseMove (const juce::MouseEvent& e)
{
    hover = true;
    const auto area = getDeleteArea();
    // The only place that arms deletion. Entering, leaving, emptying and a press on the icon of a
    // loaded slot all disarm it.
    overDelete = ! area.isEmpty() && e.x > getWidth() - area.getWidth() && e.y < area.getHeight();
    repaint();
}

void gigSlot::controlMouseEnter (const juce::MouseEvent&)
{
    // Entering is no move over the icon: a press that follows at once plays or loads, it never deletes.
    hover = true;
    overDelete = false;
    repaint();
}

void gigSlot::controlMouseExit (const juce::MouseEvent&)
{
    hover = false;
    overDelete = false;
    repaint();
}

void gigSlot::empty()
{
    // The processor is emptied first, then the local copies, so isLoaded is already false before
    // the next rendering or poll.
    processor->clearSlot (index);
    bankId.clear();
    presetId.clear();
    overDelete = false;
    closePresetManager();
    // The bubble spoke of the preset that has gone.
    dismissBubble();
    invalidateFace();
}

void gigSlot::controlMouseDown (const juce::MouseEvent& e)
{
    const auto area = getDeleteArea();
    // The position is tested again from this press, since overDelete only tells where the last
    // move was. Deleting needs both, and a loaded slot.
    const bool onIcon = ! area.isEmpty() && e.x > getWidth() - area.getWidth() && e.y < area.getHeight();
    // The processor's slot decides (the face may not have caught up with a load yet).
    const bool loaded = processor->isSlotLoaded (index);
    if (overDelete && onIcon && loaded)
    {
        // Disarmed before the question appears, so after "Cancel" the pointer has to move onto the
        // icon again before another press can delete.
        overDelete = false;
        dismissBubble();
        if (processor->getRequestedSlot() != index)
        {
            empty();
            return;
        }
        // The slot plays: emptying it hands over to the main preset, whose level may be far from this one's.
        // The question holds while this slot plays what it played when asked.
        juce::Component::SafePointer<gigSlot> self (this);
        // Copied by value, because presetId changes when the slot is rendered with another preset,
        // and that difference is what withdraws the question.
        const auto asked = presetId;
        jNotifier::get().askWhile (
            playingSlotQuestion, jNotifier::programTitle, { "Empty the slot", "Cancel" },
            [self, asked] {
                return self != nullptr && self->processor->isSlotLoaded (self->index)
                       && self->processor->getRequestedSlot() == self->index && self->presetId == asked;
            },
            [self] (int answer) {
                if (self != nullptr && answer == 0)
                    self->empty();
            });
        return;
    }
    if (loaded)
    {
        processor->selectSlot (index);
        return;
    }
    // The picker opened before goes (without an answer); the new one is shown in its place.
    if (auto* old = dynamic_cast<jpseudomodaldialog*> (getPresetManager()))
        old->discardAsync();
    auto* manager = new presetmanagerPRESETS (dialogParent, nullptr, this);
    // A safe pointer does not own the picker; it turns null when the picker is deleted. Passing
    // this slot as listener is what brings the choice to say.
    presetManager = manager;
}

void gigSlot::say (const juce::String& name, const juce::var& value1, const juce::var& value2, const juce::var&)
{
    if (! name.equalsIgnoreCase ("load preset"))
        return;
    closePresetManager();
    // On failure the ids are dropped at once, so the button does not pass for loaded; the
    // rendering that follows takes over whatever the processor holds.
    if (! processor->loadSlot (index, value1.toString(), value2.toString()))
    {
        bankId.clear();
        presetId.clear();
    }
    invalidateFace();
}
} // namespace tubeforge
