#include "gui/tweak/circuitpanel.h"

#include "circuits/models/netlistclasses.h"
#include "circuits/models/tubestage_pattern.h"
#include "circuits/spice/netlist/componentvalues.h"
#include "circuits/spice/netlist/netlisttext.h"
#include "circuits/spice/simulator/modellibrary.h"
#include "gui/dialogs/messagedialogs.h"
#include "gui/look/imageops.h"
#include "gui/look/picturegate.h"
#include "gui/tweak/exposedvaluedialog.h"
#include "gui/tweak/fileparameterchoice.h"
#include "gui/tweak/fileselectordialog.h"
#include "gui/tweak/filterdialog.h"
#include "gui/tweak/modeldialogs.h"
#include "gui/tweak/sourcecodedialogs.h"
#include "gui/tweak/transformationdialog.h"
#include "gui/tweak/valuedialogs.h"
#include "storage/archive.h"
#include "storage/settings.h"

#include <cmath>
#include <utility>

namespace tubeforge
{
namespace
{
const char* obfuscatedTooltip = "Component not editable.^On the request of either the module developer, program "
                                "developer or the owner of the Intellectual Property (IP) the type & value of this "
                                "component may be hidden and is not editable.";

// These kinds share the resistor value formats, and only they can fall back on an impedance taken
// from the netlist when the circuit has no parameter of their name.
bool isResistorKind (partKind k)
{
    return k == partKind::resistor || k == partKind::trimmer || k == partKind::potentiometer;
}

// Kinds drawn at full opacity whatever Alt says: their values are not component values of the netlist.
bool alwaysOpaque (partKind k)
{
    switch (k)
    {
        case partKind::triode:
        case partKind::tetrode:
        case partKind::rectifier:
        case partKind::transformer:
        case partKind::exposedMemoryBlock:
        case partKind::exposedInteger:
        case partKind::exposedFloat:
        case partKind::exposedString:
        case partKind::exposedTextReport:
        case partKind::sourceCode:
        case partKind::npn:
        case partKind::pnp:
        case partKind::njfet:
        case partKind::ground:
        case partKind::wire: return true;
        default: return false;
    }
}

// The texts start with ^ because mouseMove appends them directly to a tooltip that already holds
// the part's name and value. Kinds without a text give an empty string, so appending the result
// needs no check.
juce::String helpText (const schematicpart& p)
{
    if (p.kind == partKind::filter1st)
        return "^A first order filter with adjustable type, frequency and gain.";
    if (p.kind == partKind::filter2nd)
        return "^A second order filter with adjustable type, frequency, Q and gain.";
    if (p.kind == partKind::parameterTransform)
        return "^An internal parameter transform.";
    if (p.kind == partKind::exposedFloat && p.name.startsWith ("filter_"))
        return "^The frequency for a filter.";
    return {};
}

// Matches the signature that setPanelFactory expects. The panel is created with new and nothing
// here keeps it, so whoever calls the factory takes it over.
circuitpanel* createCircuitPanel (const juce::String& typeName, II_circuit* circuit,
                                  const circuitPanelArguments& arguments)
{
    return new circuitpanel (typeName, circuit, arguments);
}
} // namespace

void circuitpanel::installFactory()
{
    jcCircuitCommon::setPanelFactory (&createCircuitPanel);
}

// The order matters: the symbol cache and the archive must be in place before layout, because
// layout measures parts through them, and the panel's size must be set before the background
// picture is fitted to it. A null circuit is allowed and leaves a drawing without parameters or
// dialogs.
circuitpanel::circuitpanel (const juce::String& type, II_circuit* c, const circuitPanelArguments& args)
    : typeName (type), circuit (c), arguments (args)
{
    // Without a shared cache the panel uses its own, so arguments.symbols is never null afterwards
    // and getSymbolDrawable can use it unchecked.
    if (arguments.symbols == nullptr)
        arguments.symbols = &ownSymbols;
    isSection = typeName.startsWithIgnoreCase ("section_");
    isDigital = circuit != nullptr && circuit->isDigital();
    circuitArchive = openSimpleArchive (dataFolderPath() + "/gui/circuits");

    juce::String sizeError;
    auto text = circuitArchive != nullptr ? readSchematicEntry (*circuitArchive, typeName + ".asc", sizeError)
                                          : juce::String();
    if (text.isEmpty() && circuit != nullptr)
    {
        // A circuit without schematic is a box with its pins, so that the work area can wire it.
        boxOnly = true;
        juce::StringArray box;
        int inputs = 0, outputs = 0;
        // Pin names are asked for by index from 0 to 7. Empty names and names with a space are
        // skipped, since spaces separate the fields of a FLAG line. The row counters advance only
        // for accepted pins, so no gaps appear: with inputs at k = 0 and k = 2 the flags sit at y
        // = 48 and y = 80. Each IOPIN line follows its FLAG and gives it its direction.
        for (int k = 0; k < 8; ++k)
        {
            const auto in = circuit->getInputPinName (k), out = circuit->getOutputPinName (k);
            if (in.isNotEmpty() && ! in.containsChar (' '))
                box.add ("FLAG 0 " + juce::String (48 + 32 * inputs++) + " " + in), box.add ("IOPIN 0 0 In");
            if (out.isNotEmpty() && ! out.containsChar (' '))
                box.add ("FLAG 224 " + juce::String (48 + 32 * outputs++) + " " + out), box.add ("IOPIN 0 0 Out");
        }
        // The height follows the longer side, with room for at least one row: two inputs and one
        // output give 48 + 32 * 2 = 112. The box reaches 16 units beyond the pin columns at x = 0
        // and x = 224.
        box.insert (0, "RECTANGLE Normal -16 0 240 " + juce::String (48 + 32 * juce::jmax (inputs, outputs, 1)));
        text = box.joinIntoString ("\n");
    }
    auto read = readSchematic (text);
    // An error from reading the entry takes precedence over one from parsing, since it explains
    // why the text was poor. paint writes the result across the panel.
    readError = sizeError.isNotEmpty() ? sizeError : read.error;
    parts = std::move (read.parts);
    for (auto& p : parts)
    {
        const int counter = designatorCounter (p.kind);
        // The counter is raised before use, so a counter at 0 gives its first part the number 1.
        // The counters live outside the panel, so numbering runs on through panels that are handed
        // the same ones. A negative counter index means the kind gets no designator.
        if (counter >= 0 && arguments.counters != nullptr)
            p.designator = designatorPrefix (p.kind) + juce::String (++(*arguments.counters)[(size_t) counter]);
        p.valueText = valueTextFor (p);
        if (p.kind == partKind::exposedInteger || p.kind == partKind::exposedFloat || p.kind == partKind::exposedString
            || p.kind == partKind::exposedTextReport)
            p.alias = circuit != nullptr ? circuit->getAlias (p.name) : juce::String();
    }
    // Parts must have their kinds and the caches must be ready here, because the callback loads
    // symbols and icons to find each part's natural size.
    const auto size = layoutSchematic (parts, [this] (const schematicpart& p) { return measure (p); });
    setSize (size.x, size.y);

    if (typeName.containsIgnoreCase ("moduleinput"))
        moduleInputIcon = readPicture ("module_input_puzzle.png");
    else if (typeName.containsIgnoreCase ("moduleoutput"))
        moduleOutputIcon = readPicture ("module_output_puzzle.png");
    isModuleIo = moduleInputIcon.isValid() || moduleOutputIcon.isValid();
    // paint tests isDigital before isModuleIo when it picks the fill colour, so the flag is
    // cleared to let a module input or output show its own colour.
    if (isModuleIo)
        isDigital = false;

    if (circuitArchive != nullptr)
    {
        const auto data = circuitArchive->readImageData (typeName + ".png");
        auto picture = decodePicture (data);
        if (picture.isValid())
        {
            const float sx = (float) getWidth() / (float) picture.getWidth();
            const float sy = (float) getHeight() / (float) picture.getHeight();
            // A picture whose proportions nearly match the panel is stretched to fill it; others
            // keep their proportions and are centred by paint. For a 400 x 300 panel, an 800 x 640
            // picture has factors 0.5 and 0.469, a ratio of 1.07, and is stretched. An 800 x 800
            // picture has 0.5 and 0.375, a ratio of 1.33, and is scaled by 0.375 to 300 x 300.
            backgroundImage = juce::jmax (sx, sy) / juce::jmin (sx, sy) < 1.1f
                                  ? resizeImage (picture, getWidth(), getHeight())
                                  : scaleImage (picture, juce::jmin (sx, sy));
        }
    }
}

circuitpanel::~circuitpanel() = default;

// Looks in the circuit archive first, so a picture there takes precedence over one of the same
// name in the general archive. Either archive may be null, and data that does not decode counts as
// not found. The result is an invalid image when both fail, which callers must test for.
juce::Image circuitpanel::readPicture (const juce::String& file)
{
    for (auto* archive : { circuitArchive.get(), guiArchive() })
    {
        if (archive == nullptr)
            continue;
        const auto data = archive->readImageData (file);
        auto image = decodePicture (data);
        if (image.isValid())
            return image;
    }
    return {};
}

// Asked anew at each use rather than stored, so a change of the circuit's flag takes effect at the
// next paint or pointer event. It gates labels, highlight frames, tooltip contents and the opening
// of dialogs.
bool circuitpanel::isObfuscated() const
{
    return circuit != nullptr && circuit->bObfuscatedUI;
}

// The name must match exactly, case included, and the first of several equal names wins. The
// pointer leads into the parts list, so it must not be kept beyond a change of that list or the
// life of the panel. Null means no such part.
const schematicpart* circuitpanel::findPart (const juce::String& name) const
{
    for (const auto& p : parts)
        if (p.name == name)
            return &p;
    return nullptr;
}

namespace
{
// A resistance as the resistor dialogs print it.
juce::String ohmsText (double ohms)
{
    // The limits are inclusive and two decimals are kept: 47000 gives "47.00 kOhm", 1000000 gives
    // "1.00 MOhm" and 1 gives "1.00 Ohm".
    if (ohms >= 1.0e6)
        return juce::String (ohms / 1.0e6, 2) + " MOhm";
    if (ohms >= 1.0e3)
        return juce::String (ohms / 1.0e3, 2) + " kOhm";
    return juce::String (ohms, 2) + " Ohm";
}
} // namespace

// The type of the parameter decides how it is read, so a value of an unexpected type leaves the
// part's present text standing for resistors, capacitors and inductors. The message is the key of
// a dialog result; it matters only for a memory block, which shows its prompt when the message is
// empty and otherwise keeps its text.
juce::String circuitpanel::valueTextFor (const schematicpart& p, const juce::String& message) const
{
    const auto value = circuit != nullptr && p.name.isNotEmpty() ? circuit->getParameter (p.name) : juce::var();
    const auto text = value.toString();
    switch (p.kind)
    {
        case partKind::resistor:
        case partKind::trimmer:
        case partKind::potentiometer:
            // No parameter of this name exists, so the value comes from the netlist. The impedance
            // of a feeding circuit is tried first, then a fixed number; if neither applies, the
            // text from the schematic stays.
            if (value.isVoid())
            {
                if (const int input = sourceImpedanceInput (p); input >= 0)
                    return sourceImpedanceText (input);
                if (const double ohms = fixedNetlistOhms (p); ohms >= 0.0)
                    return ohmsText (ohms);
            }
            // An impedance kept as a plain number (a transformer's), not as a component code.
            if (value.isDouble())
                return ohmsText ((double) value);
            // Resistor codes are 64-bit integers, while the capacitor codes below are plain ints.
            // The type test keeps anything else away from the decoder.
            return value.isInt64() ? formatResistorValue (decodeResistorValue (value)) : p.valueText;
        case partKind::capacitor:
            return value.isInt() ? formatCapacitorValue (decodeCapacitorValue (value)) : p.valueText;
        case partKind::diode:
        {
            // The library has to be built before a diode model can be looked up in it.
            buildSpiceModelLibrary();
            const auto* model = text.isNotEmpty() ? findDiodeModel (text) : nullptr;
            return model != nullptr ? model->displayName : juce::String ("Unknown diode");
        }
        case partKind::triode: return text.isNotEmpty() ? text : "Unknown triode";
        case partKind::tetrode: return text.isNotEmpty() ? text : "Unknown tetrode/pentode";
        case partKind::opamp: return text.isNotEmpty() ? text : "Unknown opamp";
        case partKind::exposedMemoryBlock:
            return message.isEmpty() ? juce::String ("Clock to edit global name map...") : p.valueText;
        case partKind::exposedInteger:
        case partKind::exposedFloat:
        case partKind::exposedString:
        case partKind::exposedTextReport: return text;
        case partKind::parameterTransform: return "Click to edit internal parameter transformations...";
        case partKind::filter2nd:
        case partKind::filter1st: return "Click to edit...";
        case partKind::diodeBridge: return "Diode bridge";
        case partKind::rectifier: return "Tube rectifier";
        case partKind::transformer: return "Transformer";
        case partKind::inductor: return value.isDouble() ? juce::String ("Inductance") : p.valueText;
        case partKind::njfet: return "NJFET";
        case partKind::fixedVoltage: return "Fixed voltage";
        // This mark stands for a kind without a value text. drawLabels compares against exactly
        // this string to leave the value out, so both places must change together.
        default: return "!?";
    }
}

// Symbols are loaded on first use and then served from the cache, which may be shared with other
// panels. Null means there is no archive or no such file; drawSymbol then draws nothing and
// measure reports an empty size.
juce::Drawable* circuitpanel::getSymbolDrawable (const juce::String& symbolName)
{
    if (auto* d = arguments.symbols->find (symbolName))
        return d;
    if (circuitArchive == nullptr)
        return nullptr;
    auto stream = circuitArchive->createInputStream (symbolName + ".svg");
    if (stream == nullptr)
        return nullptr;
    return arguments.symbols->add (symbolName, juce::Drawable::createFromImageDataStream (*stream));
}

// Each icon file has a set of eight images, one per orientation, with the upright one in slot 0 as
// the source of the others. Turned images are made only when first asked for. The returned
// reference points into this cache.
const juce::Image& circuitpanel::iconFor (const schematicpart& part)
{
    const auto file = iconFileName (part.kind);
    auto& set = icons[file];
    if (! set[0].isValid())
    {
        const auto image = readPicture (file);
        // The conversion to ARGB gives the turning functions one pixel format to work on. A
        // missing picture becomes a single transparent pixel, which is valid, so the file is not
        // searched for again at each paint.
        set[0] = image.isValid() ? image.convertedToFormat (juce::Image::ARGB)
                                 : juce::Image (juce::Image::ARGB, 1, 1, true);
    }
    // The slot is the distance from r0, so the table of operations below must follow the order of
    // the orientation values. An orientation outside r0 to m270 uses the upright image.
    const int slot = part.orientation >= orientation::r0 && part.orientation <= orientation::m270
                         ? part.orientation - orientation::r0
                         : 0;
    if (! set[(size_t) slot].isValid())
    {
        using op = juce::Image (*) (const juce::Image&);
        // The null first entry is never called, because slot 0 was filled above and is therefore
        // valid by now.
        static const op ops[] = { nullptr,      &rotateImage90, &rotateImage180, &rotateImage270,
                                  &mirrorImage, &mirrorImage90, &mirrorImage180, &mirrorImage270 };
        set[(size_t) slot] = ops[slot] (set[0]);
    }
    return set[(size_t) slot];
}

// Gives the size before any turning: a vector symbol reports its own bounds and an icon is
// measured upright whatever the part's orientation. Kinds with neither, or whose symbol is
// missing, give an empty rectangle.
juce::Rectangle<float> circuitpanel::measure (const schematicpart& part)
{
    const auto symbol = vectorSymbolName (part.kind);
    if (symbol.isNotEmpty())
    {
        auto* d = getSymbolDrawable (symbol);
        return d != nullptr ? d->getDrawableBounds() : juce::Rectangle<float>();
    }
    if (iconFileName (part.kind).isNotEmpty())
    {
        schematicpart upright = part;
        upright.orientation = orientation::r0;
        return iconFor (upright).getBounds().toFloat();
    }
    return {};
}

// ---- painting ------------------------------------------------------------------------------------------------

void circuitpanel::paint (juce::Graphics& g)
{
    // Later layers cover earlier ones: fill, background picture, frame, parts, module icons, the
    // substitute box and last the error text, which must stay readable above everything.
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> inner (3, 3, juce::jmax (w - 6, 0), juce::jmax (h - 6, 0));
    g.setColour (juce::Colour (isDigital ? 0x55C7FC6Au : isModuleIo ? 0x55FEFF55u : 0x22FFFFFFu));
    g.fillRect (inner);
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, w / 2 - backgroundImage.getWidth() / 2, h / 2 - backgroundImage.getHeight() / 2);
    if (isDigital || isModuleIo)
    {
        g.setColour (juce::Colour (0x22000000));
        g.drawRect (inner, 1);
    }
    for (const auto& p : parts)
    {
        g.setColour (juce::Colours::black);
        float o = 1.0f;
        // While Alt dims the drawing, parts that do not change the netlist fade to one eighth, so
        // those that do stand out. Parts without a name or a value, and the kinds listed in
        // alwaysOpaque, keep full opacity.
        if (dimmed && p.name.isNotEmpty() && p.valueText.isNotEmpty() && ! alwaysOpaque (p.kind) && circuit != nullptr)
            o = circuit->changesNetlist (p.name) ? 1.0f : 0.125f;
        drawPart (g, p, o);
        if (p.highlighted && ! isObfuscated())
        {
            g.setColour (juce::Colours::black);
            g.drawRect (p.bounds, 1.0f);
        }
    }
    if (moduleInputIcon.isValid())
        g.drawImageAt (moduleInputIcon, 4, h / 2 - moduleInputIcon.getHeight() / 2);
    if (moduleOutputIcon.isValid())
        g.drawImageAt (moduleOutputIcon, w - moduleOutputIcon.getWidth() - 4, h / 2 - moduleOutputIcon.getHeight() / 2);
    if (boxOnly)
    {
        g.setColour (juce::Colour (0xff303030));
        g.drawRect (juce::Rectangle<int> (16, 6, w - 32, h - 12), 2);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (typeName, juce::Rectangle<int> (20, 8, w - 40, 24), juce::Justification::centred, true);
    }
    if (readError.isNotEmpty())
    {
        g.setColour (juce::Colours::darkred);
        g.setFont (12.0f);
        g.drawFittedText (readError, getLocalBounds().reduced (4), juce::Justification::centred, 3);
    }
}

