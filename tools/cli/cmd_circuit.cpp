// tubeforge-cli circuit: runs one circuit offline (module input -> circuit -> outputs) on a file, a sine or an
// impulse and writes one stereo float WAV per output pin, or prints its steady-state response, or prints a netlist
// circuit's simulator deck.

#include "tools/cli/offlinerunner.h"
#include "circuits/models/tubestage_pattern.h"
#include "circuits/registry/registerall.h"
#include "circuits/spice/simulator/deck.h"
#include "framework/moduleio.h"
#include "tools/cli/cli.h"
#include "tools/cli/commandmessages.h"
#include "tools/cli/audiofiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <complex>
#include <iomanip>
#include <ostream>

namespace tubeforge::cli
{
namespace
{
// dispatch refuses words starting with "-" that this text doesn't name, so an option added to
// parseOptions must be mentioned here too.
const char* const usageText =
    "NAME [--double] [--set PARAM=VALUE ...] [--rate HZ] (--in FILE.wav | --sine HZ --level DBFS | --impulse) "
    "[--seconds S] --out DIR | NAME ... --response F1,F2,... [--level DBFS] | NAME ... --report | NAME ... --deck "
    "ac|dc|pz - runs one circuit offline: writes one stereo float WAV per output pin (named after the pin), or prints "
    "gain (dB) and phase (degrees) of output 0, or prints what a netlist circuit's analyses made of it (operating "
    "point, paths, transfer tables, kernel), or prints a netlist circuit's deck exactly as the simulator receives it "
    "(ac: the AC netlist with the large-signal device models, as for the output-impedance runs; dc: the DC sweep; "
    "pz: the pole-zero deck of input A, small-signal models at the measured operating point); add an analysis card "
    "before \".end\" to run it in ngspice";

// One parsed command line. Empty strings, an empty response list and a sine frequency of 0 mean
// "not given"; parseOptions and runCircuit choose the mode of the run from them.
struct options
{
    juce::String name;
    bool doublePrecision = false;
    juce::StringArray sets;
    double rate = 0.0;  // 0: the input file's rate, else 48000
    juce::String inFile;
    double sineHz = 0.0;
    // Kept apart from the level because the default level serves --response, while --sine insists
    // on a level of its own.
    bool hasLevel = false;
    double levelDb = -20.0;
    bool impulse = false;
    double seconds = 1.0;
    juce::String outDir;
    juce::Array<double> response;
    bool report = false;
    juce::String deck;  // "ac", "dc" or "pz": print that deck
};

// The character test comes first because JUCE's conversion accepts text with trailing letters and
// gives 0 for text without a number. It turns away "12Hz", "nan" and "inf"; the finite test then
// catches values too large for a double.
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
        return false;
    value = t.getDoubleValue();
    return std::isfinite (value);
}

// Fills o from args; returns an error text, empty when the arguments are complete and consistent.
juce::String parseOptions (const juce::StringArray& args, options& o)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
        return "missing circuit name";
    // The name has to come first; the loop below accepts only options. A repeated option replaces
    // its earlier value, except --set and --response, which add to their lists.
    o.name = args[0];
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Takes the word after the option and moves the loop's own index past it: for "--rate" at
        // index 1 it reads index 2, and the loop goes on at 3. When the option is the last word it
        // returns false and leaves the index alone. The reference a was bound earlier, so it still
        // names the option in error messages.
        auto next = [&] (juce::String& v) {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        juce::String v;
        double number = 0;
        if (a == "--double")
            o.doublePrecision = true;
        else if (a == "--impulse")
            o.impulse = true;
        else if (a == "--report")
            o.report = true;
        else if (a == "--set")
        {
            if (! next (v) || ! v.containsChar ('='))
                return "--set needs PARAM=VALUE";
            o.sets.add (v);
        }
        else if (a == "--rate" || a == "--sine" || a == "--level" || a == "--seconds")
        {
            // The four numeric options share this parse, so each range check below sees a finite
            // number.
            if (! next (v) || ! parseNumber (v, number))
                return a + " needs a number";
            if (a == "--rate")
            {
                if (number < 1000.0 || number > 768000.0)
                    return "--rate must lie between 1000 and 768000 Hz";
                o.rate = number;
            }
            else if (a == "--sine")
            {
                if (number <= 0.0)
                    return "--sine needs a frequency above 0 Hz";
                o.sineHz = number;
            }
            else if (a == "--level")
            {
                o.levelDb = number;
                o.hasLevel = true;
            }
            else
            {
                if (number <= 0.0 || number > 3600.0)
                    return "--seconds must lie above 0 and at most 3600";
                o.seconds = number;
            }
        }
        else if (a == "--in")
        {
            if (! next (o.inFile))
                return "--in needs a file";
        }
        else if (a == "--out")
        {
            if (! next (o.outDir))
                return "--out needs a folder";
        }
        else if (a == "--deck")
        {
            if (! next (o.deck) || ! (o.deck == "ac" || o.deck == "dc" || o.deck == "pz"))
                return "--deck needs ac, dc or pz";
        }
        else if (a == "--response")
        {
            if (! next (v))
                return "--response needs frequencies";
            // Each piece must be a number above 0. An empty piece, as in "100,,200", is refused
            // because parseNumber fails on empty text, while the blank in a quoted "100, 200" is
            // trimmed away.
            for (auto& f : juce::StringArray::fromTokens (v, ",", ""))
            {
                if (! parseNumber (f, number) || number <= 0.0)
                    return "--response: \"" + f + "\" is not a frequency";
                o.response.add (number);
            }
        }
        else
            return "unknown argument \"" + a + "\"";
    }
    // Each of the three modes counts as 0 or 1, so a sum above 1 means that two of them were asked
    // for together.
    if ((o.report ? 1 : 0) + (o.response.isEmpty() ? 0 : 1) + (o.deck.isEmpty() ? 0 : 1) > 1)
        return "give one of --report, --response and --deck";
    // Only a run that writes WAV files needs a source and a folder; the other three modes accept a
    // command line without them.
    if (o.response.isEmpty() && ! o.report && o.deck.isEmpty())
    {
        const int sources = (o.inFile.isNotEmpty() ? 1 : 0) + (o.sineHz > 0 ? 1 : 0) + (o.impulse ? 1 : 0);
        if (sources != 1)
            return "give exactly one of --in, --sine and --impulse";
        if (o.sineHz > 0 && ! o.hasLevel)
            return "--sine needs --level";
        if (o.outDir.isEmpty())
            return "missing --out";
    }
    return {};
}

