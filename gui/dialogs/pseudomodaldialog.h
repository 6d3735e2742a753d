#pragma once
// The base of every in-editor dialog. A dialog is not a modal window of the operating system: it lies inside its
// parent (as a rule the editor) on a dimming overlay that catches every click meant for what lies beneath, with a
// title bar above it and a bar of one to three buttons below it (24 pixels each). Without a parent it makes a small
// window of its own. When the user answers, the dialog sends one named message to its listener ("Done", or
// "jControl" with the chosen button's value) and closes: it hides at once and is deleted later on the message thread,
// never inside its own mouse handler. The caller never waits: it creates the dialog, fills and sizes it, and
// receives the answer later through `say`. Message thread only.

#include "framework/genericlistener.h"
#include "gui/dialogs/dialogoverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tubeforge
{
class jpseudomodaldialog;

class jpseudomodaldialogtitlebar : public juce::Component
{
public:
    jpseudomodaldialogtitlebar (const juce::String& title, bool ownsWindow);

    void setTitle (const juce::String& t);
    const juce::String& getTitle() const { return title; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    juce::String title;
    bool ownsWindow;
    juce::Point<int> dragStartMouse, dragStartWindow;
};

class jpseudomodaldialogbuttonbar : public juce::Component
{
public:
    jpseudomodaldialogbuttonbar (jpseudomodaldialog* dialog, const juce::String& label1, const juce::String& value1,
                                 const juce::String& label2, const juce::String& value2, const juce::String& label3,
                                 const juce::String& value3);

    int getButtonCount() const { return buttonCount; }
    juce::String getLabel (int index) const { return labels[index]; }
    // The button hovered now (0-based), or -1.
    int getHoveredButton() const;
    // The button whose area holds x (as hovering decides), and the value a press at x sends.
    int buttonForHover (int x) const;
    juce::String valueForPress (int x) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    juce::Rectangle<int> buttonArea (int index) const;

    jpseudomodaldialog* dialog;
    bool hovered[3] = { false, false, false };
    juce::String labels[3], values[3];
    int buttonCount;
};

class jpseudomodaldialog : public juce::Component
{
public:
    static constexpr int barHeight = 24;
    static constexpr int closeCommand = 999;

    // Builds and shows the dialog at once (over parent, or in a window of its own when parent is null). An empty
    // label1 becomes "DONE"; label3 set makes three buttons, else label2 set two, else one.
    jpseudomodaldialog (juce::Component* parent, genericlistener* listener, const juce::String& title,
                        const juce::String& label1 = {}, const juce::String& value1 = {},
                        const juce::String& label2 = {}, const juce::String& value2 = {},
                        const juce::String& label3 = {}, const juce::String& value3 = {}, bool alwaysOnTop = true);
    ~jpseudomodaldialog() override;

    // Hooks around the answer: before the listener receives it (dialogs with fields use their fields here) and after.
    virtual void beforeSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3);
    virtual void afterSend (const juce::String& name, juce::var value1, juce::var value2, juce::var value3);
    // The standard bounds: 90 % of the parent's width, 500 high, centred.
    virtual void updateLayout();
    // The answer of a one-button bar and of a click beside the dialog: "Done".
    virtual void defaultButtonPressed();
    // Runs just before a deferred close sends its message.
    virtual void aboutToClose();
    // Closes later (from inside the dialog's own callbacks or timers): sends message, or "Done" when it is empty.
    virtual void closeAsync (const juce::String& message);

    // Sends the answer (nothing for an empty name or without listener) and closes: the dialog, its bars and its
    // overlay hide at once and are deleted asynchronously. Callers touch none of them afterwards.
    void sayAndClose (const juce::String& name, juce::var value1 = {}, juce::var value2 = {}, juce::var value3 = {});
    // Sends a message without closing.
    void sayToListener (const juce::String& name, juce::var value1 = {}, juce::var value2 = {}, juce::var value3 = {});
    // Closes without sending anything (the parent went away).
    void discardAsync();
    bool isClosing() const { return closing; }

    void centreInParent (int width, int height);
    void fitToChildren (bool resetChildColours);
    void setTitle (const juce::String& title);
    // The part of the parent that can be seen, in the parent's coordinates (the area the overlay covers).
    juce::Rectangle<int> getParentArea() const;
    int getParentHeight() const;
    void setOverlayInvisible();
    void setOverlayColour (juce::Colour colour);

    // A dialog opened by a press: the press that would complete a double-click there (within the system's
    // double-click time and a few pixels of the point, on the screen) is swallowed, so that a player who
    // double-clicks out of habit neither closes the dialog again nor picks what lies under the pointer.
    void swallowTheClickCompleting (juce::Point<int> screenPoint);

    jInvisibleComponent* getOverlay() const { return overlay; }
    jpseudomodaldialogtitlebar* getTitleBar() const { return titleBar; }
    jpseudomodaldialogbuttonbar* getButtonBar() const { return buttonBar; }
    bool hasOwnWindow() const { return ownsWindow; }

    void resized() override;
    void moved() override;
    void handleCommandMessage (int commandId) override;
    // Escape answers as a click beside the dialog does (its default answer); other keys go on to the parent.
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void placeBars();
    void close();

    // After every click on the dialog or its bars the keys go to the dialog again, unless a part of it took them:
    // a click on a part that wants no keys, or one that rebuilt the part it landed on, leaves the keys nowhere, and
    // Escape would no longer reach the dialog.
    struct keyKeeper : public juce::MouseListener
    {
        explicit keyKeeper (jpseudomodaldialog& d) : dialog (d) {}
        void mouseUp (const juce::MouseEvent&) override;
        jpseudomodaldialog& dialog;
    };
    void takeKeysBackUnlessAPartHasThem();
    keyKeeper keeper { *this };

    jInvisibleComponent* overlay = nullptr;
    jpseudomodaldialogtitlebar* titleBar = nullptr;
    jpseudomodaldialogbuttonbar* buttonBar = nullptr;
    juce::String pendingCloseMessage;
    bool ownsWindow = false;
    bool closing = false;
    juce::Component* parent;
    genericlistener* listener;
};
} // namespace tubeforge
