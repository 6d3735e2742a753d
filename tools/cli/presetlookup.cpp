/*
 * Flattens the stored banks into one list of presets and resolves a typed name against it. Each
 * lookup lists the banks again, so it holds no state between calls.
 */
#include "tools/cli/presetlookup.h"

#include "storage/bankstore.h"

namespace tubeforge::cli
{
std::vector<namedPreset> listNamedPresets()
{
    std::vector<namedPreset> result;
    std::vector<bankentry> banks;
    listBanks (banks);
    for (auto& bank : banks)
    {
        std::vector<presetentry> presets;
        bank.listPresets (presets);
        auto bankName = bank.meta.getProperty ("name").toString();
        // Falling back to the id gives a bank or preset without a name in its meta something it
        // can still be called by.
        if (bankName.isEmpty())
            bankName = bank.id;
        for (auto& preset : presets)
        {
            auto presetName = preset.meta.getProperty ("name").toString();
            if (presetName.isEmpty())
                presetName = preset.id;
            result.push_back ({ bank.id, preset.id, bankName, presetName, bank.isPacked });
        }
    }
    return result;
}

bool findNamedPreset (const juce::String& name, namedPreset& found, juce::String& problem)
{
    const auto all = listNamedPresets();
    std::vector<namedPreset> matches;
    for (auto& p : all)
        if ((p.bankName + "/" + p.presetName).equalsIgnoreCase (name))
            matches.push_back (p);
    // The bare name is tried only when no full BANK/NAME matched, so a full match wins over
    // presets whose own name happens to read the same.
    if (matches.empty())
        for (auto& p : all)
            if (p.presetName.equalsIgnoreCase (name))
                matches.push_back (p);
    // found is written only on a single match; in the other cases problem is filled instead.
    if (matches.size() == 1)
    {
        found = matches.front();
        return true;
    }
    if (matches.empty())
        problem = "no preset \"" + name + "\" (tubeforge-cli presets lists them)";
    else
    {
        juce::StringArray names;
        for (auto& m : matches)
            names.add ("\"" + m.bankName + "/" + m.presetName + "\"");
        problem = "\"" + name + "\" names " + juce::String ((int) matches.size()) + " presets: "
                  + names.joinIntoString (", ") + "; name it as BANK/NAME";
    }
    return false;
}
} // namespace tubeforge::cli
