// tubeforge-outputtable: the whole-amplifier table at the module's output as the render plays it, for every factory
// amplifier (or the ones named) in one table. Each amplifier plays sines of 110, 440 and 1760 Hz and a plucked DI phrase
// at -30, -20 and -12 dBFS through the engine's input gain, beside the transient of its whole deck driven the same way
// (the measures of tests/engine/outputcomparison.h, as the amplifiers' output test takes them). Prints, per amplifier
// and level, the error-to-signal (dB) of each sine's harmonics after the delay that lines up the fundamentals and of
// the phrase after the best delay, then the level difference and H2 and H3 of both sides per sine. An amplifier whose
// netlist circuits do not reach its output has no deck and is said so. The decks run three at once (TUBEFORGE_JOBS
// sets another number); the renders run one after another beside them. With TUBEFORGE_DECK_CACHE naming a folder, each
// deck's output is kept there (one file a cell) and read back on the next run instead of running the deck again: for
// work that changes the render alone (the folder must be emptied when a deck changes). With TUBEFORGE_CELL_DUMP naming
// a folder, both sides of every cell are written there as raw doubles (render, then deck). TUBEFORGE_OUTPUT_NODE reads
// both sides at that node of the module's network instead of at its output; TUBEFORGE_SPEAKER tells the power stage
// the speaker it plays into; TUBEFORGE_SET gives the render's circuits components ("NAME=VALUE,..."). TUBEFORGE_TABLE_DIGITS sets the decimals
// printed (1 unless told).
//
//     tubeforge-outputtable [AMPLIFIER ...]

