/*
 * Shows one sub-chain of the engine at a time, in a layout of fixed logical size that is scaled as
 * a whole to the window. The constructor settles zoom and height, registers with the engine and
 * calls rebuildModuleViews, which creates the title bar and the shown sub-chain's viewport when
 * first needed and places the modules' panels. Changing the view or the modules leads back to that
 * rebuild, and hit testing and drop marks read the panel positions it leaves. It has to run on the
 * message thread; other threads go through requestRebuild. The modules own their panels, so the
 * destructor has them deleted before the rest of the window goes.
 */
#include "gui/editor/enginegui.h"

#include "engine/engine.h"
#include "gui/controls/singletooltipwindow.h"
#include "gui/dialogs/dialognotifier.h"
#include "gui/dialogs/dialogoverlay.h"
#include "gui/look/imageops.h"
#include "gui/look/lookandfeeltubeforge.h"
#include "gui/editor/backgrounds.h"
#include "gui/editor/modulepanel.h"
#include "gui/editor/titlebar.h"
#include "gui/look/palette.h"
#include "gui/presets/presetmanager.h"
#include "gui/panel/builderrules.h"
#include "gui/tonematch/profilerchooser.h"
#include "storage/options.h"
#include "storage/settings.h"

namespace tubeforge
{
namespace
{
// Indexed by chain and then by sub-chain, so each row has to keep the order pedals, amps, effects.
const char* const enableNames[2][3] = { { "bEnableStompsA", "bEnableAmpsA", "bEnableEffectsA" },
                                        { "bEnableStompsB", "bEnableAmpsB", "bEnableEffectsB" } };

int userAreaHeight()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea.getHeight();
    // Used when no display is reported. 890 less the 200 taken off in chooseHeight gives 690, the
    // smallest automatic height.
    return 890;
}
} // namespace

// A forced height is kept within 100 to 10000 whatever the screen. Otherwise 200 pixels of the
// screen stay free, within 690 to 1024: a user area of 1080 gives 880, one of 1400 gives 1024 and
// one of 800 gives 690.
int jEngineGUI::chooseHeight (bool forced, int forcedHeight, int userArea)
{
    if (forced)
        return juce::jlimit (100, 10000, forcedHeight);
    return juce::jmax (690, juce::jmin (1024, userArea - 200));
}

jEngineGUI::jEngineGUI (juce::AudioProcessor& processor, jcEngine& e)
    : juce::AudioProcessorEditor (processor), engine (e), content (std::make_unique<juce::Component>())
{
    // Comes before rebuildModuleViews, further down, asks the modules for their panels.
    installModulePanelFactory();
    // Every component of the program, dialogs and tooltips included, draws in the program's style.
    lookAndFeelTubeforge::installAsDefault();
    singleTooltipWindow::ensure();
    installProfileBrowserOpeners();
    auto* gui = guiArchive();
    pedalGlow = panelxml::readImage (gui, "insertpedal_glow.png");
    rackGlow = panelxml::readImage (gui, "insertrack_glow.png");

    optionsValues options;
    const bool haveOptions = readOptionsFile (options);
    if (haveOptions)
        applyOptionFlags (options, true, false);
    // Without a readable options file the zoom is worked out from 1.0 and the height from the
    // screen.
    zoom = effectiveZoom (haveOptions ? options.guiZoom : 1.0);
    const int height = chooseHeight (haveOptions && options.forceGuiHeight, options.forcedGuiHeight, userAreaHeight());
    // The height counts window pixels, while the layout works in logical ones: 900 at a zoom of
    // 1.5 leaves 600 for the content. The width goes the other way, from logical to window pixels.
    logicalHeight = (int) (height / zoom);

    // The zoom scales the inner component only: a host that scales the editor keeps its own factor on top.
    addAndMakeVisible (*content);
    content->setBounds (0, 0, logicalWidth, logicalHeight);
    if (zoom > 1.0)
        content->setTransform (juce::AffineTransform::scale ((float) zoom));
    // This calls resized(), which sets the content's scale from the new width, so the content has
    // to exist by now.
    setSize ((int) (logicalWidth * zoom), height);
    // The host may resize the editor: it keeps its proportions, from half to twice its size, and everything in it
    // scales with it.
    setResizeLimits (getWidth() / 2, getHeight() / 2, getWidth() * 2, getHeight() * 2);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) getWidth() / (double) getHeight());
    setResizable (true, false);
    setOpaque (true);

    notifier = std::make_unique<dialogNotifier>();
    notifier->setEditor (content.get());
    // The notifier that was installed before is remembered, so that the destructor can put it
    // back.
    previousNotifier = jNotifier::install (notifier.get());
    // The first editor to tell the user anything shows what was told before it opened.
    if (previousNotifier == nullptr)
        jNotifier::handOverHeldMessages (*notifier);

    engine.setEditor (this);
    realtimeItemHost::install (&engine, this);
    rebuildModuleViews();

    if (guiScaleMarkerFile().existsAsFile())
    {
        // Deleted before the question is asked, so the next editor does not ask again. The timer
        // delays the question by a second, until the constructor is long done.
        guiScaleMarkerFile().deleteFile();
        startTimer (1000);
    }
}

