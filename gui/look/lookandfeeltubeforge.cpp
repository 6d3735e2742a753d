#include "gui/look/lookandfeeltubeforge.h"

#include "gui/look/glassframe.h"
#include "gui/look/glasswindowbutton.h"
#include "gui/look/imageops.h"
#include "gui/look/picturegate.h"
#include "gui/look/sliderlabelcomp.h"
#include "storage/settings.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// The stand-in texture: the base colour with faint horizontal brushing and grain (deterministic, so screenshots
// stay comparable), for when no GUI archive is open or the archive holds no texture.
juce::Image makeBrushedTexture (juce::Colour base, int width, int height)
{
    auto image = newSoftwareImage (width, height);
    fillImageWithColour (&image, base);
    // The picture depends on the order of the draws from this one generator: first one for each
    // row, then one for each pixel. Adding or moving a nextFloat call changes the whole texture.
    juce::Random random (0x5eed);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    std::vector<float> rowShade ((size_t) height);
    float drift = 0.0f;
    for (auto& shade : rowShade)
    {
        // A row keeps 0.9 of the shade above it and adds a step of at most 0.3 either way, so
        // neighbouring rows look alike and the shade stays within 3 of zero (0.3 / (1 - 0.9)).
        drift = drift * 0.9f + (random.nextFloat() - 0.5f) * 0.6f;
        shade = drift;
    }
    for (int y = 0; y < height; ++y)
    {
        auto* line = data.getLinePointer (y);
        for (int x = 0; x < width; ++x)
        {
            // The pixel's own noise is at most 2.5 levels either way; the row's shade, up to 18
            // levels, makes the streaks.
            const float grain = (random.nextFloat() - 0.5f) * 5.0f + rowShade[(size_t) y] * 6.0f;
            // One grain value goes to all three colour bytes, so the noise changes lightness and
            // not tint. The fourth byte, alpha, is skipped, and the limit stops values near 0 or
            // 255 from wrapping round.
            for (int c = 0; c < 3; ++c)
                line[x * 4 + c] = (juce::uint8) juce::jlimit (0, 255, (int) std::lround (line[x * 4 + c] + grain));
        }
    }
    return image;
}

constexpr int placeholderWidth = 900;
constexpr int placeholderHeight = 1500;
} // namespace

void drawDropDownArrow (juce::Graphics& g, juce::Component* component, int x, int /*y*/, int width, int height)
{
    const float cx = (float) x + (float) width / 2.0f;
    const float h = (float) height;
    juce::Path arrow;
    // The shape depends on the height alone: at 24 the tip is at y = 16 and the top edge at y = 8,
    // reaching 4 to either side of the centre. Since y is ignored, the arrow assumes an area that
    // starts at the top of the component.
    arrow.startNewSubPath (cx, h - h / 3.0f);
    arrow.lineTo (cx - h / 6.0f, h / 3.0f);
    arrow.lineTo (cx + h / 6.0f, h / 3.0f);
    arrow.closeSubPath();
    // Parents are not searched (the false). Without a component the default look and feel supplies
    // the colour.
    const auto tc = component != nullptr ? component->findColour (juce::ComboBox::textColourId, false)
                                         : juce::LookAndFeel::getDefaultLookAndFeel().findColour (
                                               juce::ComboBox::textColourId);
    // The fade to half alpha is complete at mid height, so the lower half of the arrow keeps that
    // alpha down to the tip.
    g.setGradientFill (juce::ColourGradient (tc, 0.0f, h / 3.0f, tc.withMultipliedAlpha (0.5f), 0.0f, h / 2.0f, false));
    g.fillPath (arrow);
}

