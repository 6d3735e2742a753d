// A preset saved from the editor keeps a quarter-size picture of the editor, and the preset manager's meta-info panel
// shows it.
#include "tests/editor/editorfixture.h"

#include "engine/engine.h"
#include "gui/dialogs/dialogoverlay.h"
#include "gui/dialogs/pseudomodaldialog.h"
#include "gui/presets/metainfo.h"
#include "storage/bankstore.h"

namespace tubeforge::test
{
namespace
{
// Mean absolute difference of the colour channels of two images of one size, 0..255.
double meanDifference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}

TEST (presetScreenshot, aSavedPresetCarriesTheEditorsPictureAndTheMetaPanelShowsIt)
{
    editorWorld w;
    auto& engine = w.engine();
    pump (100);
    const auto editorPicture = w.gui().createComponentSnapshot (w.gui().getLocalBounds(), true, 1.0f);
    // An open dialog is left out of the picture.
    auto* dialog = new jpseudomodaldialog (&w.window->content(), nullptr, "Overwrite preset");
    dialog->centreInParent (300, 150);
    pump (50);

    const auto bank = createBank ("Pictures");
    ASSERT_TRUE (bank.isNotEmpty());
    const auto id = engine.savePresetAs (bank, "Pictured", true);
    ASSERT_TRUE (id.isNotEmpty());
    EXPECT_TRUE (dialog->getOverlay()->isVisible()) << "the dialog is shown again after the picture";

    bankentry b;
    presetentry p;
    ASSERT_TRUE (findPreset (bank, id, b, p));
    const auto jpeg = loadPresetScreenshot (b, p);
    ASSERT_GT (jpeg.getSize(), 0u) << "no screenshot.jpg was written";
    const auto stored = juce::ImageFileFormat::loadFrom (jpeg.getData(), jpeg.getSize());
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getWidth(), w.gui().getWidth() / 4);
    EXPECT_EQ (stored.getHeight(), w.gui().getHeight() / 4);
    writePng (stored, "preset_screenshot_stored");
    // It is the editor without the dialog: close to the editor's own picture scaled down, far from a blank one.
    const auto expected = editorPicture.rescaled (stored.getWidth(), stored.getHeight(), juce::Graphics::highResamplingQuality);
    juce::Image blank (juce::Image::ARGB, stored.getWidth(), stored.getHeight(), true);
    blank.clear (blank.getBounds(), juce::Colours::black);
    const double offEditor = meanDifference (stored, expected), offBlank = meanDifference (stored, blank);
    EXPECT_LT (offEditor, 12.0);
    EXPECT_GT (offBlank, 4.0 * offEditor);
    dialog->sayAndClose ({});
    pump (30);

    // The meta-info panel of the preset draws the picture at its left.
    preset_metainfo_PRESET info (b, p, 600, nullptr, &w.window->content());
    const auto shown = snapshot (info, "preset_metainfo_with_screenshot");
    ASSERT_GE (shown.getHeight(), stored.getHeight() + 22);
    const auto drawn = shown.getClippedImage ({ 10, 22, stored.getWidth(), stored.getHeight() });
    EXPECT_LT (meanDifference (drawn, stored.convertedToFormat (juce::Image::ARGB)), 8.0);
}
} // namespace
} // namespace tubeforge::test