void circuitpanel::drawPart (juce::Graphics& g, const schematicpart& p, float o)
{
    const bool hidden = isObfuscated();
    switch (p.kind)
    {
        case partKind::wire:
            g.setColour (juce::Colours::black);
            g.drawLine (p.x, p.y, p.x2, p.y2, 2.0f);
            return;
        case partKind::netFlag:
            drawLabels (g, p, 1.0f);
            return;
        case partKind::frame: return;
        case partKind::diode:
            if (hidden)
                drawIcon (g, p, o);
            else
                drawSymbol (g, "diode", p, o);
            break;
        default:
        {
            const auto symbol = vectorSymbolName (p.kind);
            if (symbol.isNotEmpty())
            {
                const bool hideable = p.kind != partKind::ground && p.kind != partKind::triode && p.kind != partKind::tetrode;
                drawSymbol (g, hidden && hideable ? symbol + "_x" : symbol, p, alwaysOpaque (p.kind) ? 1.0f : o);
            }
            else
            {
                drawIcon (g, p, alwaysOpaque (p.kind) ? 1.0f : o);
                if (p.kind == partKind::diodeBridge || p.kind == partKind::fixedVoltage || p.kind == partKind::sine
                    || p.kind == partKind::rectifier || p.kind == partKind::transformer)
                {
                    g.setColour (juce::Colours::black);
                    g.drawRect (p.bounds, 1.0f);
                }
            }
        }
    }
    if (! hidden)
        drawLabels (g, p, o);
}