// The palette is sampled once, here. The archive is different: the lambda asks for it again each
// time the background is needed, so one that is opened after construction is still found.
lookAndFeelTubeforge::lookAndFeelTubeforge()
    : baseColour (palette::baseColour()),
      darkColour (palette::darkColour()),
      blackColour (palette::blackColour()),
      whiteColour (palette::whiteColour()),
      accentColour (palette::accentColour()),
      highlightColour (palette::highlightColour()),
      highlightTextColour (palette::highlightTextColour()),
      archiveSource ([] { return guiArchive(); })
{
    using namespace juce;
    setColour (ComboBox::textColourId, accentColour);
    setColour (GroupComponent::outlineColourId,
               accentColour.withMultipliedAlpha (0.25f).withMultipliedSaturation (1.25f).withMultipliedBrightness (1.25f));
    setColour (GroupComponent::textColourId, accentColour);
    setColour (TextButton::buttonColourId, darkColour);
    // On and off share a fill, so a text button's toggle state does not show in its background
    // unless the button sets colours of its own.
    setColour (TextButton::buttonOnColourId, darkColour);
    setColour (TextButton::textColourOffId, accentColour);
    setColour (TextButton::textColourOnId, accentColour);
    setColour (ProgressBar::foregroundColourId,
               accentColour.withMultipliedBrightness (0.75f).withMultipliedSaturation (0.75f).withMultipliedAlpha (0.75f));
    setColour (ProgressBar::backgroundColourId, baseColour.withMultipliedAlpha (0.5f));
    setColour (FileSearchPathListComponent::backgroundColourId, baseColour.withMultipliedAlpha (0.5f));
    setColour (ListBox::backgroundColourId, baseColour.withMultipliedAlpha (0.5f));
    setColour (ListBox::textColourId, accentColour);
    setColour (ToggleButton::textColourId, accentColour);
    setColour (TextEditor::backgroundColourId, baseColour);
    setColour (TextEditor::textColourId, accentColour);
    setColour (TextEditor::highlightColourId, highlightColour);
    setColour (TextEditor::highlightedTextColourId, highlightTextColour);
    setColour (TextEditor::outlineColourId, whiteColour);
    setColour (TextEditor::focusedOutlineColourId, whiteColour);
    setColour (TextEditor::shadowColourId, baseColour.withMultipliedBrightness (0.33f));
    setColour (FileChooserDialogBox::titleTextColourId, accentColour);
    setColour (TabbedComponent::backgroundColourId, baseColour);
    setColour (AlertWindow::backgroundColourId, baseColour);
    setColour (AlertWindow::outlineColourId, blackColour);
    setColour (AlertWindow::textColourId, accentColour);
    setColour (Label::textColourId, accentColour);
    // Fully transparent, so that whatever lies behind a tree shows through.
    setColour (TreeView::backgroundColourId, Colour (0x00000000));
    setColour (TreeView::linesColourId, whiteColour);
    setColour (DirectoryContentsDisplayComponent::textColourId, accentColour);
    setColour (DirectoryContentsDisplayComponent::highlightColourId, highlightColour);
    setColour (PopupMenu::backgroundColourId, Colour (0xff000000));
    setColour (PopupMenu::textColourId, accentColour);
    setColour (PopupMenu::highlightedBackgroundColourId, accentColour.withMultipliedAlpha (0.5f));
    setColour (PopupMenu::highlightedTextColourId, Colour (0xffffffff));

    // Slider text boxes read as part of the chassis (amber on near black), not as white fields.
    setColour (Slider::textBoxTextColourId, accentColour);
    setColour (Slider::textBoxBackgroundColourId, darkColour);
    setColour (Slider::textBoxOutlineColourId, blackColour.withAlpha (0.6f));
    setColour (Slider::textBoxHighlightColourId, highlightColour);

    // Our own components.
    setColour (panelBackgroundColourId, baseColour);
    setColour (panelTextColourId, accentColour);
    setColour (controlLabelColourId, accentColour.withMultipliedBrightness (1.1f));
    setColour (valueBubbleBackgroundColourId, darkColour.withAlpha (0.9f));
    setColour (valueBubbleTextColourId, whiteColour);
    setColour (ledOnColourId, palette::ledOnColour());
    setColour (ledOffColourId, palette::ledOnColour().withMultipliedBrightness (0.25f));
    setColour (meterColourId, palette::meterColour());
    setColour (meterHotColourId, palette::meterHotColour());
    setColour (graphBackgroundColourId, palette::curveBackgroundColour());
    setColour (graphCurveColourId, palette::curveColour());
    setColour (dialogOverlayColourId, palette::overlayColour());
    setColour (dialogTextColourId, accentColour);
    setColour (dialogButtonTextColourId, accentColour);
}

lookAndFeelTubeforge::~lookAndFeelTubeforge() = default;

void lookAndFeelTubeforge::installAsDefault()
{
    static lookAndFeelTubeforge* instance = nullptr;
    // Deliberately never deleted: components may outlive any scope we could tie it to, and JUCE keeps only a weak
    // reference to its default.
    if (instance == nullptr)
        instance = new lookAndFeelTubeforge();
    // Later calls create nothing; they only put this object back if another look and feel has
    // become the default in the meantime.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != instance)
        juce::LookAndFeel::setDefaultLookAndFeel (instance);
}

void lookAndFeelTubeforge::setArchiveSource (std::function<jSimpleArchive*()> source)
{
    archiveSource = std::move (source);
    // Dropping the picture makes the next draw ask the new source. A reference obtained earlier
    // from genericBackgroundImage does not survive this call.
    genericBackground.reset();
    genericBackgroundIsPlaceholder = false;
}

void lookAndFeelTubeforge::ensureGenericBackground()
{
    auto* archive = archiveSource ? archiveSource() : nullptr;
    if (genericBackground != nullptr && genericBackgroundIsPlaceholder && archive != nullptr)
        genericBackground.reset();
    if (genericBackground == nullptr && archive != nullptr)
    {
        auto bytes = archive->readImageData ("generic_background.jpg");
        // A missing entry and one that cannot be decoded are both meant to end in the isValid test
        // below. The conversion to ARGB gives the picture the format that the pixel operations of
        // imageops.h accept.
        auto image = decodePicture (bytes);
        // An archive without a texture gets ours for good (it is not read again).
        genericBackground = std::make_unique<juce::Image> (
            image.isValid() ? image.convertedToFormat (juce::Image::ARGB)
                            : makeBrushedTexture (baseColour, placeholderWidth, placeholderHeight));
        genericBackgroundIsPlaceholder = false;
    }
    if (genericBackground == nullptr)
    {
        genericBackground = std::make_unique<juce::Image> (
            makeBrushedTexture (baseColour, placeholderWidth, placeholderHeight));
        genericBackgroundIsPlaceholder = true;
    }
}