// Cuts the links from outside first, so that the engine and the file chooser no longer reach an
// editor that is being taken apart.
jEngineGUI::~jEngineGUI()
{
    stopTimer();
    realtimeItemHost::uninstall (&engine, this);
    profilerFileChooser::cancel();
    engine.setEditor (nullptr);
    // Another editor may have installed its own notifier since; that one is left in place.
    if (&jNotifier::get() == notifier.get())
        jNotifier::install (previousNotifier);
    notifier->setEditor (nullptr);

    // The panels belong to their modules: they leave with the editor, and the next editor gets new ones.
    for (int chain = 0; chain < jcEngine::numChains; ++chain)
        for (int sub = 0; sub < jcEngine::numSubChains; ++sub)
            for (int i = 0; i < engine.getNumModules (chain, sub); ++i)
                if (auto* m = engine.getModuleAt (chain, sub, i))
                    m->deleteGUI();
    // Takes the title bar, the filler and the viewports, which delete their boards and racks.
    // Those just detach their children, so the panels have to be deleted through the modules
    // above.
    content->deleteAllChildren();
    {
        // Locked because other threads can use these lists too.
        const juce::ScopedLock sl (itemLock);
        items.clear();
        deferred.clear();
    }
}

void jEngineGUI::resized()
{
    // Nothing moves: the layout is the rebuild's; the inner component keeps its logical size and is scaled to the
    // editor's width (the zoom at the editor's first size, more or less when the host resized it).
    if (content == nullptr || getWidth() <= 0)
        return;
    const float scale = (float) getWidth() / (float) logicalWidth;
    // A scale within 0.0001 of 1 becomes the identity, so the usual case is drawn without any
    // scaling.
    content->setTransform (std::abs (scale - 1.0f) < 1.0e-4f ? juce::AffineTransform()
                                                             : juce::AffineTransform::scale (scale));
}

void jEngineGUI::paint (juce::Graphics& g)
{
    // The constructor declares the editor opaque, so this has to cover the whole area.
    g.fillAll (juce::Colour (0xff333333));
}

// A parameter the engine does not know comes back void and counts as switched on.
bool jEngineGUI::isShownSubChainEnabled()
{
    const auto flag = engine.getParameterValue (enableNames[shownChain][shownSubChain]);
    return flag.isVoid() || (bool) flag;
}

// Drawn on the editor itself, above the scaled content, so its positions are window pixels and do
// not follow the zoom. While a dialog is open it stays away, since it would cover the dialog.
void jEngineGUI::paintOverChildren (juce::Graphics& g)
{
    if (isShownSubChainEnabled() || isPseudoModalDialogOpen())
        return;
    if (! allDisabled.isValid())
        allDisabled = panelxml::readImage (guiArchive(), "all_modules_disabled.png");
    if (allDisabled.isValid())
    {
        g.drawImageAt (allDisabled, getWidth() / 2 - allDisabled.getWidth() / 2, 300);
        return;
    }
    // Without the picture: the same words on a dark plate.
    const auto plate = juce::Rectangle<int> (0, 300, 360, 44).withCentre ({ getWidth() / 2, 322 });
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (plate.toFloat(), 6.0f);
    g.setColour (palette::accentColour());
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText ("All modules of this chain are switched off", plate, juce::Justification::centred);
}

