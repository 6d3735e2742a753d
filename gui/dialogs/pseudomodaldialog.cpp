/*
 * Assembles a dialog from siblings on one overlay: the dialog itself, a title bar and a button
 * bar. The overlay lies in the parent or fills a window made here. The constructor builds and
 * shows all of it without a size; the caller then sets the bounds, and the bars follow through
 * resized and moved. Button presses, Escape and deferred closes end in sayAndClose, which sets the
 * closing flag, runs the hooks around the listener's message and calls close. That hides the whole
 * tree at once and deletes it from a later message, so handlers still running on it can finish.
 */
#include "gui/dialogs/pseudomodaldialog.h"

namespace tubeforge
{
namespace
{
// The dialog's own window when it has no parent: no title-bar buttons (the dialog's title bar drags it).
class dialogWindow : public juce::DocumentWindow
{
public:
    explicit dialogWindow (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::white, 0, true)
    {
    }
    // Left empty so that a close request from the system does not remove the window behind the
    // dialog's back; the window goes through the dialog's own close.
    void closeButtonPressed() override {}
};
} // namespace

//======================================================================================================================
jpseudomodaldialogtitlebar::jpseudomodaldialogtitlebar (const juce::String& t, bool window) : title (t), ownsWindow (window)
{
    // Inside a parent the bar cannot be dragged, so its clicks fall through to the overlay behind
    // it.
    setInterceptsMouseClicks (ownsWindow, false);
}

void jpseudomodaldialogtitlebar::setTitle (const juce::String& t)
{
    title = t;
    repaint();
}

void jpseudomodaldialogtitlebar::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x33ffffff), 0.0f, 0.0f, juce::Colour (0x00ffffff), 0.0f,
                                             (float) getHeight(), false));
    g.fillAll();
    auto font = juce::Font (0.8f * (float) getHeight(), juce::Font::bold);
    font.setHorizontalScale (0.8f);
    g.setFont (font);
    g.setColour (findColour (juce::TextButton::textColourOnId));
    // A long title is narrowed to fit the bar rather than cut off.
    g.drawFittedText (title, getLocalBounds().reduced (4, 0), juce::Justification::centred, 1, 0.5f);
}

void jpseudomodaldialogtitlebar::mouseDown (const juce::MouseEvent& e)
{
    if (! ownsWindow)
        return;
    // Screen coordinates are needed because the window moves under the mouse, which would shift
    // positions measured inside the bar.
    dragStartMouse = e.getScreenPosition();
    if (auto* window = getTopLevelComponent())
        dragStartWindow = window->getPosition();
}

void jpseudomodaldialogtitlebar::mouseDrag (const juce::MouseEvent& e)
{
    if (! ownsWindow)
        return;
    // The offset is taken from the start of the drag, so rounding or lost events do not add up.
    // Pressed at (500, 300) with the window at (100, 100), a mouse at (530, 290) puts the window
    // at (130, 90).
    if (auto* window = getTopLevelComponent())
        window->setTopLeftPosition (dragStartWindow + (e.getScreenPosition() - dragStartMouse));
}

//======================================================================================================================
jpseudomodaldialogbuttonbar::jpseudomodaldialogbuttonbar (jpseudomodaldialog* d, const juce::String& label1,
                                                          const juce::String& value1, const juce::String& label2,
                                                          const juce::String& value2, const juce::String& label3,
                                                          const juce::String& value3)
    : dialog (d),
      labels { label1.isEmpty() ? juce::String ("DONE") : label1, label2, label3 },
      values { value1, value2, value3 },
      buttonCount (label3.isNotEmpty() ? 3 : label2.isNotEmpty() ? 2 : 1)
{
}