// The rate works in both directions. On entry, 0 means "take the file's rate" and any other value
// must lie within 0.5 Hz of it, since nothing is resampled here: 44100 passes for a file at
// 44100.4 Hz, 48000 doesn't. On success it holds the file's exact rate.
bool readInput (const juce::File& file, double& rate, juce::AudioBuffer<float>& buffer, juce::String& error)
{
    double fileRate = 0.0;
    if (! readInputAudio (file, maxInputFrames, buffer, fileRate, error))
        return false;
    if (rate > 0 && std::abs (rate - fileRate) > 0.5)
    {
        error = "the file's rate is " + juce::String (fileRate) + " Hz; --rate must match it";
        return false;
    }
    rate = fileRate;
    if (buffer.getNumChannels() == 1)
    {
        // Keeping the existing content matters here: channel 0 must survive the resize so that it
        // can be copied to channel 1. The caller reads two channels without checking.
        buffer.setSize (2, buffer.getNumSamples(), true);
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
    }
    return true;
}

// The length is taken from l, so r must hold at least as many samples. On success the error text
// is cleared.
bool writeWav (const juce::File& file, double rate, const std::vector<float>& l, const std::vector<float>& r,
               juce::String& error)
{
    const float* channels[] = { l.data(), r.data() };
    const auto result = writeWavFile (file, channels, 2, (int) l.size(), rate);
    error = result.getErrorMessage();
    return result.wasOk();
}

