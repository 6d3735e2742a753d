#pragma once
// jControlFSlaunch: a button with a folder icon that opens a folder below the data folder in the system's file
// browser, optionally after showing what the folder is for. Only a folder that exists is opened, and the opener
// gets it as one argument (no shell is involved).

#include "gui/controls/control.h"

#include <functional>

namespace tubeforge
{
class jControlFSlaunch : public jControl
{
public:
    void setTexts (const juce::String& relativePath, const juce::String& message);

    // The folder a click opens: the data folder's child at the relative path.
    juce::File getTarget() const;
    // The program and arguments that open a folder: "xdg-open" and the folder's full path.
    static juce::StringArray openerCommand (const juce::File& folder);
    // Opens the target when it is an existing folder (through the opener below); false otherwise, after telling
    // the user that the folder does not exist.
    bool launch();

    // What starts the opener (tests replace it); by default a child process with the argument vector.
    static std::function<bool (const juce::StringArray&)> runOpener;

    void resized() override;
    void renderFace() override;
    void controlMouseDown (const juce::MouseEvent& e) override;

private:
    juce::String relativePath, message;
    juce::Image face;
    std::unique_ptr<juce::Image> glass;
};
} // namespace tubeforge
