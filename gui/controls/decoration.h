#pragma once
// jControlDecoration: a fixed picture on a panel (a plate, a logo, a status picture) with an adjustable opacity.
// Bound to a name it is also a click area: it brightens under the mouse, flashes brighter when clicked and says its
// value 250 ms after the last click.

#include "gui/controls/control.h"

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlDecoration : public jControl
{
public:
    static constexpr int flashTimerId = 999;
    static constexpr int flashMs = 250;

    jControlDecoration();

    void setImage (juce::Image image);
    void setOpacity (float opacity);
    bool isBound() const { return getMapName (0).isNotEmpty(); }
    bool isHovered() const { return hovered; }
    bool isPressed() const { return pressed; }

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void renderFace() override;
    void timerCallbackOther (int id) override;
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseExit (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    juce::Image image;
    float opacity = 1.0f;
    bool hovered = false;
    bool pressed = false;
};
} // namespace tubeforge