// Hz of an s-plane root (rad/s), with its real and imaginary parts.
juce::String rootText (std::complex<double> s)
{
    // Dividing rad/s by two pi gives Hz. The imaginary part's sign is written separately, hence
    // the absolute value: a root at -628.32 + j6283.19 rad/s reads "-100.00 + j1000.00 Hz", and a
    // real root has no j part.
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;
    juce::String t = juce::String (s.real() / twoPi, 2);
    if (s.imag() != 0.0)
        t << (s.imag() < 0 ? " - j" : " + j") << juce::String (std::abs (s.imag()) / twoPi, 2);
    return t + " Hz";
}

// Prints what the analyses left in model A and computes no analysis itself, so the update passes
// and prepare must have run before, as runCircuit sees to.
template <typename T>
void reportNetlist (spicecircuit<T>& c, std::ostream& out)
{
    const auto& m = c.modelA;
    const auto& d = m.definition;
    out << "Circuit " << c.getTypeName() << " (kind " << d.kind << ", " << (std::is_same_v<T, double> ? "double" : "float")
        << ")\n";

    out << "Operating point:\n";
    if (m.operatingPointResults.empty())
        out << "  (none)\n";
    // The unit follows from the name alone: a first letter "I" or "i" gives amperes, anything else
    // volts.
    for (const auto& v : m.operatingPointResults)
        out << "  " << v.name << " = " << juce::String (v.value, 6) << (v.name.startsWithIgnoreCase ("I") ? " A" : " V") << "\n";
    if (! d.metaValues.empty())
    {
        out << "Measures:\n";
        for (const auto& v : d.metaValues)
            out << "  " << v.name << " = " << juce::String (v.value, 6) << "\n";
    }

    out << "Designed paths:\n";
    for (int p = 0; p < modelPathCount; ++p)
    {
        const auto& f = m.pathFilters[(size_t) p];
        // A path is left out only when it is neither installed nor has measured magnitudes, so one
        // that was measured but not installed still shows up.
        if (! m.pathInstalled[(size_t) p] && f.acMagnitudes.empty())
            continue;
        out << "  " << modelPathName (p) << ": gain " << juce::String (f.activeBank.gain, 6) << ", order "
            << f.activeBank.order << ", fit " << juce::String (f.fitError, 4) << "\n";
        juce::StringArray poles, zeros;
        for (const auto& r : f.orderedPoles)
            poles.add (rootText (r));
        for (const auto& r : f.orderedZeros)
            zeros.add (rootText (r));
        out << "    poles: " << (poles.isEmpty() ? juce::String ("none") : poles.joinIntoString (", ")) << "\n";
        out << "    zeros: " << (zeros.isEmpty() ? juce::String ("none") : zeros.joinIntoString (", ")) << "\n";
        // Stops at the shorter of the two lists. The floor keeps the logarithm finite: a magnitude
        // of 0 prints as -600 dB.
        for (size_t k = 0; k < f.acFrequencies.size() && k < f.acMagnitudes.size(); ++k)
            out << "    " << juce::String (f.acFrequencies[k], 1) << " Hz: "
                << juce::String (20.0 * std::log10 (std::max (f.acMagnitudes[k], 1e-30)), 3) << " dB\n";
    }

    auto table = [&] (const char* name, const alut<T, 256>& t) {
        if (t.knotCount < 1)
        {
            out << "Transfer table " << name << ": empty\n";
            return;
        }
        double lo = 0.0, hi = 0.0;
        for (int j = 0; j < t.knotCount; ++j)
        {
            // With 5 knots the segment index runs 0, 1, 2, 3, 3. With a single knot the max keeps
            // it at 0 instead of -1.
            const double y = static_cast<double> (t.segments[j < t.knotCount - 1 ? j : std::max (0, t.knotCount - 2)].a);
            // The first value sets both ends, so the initial zeros never widen the range: values
            // from 3 to 5 print as 3 to 5, not 0 to 5.
            lo = j == 0 ? y : std::min (lo, y);
            hi = j == 0 ? y : std::max (hi, y);
        }
        out << "Transfer table " << name << ": " << t.knotCount << " knots, input " << juce::String ((double) t.knots[0], 4)
            << " to " << juce::String ((double) t.knots[t.knotCount - 1], 4) << " (input scale "
            << juce::String (t.inputScale, 6) << "), output " << juce::String (lo, 4) << " to " << juce::String (hi, 4)
            << "\n";
    };
    if (d.hasOutA)
        table ("A", m.transferA);
    if (d.hasOutB)
        table ("B", m.transferB);
    out << "Sagged curves: " << (c.sagCurvesReady ? "ready" : "none") << "\n";
    out << "Slew limit: A " << (m.slewA.enabled ? juce::String (m.slewA.slewRate) + " V/s" : juce::String ("off")) << ", B "
        << (m.slewB.enabled ? juce::String (m.slewB.slewRate) + " V/s" : juce::String ("off")) << "\n";
    out << "Kernel: " << c.kernelName (true) << " (mono), " << c.kernelName (false) << " (stereo)\n";
}

