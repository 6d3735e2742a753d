#include "hosts/standalone/mainwindow.h"

#include "gui/dialogs/audiodevicesdialog.h"
#include "gui/dialogs/dialognotifier.h"
#include "gui/kinds/aboutdialog.h"
#include "gui/options/shellopen.h"
#include "hosts/standalone/gigfile.h"
#include "hosts/standalone/gigpanel.h"
#include "platform/notifier.h"
#include "storage/archive.h"
#include "storage/settings.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace tubeforge
{
namespace
{
enum menuItem
{
    devicesItem = 1,
    exitItem = 2,
    aboutItem = 3,
    userGuideItem = 4,
    webSiteItem = 5,
    gigModeItem = 7,
    loadGigItem = 8,
    saveGigItem = 9
};

// Opens a document or an address with the desktop's own handler, through an argument vector (no shell).
bool openWithDesktop (const juce::String& target)
{
    return openWithDesktopProgram (target);
}
} // namespace

theWindow::theWindow (jAudioProcessorGigEnabled& p, juce::AudioProcessorEditor* main, juce::AudioDeviceManager& d)
    : juce::DocumentWindow ("Korvane Tubeforge 4", juce::Colour (211, 211, 211),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      processor (p), devices (d), mainEditor (main)
{
    processor.setMainEditor (mainEditor);
    if (mainEditor != nullptr)
    {
        editor = mainEditor;
        holder.addAndMakeVisible (*mainEditor);
    }
    panel = std::make_unique<gigPanel> (&holder, &processor);
    holder.addChildComponent (*panel);
    holder.setSize (10, 10);
    // The editors' own notifier would open over the main editor, which the window takes away while a slot plays.
    notifier = std::make_unique<dialogNotifier>();
    notifier->setEditor (&holder);
    previousNotifier = jNotifier::install (notifier.get());
    setContentNonOwned (&holder, true);
    setUsingNativeTitleBar (true);
    setMenuBar (this);
    setGigMode (false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
    shown = true;
    startTimer (20);
}

theWindow::~theWindow()
{
    stopTimer();
    if (&jNotifier::get() == notifier.get())
        jNotifier::install (previousNotifier);
    notifier->setEditor (nullptr);
    setMenuBar (nullptr);
    if (editor != nullptr)
        holder.removeChildComponent (editor);
    panel.reset();
    processor.setMainEditor (nullptr);
    clearContentComponent();
}

float theWindow::gigEditorScale (int editorHeight, int screenHeight, int chromeHeight)
{
    // The window's chrome (frame and menu bar) and the gig panel come first; the editor is shown smaller when the
    // rest of the screen is shorter than it.
    const int room = screenHeight - chromeHeight - gigPanelHeight;
    if (editorHeight <= 0 || room <= 0 || editorHeight <= room)
        return 1.0f;
    return (float) room / (float) editorHeight;
}

void theWindow::layOut()
{
    // The panel is as wide as the main editor (every engine's editor has its size).
    const int panelWidth = mainEditor != nullptr ? mainEditor->getWidth() : 758;
    const int editorWidth = editor != nullptr ? editor->getWidth() : panelWidth;
    const int editorHeight = editor != nullptr ? editor->getHeight() : 400;
    const int top = gigMode ? gigPanelHeight : 0;
    panel->setBounds (0, 0, panelWidth, gigPanelHeight);
    panel->setVisible (gigMode);

    // In gig mode the whole window (the panel above the editor) stays on one screen: a taller editor is scaled.
    // Out of it the editor takes the scale the user gave the window.
    float scale = gigMode ? 1.0f : userScale;
    if (gigMode)
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto* display = isOnDesktop() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
        if (display != nullptr)
        {
            const auto frame = getPeer() != nullptr ? getPeer()->getFrameSize() : juce::BorderSize<int>();
            const int menu = getMenuBarComponent() != nullptr ? getMenuBarComponent()->getHeight()
                                                               : getLookAndFeel().getDefaultMenuBarHeight();
            // Two pixels for the rounding of the scaled editor's place and size.
            scale = gigEditorScale (editorHeight, display->userArea.getHeight() - 2, frame.getTopAndBottom() + menu);
        }
    }
    int shownWidth = editorWidth, shownBottom = editorHeight + top;
    if (editor != nullptr)
    {
        editor->setTransform (scale != 1.0f ? juce::AffineTransform::scale (scale) : juce::AffineTransform());
        // A smaller editor sits centred under the panel.
        const int left = gigMode && scale < 1.0f ? juce::jmax (0, (int) ((float) panelWidth - (float) editorWidth * scale) / 2) : 0;
        editor->setTopLeftPosition ((int) ((float) left / scale), (int) std::ceil ((float) top / scale));
        shownWidth = editor->getBoundsInParent().getRight();
        shownBottom = editor->getBoundsInParent().getBottom();
    }
    {
        const juce::ScopedValueSetter<bool> laying (layingOut, true);
        holder.setSize (juce::jmax (shownWidth, gigMode ? panelWidth : 0), shownBottom);
    }
    // Resized by the user out of gig mode only, in the window's present proportions.
    setResizable (! gigMode, false);
    if (auto* constrainer = getConstrainer(); constrainer != nullptr && getHeight() > 0)
        constrainer->setFixedAspectRatio (gigMode ? 0.0 : (double) getWidth() / (double) getHeight());
    keepOnScreen();
}

void theWindow::resized()
{
    juce::DocumentWindow::resized();
    if (! shown || layingOut || gigMode || editor == nullptr || editor->getWidth() <= 0)
        return;
    // The window's new width sets the editor's scale; its height follows from the editor's proportions.
    const float wanted = juce::jlimit (0.5f, 2.0f, (float) holder.getWidth() / (float) editor->getWidth());
    if (std::abs (wanted - userScale) * (float) editor->getWidth() < 1.0f
        && std::abs (holder.getHeight() - editor->getBoundsInParent().getBottom()) <= 1)
        return;
    userScale = wanted;
    layOut();
}

void theWindow::keepOnScreen()
{
    // A window that grew (the gig panel came in) moves up rather than run past the bottom of its screen.
    if (! isOnDesktop())
        return;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds());
    if (display == nullptr)
        return;
    const auto frame = getPeer() != nullptr ? getPeer()->getFrameSize() : juce::BorderSize<int>();
    const auto outer = frame.addedTo (getScreenBounds());
    const auto area = display->userArea;
    if (outer.getBottom() <= area.getBottom())
        return;
    const int y = juce::jmax (area.getY(), area.getBottom() - outer.getHeight()) + frame.getTop();
    setTopLeftPosition (getX(), y);
}

void theWindow::setGigMode (bool on)
{
    gigMode = on;
    layOut();
    if (! on)
        processor.selectMainEngine();
    menuItemsChanged();
}

void theWindow::showRequestedEditor()
{
    // The requested slot's editor replaces the one on show (which stays with its engine); without one (no slot
    // requested, or a slot without an editor) the main engine's editor shows.
    auto* next = processor.getRequestedEditor();
    if (next == nullptr)
        next = mainEditor;
    if (next != editor.getComponent())
    {
        if (editor != nullptr)
        {
            holder.removeChildComponent (editor);
            editor->setTransform ({});
        }
        editor = next;
        if (next != nullptr)
            holder.addAndMakeVisible (*next);
    }
    const int requested = processor.getRequestedSlot();
    for (int i = 0; i < jAudioProcessorGigEnabled::numGigSlots; ++i)
        panel->getSlot (i)->setActive (i == requested);
    processor.preparePreviousSlot();
    layOut();
    repaint();
}

void theWindow::timerCallback()
{
    if (processor.takeSlotChange())
        showRequestedEditor();
}

void theWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::StringArray theWindow::getMenuBarNames()
{
    return { "File", "Help" };
}

juce::PopupMenu theWindow::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    if (index == 0)
    {
        menu.addItem (devicesItem, "Audio and Midi Devices...");
        menu.addSeparator();
        menu.addItem (gigModeItem, "GIG mode", true, gigMode);
        menu.addItem (loadGigItem, "Load gig", gigMode);
        menu.addItem (saveGigItem, "Save gig", gigMode);
        menu.addSeparator();
        menu.addItem (exitItem, "Exit");
    }
    else if (index == 1)
    {
        menu.addItem (aboutItem, "About...");
        menu.addSeparator();
        menu.addItem (userGuideItem, "User Guide");
        menu.addItem (webSiteItem, "Web site");
    }
    return menu;
}