// On the message thread the new layout is ready on return; from any other thread it follows later
// through handleCommandMessage.
void jEngineGUI::requestRebuild()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        rebuildModuleViews();
    else
        postCommandMessage (rebuildCommand);
}

// Null until the sub-chain has been shown once, because rebuildModuleViews creates each background
// at its first view.
juce::Component* jEngineGUI::backgroundOf (int subChain)
{
    if (subChain == 0)
        return pedalBoard;
    return subChain == 1 ? (juce::Component*) ampRack : (juce::Component*) effectsRack;
}

juce::Component* jEngineGUI::getShownBackground()
{
    return backgroundOf (shownSubChain);
}

juce::Viewport* jEngineGUI::getShownViewport()
{
    if (shownSubChain == 0)
        return pedalViewport;
    return shownSubChain == 1 ? ampViewport : effectsViewport;
}

// Can be called at any time on the message thread: the lasting parts are created once, while
// visibility, panel positions and background size are worked out anew on each call.
void jEngineGUI::rebuildModuleViews()
{
    const int w = logicalWidth;
    int y = 0;
    auto* gui = guiArchive();
    // Comes first because the backgrounds are given the title bar to talk to and its height
    // decides where they start.
    if (titleBar == nullptr)
    {
        titleBar = new jTitleGUI (this, this, &engine);
        // A bar drawn wider than the editor is shown scaled to its width.
        if (titleBar->getWidth() > w)
            titleBar->setTransform (juce::AffineTransform::scale ((float) w / (float) titleBar->getWidth()));
        else
            titleBar->setSize (w, titleBar->getHeight());
        content->addAndMakeVisible (titleBar);
    }
    titleBar->setTopLeftPosition (0, 0);
    titleBar->setVisible (true);
    // The bounds in the parent include the scale: a bar of 1200 by 60 shown 1000 wide takes up 50.
    y += titleBar->getBoundsInParent().getHeight();
    const int rest = logicalHeight - y;

    if (shownSubChain == 0 && pedalViewport == nullptr)
    {
        pedalViewport = new juce::Viewport ("Pedals");
        pedalBoard = new jComponentWithPedalBackground (gui, pedalViewport, titleBar);
        // True hands the board to the viewport, which deletes it; pedalBoard is kept just for
        // access.
        pedalViewport->setViewedComponent (pedalBoard, true);
        // The pedals scroll sideways, the two racks up and down.
        pedalViewport->setScrollBarsShown (false, true);
        pedalViewport->setScrollBarThickness (10);
        content->addChildComponent (pedalViewport);
        // The board's floor runs down to the bottom of the editor: a taller editor shows more floor, not a black
        // strip below it (the filler is left with no height).
        const int viewportHeight = juce::jmax (0, rest);
        pedalViewport->setBounds (0, y, w, viewportHeight);
        floorFiller = new ColouredComponent (juce::Colour (0xff000000));
        content->addChildComponent (floorFiller);
        floorFiller->setBounds (0, y + viewportHeight, w, logicalHeight - y - viewportHeight);
    }
    if (shownSubChain == 1 && ampViewport == nullptr)
    {
        ampViewport = new rackViewport ("Rack");
        ampRack = new jComponentWithAmpBackground (gui, titleBar);
        // Set before the viewed component, because setting that can already call
        // visibleAreaChanged, which reports to the rack.
        ampViewport->rack = ampRack;
        ampViewport->setViewedComponent (ampRack, true);
        ampViewport->setScrollBarsShown (true, false);
        ampViewport->setScrollBarThickness (10);
        content->addChildComponent (ampViewport);
        ampViewport->setBounds (0, y, w, rest);
    }
    if (shownSubChain == 2 && effectsViewport == nullptr)
    {
        effectsViewport = new rackViewport ("Rack");
        effectsRack = new jComponentWithRackBackground (gui, titleBar, true);
        effectsViewport->rack = effectsRack;
        effectsViewport->setViewedComponent (effectsRack, true);
        effectsViewport->setScrollBarsShown (true, false);
        effectsViewport->setScrollBarThickness (10);
        content->addChildComponent (effectsViewport);
        effectsViewport->setBounds (0, y, w, rest);
    }
    if (pedalViewport != nullptr)
    {
        pedalViewport->setVisible (shownSubChain == 0);
        floorFiller->setVisible (shownSubChain == 0);
    }
    if (ampViewport != nullptr)
        ampViewport->setVisible (shownSubChain == 1);
    if (effectsViewport != nullptr)
        effectsViewport->setVisible (shownSubChain == 2);

    // Both chains share one background per sub-chain, so it can still hold the other chain's
    // panels. All are hidden, and the loop below shows those of the current chain again.
    auto* background = getShownBackground();
    for (auto* child : background->getChildren())
        child->setVisible (false);
    engine.assignRoutingGroups();
    const bool enabled = isShownSubChainEnabled();

    int s = 0;
    const int pedalHeight = pedalViewport != nullptr ? pedalViewport->getHeight() : 0;
    for (int i = 0; i < engine.getNumModules (shownChain, shownSubChain); ++i)
    {
        auto* module = engine.getModuleAt (shownChain, shownSubChain, i);
        if (module == nullptr)
            continue;
        // A module without a suitable panel is skipped and takes up no room.
        auto* panel = dynamic_cast<jModuleGUI*> (module->createGUI (this, false));
        if (panel == nullptr)
            continue;
        // A panel from an earlier rebuild is already in place; adding it again would change its
        // position among the children for nothing.
        if (panel->getParentComponent() != background)
            background->addChildComponent (panel);
        panel->setVisible (true);
        panel->setAlpha (enabled ? 1.0f : 0.5f);
        if (shownSubChain == 0)
        {
            // The row starts 70 pixels from the left and is centred in the viewport: a panel 300
            // high in a viewport of 600 sits at y 150.
            panel->setTopLeftPosition (70 + s, pedalHeight / 2 - panel->getHeight() / 2);
            s += panel->getWidth();
        }
        else
        {
            // A unit wider than the rack is shown scaled to its width, so all of its front can be reached.
            const int room = w - 10;
            // The room is the width less the 10 pixels of the scroll bar.
            if (panel->getWidth() > room)
            {
                const float k = (float) room / (float) panel->getWidth();
                panel->setTopLeftPosition (0, 0);
                // The offset is added after the scaling and the panel itself stays at 0, so s is
                // not shrunk. With a room of 990 and a panel 1100 wide, k is 0.9 and the panel
                // still starts exactly at s.
                panel->setTransform (juce::AffineTransform::scale (k).translated (0.0f, (float) s));
            }
            else
            {
                // Clears a scale that an earlier rebuild may have left on the panel.
                panel->setTransform ({});
                panel->setTopLeftPosition (0, s);
            }
            // Counts the height as shown: a panel 500 high at a scale of 0.9 moves the next one
            // down by 450.
            s += panel->getBoundsInParent().getHeight();
        }
    }

    juce::Rectangle<int> used;
    for (auto* child : background->getChildren())
        if (child->isVisible())
            used = used.isEmpty() ? child->getBoundsInParent() : used.getUnion (child->getBoundsInParent());
    if (shownSubChain == 0)
    {
        const int height = juce::jmax (used.getBottom(), pedalViewport->getHeight(), 620);
        // The board leaves 150 pixels after the last pedal and is at least one pixel wider than
        // the viewport. Pedals ending at 800 in a viewport of 1000 give 1001; ending at 1200 they
        // give 1350.
        const int width = juce::jmax (juce::jmax (used.getRight(), 1) + 150, pedalViewport->getWidth() + 1);
        pedalBoard->setSize (width, height);
    }
    else
    {
        auto* viewport = getShownViewport();
        auto* rack = shownSubChain == 1 ? ampRack : effectsRack;
        // Tells the rack where the last panel ends, since its back wall is drawn from there.
        rack->setModulesHeight (s);
        // One pixel more than the viewport plus 64 is the least height: a viewport of 700 gives
        // 765, while panels down to 1000 give 1064.
        rack->setSize (juce::jmax (used.getRight(), w - 10), juce::jmax (used.getBottom(), viewport->getHeight() + 1) + 64);
        // The panels' height can change while the size stays the same, and then setSize alone
        // would draw nothing new.
        rack->repaint();
    }
    repaint();
}