// Name and value beside the part: right of a standing part (above the wiper of a pot whose wiper points right),
// below a lying one; net labels at their point.
void circuitpanel::drawLabels (juce::Graphics& g, const schematicpart& p, float o)
{
    g.setColour (juce::Colours::black.withAlpha (o));
    g.setFont (juce::Font (11.0f));
    if (p.kind == partKind::netFlag)
    {
        if (p.orientation == orientation::inputPin || p.orientation == orientation::outputPin)
        {
            g.setColour (juce::Colour (0xff204080));
            g.fillEllipse (p.x - 4, p.y - 4, 8, 8);
            g.setFont (juce::Font (12.0f, juce::Font::bold));
        }
        else
            g.setColour (juce::Colour (0xff505050));
        g.drawText (p.name, juce::Rectangle<float> (p.x - 100, p.y - 16, 200, 14), juce::Justification::centred, false);
        return;
    }
    if (p.kind == partKind::ground || p.bounds.isEmpty())
        return;
    // The instance name is the one the netlist and its parameters go by; the designator is in the tooltip.
    const auto first = p.name.isNotEmpty() ? p.name : p.designator;
    const auto value = p.valueText == "!?" ? juce::String() : p.valueText;
    if (first.isEmpty() && value.isEmpty())
        return;
    // A square part counts as standing and so gets its label at the side.
    const bool standing = p.bounds.getHeight() >= p.bounds.getWidth();
    // A pot standing with its wiper to the right carries its name above the wiper's wire, and an amplifier above its
    // output's wire.
    const bool aboveWire = (p.kind == partKind::potentiometer && p.orientation == orientation::r0) || p.kind == partKind::opamp;
    // A mirrored tube or amplifier (its grid or output to the right) carries its name at its left.
    const bool nameLeft = standing && p.orientation == orientation::m0
                          && (p.kind == partKind::triode || p.kind == partKind::tetrode || p.kind == partKind::opamp);
    // The name and value are written whole: as wide as the longer of the two needs (the drawing leaves that room).
    const juce::Font nameFont (11.0f, juce::Font::bold), valueFont (11.0f);
    const float besideWidth = std::ceil (juce::jmax (90.0f, nameFont.getStringWidthFloat (first), valueFont.getStringWidthFloat (value)));
    const float labelWidth = juce::jmax (p.bounds.getWidth() + 40.0f, 150.0f, besideWidth);
    // The block is 28 high, 14 for the name and 14 for the value below it. Normally it is centred
    // on the part; above a wire it starts 32 higher than the centre and so ends 4 above it. With a
    // centre at y = 100 that is 86 to 114, or 68 to 96.
    juce::Rectangle<float> area = nameLeft   ? juce::Rectangle<float> (p.bounds.getX() - 2 - besideWidth, p.bounds.getCentreY() - (aboveWire ? 32 : 14), besideWidth, 28)
                                  : standing ? juce::Rectangle<float> (p.bounds.getRight() + 2, p.bounds.getCentreY() - (aboveWire ? 32 : 14), besideWidth, 28)
                                             : juce::Rectangle<float> (p.bounds.getCentreX() - labelWidth / 2,
                                                                       p.bounds.getBottom() + 1, labelWidth, 28);
    const auto just = nameLeft ? juce::Justification::centredRight
                               : standing ? juce::Justification::centredLeft : juce::Justification::centredTop;
    g.setFont (nameFont);
    // removeFromTop also shortens the area, so the value drawn next lands in the lower half.
    // Swapping these lines would swap the two texts.
    g.drawText (first, area.removeFromTop (14), just, false);
    g.setFont (valueFont);
    g.drawText (value, area, just, false);
}

