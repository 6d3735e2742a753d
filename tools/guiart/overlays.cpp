#include "tools/guiart/overlays.h"

#include "tools/guiart/palette.h"
#include "tools/guiart/surfaces.h"
#include "tools/guiart/typefaces.h"

#include <cmath>

namespace tubeforge::guiart
{
namespace
{
// A warm amber light round a line across the picture's middle (vertical: a line from top to bottom): bright at the
// line, falling off as a Gaussian across it and softening towards the line's ends. Colour premultiplied by its
// alpha, which carries the strength the editor adds.
juce::Image insertGlow (int width, int height, bool vertical)
{
    auto image = newImage (width, height);
    const juce::Colour amber (0xffffb347);
    const float across = (float) (vertical ? width : height) * 0.5f;
    const float along = (float) (vertical ? height : width);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const float d = (vertical ? (float) x + 0.5f : (float) y + 0.5f) - across;
            const float t = (vertical ? (float) y + 0.5f : (float) x + 0.5f) / along;
            const float core = std::exp (-(d * d) / (2.0f * 2.0f * 2.0f));
            const float halo = std::exp (-(d * d) / (2.0f * (across * 0.4f) * (across * 0.4f)));
            const float ends = std::min (1.0f, std::min (t, 1.0f - t) * 8.0f);
            const float a = juce::jlimit (0.0f, 1.0f, (0.9f * core + 0.45f * halo) * ends);
            pixels.setPixelColour (x, y, amber.withAlpha (a));
        }
    return image;
}

juce::Image disabledPlate()
{
    const int width = 420, height = 52;
    auto image = newImage (width, height);
    juce::Graphics g (image);
    const auto plate = image.getBounds().toFloat().reduced (2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.78f));
    g.fillRoundedRectangle (plate, 8.0f);
    g.setColour (palette::brass.withAlpha (0.85f));
    g.drawRoundedRectangle (plate.reduced (3.0f), 6.0f, 1.2f);
    g.setColour (palette::cream);
    g.setFont (fontOf (face::condensedBold, 19.0f));
    g.drawText ("ALL MODULES OF THIS CHAIN ARE SWITCHED OFF", plate.reduced (12.0f, 0.0f), juce::Justification::centred,
                true);
    return image;
}
} // namespace

void writeOverlays (artFolder& out)
{
    out.writePng ("insertpedal_glow.png", insertGlow (48, 360, true));
    out.writePng ("insertrack_glow.png", insertGlow (960, 40, false));
    out.writePng ("all_modules_disabled.png", disabledPlate());
}
} // namespace tubeforge::guiart