juce::Rectangle<int> jpseudomodaldialogbuttonbar::buttonArea (int index) const
{
    const int w = getWidth(), h = getHeight();
    if (buttonCount == 1)
        return { 0, 0, w, h };
    if (buttonCount == 2)
        return { index * (w / 2), 0, w / 2, h };
    // For a bar 440 wide the thirds start at 0, 146 and 293, each 146 wide; the last start is
    // computed from the full width so that rounding is not doubled.
    const int starts[3] = { 0, w / 3, (int) (2.0 * w / 3) };
    return { starts[index], 0, w / 3, h };
}

int jpseudomodaldialogbuttonbar::buttonForHover (int x) const
{
    const int w = getWidth();
    if (buttonCount == 1)
        return 0;
    if (buttonCount == 2)
        return x < w / 2 ? 0 : 1;
    if (x <= w / 3)
        return 0;
    return x <= 2.0 * w / 3 ? 1 : 2;
}

// Mouse presses come here with two or three buttons; a single button takes the default answer
// instead.
juce::String jpseudomodaldialogbuttonbar::valueForPress (int x) const
{
    const int w = getWidth();
    if (buttonCount == 2)
        return x < w / 2 ? values[0] : values[1];
    if (x >= 2.0 * w / 3)
        return values[2];
    return x < w / 3 ? values[0] : values[1];
}

int jpseudomodaldialogbuttonbar::getHoveredButton() const
{
    for (int i = 0; i < 3; ++i)
        if (hovered[i])
            return i;
    return -1;
}

void jpseudomodaldialogbuttonbar::mouseMove (const juce::MouseEvent& e)
{
    // At most one flag is set at a time, which getHoveredButton relies on when it returns the
    // first one it finds.
    const int b = buttonForHover (e.x);
    for (int i = 0; i < 3; ++i)
        hovered[i] = i == b;
    repaint();
}

void jpseudomodaldialogbuttonbar::mouseExit (const juce::MouseEvent&)
{
    for (auto& h : hovered)
        h = false;
    repaint();
}

void jpseudomodaldialogbuttonbar::mouseDown (const juce::MouseEvent& e)
{
    // The bar outlives the answer until the deferred deletion runs, so a press may still arrive
    // while the dialog is closing.
    if (dialog == nullptr || dialog->isClosing())
        return;
    // A single button goes through the virtual default answer, which a derived dialog can replace,
    // and its value1 is not sent. Several buttons share the name "jControl" and differ by value.
    if (buttonCount == 1)
        dialog->defaultButtonPressed();
    else
        dialog->sayAndClose ("jControl", valueForPress (e.x), {}, {});
}

void jpseudomodaldialogbuttonbar::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x33000000), 0.0f, (float) getHeight(),
                                             juce::Colour (0x00000000), 0.0f, 0.0f, false));
    g.fillAll();
    auto font = juce::Font (0.7f * (float) getHeight(), juce::Font::bold);
    font.setHorizontalScale (0.8f);
    g.setFont (font);
    const auto text = findColour (juce::TextButton::textColourOnId);
    for (int i = 0; i < buttonCount; ++i)
    {
        const auto area = buttonArea (i);
        if (hovered[i])
        {
            g.setColour (juce::Colour (0x55000000));
            g.fillRect (area);
            g.setColour (text);
        }
        else
        {
            g.setColour (text.withMultipliedAlpha (0.66f));
        }
        g.drawText (labels[i], area, juce::Justification::centred, true);
    }
}