void circuitpanel::drawSymbol (juce::Graphics& g, const juce::String& symbolName, const schematicpart& p, float o)
{
    auto* d = getSymbolDrawable (symbolName);
    if (d == nullptr)
        return;
    const auto own = d->getDrawableBounds();
    const float w = own.getWidth(), h = own.getHeight();
    float sx = 1, sy = 1, turn = 0, tx = 0, ty = 0;
    // Mirroring and turning about the origin can push the symbol to negative coordinates, and tx
    // and ty bring it back so that its top left corner is at zero. For r90 a symbol 10 wide and 40
    // high comes to lie from x = -40 to 0, and tx = h = 40 moves it to 0 to 40. For m90 the flip
    // already cancels this, so no shift is needed.
    switch (p.orientation)
    {
        case orientation::r90: turn = 0.25f, tx = h; break;
        case orientation::r180: turn = 0.5f, tx = w, ty = h; break;
        case orientation::r270: turn = 0.75f, ty = w; break;
        case orientation::m0: sx = -1, tx = w; break;
        case orientation::m90: sy = -1, turn = 0.25f; break;
        case orientation::m180: sy = -1, ty = h; break;
        case orientation::m270: sx = -1, turn = 0.25f, tx = h, ty = w; break;
        default: break;
    }
    // The steps must run in this order: the symbol's own offset is removed first, since scaling
    // and turning work about the origin, and the part's position is added last so that it is
    // neither mirrored nor turned.
    const auto t = juce::AffineTransform::translation (-own.getX(), -own.getY())
                       .scaled (sx, sy)
                       .rotated (turn * juce::MathConstants<float>::twoPi)
                       .translated (tx + p.bounds.getX(), ty + p.bounds.getY());
    d->draw (g, o, t);
}