// Builds one deck of the circuit as its analyses do (after the update passes and prepare, so the measures of the
// operating point are in place) and prints it as the simulator receives it: title, predefined functions, options,
// circuit lines with the device models expanded, ".end".
//
// A diode switch's kernel crossfades its open network (the diodes and their shunt left out) and its closed one (the
// shunt in their place) by the diodes' own curve: its "ac" deck is the circuit it models, the diodes in and the shunt
// out (the switch's position 2), so that a transient of it judges the kernel; its "pz" deck is the open network's.
template <typename T>
bool printDeck (spicecircuit<T>& c, const juce::String& which, std::ostream& out, juce::String& error)
{
    // Any word other than "dc" and "pz" falls through to the output-impedance deck; parseOptions
    // has already limited the word to the three known ones. The selection of the built deck
    // further down must stay in step with this one.
    const int mode = which == "dc" ? deckDcSweep : which == "pz" ? (deckPoleZero | deckAc) : (deckOutputImpedance | deckAc);
    const bool withDiodes = which == "ac" && c.modelA.definition.isKind (circuitKind::diodeSwitch);
    // Read before the override below, so that the circuit gets its own switch position back once
    // the deck is built.
    const juce::var switchPosition = c.getParameterValue ("SWITCH_DIODE_OPENED_CLOSED");
    if (withDiodes)
        c.storeParameter ("SWITCH_DIODE_OPENED_CLOSED", 2, true);
    c.buildDeck (c.modelA, mode, 0, T (1));
    if (withDiodes)
    {
        // A void value means that the parameter wasn't set, so the way back is to remove it;
        // storing something would leave the circuit with a setting it didn't have.
        if (switchPosition.isVoid())
            c.removeParameter ("SWITCH_DIODE_OPENED_CLOSED");
        else
            c.storeParameter ("SWITCH_DIODE_OPENED_CLOSED", switchPosition, true);
    }
    const auto& built = which == "dc" ? c.modelA.dcSweepDeck : which == "pz" ? c.modelA.poleZeroDeckA : c.modelA.outputImpedanceDeck;
    spice_prepared_deck prepared;
    // A failure here returns before any line has been printed, with the reason in error for the
    // caller to show.
    if (! prepareSpiceDeck (built.lines, prepared, error))
        return false;
    for (int i = 0; i < prepared.lines.size(); ++i)
    {
        out << prepared.lines[i] << "\n";
        if (i == 0 && withDiodes)
            out << "* the diodes in and their shunt out: the circuit the kernel's switch curve models\n";
    }
    return true;
}