const juce::Image& lookAndFeelTubeforge::genericBackgroundImage()
{
    ensureGenericBackground();
    // The reference is good until the picture is replaced, which a later ensureGenericBackground
    // can do when an archive appears. Callers should fetch it afresh for each use.
    return *genericBackground;
}

void lookAndFeelTubeforge::drawGenericBackground (std::unique_ptr<juce::Image>& cache, juce::pointer_sized_int seed,
                                                  int width, int height, bool shadeBottomEdge)
{
    // The caller owns the cache. An image of the right size is reused as the surface, but its
    // content is painted again on each call.
    if (cache != nullptr && cache->isValid() && (cache->getWidth() != width || cache->getHeight() != height))
        cache.reset();
    if (cache == nullptr || ! cache->isValid())
        cache = std::make_unique<juce::Image> (newSoftwareImage (width, height));
    juce::Graphics g (*cache);
    juce::Graphics::ScopedSaveState state (g);
    // Must precede the position below, which reads the size of the picture.
    ensureGenericBackground();
    const int x = width / 2 - genericBackground->getWidth() / 2;
    // The seed chooses which part of the texture shows: 1267 moves it up by 67 rows. A caller that
    // passes the same seed each time gets a steady picture.
    const int y = -(int) ((juce::int64) seed % 100);
    g.drawImageAt (*genericBackground, x, y);
    if (shadeBottomEdge)
    {
        // The two fills overlap on purpose of shading: each takes away a third of the brightness,
        // so the second last row keeps about 2/3 and the last row about 4/9.
        g.setColour (juce::Colour (0x55000000));
        g.fillRect (0, height - 2, width, 2);
        g.fillRect (0, height - 1, width, 1);
    }
}

//======================================================================================================================
void lookAndFeelTubeforge::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                          bool isMouseOver, bool isMouseDown)
{
    // The thumb is inset by 2 pixels on each side and its corner radius is half its thickness,
    // which makes the ends round: a bar 12 wide has a thumb 8 wide with radius 4.
    juce::Path thumb;
    if (isScrollbarVertical)
        thumb.addRoundedRectangle ((float) x + 2, (float) thumbStartPosition + 2, (float) width - 4,
                                   (float) thumbSize - 4, ((float) width - 4) / 2);
    else
        thumb.addRoundedRectangle ((float) thumbStartPosition + 2, (float) y + 2, (float) thumbSize - 4,
                                   (float) height - 4, ((float) height - 4) / 2);
    const bool active = isMouseOver || isMouseDown;
    // Under the pointer the track gets darker (1.35 instead of 1.5) while the thumb gets more
    // opaque, so the contrast between them grows.
    g.setColour (baseColour.withMultipliedBrightness (active ? 1.35f : 1.5f));
    g.fillAll();
    g.setColour (active ? whiteColour.interpolatedWith (accentColour, 0.08f).withMultipliedAlpha (0.95f)
                        : whiteColour.interpolatedWith (accentColour, 0.05f).withMultipliedAlpha (0.75f));
    g.fillPath (thumb);
}

void lookAndFeelTubeforge::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour, bool isMouseOverButton,
                                                 bool isButtonDown)
{
    const float a = button.isEnabled() ? 1.0f : 0.5f;
    // The fill is at most 70 percent opaque, so the background shows through the button. It goes
    // first, because fillAll would otherwise cover the frame.
    g.setColour (backgroundColour.withMultipliedAlpha (0.7f * a));
    g.fillAll();
    drawGlassFrame (g, &button, 0, button.getWidth(), button.getHeight(), isButtonDown, isMouseOverButton, 1.0f,
                    -100.0f, 1.0f);
}

void lookAndFeelTubeforge::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The font follows the button's height: 24 pixels give a size of 12.5.
    g.setFont (juce::Font (0.5f + 0.5f * (float) button.getHeight(), juce::Font::bold));
    // The colour is looked up on this look and feel and not on the button, and the one id serves
    // both toggle states.
    g.setColour (findColour (juce::TextButton::textColourOnId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), 8, 4, button.getWidth() - 16, button.getHeight() - 8,
                      juce::Justification::centred, 1, 0.0f);
}