void circuitpanel::drawIcon (juce::Graphics& g, const schematicpart& p, float o)
{
    // An icon has pictures only for the eight known orientations, and a part without bounds has no
    // place to be drawn.
    if (p.orientation == orientation::other || p.bounds.isEmpty())
        return;
    const auto& image = iconFor (p);
    g.setOpacity (o);
    g.drawImageAt (image, (int) p.bounds.getX(), (int) p.bounds.getY());
}

// ---- pointer -------------------------------------------------------------------------------------------------

bool circuitpanel::hitTest (int, int)
{
    // The whole rectangle takes the pointer, blank areas included, so a drag can also start
    // between the parts.
    return true;
}

// Rebuilds the tooltip from nothing at each move and sets the highlight of the parts it visits.
// The search goes on after a hit, so where parts overlap the later one in the list supplies the
// tooltip.
void circuitpanel::mouseMove (const juce::MouseEvent& e)
{
    tooltipText = {};
    const auto pos = e.position.toInt().toFloat();
    for (auto& p : parts)
    {
        if (! partContains (p, pos))
        {
            p.highlighted = false;
            continue;
        }
        p.highlighted = false;
        // Ground and net flags have no value to show; a hit on one ends the search.
        if (p.kind == partKind::ground || p.kind == partKind::netFlag)
            break;
        p.highlighted = true;
        if (isObfuscated())
        {
            tooltipText = obfuscatedTooltip;
            continue;
        }
        // A part with both names reads as designator, then instance name in square brackets, then
        // value in round ones, for example "R3 [RK] (1.50 kOhm)".
        tooltipText = p.designator.isNotEmpty() ? p.designator : p.name;
        if (p.designator.isNotEmpty() && p.name.isNotEmpty() && p.name != p.designator)
            tooltipText << " [" << p.name << "]";
        if (p.valueText.isNotEmpty())
            tooltipText << " (" << p.valueText << ")";
        if (p.description.isNotEmpty())
        {
            tooltipText << "^" << p.description;
            continue;
        }
        if (p.kind == partKind::exposedTextReport && p.name == "textStats")
            tooltipText = "General info: ^" + p.valueText;
        else
            tooltipText << helpText (p);
    }
    repaint();
    // repaint only marks the component as dirty and painting happens later, so the new state of
    // Alt is already in force when paint runs.
    dimmed = e.mods.isAltDown();
}