void theWindow::openExisting (const juce::File& file, const juce::String& failure)
{
    if (! file.existsAsFile() || ! openWithDesktop (file.getFullPathName()))
        jNotifier::showAlert (failure);
}

void theWindow::menuItemSelected (int itemId, int)
{
    switch (itemId)
    {
        case devicesItem: openDevicesDialog(); break;
        case exitItem: juce::JUCEApplication::getInstance()->systemRequestedQuit(); break;
        case aboutItem: openAbout(); break;
        case userGuideItem:
            openExisting (userGuideFile(), userGuideProblem (userGuideFile()));
            break;
        case webSiteItem:
            if (! openWithDesktop (webSite))
                jNotifier::showAlert ("Could not open the web site. Unknown reason.");
            break;
        case gigModeItem: setGigMode (! gigMode); break;
        case loadGigItem: loadGig(); break;
        case saveGigItem: saveGig(); break;
        default: break;
    }
}

void theWindow::openDevicesDialog()
{
    new jAudioDevices (&holder, devices); // it deletes itself when it closes
}

void theWindow::openAbout()
{
    // The about folder, or its packed form beside it; without either the box opens empty.
    auto archive = openSimpleArchive (dataFolderPath() + "/gui/about");
    new jAbout (editor != nullptr ? editor.getComponent() : &holder, std::move (archive), "about_tubeforge.xml");
}

