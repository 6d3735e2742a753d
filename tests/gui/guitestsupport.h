#pragma once
// Helpers of the GUI tests: snapshots of components written as PNG files under the build folder
// (build/gui-screenshots/NAME.png, to look at), a window on the (virtual) desktop, and mouse events delivered through
// that window's peer, so that they reach whichever component lies under the point as a real click would.
//
// The program runs under a virtual X server (CTest starts it with tests/support/virtualdisplay.sh); the look and feel is the program's default
// for every test.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tubeforge::test
{
// Where snapshots go: <build>/gui-screenshots (created on demand).
juce::File screenshotFolder();

// Renders the component (with its children) at the given scale and writes it as NAME.png into the screenshot
// folder. Returns the rendered image (ARGB). Fails the current test when the file cannot be written.
juce::Image snapshot (juce::Component& component, const juce::String& name, float scale = 1.0f);

// Writes an image as NAME.png into the screenshot folder; returns the file.
juce::File writePng (const juce::Image& image, const juce::String& name);

// A top-level window of the given size on the desktop, holding content components at its origin.
class testWindow
{
public:
    testWindow (int width, int height);
    ~testWindow();

    juce::Component& content() { return *root; }
    juce::ComponentPeer* peer() const { return root->getPeer(); }

    // Mouse events at a point of the content (content coordinates), delivered through the peer.
    void mouseMove (juce::Point<int> p);
    void mouseDown (juce::Point<int> p, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void mouseUp (juce::Point<int> p);
    void click (juce::Point<int> p);

private:
    void send (juce::Point<int> p, juce::ModifierKeys modifiers);

    std::unique_ptr<juce::Component> root;
};

// One mouse event through a peer, at a point in the peer's coordinates; buttons held as given (none: a move or a
// release). Times increase by 50 ms per event.
void sendMouseEvent (juce::ComponentPeer& peer, juce::Point<int> p, juce::ModifierKeys buttons);

// Chooses the list item of that text as a user does with the keyboard: focuses the list and presses the arrow keys
// through the peer, one at a time, letting each change reach the list's listeners. False when the list holds no
// such item or the keys do not reach it.
bool chooseWithKeys (juce::ComponentPeer& peer, juce::ComboBox& list, const juce::String& item);

// The colour of a pixel as stored (premultiplied bytes), as 0xAARRGGBB.
juce::uint32 storedPixel (const juce::Image& image, int x, int y);

// The first component of that type below root (depth first), or null.
template <typename T>
T* findChild (juce::Component& root)
{
    for (auto* c : root.getChildren())
    {
        if (auto* found = dynamic_cast<T*> (c))
            return found;
        if (auto* inner = findChild<T> (*c))
            return inner;
    }
    return nullptr;
}
} // namespace tubeforge::test