void circuitpanel::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void circuitpanel::mouseDown (const juce::MouseEvent& e)
{
    lastScreenX = e.getScreenPosition().toFloat().x;
    lastScreenY = e.getScreenPosition().toFloat().y;
    pressScreen = { lastScreenX, lastScreenY };
    positionAtPress = getPosition();
    movedByDrag = false;
    if (isObfuscated())
        return;
    const auto pos = e.position.toInt().toFloat();
    for (auto& p : parts)
        if (partContains (p, pos))
        {
            if (openDialogFor (p))
            {
                p.highlighted = false;
                // Keeps mouseDrag from moving the panel for the rest of this press; mouseUp clears
                // it.
                dialogOpenedByPress = true;
                if (auto* dialog = dynamic_cast<jpseudomodaldialog*> (openDialog.getComponent()))
                    dialog->swallowTheClickCompleting (e.getScreenPosition());
            }
            return;
        }
}

// Splits the first netlist line that belongs to this part into its fields: a line such as "R1 a b
// 47k" gives four. Names are compared without regard to case, and lines with fewer than four
// fields are passed over. The result is empty when the part has no name, the circuit is null or
// the type has no netlist data.
juce::StringArray circuitpanel::netlistLineOf (const schematicpart& p) const
{
    const auto* cls = p.name.isNotEmpty() ? findNetlistClass (typeName) : nullptr;
    if (circuit == nullptr || cls == nullptr || cls->data == nullptr)
        return {};
    for (const auto& line : juce::StringArray::fromLines (cls->data->definition.acNetlist.text))
    {
        const auto tokens = juce::StringArray::fromTokens (line.trim(), " \t", "");
        if (tokens.size() >= 4 && tokens[0].equalsIgnoreCase (p.name))
            return tokens;
    }
    return {};
}

int circuitpanel::sourceImpedanceInput (const schematicpart& p) const
{
    const auto tokens = netlistLineOf (p);
    // An index outside a StringArray gives an empty string, so this is harmless for an empty list,
    // which is rejected on the next line.
    const auto value = tokens[tokens.size() - 1];
    if (tokens.isEmpty() || ! value.startsWithIgnoreCase ("{META_OUTZ_R") || ! value.endsWithChar ('}'))
        return -1;
    // The prefix is 12 characters long and the closing brace is dropped, so "{META_OUTZ_RIN}"
    // yields the pin name "IN". The circuit is not null here, because netlistLineOf would have
    // returned an empty list.
    return circuit->getInputPinIndex (value.substring (12, value.length() - 1));
}

