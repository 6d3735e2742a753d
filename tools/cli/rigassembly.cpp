/*
 * Builds a rig in chain A from command-line text and reports what it can't do on err, with an exit
 * code. assembleRig turns names into catalogue UUIDs, inserts the modules and then applies the
 * settings; applyQualityModes looks modules up in the chain, so they have to be inserted before it
 * runs. Both work directly on the engine and stop at the first error, so whatever was inserted or
 * set before it stays in place.
 */
#include "tools/cli/rigassembly.h"

#include "engine/engine.h"
#include "engine/hostbindings.h"
#include "engine/module.h"
#include "framework/numericvalue.h"
#include "storage/catalogue.h"
#include "storage/staterecord.h"

#include <algorithm>
#include <vector>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
// A number when the text is one; otherwise the text, which numeric parameters refuse.
juce::var parseValue (const juce::String& text)
{
    double number = 0.0;
    // A number comes back as a double and anything else as a string; assembleRig tells them apart
    // with isDouble() before its range check.
    if (finiteNumberOf (text, number))
        return number;
    return text.trim();
}

// The range of the panel control a module parameter is bound to (in the panel's single precision, so a value is
// compared with it as a float); false when no control of its panel is.
bool controlRange (jcModule& module, const juce::String& parameter, double& low, double& high)
{
    mappingRange range;
    if (! panelControlRange (module, parameter, range))
        return false;
    const bool whole = range.targetType == targetSwitch;
    // A control may run backwards: minimum 10 and maximum 0 still give low 0 and high 10. Switches
    // take their integer bounds as they are.
    low = whole ? range.integerMinimum : std::min (range.minimum, range.maximum);
    high = whole ? range.integerMaximum : std::max (range.minimum, range.maximum);
    return true;
}

// The first module of chain A with this name or uuid (ignoring case), or null.
jcModule* rigModule (jcEngine& engine, const juce::String& nameOrUuid)
{
    // Goes through the pedal board, the amp rack and the effects rack in turn. When several
    // modules match, the first is taken, so the later ones can't be reached by that name.
    for (int sub = 0; sub < 3; ++sub)
        for (int i = 0; i < engine.getNumModules (0, sub); ++i)
        {
            auto* module = engine.getModuleAt (0, sub, i);
            if (module->getName().equalsIgnoreCase (nameOrUuid) || module->getModuleUuid().equalsIgnoreCase (nameOrUuid))
                return module;
        }
    return nullptr;
}

juce::String resolveModuleUuid (const juce::String& nameOrUuid)
{
    if (findModuleByUuid (nameOrUuid).uuid.isNotEmpty())
        return findModuleByUuid (nameOrUuid).uuid;
    return getModuleUuidByName (nameOrUuid);
}
} // namespace