void lookAndFeelTubeforge::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOverButton,
                                             bool isButtonDown)
{
    // True also counts focus held by a child component.
    if (button.hasKeyboardFocus (true))
    {
        // The alpha of the combo box text colour scales the focus mark, so a transparent text
        // colour hides the mark too.
        const float a = button.findColour (juce::ComboBox::textColourId, false).getFloatAlpha();
        g.setColour (whiteColour.withMultipliedAlpha (a * 0.0825f));
        g.fillRect (button.getLocalBounds());
        g.setColour (whiteColour.withMultipliedAlpha (a * 0.25f));
        g.drawRect (button.getLocalBounds(), 1);
    }
    // A button 16 high gets a font of 12 and a tick width of 13.2; from 20 upward the sizes stay
    // at 15 and 16.5.
    const float fontSize = std::min (0.75f * (float) button.getHeight(), 15.0f);
    const float tickWidth = 1.1f * fontSize;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) / 2.0f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // setOpacity changes the current colour, so it has to follow setColour, which would undo it.
    if (! button.isEnabled())
        g.setOpacity (0.5f);
    // Leaves a gap after the tick box. At a tick width of 16.5 the circle starts at 4, is 0.7 of
    // that width and ends near 15.6, while the text starts at 21.
    const int textX = (int) tickWidth + 5;
    g.drawFittedText (button.getButtonText(), textX, 0, button.getWidth() - textX - 2, button.getHeight(),
                      juce::Justification::centredLeft, 10, 0.0f);
}

void lookAndFeelTubeforge::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                        bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown)
{
    const float boxSize = 0.7f * w;
    const float t = isEnabled ? ((isMouseOverButton || isButtonDown) ? 1.1f : 0.5f) : 0.3f;
    // A circle no larger than this is left out, though the tick is still drawn.
    if (boxSize > t)
    {
        const float top = y + (h - boxSize) / 2.0f;
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withMultipliedAlpha (0.125f), 0.0f, top,
                                                 juce::Colours::white.withMultipliedAlpha (0.25f), 0.0f, top + boxSize,
                                                 false));
        g.fillEllipse (x, top, boxSize, boxSize);
        g.setColour (juce::Colours::white.withMultipliedAlpha (0.25f + 0.25f * t));
        g.drawEllipse (x, top, boxSize, boxSize, 1.0f + 0.5f * t);
    }
    if (ticked)
    {
        g.setColour (accentColour.withMultipliedAlpha (isEnabled ? 1.0f : 0.33f));
        // The tick is designed on a 9 x 9 grid and stretched to the full w and h, so it reaches
        // beyond the circle. The transform moves the points only; the stroke thicknesses stay 2.5
        // and 1.75 at any size.
        const auto transform = juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y);
        juce::Path longStroke;
        longStroke.startNewSubPath (1.0f, 1.0f);
        longStroke.lineTo (5.0f, 7.0f);
        longStroke.lineTo (7.5f, 9.0f);
        g.strokePath (longStroke, juce::PathStrokeType (2.5f), transform);
        juce::Path shortStroke;
        shortStroke.startNewSubPath (1.0f, 7.0f);
        shortStroke.lineTo (6.0f, 1.0f);
        g.strokePath (shortStroke, juce::PathStrokeType (1.75f), transform);
    }
}

void lookAndFeelTubeforge::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // A transparent background id is the way for an editor to let its parent show through: nothing
    // is painted.
    if (editor.findColour (juce::TextEditor::backgroundColourId, false).isTransparent())
        return;
    const auto base = darkColour.withMultipliedBrightness (3.0f);
    if (auto* parent = editor.getParentComponent())
    {
        const int parentHeight = parent->getHeight();
        // Taller parents get a brighter centre: a height of 250 gives a factor of 0.7 + 1.5 = 2.2,
        // a height of 1000 gives 2.9.
        const auto centre = base.withMultipliedBrightness (0.7f * std::sqrt ((float) parentHeight / 250.0f) + 1.5f);
        // The light's centre is fixed to the middle of the parent and converted to the editor's
        // coordinates, so editors in one dialog appear lit from a common place. In a parent 400
        // wide, an editor at x = 50 gets cx = 150.
        const int cx = parent->getWidth() / 2 - editor.getX();
        const int y1 = (-editor.getY() - 40) / 3;
        const int y2 = (parentHeight - editor.getY() + 120) / 3;
        // The gradient is radial, so the distance from y1 to y2 is its radius: an editor at y = 30
        // in a parent 250 high has y1 = -23, y2 = 113 and a radius of 136.
        g.setGradientFill (juce::ColourGradient (centre, (float) cx, (float) y1, base, (float) cx, (float) y2, true));
    }
    else
    {
        g.setColour (base);
    }
    g.fillAll();
}