// The order of the steps matters: the input file comes first because it can decide the rate, and
// parameters are set before the analyses that depend on them. After that exactly one mode runs:
// deck, report, response or WAV files. The status is 2 for a wrong command line, 1 for a failure
// or a reported fault, and 0 otherwise.
int runCircuit (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    options o;
    if (const auto problem = parseOptions (args, o); problem.isNotEmpty())
    {
        err << "tubeforge-cli circuit: " << problem << "\nusage: tubeforge-cli circuit " << usageText << "\n";
        return 2;
    }

    juce::AudioBuffer<float> input;
    juce::String error;
    // A --response run ignores --in. With --deck or --report the file is still read when given,
    // and its rate becomes the rate at which the circuit is analysed.
    if (o.inFile.isNotEmpty() && o.response.isEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (o.inFile);
        if (! readInput (file, o.rate, input, error))
        {
            err << "tubeforge-cli circuit: " << error << "\n";
            return 1;
        }
    }
    // The rate is still 0 only when neither --rate nor an input file supplied one.
    if (o.rate <= 0)
        o.rate = 48000.0;

    // The runner looks the name up in the registry, so the circuits must be registered before it
    // is built.
    registerAllCircuits();
    // A circuit that reports a fault (an analysis that failed, a value it refused) gives no true result: the
    // command says what was reported and fails.
    commandMessages messages (err, "tubeforge-cli circuit: ");
    // Created after the message collector, so that the collector is already in place while the
    // circuit is being built.
    offlineRunner runner (getCircuitRegistry(), o.name, o.doublePrecision, o.rate);
    if (! runner.isValid())
    {
        err << "tubeforge-cli circuit: no circuit type \"" << o.name << "\"\n";
        return 1;
    }
    // The split is at the first "=", so a value may contain more of them: "A=B=C" sets A to "B=C".
    // The first refused setting ends the command.
    for (auto& s : o.sets)
        if (! runner.setParameter (s.upToFirstOccurrenceOf ("=", false, false),
                                   s.fromFirstOccurrenceOf ("=", false, false), error))
        {
            err << "tubeforge-cli circuit: " << error << "\n";
            return 1;
        }
    // A module's own input and output read and write the module's block: they run only inside a module.
    if (dynamic_cast<moduleGainCircuit<float>*> (&runner.getCircuit()) != nullptr
        || dynamic_cast<moduleGainCircuit<double>*> (&runner.getCircuit()) != nullptr)
    {
        err << "tubeforge-cli circuit: \"" << o.name << "\" is a module's own input or output; it runs only inside a "
                                                       "module\n";
        return 1;
    }
    // A netlist circuit runs the analyses a module's update passes would run before it is prepared.
    if (runner.getCircuit().isNetlistCircuit())
        runNetlistUpdatePasses (runner.getCircuit(), o.rate);

    if (o.deck.isNotEmpty())
    {
        runner.prepare();
        bool printed = false;
        // The circuit exists in a float or a double form, depending on --double, and the casts
        // find out which. A circuit that is neither leaves printed false, so its message goes out
        // through the same error path as a failed deck.
        if (auto* f = dynamic_cast<spicecircuit<float>*> (&runner.getCircuit()))
            printed = printDeck (*f, o.deck, out, error);
        else if (auto* dbl = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit()))
            printed = printDeck (*dbl, o.deck, out, error);
        else
            error = "\"" + o.name + "\" is not a netlist circuit; --deck prints the decks of netlist circuits";
        if (! printed)
        {
            err << "tubeforge-cli circuit: " << error << "\n";
            return 1;
        }
        // The deck has already been printed at this point; a reported fault changes the exit
        // status, not the output.
        return messages.writeNew() ? 1 : 0;
    }

    if (o.report)
    {
        runner.prepare();
        if (auto* f = dynamic_cast<spicecircuit<float>*> (&runner.getCircuit()))
            reportNetlist (*f, out);
        else if (auto* dbl = dynamic_cast<spicecircuit<double>*> (&runner.getCircuit()))
            reportNetlist (*dbl, out);
        else
        {
            err << "tubeforge-cli circuit: \"" << o.name << "\" is not a netlist circuit; --report describes netlist circuits\n";
            return 1;
        }
        return messages.writeNew() ? 1 : 0;
    }

    if (! o.response.isEmpty())
    {
        if (runner.getNumOutputs() == 0)
        {
            err << "tubeforge-cli circuit: \"" << o.name << "\" has no output pin\n";
            return 1;
        }
        // The level is relative to full scale: the default of -20 dB gives an amplitude of 0.1,
        // and -6 dB gives about 0.501. A nonlinear circuit can answer differently at another
        // level.
        const double amplitude = std::pow (10.0, o.levelDb / 20.0);
        out << std::fixed;
        for (double hz : o.response)
        {
            const auto r = runner.measure (hz, amplitude);
            // Values that print as zero print without a minus sign.
            const double gain = std::abs (r.gainDb) < 0.0005 ? 0.0 : r.gainDb;
            // Both limits are half a unit of the last printed digit, so they belong to the
            // precisions used below: a gain of -0.0004 dB would otherwise show as -0.000 and a
            // phase of -0.004 degrees as -0.00. Changing a precision means changing its limit.
            const double phase = std::abs (r.phaseDegrees) < 0.005 ? 0.0 : r.phaseDegrees;
            out << std::setprecision (2) << hz << " Hz: " << std::setprecision (3) << gain << " dB, "
                << std::setprecision (2) << phase << " deg\n";
        }
        return messages.writeNew() ? 1 : 0;
    }

    if (o.inFile.isEmpty())
    {
        // At least one sample is made: 0.00001 s at 48000 Hz is 0.48 samples, which rounds to 0
        // and is raised to 1.
        const int length = std::max (1, (int) std::lround (o.seconds * o.rate));
        input.setSize (2, length);
        input.clear();
        const double amplitude = std::pow (10.0, o.levelDb / 20.0);
        for (int i = 0; i < length; ++i)
        {
            // An impulse is a single 1.0 in the first sample and takes no notice of --level. The
            // sine's phase is worked out from the sample index each time, so no rounding error
            // builds up; at 1000 Hz and 48000 Hz the first peak falls on sample 12. Both channels
            // get the same signal.
            const float v = o.impulse ? (i == 0 ? 1.0f : 0.0f)
                                      : (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi
                                                                       * o.sineHz * i / o.rate));
            input.setSample (0, i, v);
            input.setSample (1, i, v);
        }
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (o.outDir);
    // An existing folder counts as success. Doing this ahead of the run means that an unusable
    // folder is reported before any audio is processed.
    if (! folder.createDirectory())
    {
        err << "tubeforge-cli circuit: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }
    runner.prepare();
    std::vector<std::vector<float>> left, right;
    // Both ways of filling the input leave two channels: readInput doubles a mono file and the
    // generator makes a pair. The results are indexed by output pin, one left and one right vector
    // each.
    runner.process (input.getReadPointer (0), input.getReadPointer (1), input.getNumSamples(), left, right);
    for (int k = 0; k < runner.getNumOutputs(); ++k)
    {
        // A pin's name may contain characters that a file name can't, so it is converted first.
        const auto file = folder.getChildFile (juce::File::createLegalFileName (runner.getOutputName (k)) + ".wav");
        // The first file that can't be stored ends the command; files written for earlier pins
        // stay, and their paths have already been printed.
        if (! writeWav (file, o.rate, left[(size_t) k], right[(size_t) k], error))
        {
            err << "tubeforge-cli circuit: " << error << "\n";
            return 1;
        }
        out << file.getFullPathName() << "\n";
    }
    return messages.writeNew() ? 1 : 0;
}

// Registers the command while static objects are set up, before main runs. The usage text is a
// constant pointer to a literal, so it is ready by then.
const registrar circuitCommand ({ "circuit", usageText, &runCircuit });
} // namespace
} // namespace tubeforge::cli
