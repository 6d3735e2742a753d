// The software image operations per megapixel (the control faces, meters and glows are composed with them on every
// change of value), and the procedural surfaces (glass frame, panel background) at panel sizes.

#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/panelbackground.h"

#include "bench/guibenchmain.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace tubeforge;

constexpr int side = 1024; // one megapixel: the time per iteration is the time per megapixel

juce::Image noise (int w, int h, int seed)
{
    auto image = newSoftwareImage (w, h);
    juce::Random random (seed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < h; ++y)
    {
        auto* p = data.getLinePointer (y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            const int a = random.nextInt (256);
            p[3] = (juce::uint8) a;
            for (int c = 0; c < 3; ++c)
                p[c] = (juce::uint8) random.nextInt (a + 1); // valid premultiplied bytes
        }
    }
    return image;
}

// Runs op (destination, first source, second source) on one-megapixel noise images; items are pixels.
template <typename Op>
void perMegapixel (benchmark::State& state, Op op, int sourceHeight = side)
{
    auto dst = noise (side, side, 1);
    const auto a = noise (side, sourceHeight, 2), b = noise (side, sourceHeight, 3);
    for (auto _ : state)
        op (dst, a, b);
    state.SetItemsProcessed ((int64_t) state.iterations() * side * side);
}

using img = juce::Image;

void blendOver (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img& a, const img&) { blendImageOver (&d, &a, 0, 0, side, side); });
}
void blendOverWithOpacity (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img& a, const img&) { blendImageOverWithOpacity (&d, &a, 0, 0, side, side, 0, 0, 0.5f); });
}
void crossfade (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img& a, const img& b) { blendCrossfadeOver (&d, &a, &b, 0.3f, 0, 0, side, side, 0, 0, 0, 0); });
}
void linearLight (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img& a, const img&) { blendImageLinearLight (&d, &a, 0); });
}
void glow (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img& a, const img&) { addImageGlow (&d, &a, 0.5f, 0, 0, -1, -1, 0, 0); });
}
void copyInto (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img& a, const img&) { copyImageInto (&d, &a, 0, 0, side, side); });
}
void fillWithColour (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img&, const img&) { fillImageWithColour (&d, juce::Colour (0x80c86420)); });
}
void brightness (benchmark::State& s)
{
    perMegapixel (s, [] (img& d, const img&, const img&) { multiplyImageBrightness (&d, 1.01f); });
}
// Per megapixel of source: a box-filter reduction to half size.
void resizeToHalf (benchmark::State& s)
{
    perMegapixel (s, [] (img&, const img& a, const img&) { benchmark::DoNotOptimize (resizeImage (a, side / 2, side / 2)); });
}
void rotate90 (benchmark::State& s)
{
    perMegapixel (s, [] (img&, const img& a, const img&) { benchmark::DoNotOptimize (rotateImage90 (a)); });
}
// Per megapixel of the result (the source is twice as high).
void foldHalves (benchmark::State& s)
{
    perMegapixel (
        s, [] (img&, const img& a, const img&) { benchmark::DoNotOptimize (foldImageHalves (a, juce::Colour (0xffffc060))); },
        2 * side);
}

BENCHMARK (blendOver)->Unit (benchmark::kMillisecond);
BENCHMARK (blendOverWithOpacity)->Unit (benchmark::kMillisecond);
BENCHMARK (crossfade)->Unit (benchmark::kMillisecond);
BENCHMARK (linearLight)->Unit (benchmark::kMillisecond);
BENCHMARK (glow)->Unit (benchmark::kMillisecond);
BENCHMARK (copyInto)->Unit (benchmark::kMillisecond);
BENCHMARK (fillWithColour)->Unit (benchmark::kMillisecond);
BENCHMARK (brightness)->Unit (benchmark::kMillisecond);
BENCHMARK (resizeToHalf)->Unit (benchmark::kMillisecond);
BENCHMARK (rotate90)->Unit (benchmark::kMillisecond);
BENCHMARK (foldHalves)->Unit (benchmark::kMillisecond);

// A knob face's glass frame (96 x 96) drawn afresh, and a 900 x 300 module panel's background.
void glassFrameOfAKnob (benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<juce::Image> cache;
        updateGlassImage (nullptr, cache, 96, 96, 1.0f, 1.0f);
        benchmark::DoNotOptimize (cache);
    }
}
BENCHMARK (glassFrameOfAKnob)->Unit (benchmark::kMicrosecond);

void panelBackgroundOfAModule (benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<juce::Image> cache;
        renderPanelBackground (cache, juce::Colour (0xff474340), 900, 300, -1, 0.25f, 2.0f);
        benchmark::DoNotOptimize (cache);
    }
}
BENCHMARK (panelBackgroundOfAModule)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return tubeforge::bench::runGuiBenchmarks (argc, argv);  // the glass tint reads the default look and feel
}
