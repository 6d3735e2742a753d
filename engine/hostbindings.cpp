/*
 * Reads the knobs and switches out of a module's panel file and uses them in two directions: to
 * bind host automation indexes to controls by their label words, and to tell the host what each
 * bound index stands for. Binding gathers the rig's modules, picks one amplifier and the pedals,
 * and gives each index the first free control that matches. Describing goes from the modules'
 * bindings back to the panel for label and unit. No state is kept between calls; the panel files
 * are read anew each time.
 */
#include "engine/hostbindings.h"

#include "engine/engine.h"
#include "storage/catalogue.h"

#include <vector>

namespace tubeforge
{
namespace
{
// One control of a module's panel that a host parameter can drive.
struct panelControl
{
    jcModule* module = nullptr;
    juce::String parameter;
    juce::String words; // label and parameter name, lower case
    mappingRange range;
    // Set when the parameter already has a binding in its module, and again when one is made, so a
    // control gets at most one index from here.
    bool taken = false;
};

// The knobs and switches of a module's panel file, in panel order (labels and lamps are left out).
void readControls (jcModule& module, bool pedalFirst, std::vector<panelControl>& out)
{
    auto* archive = module.getArchive();
    if (archive == nullptr)
        return;
    std::unique_ptr<juce::XmlElement> panel;
    // The first file that parses wins: one that is there but gives no XML leaves panel null, and
    // the other is tried. Which panel is read matters, as the order of its controls decides what
    // gets bound.
    for (const char* name : pedalFirst ? std::array<const char*, 2> { "gui_pedal.xml", "gui_rack.xml" }
                                       : std::array<const char*, 2> { "gui_rack.xml", "gui_pedal.xml" })
        if (panel == nullptr && archive->contains (name))
            panel = archive->readXml (name);
    if (panel == nullptr)
        return;
    for (auto* e : panel->getChildIterator())
    {
        const auto parameter = e->getStringAttribute ("MapName");
        const auto kind = e->getTagName();
        if (parameter.isEmpty() || ! kind.startsWith ("jControl") || kind == "jControlLED" || kind == "jControlTextLabel"
            || module.getParameterValue (parameter).isVoid())
            continue;
        panelControl c;
        c.module = &module;
        c.parameter = parameter;
        c.words = (e->getStringAttribute ("cTopLabel") + " " + parameter).toLowerCase();
        if (e->hasAttribute ("fMin") || e->hasAttribute ("fMax"))
        {
            c.range.targetType = targetContinuous;
            c.range.minimum = (float) e->getDoubleAttribute ("fMin", 0.0);
            c.range.maximum = (float) e->getDoubleAttribute ("fMax", 1.0);
            c.range.tipMinimum = (float) e->getDoubleAttribute ("fTipMin", 0.0);
            c.range.tipMaximum = (float) e->getDoubleAttribute ("fTipMax", 0.0);
            // Equal tips, which includes both being absent, would make displayText show the same
            // number at each position, so the tips take over the range itself.
            if (c.range.tipMinimum == c.range.tipMaximum)
            {
                c.range.tipMinimum = c.range.minimum;
                c.range.tipMaximum = c.range.maximum;
            }
            // Without the attribute the factor is -1, below the 0.01 from which
            // mappingRange::curve starts to bend, so the control stays linear.
            c.range.logFactor = (float) e->getDoubleAttribute ("fLog", -1.0);
        }
        else if (e->hasAttribute ("iMin") || e->hasAttribute ("iMax"))
        {
            c.range.targetType = targetSwitch;
            c.range.integerMinimum = e->getIntAttribute ("iMin", 0);
            c.range.integerMaximum = e->getIntAttribute ("iMax", 1);
            // A lone iMin of 3 meets the default maximum of 1; such a reversed range has no
            // positions to step through, and the control is left out.
            if (c.range.integerMaximum < c.range.integerMinimum)
                continue;
        }
        else
            continue;
        c.taken = module.getAutomationTypeFor (parameter) >= 0;
        out.push_back (c);
    }
}

} // namespace

bool panelControlRange (jcModule& module, const juce::String& parameter, mappingRange& range)
{
    std::vector<panelControl> controls;
    readControls (module, false, controls);
    for (auto& c : controls)
        if (c.parameter == parameter)
        {
            range = c.range;
            return true;
        }
    return false;
}

namespace
{
// A panel label in words: "BASS" -> "Bass", "V GAIN" -> "V Gain".
juce::String labelInWords (const juce::String& label)
{
    juce::StringArray words;
    words.addTokens (label.trim(), " ", "");
    words.removeEmptyStrings();
    for (auto& w : words)
        w = w.substring (0, 1).toUpperCase() + w.substring (1).toLowerCase();
    return words.joinIntoString (" ");
}

// An attribute of the panel control that drives a parameter ("" when the panel has none).
juce::String panelControlAttribute (jcModule& module, const juce::String& parameter, const char* attribute)
{
    auto* archive = module.getArchive();
    if (archive == nullptr)
        return {};
    for (const char* name : { "gui_rack.xml", "gui_pedal.xml" })
    {
        if (! archive->contains (name))
            continue;
        // The first matching control ends the search even when it lacks the attribute, so the
        // pedal panel is asked only when the rack panel has no control for the parameter.
        if (auto panel = archive->readXml (name))
            for (auto* e : panel->getChildIterator())
                if (e->getStringAttribute ("MapName") == parameter && e->getTagName().startsWith ("jControl")
                    && e->getTagName() != "jControlLED" && e->getTagName() != "jControlTextLabel")
                    return e->getStringAttribute (attribute);
    }
    return {};
}

// The unit a control's tip shows its value in: the word after the value in its tip format ("Time %.0f ms" gives
// "ms", "Mix %.0f %%" gives "%"); "" when the value stands alone or is followed by no unit of these.
juce::String unitOfTipFormat (const juce::String& tipFormat)
{
    const auto shown = tipFormat.upToFirstOccurrenceOf ("^", false, false);
    // A doubled percent sign is a literal one and is stepped over as a pair by at + 2: in "100%%
    // %.1f dB" the search goes from 3 to 6, where the value's own format begins.
    for (int at = shown.indexOfChar ('%'); at >= 0; at = shown.indexOfChar (at + 2, '%'))
    {
        if (shown[at + 1] == '%')
            continue;
        // Flags, width and precision are skipped, so end rests on the conversion letter and the
        // unit text starts one further: in "%.0f ms" end is 3 and the rest is " ms".
        int end = at + 1;
        while (end < shown.length() && juce::String ("+-# 0123456789.").containsChar (shown[end]))
            ++end;
        const auto unit = shown.substring (end + 1).replace ("%%", "%");
        if (! unit.startsWithChar (' '))
            return {};
        const auto word = unit.trim();
        for (const char* known : { "dB", "Hz", "ms", "%" })
            if (word == known)
                return word;
        return {};
    }
    return {};
}
} // namespace

std::vector<hostParameterDescription> describeHostParameters (jcEngine& engine, int count)
{
    std::vector<hostParameterDescription> out ((size_t) juce::jmax (0, count));
    std::vector<jcModule*> owners (out.size(), nullptr);
    for (int chain = 0; chain < jcEngine::numChains; ++chain)
        for (auto* m : engine.getProcessingList (chain))
            for (int index = 0; index < count; ++index)
            {
                auto& d = out[(size_t) index];
                juce::String parameter;
                mappingRange range;
                if (d.bound || ! m->getAutomationBinding (index, parameter, range))
                    continue;
                d.bound = true;
                owners[(size_t) index] = m;
                m->getAutomationValue (index, d.value);
                // Both ends count: 0 to 2 makes 3 positions. The floor of 1 keeps a reversed range
                // from giving 0, which stands for a continuous control.
                if (range.targetType == targetSwitch)
                    d.positions = juce::jmax (1, range.integerMaximum - range.integerMinimum + 1);
                // A control without a label (a pedal's footswitch) is named after its module and its parameter
                // ("Tallow Overdrive On" for "iOn").
                const auto label = labelInWords (panelControlAttribute (*m, parameter, "cTopLabel"));
                d.unit = unitOfTipFormat (panelControlAttribute (*m, parameter, "tipformat"));
                // One lower-case letter is dropped only when a capital follows: "iOn" becomes
                // "On", while "drive" stays whole.
                auto bare = parameter;
                if (bare.length() > 1 && juce::CharacterFunctions::isLowerCase (bare[0])
                    && juce::CharacterFunctions::isUpperCase (bare[1]))
                    bare = bare.substring (1);
                d.name = label.isNotEmpty() ? label : (m->getName() + " " + bare).trim();
            }
    // Names the host shows side by side are told apart by the module each control belongs to.
    std::vector<bool> shared (out.size(), false);
    // The clashes are all marked before a name is changed. If the first of two "Power" controls
    // were renamed at once, the second would find no equal left and keep its bare label.
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t j = 0; j < out.size(); ++j)
            if (j != i && out[i].bound && out[j].bound && out[j].name == out[i].name)
                shared[i] = true;
    for (size_t i = 0; i < out.size(); ++i)
        if (shared[i])
            out[i].name = owners[i]->getName() + " " + out[i].name;
    return out;
}

