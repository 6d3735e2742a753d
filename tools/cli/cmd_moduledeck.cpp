// tubeforge-cli module-deck: one simulator deck of a whole module, its netlist circuits joined as the module's network
// joins them, for the ngspice program to run as it is.
//
// Each netlist circuit becomes one sub-circuit: its AC deck with the large-signal device models, built inside the
// module after its update passes (so with the module's pot positions, supply voltages and source impedances), its
// pins the sub-circuit's ports. Where the module feeds an input from another netlist circuit, the resistor that stands
// for the source's impedance becomes a wire; where a digital part feeds it, the part is its ideal equivalent (a gain
// an ideal voltage-controlled source, the module input an ideal source) and the input keeps that resistor. A kernel
// takes its input without the source's DC: where the DC at an input reaches its circuit (a grid leak to ground, a
// grid), the input keeps its deck's own source at its DC level, through 1 Gohm, and takes the signal through a
// coupling capacitor; where it does not (a tone stack behind its capacitors), the input's source goes and the input
// is wired to its source. A supply's taps are wired to the stages, its own source stays and its stand-in loads go
// where the stages that load it are in the deck. Every other digital part is left out; an input it feeds keeps its
// deck's source at its DC level. The deck's comments say all of it.

#include "hosts/plugin/processor.h"
#include "circuits/digital/standardcircuits.h"
#include "circuits/spice/netlist/spicecircuit.h"
#include "circuits/spice/simulator/deck.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "storage/catalogue.h"
#include "storage/settings.h"
#include "tools/cli/audiofiles.h"
#include "tools/cli/cli.h"
#include "tools/cli/commandmessages.h"
#include "tools/cli/moduledecklines.h"
#include "tools/cli/powerstagedeck.h"
#include "tools/cli/rigassembly.h"

#include <map>
#include <ostream>
#include <set>

