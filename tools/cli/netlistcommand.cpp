/*
 * Runs one simulator analysis on a netlist file and prints the result as plain text.
 * runNetlistCommand() loads the file into a list of lines, then picks a branch by the mode word
 * together with the exact argument count. Each branch checks its own arguments first, calls the
 * simulator, and prints only once that call has returned code 0. Errors leave through usage() with
 * 2 or failed() with 1, so nothing reaches the result stream before the analysis has succeeded.
 */
#include "tools/cli/netlistcommand.h"
#include "circuits/spice/simulator/deck.h"
#include "circuits/spice/simulator/deckforms.h"
#include "circuits/spice/simulator/simulator.h"

#include <ostream>

namespace tubeforge
{
// dispatch() takes the options it accepts from a command's usage text, so where this text is the
// registered one, a new mode must be named here as well or it is refused before it gets to
// runNetlistCommand().
const char* const netlistCommandUsage
    = "FILE.cir (--op | --dc SOURCE START STOP STEP | --ac F1,F2,... IN OUT | --pz IN OUT): runs one analysis of a "
      "netlist and prints node voltages and resistor currents, the sweep table, complex gains, or poles and zeros "
      "(rad/s, one root of each conjugate pair, ascending real part)";

namespace
{
// Returns the exit code, so that a caller can report and leave in one statement.
int usage (std::ostream& err, const juce::String& problem)
{
    err << "netlist: " << problem << "\nusage: tubeforge-cli netlist " << netlistCommandUsage << "\n";
    return 2;
}

int failed (std::ostream& err, int code)
{
    // The simulator's own message is preferred; the general text for the code stands in when there
    // is none.
    const auto e = spiceLastError();
    err << "netlist: " << (e.message.isNotEmpty() ? e.message : spiceErrorText (code)) << " (code " << code << ")\n";
    return 1;
}

// Names go into simulator commands: only plain element and node names are taken. 0, or the usage code.
int refuseNamesThatAreNotPlain (std::ostream& err, std::initializer_list<juce::String> names)
{
    // Stops at the first name refused, and usage() makes the result nonzero, which the callers
    // test.
    for (auto& name : names)
        if (! isPlainSpiceName (name))
            return usage (err, "not a plain element or node name (letters, digits, \"_\" and \".\"): " + name);
    return 0;
}

bool number (const juce::String& text, double& value)
{
    // Infinity and NaN are refused even if they parse.
    return parseSpiceNumber (text, value) && std::isfinite (value);
}

void printRoots (std::ostream& out, const char* title, const spice_root_list& roots)
{
    out << title << " " << roots.size() << "\n";
    for (auto r : roots)
        out << "  " << formatSpiceNumber (r.real()) << " " << formatSpiceNumber (r.imag()) << "\n";
}
} // namespace

int runNetlistCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.size() < 2)
        return usage (err, "a netlist file and an analysis are needed");
    // A relative path is taken from the working directory, an absolute one as it is.
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    if (! file.existsAsFile())
        return usage (err, "no such file: " + args[0]);
    juce::StringArray deck;
    deck.addLines (file.loadFileAsString());
    const auto& mode = args[1];

    // The count includes the file and the mode. "--op" with an extra word matches no branch and
    // ends in the usage error at the bottom.
    if (mode == "--op" && args.size() == 2)
    {
        named_value_list op;
        if (int code = spiceOperatingPoint (deck, op))
            return failed (err, code);
        for (auto& v : op)
            out << v.name << " " << formatSpiceNumber (v.value) << "\n";
        return 0;
    }
    if (mode == "--dc" && args.size() == 6)
    {
        if (int refused = refuseNamesThatAreNotPlain (err, { args[2] }))
            return refused;
        double start = 0, stop = 0, step = 0;
        // A step of 0 would never get from START to STOP. A negative step is let through here.
        if (! number (args[3], start) || ! number (args[4], stop) || ! number (args[5], step) || step == 0.0)
            return usage (err, "START, STOP and STEP must be numbers, STEP not 0");
        spice_sweep_table table;
        if (int code = spiceDcSweep (deck, args[2], start, stop, step, table))
            return failed (err, code);
        // The heading row: the swept source in lower case, then the table's column names. Each
        // later row starts with the sweep value and follows the same column order.
        out << args[2].toLowerCase();
        for (auto& c : table.columns)
            out << " " << c;
        out << "\n";
        for (size_t p = 0; p < table.sweep.size(); ++p)
        {
            out << formatSpiceNumber (table.sweep[p]);
            for (double v : table.values[p])
                out << " " << formatSpiceNumber (v);
            out << "\n";
        }
        return 0;
    }
    if (mode == "--ac" && args.size() == 5)
    {
        if (int refused = refuseNamesThatAreNotPlain (err, { args[3], args[4] }))
            return refused;
        std::vector<double> frequencies;
        // Tokens are trimmed, so a quoted "10, 100" works. One bad frequency refuses the whole
        // list before the simulator runs.
        for (auto& f : juce::StringArray::fromTokens (args[2], ",", ""))
        {
            double v = 0;
            if (! number (f.trim(), v) || ! (v > 0.0))
                return usage (err, "frequencies must be positive numbers: " + f);
            frequencies.push_back (v);
        }
        std::vector<std::complex<double>> gains;
        if (int code = spiceAcGains (deck, frequencies, args[3], args[4], gains))
            return failed (err, code);
        out << "frequency real imaginary magnitude phase_degrees\n";
        // gains[i] belongs to frequencies[i]. A gain of 1 - 1i prints magnitude 1.414 and phase
        // -45; the phase is not unwrapped, so it stays within -180 to 180 degrees.
        for (size_t i = 0; i < gains.size(); ++i)
            out << formatSpiceNumber (frequencies[i]) << " " << formatSpiceNumber (gains[i].real()) << " "
                << formatSpiceNumber (gains[i].imag()) << " " << formatSpiceNumber (std::abs (gains[i])) << " "
                << formatSpiceNumber (std::arg (gains[i]) * 180.0 / juce::MathConstants<double>::pi) << "\n";
        return 0;
    }
    if (mode == "--pz" && args.size() == 4)
    {
        if (int refused = refuseNamesThatAreNotPlain (err, { args[2], args[3] }))
            return refused;
        pz_result pz;
        // The input and the output are both taken against ground, node "0".
        if (int code = spiceTransferPoleZero (deck, args[2], "0", args[3], "0", pz))
            return failed (err, code);
        printRoots (out, "poles", pz.poles);
        printRoots (out, "zeros", pz.zeros);
        return 0;
    }
    return usage (err, "unknown analysis or wrong number of arguments");
}
} // namespace tubeforge
