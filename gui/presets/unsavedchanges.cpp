/*
 * Puts a question between a request to load a preset and the load itself. Both public functions
 * find the wanted preset's name and pass askThen a function that does the loading. askThen runs it
 * at once for an unmodified rig, or hands it to the notifier to run on the answer "Load".
 */
#include "gui/presets/unsavedchanges.h"

#include "platform/notifier.h"
#include "storage/bankstore.h"

namespace tubeforge
{
namespace
{
juce::String presetName (const juce::String& bankId, const juce::String& presetId)
{
    bankentry bank;
    presetentry preset;
    if (findPreset (bankId, presetId, bank, preset))
        return preset.meta.getProperty ("name").toString();
    return {};
}

// Bank and preset id joined into one string, which askThen compares to notice that another preset
// was loaded.
juce::String presetOrigin (jcEngine& engine)
{
    const auto tree = engine.getStateTree();
    return tree.getProperty ("bank_uuid").toString() + "/" + tree.getProperty ("preset_uuid").toString();
}

void askThen (juce::Component& asker, jcEngine& engine, const juce::String& wanted, std::function<void (jcEngine&)> load)
{
    if (! engine.isPresetModified())
    {
        load (engine);
        return;
    }
    // Only the part before the first "^" is shown: "Clean^2" reads "Clean".
    const auto playing = engine.getDisplayName().upToFirstOccurrenceOf ("^", false, false);
    juce::Component::SafePointer<juce::Component> owner (&asker);
    auto* target = &engine;
    const auto origin = presetOrigin (engine);
    // The question holds while the rig it speaks of plays with its changes: no other preset loaded, nothing saved.
    jNotifier::get().askWhile (
        unsavedChangesQuestion (playing, wanted), "Unsaved changes", { "Load", "Cancel" },
        [owner, target, origin] {
            // The owner is tested first because target is a plain pointer, to be used only while
            // the asking component exists.
            return owner != nullptr && target->isPresetModified() && presetOrigin (*target) == origin;
        },
        [owner, target, load] (int answer) {
            // 0 is the position of "Load" in the button list.
            if (owner != nullptr && answer == 0)
                load (*target);
        });
}
} // namespace

juce::String unsavedChangesQuestion (const juce::String& playing, const juce::String& wanted)
{
    return "\"" + playing + "\" has changes that are not saved. Load \"" + wanted
           + "\" and lose them?\n\nSAVE keeps them in the preset first.";
}

void loadPresetAskingFirst (juce::Component& asker, jcEngine& engine, const juce::String& bankId,
                            const juce::String& presetId)
{
    askThen (asker, engine, presetName (bankId, presetId),
             [bankId, presetId] (jcEngine& e) { e.loadPreset (bankId, presetId); });
}

void stepPresetAskingFirst (juce::Component& asker, jcEngine& engine, int step)
{
    const auto tree = engine.getStateTree();
    const auto bankId = tree.getProperty ("bank_uuid").toString();
    const auto presetId = tree.getProperty ("preset_uuid").toString();
    // A step needs a known current preset with both ids to count from.
    if (step == 0 || ! engine.isPresetKnown() || bankId.isEmpty() || presetId.isEmpty())
        return;
    const auto target = presetIdAtOffset (bankId, presetId, step);
    if (target.isEmpty() || target.equalsIgnoreCase (presetId))
        return;
    // The load repeats the step instead of using the id found above. It counts from the same
    // preset as long as the origin checked in askThen is unchanged.
    askThen (asker, engine, presetName (bankId, target), [step] (jcEngine& e) { e.reloadCurrentPreset (step); });
}
} // namespace tubeforge