#include "tests/engine/outputcomparison.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace
{
using namespace tubeforge;
using namespace tubeforge::test::outputdeck;

constexpr int sineCount = 3, levelCount = 3, cellsPerLevel = sineCount + 1;

// One signal of one amplifier: a sine (tone < sineCount) or the phrase, at a level.
struct cell
{
    juce::String amplifier;
    int level = 0, tone = 0;
    std::vector<double> signal, deck, played;
    juce::String error;
};

juce::StringArray factoryAmplifiers()
{
    test::useDataFolder (dataFolderLocation::factory());
    juce::StringArray names;
    for (int i = 0; i < getModuleCount(); ++i)
        if (const auto* m = getModuleAt (i); m != nullptr && m->categories.contains ("Amplifiers", true))
            names.addIfNotAlreadyThere (m->name);
    return names;
}

juce::String dB (double v) { return juce::String (v, std::getenv ("TUBEFORGE_TABLE_DIGITS") != nullptr ? std::atoi (std::getenv ("TUBEFORGE_TABLE_DIGITS")) : 1); }

// The speaker the power stage is told it plays into (TUBEFORGE_SPEAKER, its "SpeakerImpedanceGen2" text, as the
// amplifiers' output test tells a profiler); nullptr for the one the module gives it.
const char* speakerText()
{
    const char* speaker = std::getenv ("TUBEFORGE_SPEAKER");
    return speaker != nullptr && *speaker != 0 ? speaker : nullptr;
}

// The node both sides are read at (TUBEFORGE_OUTPUT_NODE); nullptr for the module's output.
const char* outputNode()
{
    const char* node = std::getenv ("TUBEFORGE_OUTPUT_NODE");
    return node != nullptr && *node != 0 ? node : nullptr;
}

// The components given to the render's circuits (TUBEFORGE_SET, "NAME=VALUE,NAME=VALUE": each to every circuit of
// the module that has it), as a test gives its settings; none when unset.
std::vector<std::pair<juce::String, double>> renderSettings()
{
    std::vector<std::pair<juce::String, double>> settings;
    const char* text = std::getenv ("TUBEFORGE_SET");
    for (const auto& item : juce::StringArray::fromTokens (text != nullptr ? text : "", ",", ""))
        if (item.containsChar ('='))
            settings.emplace_back (item.upToFirstOccurrenceOf ("=", false, false).trim(),
                                   item.fromFirstOccurrenceOf ("=", false, false).getDoubleValue());
    return settings;
}

juce::File cellFile (const char* variable, const cell& c, const char* suffix)
{
    const char* folder = std::getenv (variable);
    if (folder == nullptr || *folder == 0)
        return {};
    const char* node = outputNode();
    return juce::File (folder).getChildFile (c.amplifier.replaceCharacter (' ', '_') + "-" + juce::String (c.level) + "-"
                                             + juce::String (c.tone) + (node != nullptr ? juce::String ("-") + node : juce::String())
                                             + suffix);
}

std::vector<double> readDoubles (const juce::File& f)
{
    juce::MemoryBlock block;
    if (f == juce::File() || ! f.loadFileAsData (block))
        return {};
    std::vector<double> v (block.getSize() / sizeof (double));
    std::memcpy (v.data(), block.getData(), v.size() * sizeof (double));
    return v;
}

void writeDoubles (const juce::File& f, const std::vector<double>& v)
{
    if (f == juce::File())
        return;
    f.getParentDirectory().createDirectory();
    f.replaceWithData (v.data(), v.size() * sizeof (double));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray amplifiers;
    for (int i = 1; i < argc; ++i)
        amplifiers.add (argv[i]);
    if (amplifiers.isEmpty())
        amplifiers = factoryAmplifiers();
    if (! test::cliBinary().existsAsFile() || ! juce::File ("/usr/bin/ngspice").existsAsFile())
    {
        std::cerr << "tubeforge-outputtable: needs " << test::cliBinary().getFullPathName() << " and /usr/bin/ngspice\n";
        return 1;
    }

    // An amplifier whose netlist circuits do not reach its output (or the node read) has no deck.
    juce::StringArray withoutDeck;
    for (const auto& a : amplifiers)
    {
        int code = 0;
        juce::StringArray args { "module-deck", a, "--seconds", "0.001" };
        if (outputNode() != nullptr)
            args.addArray ({ "--output", outputNode() });
        if (const auto said = test::runTool (args, code); code != 0 && said.contains ("reaches its output"))
            withoutDeck.add (a);
    }
    for (const auto& a : withoutDeck)
        amplifiers.removeString (a);

    std::vector<cell> cells;
    for (const auto& a : amplifiers)
        for (int l = 0; l < levelCount; ++l)
            for (int t = 0; t < cellsPerLevel; ++t)
            {
                cell c;
                c.amplifier = a;
                c.level = l;
                c.tone = t;
                c.signal = t < sineCount ? sine (levels[l], tones[t]) : diPhrase (levels[l]);
                cells.push_back (std::move (c));
            }

    // The decks in worker threads (each a process of its own), the renders here.
    onWorkers (
        cells.size(),
        [&] (size_t i) {
            auto& c = cells[i];
            const auto kept = cellFile ("TUBEFORGE_DECK_CACHE", c, ".deck");
            c.deck = readDoubles (kept);
            if (c.deck.size() < c.signal.size())
            {
                c.deck = deckOutput (c.amplifier.toRawUTF8(), outputNode(), c.signal, c.error);
                if (c.error.isEmpty())
                    writeDoubles (kept, c.deck);
            }
            if (c.tone == sineCount && c.level == levelCount - 1)
                std::cerr << c.amplifier << ": its decks have run\n";
        },
        [&] {
            for (auto& c : cells)
            {
                juce::String error;
                c.played = playedOutput (c.amplifier.toRawUTF8(), outputNode(), speakerText(), c.signal, error, renderSettings());
                if (error.isNotEmpty())
                    c.error = error;
            }
        });
    for (const auto& c : cells)
    {
        writeDoubles (cellFile ("TUBEFORGE_CELL_DUMP", c, ".render"), c.played);
        writeDoubles (cellFile ("TUBEFORGE_CELL_DUMP", c, ".deck"), c.deck);
    }

    juce::String errors, harmonics;
    std::cout << "Whole amplifiers at the module's output, the render against the transient of its deck (error-to-signal in dB)\n\n"
              << "| amplifier | dBFS | 110 Hz | 440 Hz | 1760 Hz | phrase |\n|---|---|---|---|---|---|\n";
    harmonics << "\nLevel (render less deck, dB), H2 and H3 (render / deck, dBc) per sine\n\n"
              << "| amplifier | dBFS | Hz | level | H2 | H3 |\n|---|---|---|---|---|---|\n";
    for (size_t first = 0; first < cells.size(); first += cellsPerLevel)
    {
        const auto& row = cells[first];
        juce::String line = "| " + row.amplifier + " | " + juce::String (levels[row.level], 0) + " |";
        for (int t = 0; t < cellsPerLevel; ++t)
        {
            const auto& c = cells[first + (size_t) t];
            if (c.error.isNotEmpty() || c.deck.size() < c.signal.size() || c.played.size() < c.signal.size())
            {
                line << " failed |";
                errors << c.amplifier << ", " << (t < sineCount ? juce::String (tones[t], 0) + " Hz" : juce::String ("the phrase"))
                           << " at " << juce::String (levels[c.level], 0) << " dBFS: " << c.error.getLastCharacters (400) << "\n";
                continue;
            }
            double delay = 0.0;
            if (t < sineCount)
            {
                line << " " << dB (toneErrorToSignal (c.played, c.deck, tones[t], delay)) << " |";
                const auto d = toneOf (c.deck, tones[t]), m = toneOf (c.played, tones[t]);
                harmonics << "| " << c.amplifier << " | " << juce::String (levels[c.level], 0) << " | " << juce::String (tones[t], 0)
                          << " | " << dB (m.level - d.level) << " | " << dB (m.h2) << " / " << dB (d.h2) << " | " << dB (m.h3)
                          << " / " << dB (d.h3) << " |\n";
            }
            else
                line << " " << dB (phraseErrorToSignal (c.played, c.deck, delay)) << " |";
        }
        std::cout << line << "\n";
    }
    for (const auto& a : withoutDeck)
        std::cout << "| " << a << " | | no deck: its netlist circuits do not reach its output | | | |\n";
    std::cout << harmonics;
    if (errors.isNotEmpty())
        std::cout << "\nFailed:\n" << errors;
    return errors.isEmpty() ? 0 : 1;
}