namespace tubeforge::cli
{
namespace
{
const char* const usageText =
    "NAME [--set PARAM=VALUE ...] [--level DBFS] [--hz HZ] [--seconds S] [--input FILE] [--output NODE] - prints one "
    "ngspice deck "
    "of a whole module: its netlist circuits joined as its network joins them (digital parts as ideal equivalents or "
    "left out, said in the deck's comments), driven at the module's input by a sine of the level (default -20 dBFS, "
    "1 kHz, a unit of the module's samples one volt) or by the first channel of the audio file (48 kHz, its samples "
    "as they are) and with a transient analysis at 48 kHz steps of the seconds (default 0.05, or the file's length); "
    "the module's output is the voltage the deck's last comment names (with --output, the network's node of that name, "
    "for a module whose output comes from a digital part the deck leaves out, such as the profiler's cabinet)";

constexpr double deckRate = 48000.0;

// How many named input and output pins a circuit has.
int inputCount (II_circuit* c)
{
    int n = 0;
    while (n < jcCircuitCommon::numPins && c->getInputPinName (n).isNotEmpty())
        ++n;
    return n;
}

int outputCount (II_circuit* c)
{
    int n = 0;
    while (n < jcCircuitCommon::numPins && c->getOutputPinName (n).isNotEmpty())
        ++n;
    return n;
}

// The factor of a gain part from In to Out; false when the circuit is not one.
template <typename T>
bool gainOf (II_circuit* c, double& gain)
{
    if (auto* g = dynamic_cast<gainStage<T, 0>*> (c))
        return gain = (double) g->effectiveGain, true;
    if (auto* g = dynamic_cast<gainStage<T, 1>*> (c))
        return gain = (double) g->effectiveGain, true;
    if (auto* g = dynamic_cast<gainStage<T, 2>*> (c))
        return gain = (double) g->effectiveGain, true;
    if (auto* g = dynamic_cast<gainStage<T, 3>*> (c))
        return gain = (double) g->effectiveGain, true;
    return false;
}

// A netlist circuit's AC deck as the simulator takes it, without its title, the predefined functions and the end.
template <typename T>
bool acDeckOf (II_circuit* c, juce::StringArray& lines, juce::StringArray& sourceResistors, std::vector<stringPair>& aliases,
               bool& supply, bool& pushPull, bool& singleEnded, bool& plateLoad, bool& outputLoad, juce::String& error)
{
    auto* s = dynamic_cast<spicecircuit<T>*> (c);
    if (s == nullptr)
        return false;
    s->buildDeck (s->modelA, deckOutputImpedance | deckAc | deckBothInputs, 0, T (1));
    spice_prepared_deck prepared;
    if (! prepareSpiceDeck (s->modelA.outputImpedanceDeck.lines, prepared, error))
    {
        error = c->getTypeName() + ": " + error;
        return true;
    }
    const auto& predefined = spicePredefinedFunctions();
    for (int i = 1; i < prepared.lines.size(); ++i)
    {
        const auto& l = prepared.lines[i];
        if (predefined.contains (l) || l.startsWithIgnoreCase (".options") || l.equalsIgnoreCase (".end"))
            continue;
        lines.add (l);
    }
    aliases = s->modelA.definition.outputNodePairs;
    supply = s->modelA.definition.isKind (circuitKind::supply);
    plateLoad = s->carriesPlateLoad();
    outputLoad = s->carriesOutputLoad();
    // The resistors that stand for an input's source impedance: "R5 N001 InA {META_OUTZ_RInA}".
    for (const auto& l : juce::StringArray::fromLines (s->modelA.definition.acNetlist.text))
        for (int p = 0; p < inputCount (c); ++p)
            if (l.trim().startsWithIgnoreCase ("R")
                && tokensOf (l).contains ("{META_OUTZ_R" + c->getInputPinName (p) + "}", true))
                sourceResistors.add (c->getInputPinName (p) + " " + tokensOf (l)[0]);
    if (s->modelA.definition.isKind (circuitKind::powerStage))
    {
        pushPull = makePushPull (lines, sourceResistors, (double) s->getParameter ("TRANNY_IMPEDANCE_OHM"));
        // The core's leak per sample at the stage's rate, as a corner in hertz.
        const double leak = (double) s->transformer.leak, rate = s->sampleRate;
        singleEnded = ! pushPull && leak > 0.0 && leak < 1.0 && makeSingleEnded (lines, -std::log (leak) * rate / (2.0 * juce::MathConstants<double>::pi));
        if (pushPull || singleEnded)
            addStageOutputs (lines, s->postLowPass.type == "lp" ? s->postLowPass.frequencyHz : 0.0,
                             (double) s->transformerGain * (double) s->feedbackGain);
    }
    return true;
}

enum class partKind
{
    netlist,
    gain,
    input,
    output,
    wire,  // a part that stands for a wire (a path aligner): what it feeds reads its input's node
    leftOut
};

struct part
{
    II_circuit* circuit = nullptr;
    partKind kind = partKind::leftOut;
    double gain = 1.0;
    juce::StringArray lines, sourceResistors;
    std::vector<stringPair> aliases;  // a name the simulator takes for a node ("OutA" for "cathode")
    bool supply = false;
    bool pushPull = false;  // a power stage's deck made the push-pull circuit
    bool singleEnded = false;  // a power stage's deck of one tube given its primary's output
    bool plateLoad = false;  // a stage whose class carries the network its plate drives (R.../C... "SHARED...")
    bool outputLoad = false;  // a splitter whose class carries the grid networks its outputs drive (the same names)
};

int runModuleDeck (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    if (args.isEmpty() || args[0].startsWith ("--"))
    {
        err << "tubeforge-cli module-deck: missing module name\nusage: tubeforge-cli module-deck " << usageText << "\n";
        return 2;
    }
    const auto name = args[0];
    juce::StringArray settings;
    double levelDb = -20.0, hz = 1000.0, seconds = 0.05;
    bool secondsGiven = false;
    juce::String inputPath, outputAt;
    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        auto number = [&] (double& v, double low, double high) {
            const auto t = hasValue ? args[++i].trim() : juce::String();
            if (t.isEmpty() || ! t.containsOnly ("0123456789+-.eE"))
                return false;
            v = t.getDoubleValue();
            return std::isfinite (v) && v >= low && v <= high;
        };
        if (a == "--set" && hasValue && args[i + 1].containsChar ('='))
            settings.add (name + ":" + args[++i]);
        else if (a == "--level" && number (levelDb, -200.0, 40.0))
            continue;
        else if (a == "--hz" && number (hz, 1.0, 20000.0))
            continue;
        else if (a == "--seconds" && number (seconds, 0.001, 10.0))
            secondsGiven = true;
        else if (a == "--input" && hasValue)
            inputPath = args[++i];
        else if (a == "--output" && hasValue && args[i + 1].isNotEmpty() && ! args[i + 1].startsWith ("--"))
            outputAt = args[++i];
        else
        {
            err << "tubeforge-cli module-deck: " << (a.startsWith ("--") ? a + " needs a value in range" : "unknown argument \"" + a + "\"")
                << "\nusage: tubeforge-cli module-deck " << usageText << "\n";
            return 2;
        }
    }