void lookAndFeelTubeforge::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                         const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    {
        juce::Graphics::ScopedSaveState state (g);
        ensureGenericBackground();
        // The window's address serves as the seed. It does not change while the window exists, so
        // the texture stays still from one repaint to the next.
        g.drawImageAt (*genericBackground, alert.getWidth() / 2 - genericBackground->getWidth() / 2,
                       -(int) ((juce::int64) (juce::pointer_sized_int) &alert % 100));
    }
    g.setColour (findColour (juce::AlertWindow::textColourId));
    // The text moves 64 pixels right, and its width shrinks by as much, so the right edge stays
    // where JUCE put it and the left is clear for the glyph.
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + 64, textArea.getY() + 10, textArea.getWidth() - 64,
                                              textArea.getHeight())
                            .toFloat());

    // Alert types without an icon keep the blank, which goes through the same drawing below and
    // leaves no mark.
    juce::String glyph = " ";
    switch (alert.getAlertType())
    {
        case juce::MessageBoxIconType::QuestionIcon: glyph = "?"; break;
        case juce::MessageBoxIconType::WarningIcon:
        case juce::MessageBoxIconType::InfoIcon: glyph = "!"; break;
        default: break;
    }
    // The baseline of the first glyph: 96 in a window 120 high, and never below 140 in a tall one.
    const int b = std::min (alert.getHeight() - 24, 140);
    g.setColour (juce::Colour (0x11ffffff));
    g.setFont (222.0f);
    g.drawSingleLineText (glyph, 20, b);
    // The glyph is repeated larger and fainter (alpha 17, then 7, then 4 out of 255), so the
    // copies read as a watermark behind the content.
    g.setColour (juce::Colour (0x07ffffff));
    g.setFont (422.0f);
    g.drawSingleLineText (glyph, 30, b + 30);
    g.setColour (juce::Colour (0x04ffffff));
    g.drawSingleLineText (glyph, alert.getWidth() - 130, b + 90);

    g.setColour (juce::Colours::black);
    g.drawRect (alert.getLocalBounds(), 1);
    g.setColour (juce::Colours::white);
    // The white line lies just inside the black one. The limits keep the size from going negative
    // in a window less than 2 pixels across.
    g.drawRect (1, 1, std::max (0, alert.getWidth() - 2), std::max (0, alert.getHeight() - 2), 1);
}

void lookAndFeelTubeforge::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    {
        juce::Graphics::ScopedSaveState state (g);
        ensureGenericBackground();
        // There is no seed here: a menu shows the texture from its first row.
        g.drawImageAt (*genericBackground, width / 2 - genericBackground->getWidth() / 2, 0);
        g.setColour (juce::Colour (0x55000000));
        g.fillRect (0, height - 2, width, 2);
        g.fillRect (0, height - 1, width, 1);
    }
    // Darkens the whole menu by a third, the shaded bottom rows included. The outline follows, so
    // it is not dimmed.
    g.fillAll (juce::Colour (0x55000000));
    g.setColour (juce::Colour (0x55ffffff));
    g.drawRect (0, 0, width, height, 1);
}

void lookAndFeelTubeforge::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                              bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                              const juce::String& text, const juce::String& shortcutKeyText,
                                              const juce::Drawable* icon, const juce::Colour* textColour)
{
    const float w = (float) area.getWidth();
    const float h = (float) area.getHeight();
    if (isSeparator)
    {
        // A separator has no text, tick or arrow, so the method ends here. The line falls by one
        // pixel across the width.
        g.setColour (findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (0.5f));
        g.drawLine (5.5f, h / 2.0f, w - 5.5f, h / 2.0f + 1.0f);
        return;
    }
    juce::Colour colour;
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (1, 1, area.getWidth() - 2, area.getHeight() - 2);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        // An item's own colour applies only while it is not highlighted; the highlight colour
        // takes precedence.
        colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    }
    g.setColour (colour);
    // Follows setColour for the same reason as in drawToggleButton. No later setColour intervenes,
    // so the dimming reaches the tick, the text, the shortcut and the submenu arrow.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();
    // Keeps the text inside low rows: at a height of 20 the font is at most about 15.4.
    if (font.getHeight() > h / 1.3f)
        font.setHeight (h / 1.3f);
    g.setFont (font);

    // The column kept free for an icon or tick: 25 pixels in a row 20 high.
    const int left = (5 * area.getHeight()) / 4;
    const int innerW = std::max (0, area.getWidth() - 2), innerH = std::max (0, area.getHeight() - 2);
    // In a wide row 20 high the icon area is 16 x 12 and starts 4 pixels in, so it ends at 20,
    // before the text at 25. The limits keep tiny rows from giving negative sizes.
    const juce::Rectangle<float> iconArea ((float) area.getX() + 4, (float) area.getY() + 4,
                                           (float) std::max (std::min (innerW, (innerH * 5) / 4) - 6, 0),
                                           (float) std::max (innerH - 6, 0));
    // An icon takes the place of the tick, so an item that has both shows only the icon.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const float ascent = font.getAscent();
        // The tick is scaled to the height of the font's ascent with its proportions kept, and
        // centred on the row.
        g.fillPath (tick, tick.getTransformToScaleToFit (2.0f, h / 2.0f - ascent / 2.0f, (float) left - 4.0f, ascent,
                                                         true));
    }
    g.drawFittedText (text, left, 0, area.getWidth() - left - 4, area.getHeight(), juce::Justification::centredLeft, 1);
    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut shares the text's rectangle but is aligned right, in a font of three
        // quarters the size.
        auto small = font.withHeight (font.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        g.drawText (shortcutKeyText, left, 0, area.getWidth() - left - 8, area.getHeight(),
                    juce::Justification::centredRight, true);
    }
    if (hasSubMenu)
    {
        const float arrowH = 0.6f * getPopupMenuFont().getAscent();
        // The arrow starts 0.6 of the row height from the right edge, 12 pixels in a row 20 high,
        // and points right.
        const float x = w - 0.6f * h;
        juce::Path arrow;
        arrow.addTriangle (x, h / 2 - arrowH / 2, x, h / 2 + arrowH / 2, x + 0.6f * arrowH, h / 2);
        g.fillPath (arrow);
    }
}

