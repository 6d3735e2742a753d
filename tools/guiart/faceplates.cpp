#include "tools/guiart/faceplates.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/surfaces.h"
#include "tools/guiart/typefaces.h"

#include <algorithm>

namespace tubeforge::guiart
{
namespace
{
// House styles of the factory modules; a module without one gets the house's dark steel (or, for a pedal, a colour
// of its own from its name).
struct style
{
    const char* file;
    const char* model;   // printed under the maker; empty: the rest of the module's name
    juce::uint32 plate;
    juce::uint32 trim;
    bool namedWithoutMaker = false;  // the whole name is the model: the plate prints no maker
};

const style styles[] = {
    { "faceplate_tubeforge_preamp", "", 0xff34322f, 0xffc9a04f },
    { "faceplate_korvane_8808", "8808 Lead", 0xff262422, 0xffc9a04f },
    { "faceplate_quill_ac30", "AC30 Top Boost", 0xff4a3a2c, 0xffe0c68e },
    { "faceplate_cabinet", "", 0xff2e2c29, 0xffc9a04f },
    // Burnt orange with amber lettering.
    { "faceplate_ember_tc30", "", 0xffa4521c, 0xfff2a655 },
    // Olive drab service steel with stencil-yellow lettering.
    { "faceplate_utility_80", "", 0xff4a5236, 0xffe3c23c, true },
    // Dusk mauve with rose-gold lettering.
    { "faceplate_sundowner", "", 0xff55284f, 0xffdc9878, true },
    // The house's small combo: oxblood with gold lettering.
    { "faceplate_parlour_40", "", 0xff4f1a1e, 0xffd8b25a },
    // Blued steel with bright steel lettering.
    { "faceplate_ironhill_2", "", 0xff2c3a48, 0xffb4c2cc },
    // Bottle green with brass lettering.
    { "faceplate_ashgrove_dual", "", 0xff23402f, 0xffd6b66a },
    // Pewter with ivory lettering.
    { "faceplate_kelmar_m36", "", 0xff5a5b5d, 0xffe6dcc0 },
};

// Enclosure colours for pedals without a style: deep, slightly worn paints that sit well beside the amplifiers.
const juce::uint32 pedalPaints[] = { 0xff7a1f1c, 0xff1f4a6b, 0xff2f5a2a, 0xff8a6a1c, 0xff4b2a5e, 0xff1d5652 };

juce::Image rackFaceplate (const faceplate& f)
{
    auto image = newImage (f.width, f.height);
    paintTolex (image, image.getBounds(), palette::tolex, 11);
    const auto plateArea = image.getBounds().reduced (tolexBorder);
    paintBrushedMetal (image, plateArea, f.plate, f.file.hashCode());
    juce::Graphics g (image);
    const auto plate = plateArea.toFloat();
    paintSheen (g, plate, 1.0f);
    paintBevel (g, plate, 1.5f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRect (plate.expanded (1.0f), 1.0f);

    // Pinstripe a little inside the plate's edge.
    g.setColour (f.trim.withAlpha (0.55f));
    g.drawRoundedRectangle (plate.reduced (20.0f, 6.0f), 4.0f, 1.0f);

    // Nameplate: a darker inset block with the maker in serif capitals and the model in condensed capitals.
    const auto nameplate = juce::Rectangle<float> (plate.getX() + 26.0f, plate.getY() + 16.0f, 196.0f,
                                                   juce::jmin (74.0f, plate.getHeight() - 32.0f));
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (nameplate.translated (0.0f, 1.5f), 5.0f);
    juce::ColourGradient inset (palette::tolex.brighter (0.12f), 0.0f, nameplate.getY(), palette::tolex.darker (0.4f),
                                0.0f, nameplate.getBottom(), false);
    g.setGradientFill (inset);
    g.fillRoundedRectangle (nameplate, 5.0f);
    g.setColour (f.trim.withAlpha (0.8f));
    g.drawRoundedRectangle (nameplate.reduced (3.0f), 3.5f, 1.2f);
    // The maker's name as large as fits the nameplate with a margin, the model under it; a plate without a maker
    // prints the model alone in the maker's letters, centred.
    const bool withMaker = f.maker.isNotEmpty();
    const auto headline = (withMaker ? f.maker : f.model).toUpperCase();
    float headlineHeight = juce::jmin (28.0f, nameplate.getHeight() * 0.42f);
    while (headlineHeight > 10.0f
           && fontOf (face::serifBold, headlineHeight).withExtraKerningFactor (0.08f).getStringWidthFloat (headline)
                  > nameplate.getWidth() - 28.0f)
        headlineHeight -= 0.5f;
    const auto headlineArea = withMaker ? nameplate.withTrimmedTop (8.0f).withHeight (headlineHeight + 4.0f)
                                        : nameplate.withSizeKeepingCentre (nameplate.getWidth(), headlineHeight + 4.0f);
    paintPrintedText (g, headline, headlineArea,
                      fontOf (face::serifBold, headlineHeight).withExtraKerningFactor (0.08f), f.trim,
                      juce::Justification::centred);
    if (withMaker)
        paintPrintedText (g, f.model.toUpperCase(),
                          nameplate.withTrimmedTop (12.0f + headlineHeight).withHeight (nameplate.getHeight() * 0.3f),
                          fontOf (face::condensedBold, juce::jmin (15.0f, nameplate.getHeight() * 0.22f))
                              .withExtraKerningFactor (0.18f),
                          palette::cream, juce::Justification::centred);
    paintCornerScrews (g, plate);
    return image;
}

// A die-cast stomp box from above: painted enclosure with rounded corners, four base screws, the name printed across
// the top and a darker footswitch area at the bottom.
juce::Image pedalEnclosure (const faceplate& f)
{
    auto image = newImage (f.width, f.height);
    juce::Graphics g (image);
    const auto box = image.getBounds().toFloat().reduced (4.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRoundedRectangle (box.translated (0.0f, 3.0f), 14.0f);
    // Paint: a soft gradient from the lamp above, with a fine metallic fleck.
    juce::ColourGradient paint (f.plate.brighter (0.25f), box.getCentreX(), box.getY(), f.plate.darker (0.35f),
                                box.getCentreX(), box.getBottom(), false);
    g.setGradientFill (paint);
    g.fillRoundedRectangle (box, 14.0f);
    juce::Random random (f.file.hashCode());
    for (int i = 0; i < f.width * f.height / 30; ++i)
    {
        const float x = box.getX() + random.nextFloat() * box.getWidth();
        const float y = box.getY() + random.nextFloat() * box.getHeight();
        g.setColour (juce::Colours::white.withAlpha (0.03f + 0.05f * random.nextFloat()));
        g.fillRect (x, y, 1.0f, 1.0f);
    }
    // Rounded top edge highlight and bottom shade.
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (box.reduced (1.5f), 13.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (box, 14.0f, 1.2f);
    // Name across the top, model under it.
    const auto top = box.reduced (14.0f, 0.0f).withTrimmedTop (18.0f);
    float nameHeight = 26.0f;
    const auto name = f.maker.toUpperCase();
    while (nameHeight > 10.0f && fontOf (face::serifBold, nameHeight).getStringWidthFloat (name) > top.getWidth())
        nameHeight -= 0.5f;
    paintPrintedText (g, name, top.withHeight (nameHeight + 4.0f), fontOf (face::serifBold, nameHeight), f.trim,
                      juce::Justification::centred);
    paintPrintedText (g, f.model.toUpperCase(), top.withTrimmedTop (nameHeight + 6.0f).withHeight (16.0f),
                      fontOf (face::condensedBold, 12.0f).withExtraKerningFactor (0.2f), f.trim.withAlpha (0.85f),
                      juce::Justification::centred);
    // Footswitch plate: the lower third, a little darker, with a printed rule.
    const auto foot = box.withTrimmedTop (box.getHeight() * 0.62f).reduced (14.0f, 10.0f);
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    g.fillRoundedRectangle (foot, 8.0f);
    g.setColour (f.trim.withAlpha (0.5f));
    g.drawHorizontalLine ((int) foot.getY() - 6, foot.getX() + 10.0f, foot.getRight() - 10.0f);
    const float inset = 12.0f;
    paintScrew (g, { box.getX() + inset, box.getY() + inset }, 3.5f, 0.4f);
    paintScrew (g, { box.getRight() - inset, box.getY() + inset }, 3.5f, 1.9f);
    paintScrew (g, { box.getX() + inset, box.getBottom() - inset }, 3.5f, 1.1f);
    paintScrew (g, { box.getRight() - inset, box.getBottom() - inset }, 3.5f, 2.6f);
    return image;
}

// "Korvane 8808": maker "Korvane", model "8808"; a name of one word is a model of the house.
void splitName (const juce::String& moduleName, juce::String& maker, juce::String& model)
{
    if (! moduleName.trim().containsChar (' '))
    {
        maker = "Tubeforge";
        model = moduleName.trim();
        return;
    }
    maker = moduleName.upToFirstOccurrenceOf (" ", false, false);
    model = moduleName.fromFirstOccurrenceOf (" ", false, false);
}
} // namespace

std::vector<faceplate> faceplatesOf (const juce::File& moduleSources)
{
    std::vector<faceplate> plates;
    juce::Array<juce::File> folders = moduleSources.findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& folder : folders)
    {
        const auto meta = juce::parseXML (folder.getChildFile ("meta.xml"));
        const auto moduleName = meta != nullptr ? meta->getStringAttribute ("name") : folder.getFileName();
        for (const auto* panelFile : { "gui_rack.xml", "gui_pedal.xml" })
        {
            const auto panel = juce::parseXML (folder.getChildFile (panelFile));
            if (panel == nullptr)
                continue;
            const bool pedal = juce::String (panelFile) == "gui_pedal.xml";
            const auto background = panel->getStringAttribute ("background");
            if (! background.startsWith (pedal ? "pedal_" : "faceplate_"))
                continue;
            faceplate f;
            f.file = background;
            f.pedal = pedal;
            f.folder = folder.getFileName();
            f.width = panel->getIntAttribute ("cx", pedal ? 220 : 900);
            f.height = panel->getIntAttribute ("cy", pedal ? 320 : 190);
            splitName (moduleName, f.maker, f.model);
            f.plate = pedal ? juce::Colour (pedalPaints[(juce::uint32) moduleName.hashCode() % std::size (pedalPaints)])
                            : juce::Colour (0xff34322f);
            f.trim = pedal ? palette::cream : palette::brass;
            for (const auto& s : styles)
                if (background == s.file)
                {
                    if (s.namedWithoutMaker)
                    {
                        f.maker = {};
                        f.model = moduleName.trim();
                    }
                    if (juce::String (s.model).isNotEmpty())
                        f.model = s.model;
                    f.plate = juce::Colour (s.plate);
                    f.trim = juce::Colour (s.trim);
                }
            plates.push_back (f);
        }
    }
    return plates;
}

void writeFaceplates (artFolder& out, const std::vector<faceplate>& plates)
{
    // Enclosures have rounded corners over the pedal board, so they keep their transparency.
    for (const auto& f : plates)
        if (f.pedal)
            out.writePng (f.file + ".png", pedalEnclosure (f));
        else
            out.writeJpeg (f.file + ".jpg", rackFaceplate (f));
}

namespace
{
juce::Image fitted (const juce::Image& face, int maxWidth, int maxHeight)
{
    const double scale = std::min ((double) maxWidth / face.getWidth(), (double) maxHeight / face.getHeight());
    return face.rescaled (juce::jmax (1, juce::roundToInt (face.getWidth() * scale)),
                          juce::jmax (1, juce::roundToInt (face.getHeight() * scale)), juce::Graphics::highResamplingQuality);
}
} // namespace

void writeThumbnails (const juce::File& thumbnails, const std::vector<faceplate>& plates)
{
    for (const auto& f : plates)
    {
        artFolder out (thumbnails.getChildFile (f.folder));
        const auto face = f.pedal ? pedalEnclosure (f) : rackFaceplate (f);
        const bool hasRack = std::any_of (plates.begin(), plates.end(),
                                          [&f] (const faceplate& p) { return p.folder == f.folder && ! p.pedal; });
        if (! f.pedal || ! hasRack)
            out.writePng ("select_micro_thumb.png", fitted (face, 120, 50));
        if (f.pedal)
            out.writePng ("pedal_thumb.png", fitted (face, 200, 120));
        else
            out.writePng ("rack_thumb.png", fitted (face, f.width / 3, f.height));
    }
}
} // namespace tubeforge::guiart