    // The file's samples, read before anything loads.
    std::vector<float> drive;
    if (inputPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (inputPath);
        juce::String error;
        juce::AudioBuffer<float> buffer;
        double fileRate = 0.0;
        if (! readInputAudio (file, (juce::int64) (10.0 * deckRate), buffer, fileRate, error))
        {
            err << "tubeforge-cli module-deck: " << error << "\n";
            return 1;
        }
        if (std::abs (fileRate - deckRate) > 0.5)
        {
            err << "tubeforge-cli module-deck: " << file.getFullPathName() << " is at " << fileRate
                << " Hz; the deck runs at 48000 Hz\n";
            return 1;
        }
        const int frames = buffer.getNumSamples();
        drive.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + frames);
        if (! secondsGiven)
            seconds = std::max (0.001, frames / deckRate);
    }

    initDataFolder();
    scanModuleCatalogue();
    commandMessages messages (err, "module-deck: ");
    std::unique_ptr<jAudioProcessor> processor (createPluginFilter());
    auto* engine = processor->getEngine();
    engine->sendMessagesWithoutEditor();
    processor->setPlayConfigDetails (2, 2, deckRate, 512);
    processor->setNonRealtime (true);
    if (const int code = assembleRig (*engine, { name }, settings, "module-deck", err); code != 0)
        return code;
    processor->prepareToPlay (deckRate, 512);
    {
        // One block, so that everything the update passes hand on is in place.
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
    }
    if (messages.writeNew())
    {
        err << "module-deck: the module does not play as stored; no deck\n";
        return 1;
    }
    jcModule* module = nullptr;
    for (int sub = 0; sub < 3 && module == nullptr; ++sub)
        if (engine->getNumModules (0, sub) > 0)
            module = engine->getModuleAt (0, sub, 0);
    if (module == nullptr)
    {
        err << "module-deck: \"" << name << "\" did not load\n";
        return 1;
    }

    // The parts and what drives each node of the network.
    std::vector<part> parts;
    std::map<juce::String, std::pair<size_t, int>> driverOf;  // network node -> part, output pin
    juce::String error;
    for (auto* c : module->getCircuits())
    {
        part p;
        p.circuit = c;
        const auto type = c->getTypeName();
        if (c->isNetlistCircuit())
        {
            if (acDeckOf<float> (c, p.lines, p.sourceResistors, p.aliases, p.supply, p.pushPull, p.singleEnded, p.plateLoad, p.outputLoad, error)
                || acDeckOf<double> (c, p.lines, p.sourceResistors, p.aliases, p.supply, p.pushPull, p.singleEnded, p.plateLoad, p.outputLoad, error))
                p.kind = partKind::netlist;
            if (error.isNotEmpty())
            {
                err << "module-deck: " << error << "\n";
                return 1;
            }
        }
        else if (type == "moduleinput")
            p.kind = partKind::input;
        else if (type == "moduleoutput")
            p.kind = partKind::output;
        else if (type == "pathaligner")
            p.kind = partKind::wire;
        else if (gainOf<float> (c, p.gain) || gainOf<double> (c, p.gain))
            p.kind = partKind::gain;
        for (int k = 0; k < outputCount (c); ++k)
            if (c->getOutputPinNode (k).isNotEmpty())
                driverOf[c->getOutputPinNode (k)] = { parts.size(), k };
        parts.push_back (std::move (p));
    }