float lookAndFeelTubeforge::comboBrightnessFactor (const juce::Component& box)
{
    auto* parent = box.getParentComponent();
    if (parent == nullptr || parent->getHeight() <= 0)
        return 1.0f;
    // Boxes get darker further down, from 1.5 at the top of the parent towards 0.5 at its bottom:
    // y = 100 in a parent 400 high gives 1.25. The test above also rules out a division by zero.
    return 1.5f - (float) box.getY() / (float) parent->getHeight();
}

void lookAndFeelTubeforge::drawComboBox (juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                         int buttonW, int buttonH, juce::ComboBox& box)
{
    // The translucent fill comes first, then the frame, then the arrow, each lying over the one
    // before.
    g.setColour (darkColour.withMultipliedAlpha (0.7f).withMultipliedBrightness (comboBrightnessFactor (box)));
    g.fillAll();
    drawGlassFrame (g, &box, 0, width, height, false, false, 1.0f, -100.0f, 1.0f);
    drawDropDownArrow (g, &box, buttonX, buttonY, buttonW, buttonH);
}

juce::Font lookAndFeelTubeforge::getComboBoxFont (juce::ComboBox& box)
{
    // The same formula as in drawButtonText, so a combo box and a button of equal height have text
    // of equal size.
    return juce::Font (0.5f + 0.5f * (float) box.getHeight(), juce::Font::bold);
}

//======================================================================================================================
juce::TextLayout lookAndFeelTubeforge::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    // The first caret divides a tip into a bold title and a fainter body: "Gain^Sets the level"
    // shows Gain, an empty line and the rest. Later carets stay in the body, and a tip without one
    // is all title.
    const int caret = text.indexOfChar ('^');
    const auto title = caret < 0 ? text : text.substring (0, caret);
    const auto rest = caret < 0 ? juce::String() : text.substring (caret + 1);
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.append (title, juce::Font (13.0f, juce::Font::bold), colour);
    if (rest.isNotEmpty())
        s.append ("\n\n" + rest, juce::Font (13.0f), colour.withMultipliedAlpha (0.75f));
    juce::TextLayout layout;
    // The lines are balanced in length and at most 400 wide.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> lookAndFeelTubeforge::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                             juce::Rectangle<int> parentArea)
{
    // The colour has no influence on the size, so black will do for measuring.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // Room for the margins: drawTooltip starts the text at (7, 3), so the 14 and 8 added here have
    // to change together with that position.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 8.0f);
    // Inside the window the pointer is in when the tip fits there (a plug-in's editor is often a small part of the
    // screen, and a tip beside a control at its edge would run past it), else within the screen.
    // The tip is drawn at the scale of the control under the pointer (an editor the user made larger or smaller is
    // drawn scaled): the pointer and the tip's bounds are in that scale's coordinates, the screen and the window in
    // the desktop's, so these are brought to the tip's first.
    auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    const float scale = under != nullptr ? juce::Component::getApproximateScaleFactorForComponent (under) : 1.0f;
    const auto toTipScale = [scale] (juce::Rectangle<int> r)
    {
        // Written as a negation so that a NaN scale is caught as well as zero and below. A scale
        // of almost 1 leaves the rectangle free of rounding.
        if (! (scale > 0.0f) || std::abs (scale - 1.0f) < 1.0e-4f)
            return r;
        // Rounds inward, so the converted area never reaches past the real one: at scale 1.5 the
        // edges 100 and 401 become 67 and 267.
        const int left = (int) std::ceil ((float) r.getX() / scale), top = (int) std::ceil ((float) r.getY() / scale);
        const int right = (int) std::floor ((float) r.getRight() / scale), bottom = (int) std::floor ((float) r.getBottom() / scale);
        // A very small area can round to a right edge left of its left edge; the limits turn that
        // into an empty rectangle.
        return juce::Rectangle<int>::leftTopRightBottom (left, top, std::max (left, right), std::max (top, bottom));
    };
    const auto screen = toTipScale (parentArea);
    auto area = screen;
    // The window replaces the screen only if it is on the desktop, contains the pointer and has
    // room for the whole tip. When one of these fails, area stays the screen.
    if (under != nullptr)
        if (auto* top = under->getTopLevelComponent(); top != nullptr && top->isOnDesktop())
            if (const auto window = toTipScale (top->getScreenBounds()).getIntersection (screen);
                window.contains (screenPos) && window.getWidth() >= w && window.getHeight() >= h)
                area = window;
    // The tip goes to the side with more room: with the centre at 500, a pointer at 600 and w =
    // 200, it starts at 388 and ends 12 pixels before the pointer.
    const int x = screenPos.x > area.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > area.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6;
    // The offsets alone can still cross an edge, so the rectangle is pushed back inside the area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (area);
}