//======================================================================================================================
jpseudomodaldialog::jpseudomodaldialog (juce::Component* parentComponent, genericlistener* l, const juce::String& title,
                                        const juce::String& label1, const juce::String& value1,
                                        const juce::String& label2, const juce::String& value2,
                                        const juce::String& label3, const juce::String& value3, bool alwaysOnTop)
    : parent (parentComponent), listener (l)
{
    // Stays null when a parent was given; further down it decides who takes the overlay.
    dialogWindow* window = nullptr;
    if (parent == nullptr)
    {
        window = new dialogWindow (title);
        // The dialog brings its own title bar, so the window's is reduced to nothing.
        window->setTitleBarHeight (0);
        window->setUsingNativeTitleBar (false);
        const auto display = juce::Desktop::getInstance().getDisplays().displays.getFirst().totalArea;
        window->setBounds (display.getWidth() / 2 - 250, display.getHeight() / 2 - 250, 500, 500);
        window->setOpaque (true);
        window->setAlwaysOnTop (alwaysOnTop);
        window->setVisible (true);
        // From here the window plays the parent, so the overlay's area is computed the same way in
        // both cases.
        parent = window;
        ownsWindow = true;
    }

    overlay = new jInvisibleComponent (this, ownsWindow);
    overlay->setBounds (getParentArea());
    overlay->addChildComponent (this);
    overlay->setVisible (true);
    // With true the keeper also hears clicks on nested children, including the bars and the
    // dialog's parts. The keeper is a member of the dialog, so the destructor has to take it off
    // again.
    overlay->addMouseListener (&keeper, true);
    registerOpenDialog (overlay);

    // The window owns the overlay as its content. A parent component does not, so there close
    // deletes the overlay itself.
    if (window != nullptr)
        window->setContentOwned (overlay, true);
    else
        parent->addAndMakeVisible (overlay);

    // The bars are siblings of the dialog, not children, because they lie outside its bounds. They
    // have no size until the dialog gets its own.
    titleBar = new jpseudomodaldialogtitlebar (title, ownsWindow);
    titleBar->setVisible (true);
    overlay->addChildComponent (titleBar);

    buttonBar = new jpseudomodaldialogbuttonbar (this, label1, value1, label2, value2, label3, value3);
    buttonBar->setVisible (true);
    overlay->addChildComponent (buttonBar);

    setVisible (true);
    setWantsKeyboardFocus (true);
    // JUCE expects a component to be on screen before it takes the keyboard focus, and the parent
    // may not be shown yet.
    if (isShowing())
        grabKeyboardFocus();
}

jpseudomodaldialog::~jpseudomodaldialog()
{
    // Must happen while the keeper still exists, or the overlay would go on calling a destroyed
    // listener.
    overlay->removeMouseListener (&keeper);
    // close has done this already in the usual case; this covers a dialog deleted along with its
    // overlay without an answer.
    unregisterOpenDialog (overlay);
    // Parts created with new and added to the dialog are freed here, so nothing else may delete
    // them as well.
    deleteAllChildren();
}

namespace
{
// An unpainted patch over the dialog that takes presses and goes after the double-click time, or once the press it
// took is let go.
class clickShield : public juce::Component
{
public:
    clickShield()
    {
        setInterceptsMouseClicks (true, false);
        setOpaque (false);
    }
    void paint (juce::Graphics&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override { goLater(); }

    // Deferred because mouseUp runs inside the shield itself. Both the release and the timer may
    // ask; after the first deletion the safe pointer is null and deleting null does nothing.
    void goLater()
    {
        juce::Component::SafePointer<juce::Component> self (this);
        juce::MessageManager::callAsync ([self] { delete self.getComponent(); });
    }
};
} // namespace

void jpseudomodaldialog::swallowTheClickCompleting (juce::Point<int> screenPoint)
{
    if (overlay == nullptr || closing)
        return;
    // The framework counts a press as a double-click's second within a few pixels of the first.
    constexpr int reach = 8;
    auto* shield = new clickShield();
    overlay->addAndMakeVisible (shield); // the overlay deletes its children
    // A reach of 8 gives a square of 17 by 17: around (100, 100) it covers 92 to 108 both ways.
    // The null source means that the point is converted from the screen.
    shield->setBounds (juce::Rectangle<int> (2 * reach + 1, 2 * reach + 1)
                           .withCentre (overlay->getLocalPoint (nullptr, screenPoint)));
    shield->toFront (false);
    juce::Component::SafePointer<juce::Component> safe (shield);
    // The dialog may be gone when the time is up; the safe pointer is then null and the cast
    // yields null too.
    juce::Timer::callAfterDelay (juce::MouseEvent::getDoubleClickTimeout(), [safe] {
        if (auto* s = dynamic_cast<clickShield*> (safe.getComponent()))
            s->goLater();
    });
}

void jpseudomodaldialog::keyKeeper::mouseUp (const juce::MouseEvent&)
{
    // Later: the click's own handling may rebuild the part it landed on.
    juce::Component::SafePointer<jpseudomodaldialog> self (&dialog);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->takeKeysBackUnlessAPartHasThem();
    });
}