void theWindow::loadGig()
{
    chooser = std::make_unique<juce::FileChooser> ("Load gig-file", gigFolder(), "*.xml", false);
    juce::Component::SafePointer<theWindow> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc) {
                              if (self == nullptr || fc.getResult() == juce::File())
                                  return;
                              const auto result = loadGigFile (self->processor, fc.getResult());
                              if (result.failed())
                                  jNotifier::showAlert (result.getErrorMessage());
                              self->panel->repollControls (false);
                          });
}

void theWindow::saveGig()
{
    chooser = std::make_unique<juce::FileChooser> ("Save gig-file", gigFolder(), "*.xml", false);
    juce::Component::SafePointer<theWindow> self (this);
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [self] (const juce::FileChooser& fc) {
                              if (self == nullptr || fc.getResult() == juce::File())
                                  return;
                              // The question is asked for the file that is really written.
                              const auto target = gigFileFor (fc.getResult());
                              auto write = [self, target] {
                                  if (self == nullptr)
                                      return;
                                  const auto result = saveGigFile (self->processor, target);
                                  if (result.failed())
                                      jNotifier::showAlert (result.getErrorMessage());
                              };
                              if (! target.existsAsFile())
                                  write();
                              else
                                  jNotifier::get().ask (target.getFileName() + " exists already. Replace it?",
                                                        "Save gig-file", { "Replace", "Cancel" },
                                                        [write] (int answer) {
                                                            if (answer == 0)
                                                                write();
                                                        });
                          });
}

void theWindow::say (const juce::String& key, const juce::var&, const juce::var&, const juce::var&)
{
    if (key.equalsIgnoreCase ("autosave"))
    {
        const auto result = saveLivePreset (processor);
        if (result.failed())
            jNotifier::showAlert (result.getErrorMessage());
    }
}
} // namespace tubeforge