void lookAndFeelTubeforge::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The marker is removed wherever it occurs, in upper or lower case, before the text is laid
    // out.
    const auto shown = text.replace ("<BETA>", "", true);
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
    layoutTooltipText (shown, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> (7.0f, 3.0f, (float) width, (float) height));
}

//======================================================================================================================
void lookAndFeelTubeforge::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                               const juce::String& filename, juce::Image* icon,
                                               const juce::String& fileSizeDescription, const juce::String&,
                                               bool isDirectory, bool isItemSelected, int,
                                               juce::DirectoryContentsDisplayComponent&)
{
    if (isItemSelected)
        g.fillAll (findColour (juce::DirectoryContentsDisplayComponent::highlightColourId));
    g.setColour (juce::Colours::black);
    const juce::Rectangle<float> iconArea (2.0f, 2.0f, 28.0f, (float) height - 4.0f);
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    if (icon != nullptr && icon->isValid())
    {
        g.drawImageWithin (*icon, 2, 2, 28, height - 4, placement);
    }
    else if (auto* d = isDirectory ? getDefaultFolderImage() : getDefaultDocumentFileImage())
    {
        d->drawWithin (g, iconArea, placement, 1.0f);
    }
    // A selected row takes its text colour from the member, so changing the list's text id does
    // not affect it.
    const auto text = isItemSelected ? highlightTextColour
                                     : findColour (juce::DirectoryContentsDisplayComponent::textColourId);
    g.setColour (text);
    g.setFont (0.7f * (float) height);
    // Only files in a wide list get a size column. At a width of 600 the name runs from 32 to 510
    // and the size from there to 592; directories use the full row for the name.
    if (width > 450 && ! isDirectory)
    {
        const int sizeX = juce::roundToInt ((float) width * 0.85f);
        g.drawFittedText (filename, 32, 0, sizeX - 32, height, juce::Justification::centredLeft, 1);
        g.setFont (0.5f * (float) height);
        g.setColour (text.withMultipliedAlpha (0.66f));
        g.drawFittedText (fileSizeDescription, sizeX, 0, width - sizeX - 8, height, juce::Justification::centredRight, 1);
    }
    else
    {
        g.drawFittedText (filename, 32, 0, width - 32, height, juce::Justification::centredLeft, 1);
    }
}

juce::Button* lookAndFeelTubeforge::createFileBrowserGoUpButton()
{
    auto* button = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);
    juce::Path arrowPath;
    // The line runs from y = 100 to y = 0, so the arrow points up.
    arrowPath.addArrow ({ 50.0f, 100.0f, 50.0f, 0.0f }, 40.0f, 100.0f, 50.0f);
    juce::DrawablePath arrowImage;
    arrowImage.setFill (accentColour.withMultipliedAlpha (0.75f));
    arrowImage.setPath (arrowPath);
    // setImages makes its own copy of the drawable, so the local one may go out of scope. The
    // button itself belongs to the caller.
    button->setImages (&arrowImage);
    return button;
}

void lookAndFeelTubeforge::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                       juce::DirectoryContentsDisplayComponent* fileList,
                                                       juce::FilePreviewComponent* preview,
                                                       juce::ComboBox* currentPathBox, juce::TextEditor* filenameBox,
                                                       juce::Button* goUpButton)
{
    // Margins of 8 on both sides. A browser 616 wide gives 600, and with a preview that takes 200
    // at x = 408, leaving w = 396.
    const int fullWidth = browser.getWidth() - 16;
    int w = fullWidth;
    if (preview != nullptr)
    {
        const int previewWidth = fullWidth / 3;
        // The width and position are set here, but the preview keeps the height it already has.
        preview->setBounds (8 + fullWidth - previewWidth, 0, previewWidth, preview->getHeight());
        w = fullWidth - previewWidth - 4;
    }
    if (currentPathBox != nullptr)
        currentPathBox->setBounds (8, 4, w - 56, 22);
    if (goUpButton != nullptr)
        goUpButton->setBounds (w - 42, 4, 50, 22);
    int rowY = 30;
    // The list type is not itself a Component, so a cast is needed. If it gives null, the file
    // name row moves up to 30.
    if (auto* listAsComponent = dynamic_cast<juce::Component*> (fileList))
    {
        // In a browser 400 high the list runs from 30 to 370, and the file name box takes 374 to
        // 396 below it.
        listAsComponent->setBounds (8, 30, fullWidth, browser.getHeight() - 60);
        rowY = listAsComponent->getBottom() + 4;
    }
    if (filenameBox != nullptr)
        filenameBox->setBounds (58, rowY, fullWidth - 50, 22);
}