void jpseudomodaldialog::takeKeysBackUnlessAPartHasThem()
{
    // A hidden or answered dialog must not pull the keys away from whatever the user turned to
    // next.
    if (closing || ! isShowing())
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus in a nested part, such as a text field, is left alone; focus on the bars or outside
    // counts as lost.
    if (focused == nullptr || (focused != this && ! isParentOf (focused)))
        grabKeyboardFocus();
}

// The closing flag is already set when the two send hooks run, so calling sayAndClose from them
// has no effect. Neither discardAsync nor a plain sayToListener runs them.
void jpseudomodaldialog::beforeSend (const juce::String&, juce::var, juce::var, juce::var) {}
void jpseudomodaldialog::afterSend (const juce::String&, juce::var, juce::var, juce::var) {}
void jpseudomodaldialog::aboutToClose() {}

void jpseudomodaldialog::defaultButtonPressed()
{
    sayAndClose ("Done");
}

bool jpseudomodaldialog::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (! closing)
        defaultButtonPressed();
    // Escape is consumed even while closing, so a repeated press does not reach the parent.
    return true;
}

// Several calls before delivery keep the last text; the first command delivered closes, and the
// others find the flag set.
void jpseudomodaldialog::closeAsync (const juce::String& message)
{
    pendingCloseMessage = message;
    postCommandMessage (closeCommand);
}

void jpseudomodaldialog::handleCommandMessage (int commandId)
{
    if (commandId != closeCommand || closing)
        return;
    // Runs before the flag is set, so an override may still answer with a message of its own; the
    // send below then does nothing.
    aboutToClose();
    sayAndClose (pendingCloseMessage.isEmpty() ? juce::String ("Done") : pendingCloseMessage);
}

void jpseudomodaldialog::sayToListener (const juce::String& name, juce::var value1, juce::var value2, juce::var value3)
{
    if (name.isNotEmpty() && listener != nullptr)
        listener->say (name, value1, value2, value3);
}

void jpseudomodaldialog::sayAndClose (const juce::String& name, juce::var value1, juce::var value2, juce::var value3)
{
    if (closing)
        return; // answered already: a second click before the deletion sends nothing
    // Set before anything is sent, because the hooks or the listener may call back into this
    // dialog.
    closing = true;
    beforeSend (name, value1, value2, value3);
    sayToListener (name, value1, value2, value3);
    afterSend (name, value1, value2, value3);
    close();
}

void jpseudomodaldialog::discardAsync()
{
    if (closing)
        return;
    closing = true;
    close();
}

void jpseudomodaldialog::close()
{
    // Hide now, delete later: this may run inside a mouse handler of the dialog, its bars or its overlay.
    unregisterOpenDialog (overlay);
    // Deleting the topmost piece takes the rest along: the window owns the overlay, and the
    // overlay deletes the dialog and its bars.
    juce::Component* top = ownsWindow ? getTopLevelComponent() : static_cast<juce::Component*> (overlay);
    top->setVisible (false);
    // The parent may be destroyed with its children before the message runs; the safe pointer then
    // prevents a second deletion.
    juce::Component::SafePointer<juce::Component> doomed (top);
    juce::MessageManager::callAsync ([doomed] {
        if (auto* c = doomed.getComponent())
        {
            if (auto* p = c->getParentComponent())
                p->removeChildComponent (c);
            delete c;
        }
    });
}

