// The software image operations per megapixel (the control faces, meters and glows are composed with them on every
// change of value), and the procedural surfaces (glass frame, panel background) at panel sizes.

#include "gui/look/glassframe.h"
#include "gui/look/imageops.h"
#include "gui/look/panelbackground.h"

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

void perMegapixel (benchmark::State& state)
{
    state.SetItemsProcessed ((int64_t) state.iterations() * side * side); // pixels per second
}

void blendOver (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    const auto src = noise (side, side, 2);
    for (auto _ : state)
        blendImageOver (&dst, &src, 0, 0, side, side);
    perMegapixel (state);
}
BENCHMARK (blendOver)->Unit (benchmark::kMillisecond);

void blendOverWithOpacity (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    const auto src = noise (side, side, 2);
    for (auto _ : state)
        blendImageOverWithOpacity (&dst, &src, 0, 0, side, side, 0, 0, 0.5f);
    perMegapixel (state);
}
BENCHMARK (blendOverWithOpacity)->Unit (benchmark::kMillisecond);

void crossfade (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    const auto a = noise (side, side, 2), b = noise (side, side, 3);
    for (auto _ : state)
        blendCrossfadeOver (&dst, &a, &b, 0.3f, 0, 0, side, side, 0, 0, 0, 0);
    perMegapixel (state);
}
BENCHMARK (crossfade)->Unit (benchmark::kMillisecond);

void linearLight (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    const auto texture = noise (side, side, 2);
    for (auto _ : state)
        blendImageLinearLight (&dst, &texture, 0);
    perMegapixel (state);
}
BENCHMARK (linearLight)->Unit (benchmark::kMillisecond);

void glow (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    const auto src = noise (side, side, 2);
    for (auto _ : state)
        addImageGlow (&dst, &src, 0.5f, 0, 0, -1, -1, 0, 0);
    perMegapixel (state);
}
BENCHMARK (glow)->Unit (benchmark::kMillisecond);

void copyInto (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    const auto src = noise (side, side, 2);
    for (auto _ : state)
        copyImageInto (&dst, &src, 0, 0, side, side);
    perMegapixel (state);
}
BENCHMARK (copyInto)->Unit (benchmark::kMillisecond);

void fillWithColour (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    for (auto _ : state)
        fillImageWithColour (&dst, juce::Colour (0x80c86420));
    perMegapixel (state);
}
BENCHMARK (fillWithColour)->Unit (benchmark::kMillisecond);

void brightness (benchmark::State& state)
{
    auto dst = noise (side, side, 1);
    for (auto _ : state)
        multiplyImageBrightness (&dst, 1.01f);
    perMegapixel (state);
}
BENCHMARK (brightness)->Unit (benchmark::kMillisecond);

// Per megapixel of source: a box-filter reduction to half size.
void resizeToHalf (benchmark::State& state)
{
    const auto src = noise (side, side, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize (resizeImage (src, side / 2, side / 2));
    perMegapixel (state);
}
BENCHMARK (resizeToHalf)->Unit (benchmark::kMillisecond);

void rotate90 (benchmark::State& state)
{
    const auto src = noise (side, side, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize (rotateImage90 (src));
    perMegapixel (state);
}
BENCHMARK (rotate90)->Unit (benchmark::kMillisecond);

// Per megapixel of the result (the source is twice as high).
void foldHalves (benchmark::State& state)
{
    const auto src = noise (side, 2 * side, 1);
    for (auto _ : state)
        benchmark::DoNotOptimize (foldImageHalves (src, juce::Colour (0xffffc060)));
    perMegapixel (state);
}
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
    juce::ScopedJuceInitialiser_GUI juce; // the glass tint reads the default look and feel
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