int assembleRig (jcEngine& engine, const juce::StringArray& modules, const juce::StringArray& settings,
                 const juce::String& command, std::ostream& err)
{
    int subChain = 0;
    for (int k = 0; k < modules.size(); ++k)
    {
        const auto& m = modules[k];
        const auto uuid = resolveModuleUuid (m);
        if (uuid.isEmpty())
        {
            err << command << ": no module \"" << m << "\" in the catalogue\n";
            return 1;
        }
        const auto entry = findModuleByUuid (uuid);
        // subChain only ever rises: a pedal, an amp rack and another pedal go to 0, 1 and 1. A
        // module with both kinds of panel counts as a pedal and doesn't raise it.
        if (entry.hasGuiRack && ! entry.hasGuiPedal)
            subChain = std::max (subChain, entry.categories.contains ("Effects") ? 2 : 1);
        if (engine.insertModule (nullptr, uuid, 0, subChain, {}, {}, -1, false) == nullptr)
        {
            err << command << ": the module \"" << m << "\" can't be inserted into chain A";
            // k modules went in before this one, so the limit is named as a reason only once k has
            // reached it.
            if (k >= maxModulesPerChain)
                err << ": a chain holds at most " << maxModulesPerChain << " modules";
            err << "\n";
            return 1;
        }
    }
    for (auto& s : settings)
    {
        // "Amp:Gain=5" splits into target "Amp", param "Gain" and value 5. Both cuts are at the
        // first separator, so the value may itself contain ":" or "=".
        const auto target = s.upToFirstOccurrenceOf (":", false, false);
        const auto assignment = s.fromFirstOccurrenceOf (":", false, false);
        const auto param = assignment.upToFirstOccurrenceOf ("=", false, false);
        const auto value = parseValue (assignment.fromFirstOccurrenceOf ("=", false, false));
        // The separators are tested for themselves because upToFirstOccurrenceOf returns the whole
        // text when there is none, which would make "Amp:Gain" look like a parameter with an empty
        // value.
        if (! s.contains (":") || ! assignment.contains ("=") || param.isEmpty())
        {
            err << command << ": --set wants MODULE:PARAM=VALUE (MODULE \"global\" for engine settings)\n";
            return 2;
        }
        if (target.equalsIgnoreCase ("global"))
        {
            juce::var accepted;
            if (engine.getParameterValue (param).isVoid())
            {
                err << command << ": no global setting \"" << param << "\"\n";
                return 2;
            }
            if (auto r = checkGlobalValue (param, value, accepted); r.failed())
            {
                err << command << ": " << r.getErrorMessage() << "\n";
                return 2;
            }
            // A global value that had to be adjusted is a warning and the run goes on with the
            // accepted one, whereas a module value outside its control's range ends the run below.
            if ((double) accepted != (double) value)
                err << command << ": " << param << " = " << value.toString() << " is out of range; using "
                    << accepted.toString() << "\n";
            engine.paramToCore (param, accepted, true, true);
            continue;
        }
        jcModule* found = rigModule (engine, target);
        if (found == nullptr)
        {
            err << command << ": no module \"" << target << "\" in chain A\n";
            return 1;
        }
        if (found->getParameterValue (param).isVoid())
        {
            err << command << ": the module \"" << found->getName() << "\" has no parameter \"" << param << "\"\n";
            return 2;
        }
        // Both sides are compared as floats: a limit of 0.7 kept in single precision is 0.69999999
        // as a double, and a typed 0.7 would otherwise be refused as too high. Text and parameters
        // without a panel control skip this check and go straight to paramToCoreInternal.
        if (double low = 0.0, high = 0.0; value.isDouble() && controlRange (*found, param, low, high)
                                          && ((float) (double) value < (float) low || (float) (double) value > (float) high))
        {
            err << command << ": the module \"" << found->getName() << "\" refused "
                << assignment.fromFirstOccurrenceOf ("=", false, false).trim() << " for " << param << ": it takes " << low << " to " << high << "\n";
            return 2;
        }
        if (! found->paramToCoreInternal (param, value, false))
        {
            err << command << ": the module \"" << found->getName() << "\" refused \"" << value.toString() << "\" for "
                << param << ": it wants a finite number\n";
            return 2;
        }
    }
    return 0;
}

int applyQualityModes (jcEngine& engine, const juce::StringArray& qualities, const juce::String& command,
                       std::ostream& err)
{
    for (auto& q : qualities)
    {
        // Cutting at the last "=" lets a module's name contain one.
        const auto target = q.upToLastOccurrenceOf ("=", false, false).trim();
        const auto mode = q.fromLastOccurrenceOf ("=", false, false).trim();
        // -1 is the valid choice "default", so -2 marks an unknown mode. The modes are compared
        // with case, unlike the module names.
        const int preference = mode == "never" ? 0 : mode == "upsample" ? 1 : mode == "downsample" ? 2 : mode == "default" ? -1 : -2;
        // Without "=" both halves are the whole text, so a bare "never" would pass as a mode if
        // only preference were tested.
        if (! q.containsChar ('=') || preference == -2)
        {
            err << command << ": --quality wants MODULE=never|upsample|downsample|default, not \"" << q << "\"\n";
            return 2;
        }
        auto* module = rigModule (engine, target);
        if (module == nullptr)
        {
            err << command << ": no module \"" << target << "\" in chain A\n";
            return 1;
        }
        module->setPreferedResampling (preference);
    }
    return 0;
}
} // namespace tubeforge::cli