void jpseudomodaldialog::placeBars()
{
    // The bounds are in overlay coordinates, which the bars share. A dialog at y 250 and 100 high
    // gets its title bar at 226 and its button bar at 350.
    const auto b = getBounds();
    if (titleBar != nullptr)
        titleBar->setBounds (b.getX(), b.getY() - barHeight, b.getWidth(), barHeight);
    if (buttonBar != nullptr)
        buttonBar->setBounds (b.getX(), b.getBottom(), b.getWidth(), barHeight);
}

void jpseudomodaldialog::resized() { placeBars(); }
void jpseudomodaldialog::moved() { placeBars(); }

juce::Rectangle<int> jpseudomodaldialog::getParentArea() const
{
    if (parent == nullptr)
        return {};
    // What of the parent can be seen, in its own units: a zoomed parent (scaled by its transform) may reach beyond
    // its own parent, whichever way the zoom sizes it.
    auto area = parent->getLocalBounds();
    if (auto* outer = parent->getParentComponent())
        area = area.getIntersection (parent->getLocalArea (outer, outer->getLocalBounds()));
    return area;
}

int jpseudomodaldialog::getParentHeight() const
{
    return getParentArea().getHeight();
}

void jpseudomodaldialog::updateLayout()
{
    const auto a = getParentArea();
    // In an area of 800 by 600 the width is 720, placed at x 40 and y 50.
    const int w = (int) (a.getWidth() * 0.9);
    setBounds (a.getWidth() / 2 - w / 2, a.getHeight() / 2 - 250, w, 500);
}

void jpseudomodaldialog::centreInParent (int width, int height)
{
    // Sizes below 1 mean that the present size is kept.
    if (width < 1)
        width = getWidth();
    if (height < 1)
        height = getHeight();
    // In its own window the dialog is not centred but set just below its title bar, which needs
    // the first 24 pixels.
    if (ownsWindow)
    {
        setBounds (0, barHeight, width, height);
        return;
    }
    // In an area of 800 by 600 a dialog of 440 by 100 lands at (180, 250).
    const auto a = getParentArea();
    setBounds (a.getWidth() / 2 - width / 2, a.getHeight() / 2 - height / 2, width, height);
}

void jpseudomodaldialog::fitToChildren (bool resetChildColours)
{
    juce::Rectangle<int> box;
    for (auto* child : getChildren())
        if (child->isVisible())
            box = box.isEmpty() ? child->getBounds() : box.getUnion (child->getBounds());
    // Adding the left edge to the right edge repeats the left margin on the right: children from
    // 20 to 300 make the dialog 320 wide. The same holds for top and bottom.
    const int w = std::max (0, box.getX() + box.getRight());
    const int h = std::max (0, box.getY() + box.getBottom());
    // At least 1 is passed, since centreInParent would read 0 as a wish to keep the old size.
    centreInParent (std::max (w, 1), std::max (h, 1));
    if (overlay != nullptr)
        overlay->repaint();
    if (resetChildColours)
        for (auto* child : getChildren())
        {
            // Removing a child's own colours lets it take those of its look-and-feel again.
            child->removeColour (juce::Label::textColourId);
            child->removeColour (juce::GroupComponent::textColourId);
            child->removeColour (juce::GroupComponent::outlineColourId);
        }
}

void jpseudomodaldialog::setTitle (const juce::String& title)
{
    if (titleBar != nullptr)
        titleBar->setTitle (title);
}

void jpseudomodaldialog::setOverlayInvisible()
{
    if (overlay != nullptr)
        overlay->setInvisible (true);
}

void jpseudomodaldialog::setOverlayColour (juce::Colour colour)
{
    if (overlay != nullptr)
        overlay->setColour (colour);
}
} // namespace tubeforge
