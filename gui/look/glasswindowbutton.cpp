/*
 * Supplies title-bar buttons that are drawn entirely from paths and gradients. The factory picks a
 * colour and two symbol shapes for a button type, and painting chooses between the shapes by the
 * toggle state. Shapes may use any units, since painting scales them to the ball.
 */
#include "gui/look/glasswindowbutton.h"

namespace tubeforge
{
glassWindowButton::glassWindowButton (const juce::String& name, juce::Colour colour, const juce::Path& normal,
                                      const juce::Path& toggled)
    : juce::Button (name), buttonColour (colour), normalShape (normal), toggledShape (toggled)
{
}

std::unique_ptr<glassWindowButton> glassWindowButton::create (int buttonType)
{
    juce::Path shape;
    switch (buttonType)
    {
        case juce::DocumentWindow::closeButton:
            shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
            shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.35f);
            return std::make_unique<glassWindowButton> ("close", juce::Colour (0xff660000), shape, shape);
        case juce::DocumentWindow::minimiseButton:
            shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
            return std::make_unique<glassWindowButton> ("minimise", juce::Colour (0xffaa8811), shape, shape);
        case juce::DocumentWindow::maximiseButton:
        {
            shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, 0.25f);
            shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, 0.25f);
            juce::Path boxes;
            boxes.startNewSubPath (45.0f, 100.0f);
            boxes.lineTo (0.0f, 100.0f);
            boxes.lineTo (0.0f, 0.0f);
            boxes.lineTo (100.0f, 0.0f);
            boxes.lineTo (100.0f, 45.0f);
            // The second box starts at (45, 45), just where the open outline of the first one
            // ends, so it seems to lie in front. The outline is then converted to a stroked shape
            // because paintButton fills its symbols.
            boxes.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
            juce::Path toggled;
            juce::PathStrokeType (30.0f).createStrokedPath (toggled, boxes);
            return std::make_unique<glassWindowButton> ("maximise", juce::Colour (0xff119911), shape, toggled);
        }
        // Callers have to expect null for an unknown type.
        default: return nullptr;
    }
}

float glassWindowButton::currentAlpha (bool isMouseOverButton) const
{
    // The factors multiply: a disabled button has 0.5 under the mouse and 0.4 away from it.
    return (isMouseOverButton ? 1.0f : 0.8f) * (isEnabled() ? 1.0f : 0.5f);
}

void glassWindowButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const float alpha = currentAlpha (isMouseOverButton);
    // The ball takes 80 percent of the shorter side. A button 20 wide and 30 high gives d = 20, x
    // = 2, y = 7 and a diameter of 16, which leaves 7 pixels above and below.
    const float d = (float) std::min (getWidth(), getHeight());
    float x = 0.1f * d;
    float y = (float) std::abs (getWidth() - getHeight()) / 2.0f + 0.1f * d;
    float diam = 0.8f * d;
    g.setGradientFill (juce::ColourGradient (juce::Colour::greyLevel (0.9f).withAlpha (alpha), 0.0f, y + diam,
                                             juce::Colour::greyLevel (0.6f).withAlpha (alpha), 0.0f, y, false));
    g.fillEllipse (x, y, diam, diam);
    // Shrinking by 2 pixels all round leaves the grey disc visible as a ring around the ball.
    x += 2.0f;
    y += 2.0f;
    diam -= 4.0f;
    juce::LookAndFeel_V2::drawGlassSphere (g, x, y, diam, buttonColour.withAlpha (alpha), 1.0f);
    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.setColour (juce::Colours::black.withAlpha (0.6f * alpha));
    // The symbol fills the middle 40 percent of the ball, with 30 percent free on each side, and
    // keeps its proportions.
    g.fillPath (shape, shape.getTransformToScaleToFit (x + 0.3f * diam, y + 0.3f * diam, 0.4f * diam, 0.4f * diam, true));
}
} // namespace tubeforge