// Accepts only a line of exactly four fields whose last one parses as a finite number. Since 0 Ohm
// is a legal value, -1 marks the absence of one and callers test for ohms >= 0.
double circuitpanel::fixedNetlistOhms (const schematicpart& p) const
{
    const auto tokens = netlistLineOf (p);
    double ohms = -1.0;
    if (tokens.size() != 4 || ! parseSpiceValue (tokens[3], ohms) || ! std::isfinite (ohms) || ohms < 0.0)
        return -1.0;
    return ohms;
}

juce::String circuitpanel::sourceImpedanceText (int input) const
{
    const auto answer = circuit != nullptr && ! circuit->isPinUnconnected (input, false)
                            ? circuit->getSourceMeta (input, "outz")
                            : juce::var();
    // An unconnected input, and an answer that is not a finite double, count as 1 Ohm and read
    // "1.00 Ohm". The message in openDialogFor tells the user the same figure, so the two must
    // agree.
    return ohmsText (answer.isDouble() && std::isfinite ((double) answer) ? (double) answer : 1.0);
}

// Returns true only if a dialog was opened, which mouseDown uses to block dragging. Filters,
// source code and parameter transforms come before the test for a missing parameter, since their
// part names need not name a parameter and that test would turn them away.
bool circuitpanel::openDialogFor (schematicpart& p)
{
    if (circuit == nullptr)
        return false;
    if (p.kind == partKind::filter2nd || p.kind == partKind::filter1st)
    {
        // A filter part names the prefix of its five parameters, not a parameter.
        if (circuit->getParameter (p.name + "-cType").isVoid())
            return false;
        schematicpart iconPart;
        // The filter dialog is given the icon of an exposed number, so a temporary part of that
        // kind is used to fetch it from the cache.
        iconPart.kind = partKind::exposedFloat;
        openDialog = new tweak_genfilter (circuit, p.name, arguments.dialogParent, this,
                                          p.kind == partKind::filter2nd ? 2 : 1, &iconFor (iconPart));
        return true;
    }
    if (p.kind == partKind::sourceCode)
    {
        openDialog = new tweak_sourcecode (circuit, arguments.dialogParent, this);
        return true;
    }
    if (p.kind == partKind::parameterTransform)
    {
        openDialog = new tweak_parameter_transformation (circuit, p.name, arguments.dialogParent, this);
        return true;
    }
    if (circuit->getParameter (p.name).isVoid())
    {
        // A resistor standing for the impedance of what feeds an input: it follows that circuit, so its dialog
        // tells what it is and its value instead of offering one.
        // A resistor the circuit fixes at a number tells its value the same way.
        const int input = isResistorKind (p.kind) ? sourceImpedanceInput (p) : -1;
        const double fixed = isResistorKind (p.kind) && input < 0 ? fixedNetlistOhms (p) : -1.0;
        if (input < 0 && fixed < 0.0)
            return false;
        // The value is worked out afresh, because the feeding circuit may have changed since the
        // text was last set. The label on the drawing then agrees with the message, hence the
        // repaint below.
        p.valueText = input >= 0 ? sourceImpedanceText (input) : ohmsText (fixed);
        const auto text = input >= 0 ? p.name + " is the output impedance of the circuit that feeds "
                                           + circuit->getInputPinName (input) + ": " + p.valueText
                                           + " now (1 Ohm while nothing feeds it). It follows that circuit and is "
                                           + "set there, not here."
                                     : p.name + " is " + p.valueText + ", fixed by the design of this circuit.";
        openDialog = showMessageDialog (arguments.dialogParent, text, "Resistor " + p.name);
        repaint();
        return openDialog != nullptr;
    }
    juce::Component* dialog = nullptr;
    // A resistance held as a plain number goes to the general number dialog. This must be tested
    // before the resistor dialog, which is meant for component codes. The third argument of the
    // general dialog selects the type: 0 integer, 1 floating point, 2 string, 3 memory block.
    if (isResistorKind (p.kind) && circuit->getParameter (p.name).isDouble())
        dialog = new exposedvalue_popup_expanded (circuit, p.name, 1, arguments.dialogParent, this);
    else if (isResistorKind (p.kind))
        dialog = new tweak_resistor (circuit, p.name, p.designator, arguments.dialogParent, this);
    else if (p.kind == partKind::capacitor)
        dialog = new tweak_capacitor (circuit, p.name, p.designator, arguments.dialogParent, this);
    else if (p.kind == partKind::triode)
        dialog = new tweak_triode (circuit, p.name, arguments.dialogParent, this);
    else if (p.kind == partKind::tetrode)
        dialog = new tweak_tetrode (circuit, p.name, arguments.dialogParent, this);
    else if (p.kind == partKind::opamp)
        dialog = new tweak_opamp (circuit, p.name, arguments.dialogParent, this);
    else if (p.kind == partKind::diode)
        dialog = new tweak_diode (circuit, p.name, arguments.dialogParent, this);
    else if (p.kind == partKind::exposedInteger)
        dialog = new exposedvalue_popup_expanded (circuit, p.name, 0, arguments.dialogParent, this);
    else if (p.kind == partKind::exposedFloat || p.kind == partKind::inductor || p.kind == partKind::fixedVoltage)
        dialog = new exposedvalue_popup_expanded (circuit, p.name, 1, arguments.dialogParent, this);
    else if (p.kind == partKind::exposedString
             && fileParameterChoice::isFileParameter (p.name, circuit->getParameter (p.name)))
        dialog = fileParameterChoice::open (circuit, p.name, arguments.dialogParent, this);
    else if (p.kind == partKind::exposedString)
        dialog = new exposedvalue_popup_expanded (circuit, p.name, 2, arguments.dialogParent, this);
    else if (p.kind == partKind::exposedMemoryBlock)
        dialog = new exposedvalue_popup_expanded (circuit, p.name, 3, arguments.dialogParent, this);
    // Kinds without a branch leave the pointer null, and the caller then treats the press as an
    // ordinary one that may become a drag.
    openDialog = dialog;
    return dialog != nullptr;
}

