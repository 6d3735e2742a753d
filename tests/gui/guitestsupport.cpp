/*
 * Gives the GUI tests pictures on disk, exact pixel reads and input on a real top-level window.
 * The window's mouse methods all end in sendMouseEvent, which hands the event to the peer;
 * chooseWithKeys sends its key presses to a peer likewise.
 */
#include "guitestsupport.h"

#include "gui/look/lookandfeeltubeforge.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

namespace tubeforge::test
{
namespace
{
// Every GUI test draws with the program's look and feel.
class lookAndFeelEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { lookAndFeelTubeforge::installAsDefault(); }
};

// GoogleTest owns and deletes the environment; the variable is there so that the registration runs
// during static initialisation.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment (new lookAndFeelEnvironment());
} // namespace

juce::File screenshotFolder()
{
    const juce::File folder (TUBEFORGE_GUI_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File writePng (const juce::Image& image, const juce::String& name)
{
    auto file = screenshotFolder().getChildFile (name + ".png");
    // JUCE's output stream starts at the end of an existing file, so without this the new picture
    // would be appended to an old one.
    file.deleteFile();
    juce::PNGImageFormat png;
    bool written = false;
    if (auto out = file.createOutputStream())
        written = png.writeImageToStream (image, *out);
    EXPECT_TRUE (written) << "could not write " << file.getFullPathName();
    return file;
}

juce::Image snapshot (juce::Component& component, const juce::String& name, float scale)
{
    // An opaque component is rendered without an alpha channel, while storedPixel needs four bytes
    // a pixel.
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale)
                     .convertedToFormat (juce::Image::ARGB);
    writePng (image, name);
    return image;
}

juce::uint32 storedPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto* p = data.getPixelPointer (x, y);
    // On a little-endian machine the bytes lie as blue, green, red, alpha: 80 40 20 ff reads as
    // 0xff204080.
    return ((juce::uint32) p[3] << 24) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[1] << 8) | p[0];
}

testWindow::testWindow (int width, int height) : root (std::make_unique<juce::Component>())
{
    root->setOpaque (true);
    root->setBounds (0, 0, width, height);
    // The peer exists only from here on; before this call peer() returns null.
    root->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    root->setVisible (true);
    pumpMessages (10);
}

testWindow::~testWindow()
{
    root->removeFromDesktop();
    pumpMessages (0);
}

void sendMouseEvent (juce::ComponentPeer& peer, juce::Point<int> p, juce::ModifierKeys buttons)
{
    // One clock serves all windows and tests, so event times never run backwards. Two successive
    // clicks have their presses 150 ms apart.
    static juce::int64 time = 1000;
    time += 50;
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), buttons,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void testWindow::send (juce::Point<int> p, juce::ModifierKeys modifiers)
{
    auto* target = peer();
    // A failed assertion leaves only this method; the calling test runs on.
    ASSERT_NE (target, nullptr);
    sendMouseEvent (*target, p, modifiers);
}

void testWindow::mouseMove (juce::Point<int> p) { send (p, juce::ModifierKeys()); }
void testWindow::mouseDown (juce::Point<int> p, juce::ModifierKeys buttons) { send (p, buttons); }
void testWindow::mouseUp (juce::Point<int> p) { send (p, juce::ModifierKeys()); }

void testWindow::click (juce::Point<int> p)
{
    mouseMove (p);
    mouseDown (p);
    mouseUp (p);
}
bool chooseWithKeys (juce::ComponentPeer& peer, juce::ComboBox& list, const juce::String& item)
{
    int target = -1;
    for (int i = 0; i < list.getNumItems(); ++i)
        if (list.getItemText (i) == item)
            target = i;
    if (target < 0)
        return false;
    list.grabKeyboardFocus();
    // The bound allows one press more than the list has items, enough to go from no selection (-1)
    // to the last item, and ends the loop when keys have no effect.
    for (int step = 0; step <= list.getNumItems() && list.getSelectedItemIndex() != target; ++step)
    {
        const bool down = list.getSelectedItemIndex() < target;
        peer.handleKeyPress (juce::KeyPress (down ? juce::KeyPress::downKey : juce::KeyPress::upKey, {}, 0));
        pumpMessages (5);
    }
    pumpMessages (20);
    return list.getSelectedItemIndex() == target;
}
} // namespace tubeforge::test