// Values outside the range are clamped, so the two members can index enableNames without a check.
void jEngineGUI::showChain (int chain, int subChain)
{
    shownChain = juce::jlimit (0, 1, chain);
    shownSubChain = juce::jlimit (0, 2, subChain);
    rebuildModuleViews();
}

// -1 stands for any chain or any sub-chain.
bool jEngineGUI::isViewing (int chain, int subChain) const
{
    return (chain == -1 || chain == shownChain) && (subChain == -1 || subChain == shownSubChain);
}

int jEngineGUI::getNumModulesShown()
{
    return engine.getNumModules (shownChain, shownSubChain);
}

// The position is in the content's coordinates. The index becomes that of the module hit, the
// module count when no panel is hit, which means a place at the end, or -1 when the sub-chain is
// empty.
jcModule* jEngineGUI::findModuleAt (juce::Point<int> position, int& subChain, int& index, bool autoScroll)
{
    subChain = shownSubChain;
    index = -1;
    const int n = getNumModulesShown();
    if (n == 0)
        return nullptr;
    auto* viewport = getShownViewport();
    if (autoScroll && viewport != nullptr)
    {
        const auto local = viewport->getLocalPoint (content.get(), position);
        const bool sideways = shownSubChain == 0;
        const float q = (float) (sideways ? local.x : local.y);
        const float length = (float) (sideways ? viewport->getWidth() : viewport->getHeight());
        // The pull falls from 20 at the edge to 0 at 100 pixels from it, and its square divided by
        // 20 is the step: 20 pixels at the edge, 5 at a distance of 50, and none from about 78 on.
        // The far edge works the same way.
        const float e1 = juce::jmax (20.0f - std::abs (q) * 20.0f / 100.0f, 0.0f);
        const float e2 = juce::jmax (20.0f - std::abs (length - q) * 20.0f / 100.0f, 0.0f);
        const int step1 = (int) (e1 * e1 / 20.0f), step2 = (int) (e2 * e2 / 20.0f);
        auto view = viewport->getViewPosition();
        // A reference into view, so the steps below move x for the pedals and y for the racks.
        auto& along = sideways ? view.x : view.y;
        if (step1 > 0)
            along -= step1;
        if (step2 > 0)
            along += step2;
        // Done before the hit test, so the panels are tested where they stand after the scroll.
        // The viewport keeps the position within its content.
        viewport->setViewPosition (view);
    }
    for (int i = 0; i < n; ++i)
    {
        auto* module = engine.getModuleAt (shownChain, shownSubChain, i);
        auto* panel = module != nullptr ? dynamic_cast<juce::Component*> (module->getGUI()) : nullptr;
        if (panel == nullptr)
            continue;
        // The conversion takes scrolling and a panel's own scale into account, so a panel shown
        // smaller is hit just where it is drawn.
        if (panel->getLocalBounds().contains (panel->getLocalPoint (content.get(), position)))
        {
            index = i;
            return module;
        }
    }
    index = n;
    return nullptr;
}