namespace
{
bool indexBound (const std::vector<jcModule*>& modules, int index)
{
    float value = 0.0f;
    for (auto* m : modules)
        if (m->getAutomationValue (index, value))
            return true;
    return false;
}

bool containsAny (const juce::String& words, const juce::StringArray& keys)
{
    for (auto& k : keys)
        if (words.contains (k))
            return true;
    return false;
}
} // namespace

int bindHostParametersByName (jcEngine& engine)
{
    // The host's automation indexes (their names are the plug-in's parameter names).
    enum
    {
        // These numbers are positions in the host's parameter list, so changing one would move a
        // binding to another parameter.
        ampGain = 0, bass = 1, mid = 2, treble = 3, volume = 4, stompGain = 5, stompTone = 6, stompVolume = 7,
        knob1 = 11, switch1 = 16, knobsAndSwitches = 5
    };
    std::vector<jcModule*> modules;
    jcModule* amplifier = nullptr;
    std::vector<jcModule*> pedals;
    for (int chain = 0; chain < jcEngine::numChains; ++chain)
        for (int sub = 0; sub < jcEngine::numSubChains; ++sub)
            for (int i = 0; auto* m = engine.getModuleAt (chain, sub, i); ++i)
            {
                modules.push_back (m);
                if (sub == 0)
                    pedals.push_back (m);
                else if (amplifier == nullptr && moduleHasCategory (m->getModuleUuid(), "Amplifiers"))
                    amplifier = m;
            }

    // Both lists may stay empty, with no amplifier or no pedal, and bindFirst then binds nothing
    // from them. Only the first pedal lends its knobs, though every pedal may lend a switch.
    std::vector<panelControl> ampControls, pedalControls;
    if (amplifier != nullptr)
        readControls (*amplifier, false, ampControls);
    if (! pedals.empty())
        readControls (*pedals.front(), true, pedalControls);
    std::vector<panelControl> switches;
    for (auto* p : pedals)
    {
        std::vector<panelControl> all;
        readControls (*p, true, all);
        for (auto& c : all)
            if (c.range.targetType == targetSwitch)
            {
                switches.push_back (c);
                break; // its on switch
            }
    }

    int made = 0;
    const auto bind = [&] (int index, panelControl& c) {
        c.taken = true;
        c.module->addAutomationMapping (c.parameter, index, c.range);
        ++made;
    };
    // The first free control of a list whose words hold one of the keys (any continuous one when keys is empty).
    const auto bindFirst = [&] (int index, std::vector<panelControl>& controls, const juce::StringArray& keys) {
        if (indexBound (modules, index))
            return;
        // Panel order decides, not the order of the keys: with the keys drive and gain, a Gain
        // knob placed ahead of a Drive knob is the one bound.
        for (auto& c : controls)
            if (! c.taken && c.range.targetType == targetContinuous && (keys.isEmpty() || containsAny (c.words, keys)))
            {
                bind (index, c);
                return;
            }
    };
    bindFirst (ampGain, ampControls, { "gain", "drive" });
    bindFirst (bass, ampControls, { "bass" });
    bindFirst (mid, ampControls, { "mid" });
    bindFirst (treble, ampControls, { "treble" });
    bindFirst (volume, ampControls, { "master", "volume", "level" });
    // The keyless searches must follow the named ones, or they would take the bass or treble knob
    // first. A panel with Gain, Bass, Presence and Depth gives Gain index 0, Bass 1, Presence 11
    // and Depth 12.
    for (int k = 0; k < knobsAndSwitches; ++k)
        bindFirst (knob1 + k, ampControls, {});
    bindFirst (stompGain, pedalControls, { "drive", "gain", "distortion", "fuzz" });
    bindFirst (stompTone, pedalControls, { "tone", "filter" });
    bindFirst (stompVolume, pedalControls, { "level", "volume" });
    // k and next move separately: an index already bound uses up no switch, and a switch already
    // bound uses up no index. With index 16 bound to the first of three pedals, the other two get
    // 17 and 18.
    for (int k = 0, next = 0; k < knobsAndSwitches && next < (int) switches.size(); ++k)
        if (! indexBound (modules, switch1 + k))
            while (next < (int) switches.size())
                if (auto& c = switches[(size_t) next++]; ! c.taken)
                {
                    bind (switch1 + k, c);
                    break;
                }
    return made;
}
} // namespace tubeforge
