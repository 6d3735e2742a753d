#pragma once
// jControlTextDisplay: a read-out field. It shows the bound value as text (or one text of a list picked by an
// integer value) on a dark glass pane, shortens paths of impulse responses and other audio files to readable names,
// fits long texts by squeezing them and fading their left end, and can say a command when clicked.

#include "gui/controls/control.h"

#include <memory>

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

// The readable name of a file path: "cabs.sa/Green 4x12.wav" becomes "cabs: Green 4x12"; in library form
// "Green 4x12^Part of the \"cabs\" library." (a bubble's title and explanation).
juce::String shortenFileName (const juce::String& path, bool libraryForm);

class jControlTextDisplay : public jControl
{
public:
    jControlTextDisplay();

    void setBackgroundImage (juce::Image image);
    void setCentred (bool centred);
    void setFont (juce::Colour colour, double size, juce::Typeface::Ptr typeface, float horizontalScale, bool bold);
    void setBackgroundAmount (double amount);
    void setCommand (const juce::String& command, bool doubleClick);
    void setTextList (const juce::StringArray& texts);

    // The text the display shows for its value (list entry or value, shortened).
    juce::String getShownText() const;

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void resized() override;
    void renderFace() override;
    bool isDisplayOnly() override { return command.isEmpty(); }
    bool followsSiblingChanges() override { return true; }
    void controlMouseMove (const juce::MouseEvent& e) override;
    void controlMouseDown (const juce::MouseEvent& e) override;
    void controlMouseDoubleClick (const juce::MouseEvent& e) override;

private:
    juce::Image backgroundImage;
    std::unique_ptr<juce::Image> cachedBackground;
    bool generatedBackground = false;
    double backgroundAmount = 1.0;
    juce::Typeface::Ptr typeface;
    juce::StringArray texts;
    float horizontalScale = 1.0f;
    bool bold = true;
    juce::Colour textColour { 0xff000000 };
    double fontSize = 12.0;
    juce::Font font;
    juce::String command;
    bool doubleClickCommand = true;
};
} // namespace tubeforge