juce::Rectangle<int> jEngineGUI::getDropIndicatorBounds (juce::Component* target, int index, bool wholeModule)
{
    const int n = getNumModulesShown();
    auto panelAt = [this] (int i) -> juce::Component*
    {
        auto* m = engine.getModuleAt (shownChain, shownSubChain, i);
        return m != nullptr ? dynamic_cast<juce::Component*> (m->getGUI()) : nullptr;
    };
    auto* background = getShownBackground();
    if (background == nullptr || target == nullptr)
        return {};
    if (wholeModule)
    {
        auto* panel = index >= 0 && index < n ? panelAt (index) : nullptr;
        return panel != nullptr ? target->getLocalArea (panel, panel->getLocalBounds()) : juce::Rectangle<int>();
    }
    if (shownSubChain == 0)
    {
        int x = 0;
        // The line stands at the left edge of the panel at the index. An index equal to the count,
        // as findModuleAt gives it, falls through to the right edge of the last panel; with no
        // panels it stays at 0.
        if (index >= 0 && index < n && panelAt (index) != nullptr)
            x = panelAt (index)->getBoundsInParent().getX();
        else if (n > 0 && panelAt (n - 1) != nullptr)
            x = panelAt (n - 1)->getBoundsInParent().getRight();
        // Both corners are converted separately, so the line has the right length even where the
        // target is scaled differently.
        return { target->getLocalPoint (background, juce::Point<int> (x, 0)), target->getLocalPoint (background, juce::Point<int> (x + 2, background->getHeight())) };
    }
    int y = 0;
    if (index >= 0 && index < n && panelAt (index) != nullptr)
        y = panelAt (index)->getBoundsInParent().getY();
    else if (n > 0 && panelAt (n - 1) != nullptr)
        y = panelAt (n - 1)->getBoundsInParent().getBottom();
    // A line scrolled out above the viewport is left out; otherwise it would be drawn across the
    // title bar.
    if (getShownViewport()->getLocalPoint (background, juce::Point<int> (0, y)).y < 0)
        return {};
    const auto p = target->getLocalPoint (background, juce::Point<int> (0, y));
    return { p.x, p.y, background->getWidth(), 2 };
}

