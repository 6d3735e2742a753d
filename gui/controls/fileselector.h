#pragma once
// jControlFileSelector: a button-like field that opens a file choice when clicked (the in-editor tree of a folder of
// the data folder with a wildcard, fileselectordialog.h), or the
// profile browser in profile mode. While the choice is open the control is its listener: a chosen file becomes the
// control's value and is said to its panel; other messages and questions are passed on to the panel.

#include "framework/genericlistener.h"
#include "gui/controls/control.h"

#include <functional>
#include <memory>

namespace tubeforge
{
class jSimpleArchive;
class jControlPanel;

class jControlFileSelector : public jControl, public genericlistener
{
public:
    // What a click opens: the folder, the current file, the wildcard, the parent for the dialog and the listener
    // (this control). The returned object is kept until the next click; it closes itself when told to
    // (closeChoice). The default opens an asynchronous file chooser and says "file" with the choice.
    struct choiceRequest
    {
        juce::String folder, currentFile, wildcard;
        juce::Component* parent = nullptr;
        genericlistener* listener = nullptr;
        bool profileMode = false;
        int enforcedRouting = -1;
    };
    struct openChoice
    {
        virtual ~openChoice() = default;
        virtual void close() {}
    };
    using choiceOpener = std::function<std::shared_ptr<openChoice> (const choiceRequest&)>;
    static choiceOpener fileChoiceOpener;     // the file-choice dialog
    static choiceOpener profileChoiceOpener;  // the profile browser (none installed: a click does nothing)

    jControlFileSelector();

    void setBackgroundImage (juce::Image image);
    void setChoice (const juce::String& folder, const juce::String& wildcard, bool closeOnChoice, bool profileMode,
                    int enforcedRouting);
    const choiceRequest& getLastRequest() const { return lastRequest; }
    bool hasOpenChoice() const { return current != nullptr; }

    static jControl* build (jControlPanel& panel, jSimpleArchive* archive, juce::XmlElement& e);

    void resized() override;
    void renderFace() override;
    void controlMouseDown (const juce::MouseEvent& e) override;

    // As the open choice's listener.
    void say (const juce::String& name, const juce::var& v1 = {}, const juce::var& v2 = {},
              const juce::var& v3 = {}) override;
    juce::var ask (const juce::String& name, const juce::var& v1 = {}, const juce::var& v2 = {},
                   const juce::var& v3 = {}) override;

private:
    void takeChoice (const juce::var& file);

    juce::Image backgroundImage;
    std::unique_ptr<juce::Image> cachedBackground;
    juce::String folder, wildcard { "*" };
    bool closeOnChoice = true;
    bool profileMode = false;
    int enforcedRouting = -1;
    choiceRequest lastRequest;
    std::shared_ptr<openChoice> current;
};
// A choice that is an in-editor dialog (a pseudo-modal dialog): closed when the selector asks, and quietly, without
// telling the selector, when the selector goes away with it open.
template <class Dialog>
struct dialogChoice : jControlFileSelector::openChoice
{
    juce::Component::SafePointer<Dialog> dialog;
    ~dialogChoice() override
    {
        if (dialog != nullptr && ! dialog->isClosing())
            dialog->discardAsync();
    }
    void close() override
    {
        if (dialog != nullptr && ! dialog->isClosing())
            dialog->closeAsync ({});
    }
};
} // namespace tubeforge