//======================================================================================================================
void lookAndFeelTubeforge::drawLinearSliderThumb (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float minSliderPos, float maxSliderPos,
                                                  const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    using S = juce::Slider;
    // Two pixels less than the thumb radius leave room for the outline, which is drawn centred on
    // the edge of the ball.
    const float r = (float) getSliderThumbRadius (slider) - 2.0f;
    const auto k = accentColour.withMultipliedAlpha (slider.isEnabled() ? 1.0f : 0.33f);
    float t = slider.isEnabled() ? 0.8f : 0.3f;
    // Only sliders with a single value light up under the pointer; t feeds both the width and the
    // alpha of the outline.
    if ((style == S::LinearHorizontal || style == S::LinearVertical)
        && slider.isMouseOverOrDragging())
        t += 0.4f;

    auto ball = [&] (float cx, float cy) {
        // A ball no wider than t is not drawn: a thumb radius of 2 gives r = 0 and no ball. The
        // negated form also rejects NaN.
        if (! (2.0f * r > t))
            return;
        g.setGradientFill (juce::ColourGradient (
            juce::Colours::white.interpolatedWith (accentColour, 0.5f).withMultipliedAlpha (0.25f), 0.0f, cy - r,
            juce::Colours::black.interpolatedWith (accentColour, 0.5f).withMultipliedAlpha (0.25f), 0.0f, cy + r, false));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        // The second factor carries the 0.33 of a disabled slider over to the white outline.
        g.setColour (juce::Colours::white.withMultipliedAlpha (0.25f + 0.5f * t).withMultipliedAlpha (k.getFloatAlpha()));
        g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 1.0f + 0.5f * t);
    };
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    auto horizontalPointers = [&] {
        // The minimum's pointer is placed upward from the middle line and the maximum's downward.
        // With y = 0, a height of 40 and r = 8 they take 4 to 20 and 20 to 36; the limits apply
        // when the slider is too low for that.
        drawGlassPointer (g, minSliderPos - std::min (0.4f * fh, r), std::max (fy + fh / 2 - 2 * r, 0.0f), 2 * r, k, t, 2);
        drawGlassPointer (g, maxSliderPos - r, std::min (fy + fh / 2, fy + fh - 2 * r), 2 * r, k, t, 4);
    };
    auto verticalPointers = [&] {
        // The same arrangement turned: the minimum's pointer lies left of the middle, the
        // maximum's right of it.
        drawGlassPointer (g, std::max (fx + fw / 2 - 2 * r, 0.0f), minSliderPos - r, 2 * r, k, t, 1);
        drawGlassPointer (g, std::min (fx + fw / 2, fx + fw - 2 * r), maxSliderPos - std::min (0.4f * fw, r), 2 * r, k,
                          t, 3);
    };
    // In the three-value styles the ball comes first, so the pointers lie over it where they meet.
    // Styles not named here, such as bars, get no thumb.
    switch (style)
    {
        case S::LinearHorizontal: ball (sliderPos, fy + fh / 2); break;
        case S::LinearVertical: ball (fx + fw / 2, sliderPos); break;
        case S::ThreeValueHorizontal: ball (sliderPos, fy + fh / 2); horizontalPointers(); break;
        case S::TwoValueHorizontal: horizontalPointers(); break;
        case S::ThreeValueVertical: ball (fx + fw / 2, sliderPos); verticalPointers(); break;
        case S::TwoValueVertical: verticalPointers(); break;
        default: break;
    }
}

juce::Label* lookAndFeelTubeforge::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new sliderLabelCompTubeforge();
    label->setJustificationType (juce::Justification::centred);
    // In the bar styles the text box lies on top of the bar, so the label is transparent and its
    // editor background 70 percent opaque; otherwise the value would hide the bar.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar
                     || slider.getSliderStyle() == juce::Slider::LinearBarVertical;
    const auto text = slider.findColour (juce::Slider::textBoxTextColourId, false);
    const auto background = slider.findColour (juce::Slider::textBoxBackgroundColourId, false);
    const auto outline = slider.findColour (juce::Slider::textBoxOutlineColourId, false);
    label->setColour (juce::Label::textColourId, text);
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    label->setColour (juce::Label::outlineColourId, outline);
    // The TextEditor ids are for the editor that a label opens while its text is being changed;
    // the Label ids cover the resting state.
    label->setColour (juce::TextEditor::textColourId, text);
    label->setColour (juce::TextEditor::backgroundColourId, background.withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, outline);
    return label;
}

juce::Button* lookAndFeelTubeforge::createDocumentWindowButton (int buttonType)
{
    // JUCE expects a raw pointer that the window then owns, so the ownership is released here.
    return glassWindowButton::create (buttonType).release();
}
} // namespace tubeforge