void jEngineGUI::forwardMouseWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event comes from another component, so its position is converted to the viewport's
    // coordinates first.
    if (auto* viewport = getShownViewport())
        viewport->mouseWheelMove (e.getEventRelativeTo (viewport), wheel);
}

void jEngineGUI::timerCallback()
{
    // The options page changed the scale: ask once whether to keep it.
    stopTimer();
    jNotifier::get().ask ("You have changed the GUI scale factor.\n\nDo you wish to keep the setting or reset to normal?",
                          jNotifier::programTitle, { "Keep", "Reset" },
                          [] (int answer)
                          {
                              // Answers count from 0, so 1 is "Reset". The callback captures
                              // nothing of the editor and still works if that has been closed
                              // meanwhile.
                              if (answer != 1 || ! optionsFile().existsAsFile())
                                  return;
                              // The message appears just when the file was written. The running
                              // editor keeps its scale, because the constructor alone reads the
                              // zoom.
                              if (setOptionsAttribute ("fGUIzoom", 1.0).wasOk())
                                  jNotifier::showAlert ("The GUI scale factor has been reset to 1.0.\n\nIt will be "
                                                        "applied the next time you open the gui.",
                                                        jNotifier::programTitle);
                          });
}

// Returns the picture at a quarter of the editor's size, so 1000 by 800 becomes 250 by 200. An
// editor without a size or a failed step gives an empty block.
juce::MemoryBlock jEngineGUI::presetScreenshotJpeg()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return {};
    setPseudoModalDialogsVisible (false);
    const auto whole = createComponentSnapshot (getLocalBounds(), true, 1.0f);
    // Shown again straight after the snapshot, before any early return could leave the dialogs
    // hidden.
    setPseudoModalDialogsVisible (true);
    const auto picture = scaleImage (whole, 0.25f);
    if (! picture.isValid())
        return {};
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    if (! jpeg.writeImageToStream (picture, out))
        return {};
    return out.getMemoryBlock();
}
} // namespace tubeforge