// Works in screen coordinates, because the panel itself moves and positions relative to it would
// shift with it. Events that report no change of position are ignored, so a still press does not
// count as a move.
void circuitpanel::mouseDrag (const juce::MouseEvent& e)
{
    const auto s = e.getScreenPosition().toFloat();
    if (dialogOpenedByPress || (s.x == lastScreenX && s.y == lastScreenY))
        return;
    if (auto* parent = getParentComponent(); parent != nullptr && arguments.moved)
    {
        // The panel follows the pointer on its parent, whatever the zoom.
        const auto shift = parent->getLocalPoint (nullptr, s) - parent->getLocalPoint (nullptr, pressScreen);
        setTopLeftPosition (positionAtPress + shift.roundToInt());
        lastScreenX = s.x, lastScreenY = s.y;
        movedByDrag = true;
        // False reports a move still in progress; mouseUp reports the end with true.
        arguments.moved (*this, false);
        return;
    }
    if (auto* v = arguments.viewport)
    {
        const auto view = v->getViewPosition();
        // The view moves against the pointer, so the content follows it: dragging 10 pixels to the
        // left raises the view's x by 10.
        v->setViewPosition ((int) ((float) view.x + lastScreenX - s.x), (int) ((float) view.y + lastScreenY - s.y));
    }
    lastScreenX = s.x, lastScreenY = s.y;
}

void circuitpanel::mouseUp (const juce::MouseEvent&)
{
    dialogOpenedByPress = false;
    // The flag is read and cleared in one step, so the final report is sent once per drag and not
    // at all for a plain click.
    if (std::exchange (movedByDrag, false) && arguments.moved)
        arguments.moved (*this, true);
}

void circuitpanel::mouseDoubleClick (const juce::MouseEvent&)
{
    // Only types whose name starts with section_ react, and the listener is told the index this
    // panel was given, not its name.
    if (isSection && arguments.openListener != nullptr)
        arguments.openListener->say ("open", juce::var (arguments.openIndex), {}, {});
}

// ---- dialog results ------------------------------------------------------------------------------------------

void circuitpanel::say (const juce::String& key, const juce::var& value1, const juce::var& value2, const juce::var&)
{
    // Only these keys ask the circuit for a module update. Other keys still refresh the texts of
    // the named part.
    static const char* updating[] = { "tweak_exposed_value", "tweak_resistor", "tweak_capacitor", "tweak_diode",
                                      "tweak_triode",        "tweak_tetrode",  "tweak_opamp",
                                      "tweak_parameter_transformation", "tweak_sourcecode" };
    const auto name = value1.toString();
    // The loop does not stop at a match, so parts that share the name are all refreshed. The text
    // is read back from the circuit, so the circuit must already hold the new value when the
    // message arrives.
    for (auto& p : parts)
    {
        if (p.name.isEmpty() || p.name != name)
            continue;
        p.valueText = valueTextFor (p, key);
        if (key == "tweak_exposed_value")
            p.alias = value2.toString();
    }
    repaint();
    bool update = false;
    for (auto* u : updating)
        update = update || key == u;
    if (update && circuit != nullptr)
        circuit->requestModuleUpdate();
    // A text report can depend on values other than its own, so reports are read again after any
    // message, whichever part it named.
    for (auto& p : parts)
        if (p.kind == partKind::exposedTextReport && circuit != nullptr)
            p.valueText = circuit->getParameter (p.name).toString();
}

// Gives the part's point in the panel's own coordinates, cut to whole pixels, and a horizontal
// direction pointing outwards. In a panel 200 wide, x = 130 gives 25 and x = 100 or less gives
// -25. If the name is not found, out is left untouched.
bool circuitpanel::getLocalConnectionPoint (const juce::String& name, connectionPoint& out) const
{
    for (const auto& p : parts)
        if (p.name == name)
        {
            out = { (float) (int) p.x, (float) (int) p.y, (int) p.x > getWidth() / 2 ? 25.0f : -25.0f, 0.0f };
            return true;
        }
    return false;
}

bool circuitpanel::getConnectionPoint (const juce::String& name, connectionPoint& out) const
{
    connectionPoint local;
    if (! getLocalConnectionPoint (name, local))
        return false;
    // Only the position is converted to the screen; the direction keeps its local length.
    const auto screen = localPointToGlobal (juce::Point<int> ((int) local.x, (int) local.y));
    out = { (float) screen.x, (float) screen.y, local.dx, 0.0f };
    return true;
}
} // namespace tubeforge