    // The network node an input reads, through the wires between (a wire's output is its input's node).
    std::map<juce::String, juce::String> wiredTo;
    for (const auto& p : parts)
        if (p.kind == partKind::wire && inputCount (p.circuit) > 0 && outputCount (p.circuit) > 0
            && p.circuit->getOutputPinNode (0).isNotEmpty())
            wiredTo[p.circuit->getOutputPinNode (0)] = p.circuit->getInputPinNode (0);
    auto inputNet = [&wiredTo] (II_circuit* c, int i) {
        auto net = c->getInputPinNode (i);
        for (int hops = 0; hops < 16; ++hops)
            if (const auto w = wiredTo.find (net); w != wiredTo.end())
                net = w->second;
        return net;
    };
    // The deck node of a pin of a netlist part, empty when its deck has none (a supply's "VHT" is its node "HT").
    auto pinNode = [] (const part& p, const juce::String& pin) -> juce::String {
        if (namesNode (p.lines, pin))
            return pin;
        if (pin.startsWithIgnoreCase ("V") && pin.length() > 1 && namesNode (p.lines, pin.substring (1)))
            return pin.substring (1);
        for (const auto& [a, b] : p.aliases)
        {
            if (a.equalsIgnoreCase (pin) && namesNode (p.lines, b))
                return b;
            if (b.equalsIgnoreCase (pin) && namesNode (p.lines, a))
                return a;
        }
        return {};
    };
    // Whether a network node carries a signal in the deck: driven by a netlist part's output its deck has, the module
    // input, or a gain whose input does.
    std::set<juce::String> driven;
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const auto& [node, source] : driverOf)
        {
            if (driven.count (node) > 0)
                continue;
            const auto& p = parts[source.first];
            const bool carries = (p.kind == partKind::netlist && pinNode (p, p.circuit->getOutputPinName (source.second)).isNotEmpty())
                              || p.kind == partKind::input
                              || (p.kind == partKind::gain && inputCount (p.circuit) > 0
                                  && driven.count (inputNet (p.circuit, 0)) > 0);
            if (carries)
                driven.insert (node), grew = true;
        }
    }
    auto drivenByNetlist = [&] (const juce::String& node) {
        const auto d = driverOf.find (node);
        return d != driverOf.end() && driven.count (node) > 0 && parts[d->second.first].kind == partKind::netlist;
    };
    auto drivenBySupply = [&] (const juce::String& node) {
        return drivenByNetlist (node) && parts[driverOf.find (node)->second.first].supply;
    };
    // How many inputs of netlist parts in the deck take this node.
    auto loadsOf = [&] (const juce::String& node) {
        int n = 0;
        for (const auto& p : parts)
            if (p.kind == partKind::netlist)
                for (int i = 0; i < inputCount (p.circuit); ++i)
                    if (inputNet (p.circuit, i) == node && pinNode (p, p.circuit->getInputPinName (i)).isNotEmpty())
                        ++n;
        return n;
    };
    // Whether a netlist part's input in the deck takes this node.
    auto loadsNode = [&] (const juce::String& node) {
        for (const auto& p : parts)
            if (p.kind == partKind::netlist)
                for (int i = 0; i < inputCount (p.circuit); ++i)
                    if (inputNet (p.circuit, i) == node && pinNode (p, p.circuit->getInputPinName (i)).isNotEmpty())
                        return true;
        return false;
    };

    juce::StringArray deck, notes, body;
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    deck.add ("* Module deck of " + module->getName() + ": its netlist circuits joined as its network joins them");
    notes.add ("* Each netlist circuit is a sub-circuit (its AC deck, large-signal models, built inside the module);");
    notes.add ("* an input fed by another netlist circuit is wired to it without the resistor of its source impedance,");
    notes.add ("* an input fed by a digital part keeps the resistor of the impedance the module hands it; a signal");
    notes.add ("* input whose DC reaches its circuit takes it through a coupling capacitor of 100 uF and 1 ohm (80 ohm");
    notes.add ("* at 20 Hz; a larger one, or none of the ohm, stalls the simulator's time steps) and keeps its deck's");
    notes.add ("* DC through 1 Gohm, as its kernel takes its input without the source's DC; a supply's taps are wired in.");
    notes.add ("* A triode's plate current flows one way and none below its cathode (its curve's plate factor V/(V+c)");
    notes.add ("* takes the plate at 0 V there, the current floored at 0), as in the DC sweep of its kernel's curve.");
    juce::String outputNode;
    for (const auto& p : parts)
    {
        auto* c = p.circuit;
        const auto id = juce::String (c->getId());
        const auto type = c->getTypeName();
        if (p.kind == partKind::input)
        {
            for (int k = 0; k < outputCount (c); ++k)
                if (c->getOutputPinNode (k).isNotEmpty())
                {
                    const auto n = deckNodeName (c->getOutputPinNode (k));
                    notes.add ("* " + type + " (" + id + "): the module's input, an ideal source (its impedance is the "
                               "source resistor of the stages it feeds)");
                    if (drive.empty())
                        body.add ("VIN" + id + " " + n + " 0 DC 0 AC 1 SIN(0 " + formatSpiceNumber (amplitude) + " "
                                  + formatSpiceNumber (hz) + ")");
                    else
                    {
                        // The file's samples as a piecewise-linear source, one point a sample.
                        body.add ("VIN" + id + " " + n + " 0 DC 0 AC 1 PWL(");
                        juce::String row ("+");
                        for (size_t k = 0; k < drive.size(); ++k)
                        {
                            row << " " << formatSpiceNumber ((double) k / deckRate) << " " << formatSpiceNumber ((double) drive[k]);
                            if (k % 8 == 7)
                                body.add (row), row = "+";
                        }
                        body.add (row + " )");
                    }
                    break;
                }
            continue;
        }
        if (p.kind == partKind::output)
        {
            if (inputCount (c) > 0 && driven.count (inputNet (c, 0)) > 0)
                outputNode = deckNodeName (inputNet (c, 0));
            continue;
        }
        if (p.kind == partKind::gain)
        {
            const auto in = inputCount (c) > 0 ? inputNet (c, 0) : juce::String();
            const auto outNode = outputCount (c) > 0 ? c->getOutputPinNode (0) : juce::String();
            if (driven.count (in) > 0 && outNode.isNotEmpty())
            {
                notes.add ("* " + type + " (" + id + "): an ideal voltage-controlled source of gain " + formatSpiceNumber (p.gain));
                body.add ("E" + id + " " + deckNodeName (outNode) + " 0 " + deckNodeName (in) + " 0 " + formatSpiceNumber (p.gain));
            }
            else
                notes.add ("* " + type + " (" + id + ") left out: nothing in the deck drives its input (" + in + ")");
            continue;
        }
        if (p.kind == partKind::wire)
        {
            notes.add ("* " + type + " (" + id + "): a wire (what it feeds reads " + inputNet (c, 0) + ")");
            continue;
        }
        if (p.kind == partKind::leftOut)
        {
            notes.add ("* " + type + " (" + id + ") left out: a digital part with no ideal equivalent here");
            continue;
        }

        // A netlist part: its sub-circuit and the instance.
        juce::StringArray lines = p.lines, ports, nodes, said;
        // The DC level of a source line ("VA InA 0 SINE(0 20 100) AC 1": 0; "V1 InA N001 50": 50).
        auto dcLevel = [] (const juce::StringArray& t) {
            const int dc = t.indexOf ("DC", true);
            double v = 0.0;
            if (! parseSpiceNumber (dc >= 0 ? t[dc + 1] : t[3], v))
                v = 0.0;
            return v;
        };
        // What becomes of the sources on a pin: they go (a supply's tap wired in), they hold the pin at their DC
        // level (nothing drives it), or they bias it at that level through 1 Gohm behind an ideal coupling.
        enum class sources { drop, hold, bias };
        auto rewriteSourcesOn = [&lines, &dcLevel] (const juce::String& node, sources what) {
            bool any = false;
            for (int i = lines.size(); --i >= 0;)
            {
                const auto t = tokensOf (lines[i]);
                if (t.size() < 3 || ! t[0].startsWithIgnoreCase ("V") || ! (t[1].equalsIgnoreCase (node) || t[2].equalsIgnoreCase (node)))
                    continue;
                any = true;
                if (what == sources::drop)
                    lines.remove (i);
                else
                {
                    const auto other = [&] (const juce::String& n) { return n.equalsIgnoreCase (node) && what == sources::bias ? node + "_bias" : n; };
                    lines.set (i, t[0] + " " + other (t[1]) + " " + other (t[2]) + " " + formatSpiceNumber (dcLevel (t)));
                }
            }
            return any;
        };
        // From another netlist circuit, the resistor of an input's source impedance becomes a wire (0 V).
        auto wireSourceResistor = [&lines, &p] (const juce::String& pin) {
            for (const auto& r : p.sourceResistors)
                if (r.upToFirstOccurrenceOf (" ", false, false) == pin)
                    for (int k = 0; k < lines.size(); ++k)
                    {
                        const auto t = tokensOf (lines[k]);
                        if (t.size() >= 4 && t[0].equalsIgnoreCase (r.fromFirstOccurrenceOf (" ", false, false)))
                            lines.set (k, "V" + t[0] + "wire " + t[1] + " " + t[2] + " 0");
                    }
        };
        for (int i = 0; i < inputCount (c); ++i)
        {
            const auto pin = c->getInputPinName (i);
            const auto node = signalNodeOf (lines, pin, pinNode (p, pin));
            const auto net = inputNet (c, i);
            if (node.isEmpty())
            {
                // A supply's drain stands in for the current its stages draw; in the deck they draw it themselves.
                if (net.isNotEmpty())
                    said.add (pin + " (" + net + ") is not in its deck"
                              + (p.supply ? juce::String (": the stages on its taps draw their own currents") : juce::String()));
                continue;
            }
            // A class's stand-in for the other stages its source also drives (elements named R.../C... "SHARED..."):
            // where its source and those stages are in the deck, they load the source themselves.
            if (drivenByNetlist (net) && loadsOf (net) > 1)
                for (int k = lines.size(); --k >= 0;)
                    if (const auto t = tokensOf (lines[k]); t.size() >= 3 && t[0].length() >= 7 && t[0].substring (1).startsWithIgnoreCase ("SHARED"))
                        said.add (t[0] + " (the stand-in for the other loads on " + net + ") out"), lines.remove (k);
            if (net.isNotEmpty() && drivenBySupply (net))
            {
                rewriteSourcesOn (node, sources::drop);
                ports.add (node);
                nodes.add (deckNodeName (net));
            }
            else if (net.isNotEmpty() && driven.count (net) > 0 && ! dcReachesCircuit (withoutSourcesOn (lines, node), node))
            {
                // The input's DC changes nothing in its circuit: it is wired to its source.
                rewriteSourcesOn (node, sources::drop);
                ports.add (node);
                nodes.add (deckNodeName (net));
                if (drivenByNetlist (net))
                    wireSourceResistor (pin);
            }
            else if (net.isNotEmpty() && driven.count (net) > 0)
            {
                // A signal reaches a kernel without its source's DC: the input keeps the DC its deck gives it and
                // takes the signal through an ideal coupling capacitor.
                if (rewriteSourcesOn (node, sources::bias))
                    lines.add ("Rbias_" + node + " " + node + "_bias " + node + " 1e9");
                lines.add ("Ccouple_" + node + " " + node + "_coupled " + node + "_c 1e-4");
                lines.add ("Rcouple_" + node + " " + node + "_c " + node + " 1");
                ports.add (node + "_coupled");
                nodes.add (deckNodeName (net));
                if (drivenByNetlist (net))
                    wireSourceResistor (pin);
            }
            else
            {
                rewriteSourcesOn (node, sources::hold);
                ports.add (node);
                nodes.add ("u" + id + "_" + node);
                if (net.isNotEmpty())
                    said.add (pin + " (" + net + ") held at its deck's DC level: nothing in the deck drives it");
            }
        }
        for (int k = 0; k < outputCount (c); ++k)
        {
            const auto pin = c->getOutputPinName (k);
            const auto node = pinNode (p, pin);
            const auto net = c->getOutputPinNode (k);
            if (node.isEmpty())
            {
                if (net.isNotEmpty())
                    said.add (pin + " (" + net + ") is not in its deck: what it feeds is left out");
                continue;
            }
            if (ports.contains (node))
                continue;
            ports.add (node);
            nodes.add (net.isNotEmpty() ? deckNodeName (net) : "u" + id + "_" + node);
            // A stage's copy of the network its plate (or its outputs) drive goes where that network is in the deck.
            if (((p.plateLoad && k == 0) || p.outputLoad) && net.isNotEmpty() && loadsNode (net))
            {
                int copied = 0;
                for (int i = lines.size(); --i >= 0;)
                    if (const auto t = tokensOf (lines[i]); t.size() >= 3 && t[0].length() >= 7 && t[0].substring (1).startsWithIgnoreCase ("SHARED"))
                        lines.remove (i), ++copied;
                if (copied > 0)
                    said.add ("its copy of what " + net + " drives (" + juce::String (copied) + " elements) out");
            }
            // A supply's stand-in load on a tap whose stages are in the deck goes: they load it themselves.
            if (net.isNotEmpty() && loadsNode (net))
                for (int i = lines.size(); --i >= 0;)
                {
                    const auto t = tokensOf (lines[i]);
                    if (t.size() >= 4 && t[0].startsWithIgnoreCase ("RLOAD") && (t[1].equalsIgnoreCase (node) || t[2].equalsIgnoreCase (node)))
                        lines.remove (i), said.add (t[0] + " (the stand-in load on " + node + ") out");
                }
        }
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWithIgnoreCase ("Rout_OUTZ"))
                lines.remove (i);
        const auto subName = "c" + id + "_" + type;
        if (p.pushPull)
            said.insert (0, "the push-pull circuit: InA_neg drives the second tube through a copy of the input network, "
                            "a centre-tapped transformer (8 ohm on its secondary), OutA the plate-to-plate voltage "
                            "through the stage's post low-pass (an RC where it has one), Feedback an ideal source of "
                            "OutA times the transformer and feedback gains");
        if (p.singleEnded)
            said.insert (0, "single-ended: OutA the primary's voltage (HT less the plate) through a high-pass at the "
                            "corner of the kernel's transformer core and the stage's post low-pass (an RC where it has "
                            "one), Feedback an ideal source of OutA times the transformer and feedback gains");
        notes.add ("* " + type + " (" + id + "): X" + id + (said.isEmpty() ? juce::String() : "; " + said.joinIntoString ("; ")));
        body.add (".subckt " + subName + " " + ports.joinIntoString (" "));
        for (const auto& l : lines)
            body.add (l.startsWithIgnoreCase (".model") ? sanitiseModelLine (l) : withOneWayPlate (l));
        body.add (".ends " + subName);
        body.add ("X" + id + " " + nodes.joinIntoString (" ") + " " + subName);
    }
    for (int hops = 0; hops < 16 && wiredTo.count (outputAt) > 0; ++hops)
        outputAt = wiredTo[outputAt];
    if (outputAt.isNotEmpty())
    {
        if (driven.count (outputAt) == 0)
        {
            err << "module-deck: nothing in the deck of \"" << name << "\" drives a node \"" << outputAt << "\"; no deck\n";
            return 1;
        }
        outputNode = deckNodeName (outputAt);
    }
    if (outputNode.isEmpty())
    {
        err << "module-deck: nothing of \"" << name << "\"'s netlist circuits reaches its output; no deck\n";
        return 1;
    }
    deck.addArray (notes);
    deck.addArray (spicePredefinedFunctions());
    deck.addArray (body);
    deck.add (".tran " + formatSpiceNumber (1.0 / deckRate) + " " + formatSpiceNumber (seconds));
    deck.add ("* the module's output: v(" + outputNode + ")");
    deck.add (".end");
    for (const auto& l : deck)
        out << l << "\n";
    return messages.writeNew() ? 1 : 0;
}

const registrar moduleDeckCommand ({ "module-deck", usageText, &runModuleDeck });
} // namespace
} // namespace tubeforge::cli
