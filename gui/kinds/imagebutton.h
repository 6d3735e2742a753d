#pragma once
// jControlDropDown: an image button (a picture of the panel's archive, or a coloured square with a drop-down arrow)
// that lights up under the mouse and, 50 ms after a press, says the value of its binding to its panel, which acts
// on it (opens a menu, for example).

#include "gui/controls/control.h"

#include <memory>

namespace tubeforge
{
class jControlDropDown : public jControl
{
public:
    static constexpr int sayTimer = 999;

    void setLook (int width, int height, juce::Colour colour, bool glass);
    void setImage (const juce::Image* image);
    bool isPressed() const { return pressed; }
    bool isGenerated() const { return generated; }

    void resized() override;
    void moved() override;
    void renderFace() override;
    void timerCallbackOther (int id) override;
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseExit (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    void generateImage();

    juce::Image image;
    bool generated = true;
    int lookWidth = 22, lookHeight = 22;
    juce::Colour colour { 0x00000000 };
    bool glass = true;
    bool hovered = false, pressed = false, sayPending = false;
    std::unique_ptr<juce::Image> glassImage;
};
} // namespace tubeforge
