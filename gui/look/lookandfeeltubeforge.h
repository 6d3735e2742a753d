#pragma once
// The editor's one visual style: a dark warm-grey chassis with amber lettering, glass bevels over buttons and combo
// boxes, a textured background behind panels, dialogs and popup menus, two-part tooltips (a bold title, then a
// lighter explanation after "^"). It becomes JUCE's default look and feel (`installAsDefault`); every component
// without a look and feel of its own draws with it. Message thread only.

#include "gui/look/palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge
{
class jSimpleArchive;

// The combo-box arrow (a down-pointing triangle in the component's ComboBox::textColourId, fading toward its tip
// side); component may be null (the default look and feel's colour then). y is ignored: the triangle is placed
// from the top of the drawing area.
void drawDropDownArrow (juce::Graphics& g, juce::Component* component, int x, int y, int width, int height);

class lookAndFeelTubeforge : public juce::LookAndFeel_V2
{
public:
    lookAndFeelTubeforge();
    ~lookAndFeelTubeforge() override;

    // Makes one shared instance JUCE's default look and feel (once per process; later calls do nothing). The
    // instance lives until the process ends.
    static void installAsDefault();

    // Renders the panel background of the given size into cache (reallocated when the size changes, redrawn on
    // every call): the background texture unscaled, its horizontal centre on the panel's, shifted up by
    // seed mod 100 pixels so that panels of equal size show different slices. With shadeBottomEdge the last two
    // rows are darkened (the last one twice).
    void drawGenericBackground (std::unique_ptr<juce::Image>& cache, juce::pointer_sized_int seed, int width,
                                int height, bool shadeBottomEdge);

    // The background texture: read once from the GUI archive ("generic_background.jpg"); while no GUI archive is
    // open (and when the archive has no texture) a texture of our own made from the base colour stands in.
    const juce::Image& genericBackgroundImage();
    bool isGenericBackgroundPlaceholder() const { return genericBackgroundIsPlaceholder; }

    // The archive the texture is read from; by default the data folder's GUI archive. Tests point it elsewhere.
    void setArchiveSource (std::function<jSimpleArchive*()> source);

    // The palette (see palette.h).
    juce::Colour baseColour, darkColour, blackColour, whiteColour, accentColour, highlightColour, highlightTextColour;

    //==================================================================================================================
    // Scroll bars
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 12; }

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOverButton, bool isButtonDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    // Text editors, alert boxes
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override { return juce::Font (14.0f); }

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    // Tooltips: the text up to the first "^" is the bold title, the rest a lighter explanation after an empty line.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // File browser
    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    // Sliders
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle,
                                juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Window title bars: glass balls (close 4, minimise 1, maximise 2); null for any other type.
    juce::Button* createDocumentWindowButton (int buttonType) override;

    // The two-part tooltip text laid out for a colour (shared by the bounds and the painting).
    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    // The fill factor of a combo box: lighter near the top of its parent, darker near the bottom.
    static float comboBrightnessFactor (const juce::Component& box);

private:
    void ensureGenericBackground();

    std::unique_ptr<juce::Image> genericBackground;
    bool genericBackgroundIsPlaceholder = false;
    std::function<jSimpleArchive*()> archiveSource;
};
} // namespace tubeforge
