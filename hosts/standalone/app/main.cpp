// The stand-alone program: the live-mode processor on the sound card (ALSA or JACK) and the MIDI inputs, in one
// window with the editor and, in gig mode, the gig panel. It restores the last live preset ("livepreset.dat") and
// the last device set-up ("livedevices.xml") of the data folder at start and stores both again at the end. The
// command line is answered before anything else starts (startup.h), and one program runs per data folder.

#include "hosts/standalone/exitwrites.h"
#include "hosts/standalone/gigfile.h"
#include "hosts/standalone/gigprocessor.h"
#include "hosts/standalone/jackdevice.h"
#include "hosts/standalone/jackmidiinput.h"
#include "gui/dialogs/extramidiinputs.h"
#include "hosts/standalone/mainwindow.h"
#include "hosts/standalone/startup.h"
#include "gui/panel/builderrules.h"
#include "storage/archive.h"
#include "platform/datafolder.h"
#include "storage/safefiles.h"
#include "platform/guinotifier.h"
#include "platform/notifier.h"
#include "storage/settings.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <iostream>

namespace tubeforge
{
class theApp : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Tubeforge 4"; }
    const juce::String getApplicationVersion() override { return JUCE_STRINGIFY (TUBEFORGE_VERSION); }
    // main() keeps one program per data folder itself (singleInstanceLock), and says so.
    bool moreThanOneInstanceAllowed() override { return true; }

    // Set when another program holds the data folder: this one only says so, for a few seconds or until the user has
    // read it, and ends with status 1.
    static inline juce::String secondLaunch;

    void initialise (const juce::String&) override
    {
        if (secondLaunch.isNotEmpty())
        {
            setApplicationReturnValue (1);
            stored = true; // nothing of this program's is kept
            jNotifier::install (&launchNotifier);
            jNotifier::get().ask (secondLaunch, jNotifier::programTitle, { "Ok" }, [] (int) { juce::JUCEApplication::quit(); });
            juce::Timer::callAfterDelay (secondLaunchSeconds * 1000, [] { juce::JUCEApplication::quit(); });
            return;
        }
        initDataFolder();
        showSplash();
        processor.reset (static_cast<jAudioProcessorGigEnabled*> (nullptr));
        try
        {
            processor = std::make_unique<jAudioProcessorGigEnabled>();
            // The last session's preset, else the data folder's default preset.
            if (! restoreLivePreset (*processor))
                processor->startWithDefaultPreset();
            const auto saved = livedevicesFile();
            if (saved.existsAsFile())
                savedDevices = parseXmlFile (saved);
            processor->setPlayConfigDetails (2, 2, 44100.0, 512);
            // The JACK MIDI input is a port of the program's JACK audio client (made before the devices open).
            jackMidi = std::make_unique<jackMidiInput> (*processor);
            devices = std::make_unique<jackDeviceManager> (jackMidi.get());
            devices->addAudioCallback (&player);
            devices->addMidiInputDeviceCallback ({}, &player);
            player.setProcessor (processor.get());
            if (const auto problem = openAudioDevices (*devices, savedDevices.get()); problem.isNotEmpty())
            {
                std::cerr << problem << std::endl;
                jNotifier::showAlert (problem, jNotifier::programTitle);
            }
            enableMidiInputs();
            devices->addChangeListener (&deviceChanges);
            followDeviceType();
        }
        catch (...)
        {
        }
        if (devices == nullptr)
        {
            quit();
            return;
        }
        editor.reset (processor->createEditorIfNeeded());
        processor->setSlotEditorsEnabled (true);
        window = std::make_unique<theWindow> (*processor, editor.get(), *devices);
        processor->setAutosaveListener (window.get());
        if (const auto kept = keptAtAnEarlierExit(); kept.isNotEmpty())
        {
            std::cerr << kept << std::endl;
            jNotifier::showAlert (kept, jNotifier::programTitle);
        }
        writeScreenshotWhenAsked();
        startTimer (100);
    }

    // The window's close button, File > Exit and a termination signal: what the program keeps is written while the
    // window is still there, so that a write that fails is told in it; the program ends when the user has read it.
    // A second request meanwhile ends it at once.
    void systemRequestedQuit() override
    {
        if (stored)
        {
            quit();
            return;
        }
        const auto problem = storeAtExit();
        if (problem.isEmpty())
        {
            quit();
            return;
        }
        jNotifier::get().ask (problem, jNotifier::programTitle, { "Ok" }, [] (int) { juce::JUCEApplication::quit(); });
    }

    void shutdown() override
    {
        stopTimer();
        if (&jNotifier::get() == &launchNotifier)
            jNotifier::install (nullptr);
        storeAtExit();
        if (processor != nullptr)
            processor->setAutosaveListener (nullptr);
        window.reset();
        if (processor != nullptr)
            processor->setSlotEditorsEnabled (false);
    }

    ~theApp() override
    {
        extraMidiInputs().clear();
        if (devices != nullptr)
        {
            devices->removeChangeListener (&deviceChanges);
            devices->removeMidiInputDeviceCallback ({}, &player);
            devices->removeAudioCallback (&player);
            devices.reset();
        }
        jackMidi.reset();
        player.setProcessor (nullptr);
        if (processor != nullptr && editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
        processor.reset();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    // A termination signal quits as the window's close button does.
    void timerCallback() override
    {
        if (terminationRequested())
            systemRequestedQuit(); // a second one while a failed write is told ends the program at once
        if (forwardRequested() && window != nullptr)
        {
            window->setMinimised (false);
            window->setVisible (true);
            window->toFront (true);
        }
    }

    // The splash ("splash.jpg" of the GUI folder) stays up while the rest of the start-up runs, unless the setting
    // "showsplash" turns it off.
    void showSplash()
    {
        if (! loadSettingBool ("showsplash", true))
            return;
        const auto picture = panelxml::readImage (guiArchive(), "splash.jpg");
        if (! picture.isValid())
            return;
        splash = new juce::SplashScreen ("Tubeforge 4", picture, false);
        splash->deleteAfterDelay (juce::RelativeTime::seconds (2.0), false);
    }

    static juce::File livedevicesFile() { return juce::File (dataFolderPath()).getChildFile ("livedevices.xml"); }

    // Writes the device set-up and the live preset, once. What could not be written is kept aside, said on standard
    // error and in the program's status (1), and given back for the user.
    juce::String storeAtExit()
    {
        if (stored)
            return {};
        stored = true;
        std::vector<exitWrite> writes;
        if (devices != nullptr)
            if (auto state = devices->createStateXml())
            {
                juce::XmlElement::TextFormat format;
                format.customEncoding = "UTF-8";
                format.lineWrapLength = 60;
                const auto text = state->toString (format);
                writes.push_back ({ livedevicesFile(), juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) });
            }
        if (window != nullptr && processor != nullptr)
        {
            exitWrite live { livePresetFile(), {} };
            processor->getStateInformation (live.bytes);
            if (const auto held = livePresetHeldBack(); held.isNotEmpty())
                std::cerr << held << std::endl;
            else
                writes.push_back (std::move (live));
        }
        const auto problem = writeAtExit (writes);
        if (problem.isNotEmpty())
        {
            std::cerr << problem << std::endl;
            setApplicationReturnValue (1);
        }
        return problem;
    }

    // On JACK the program's audio client has a MIDI input port, listed in the devices dialog; on other devices not.
    void followDeviceType()
    {
        if (jackMidi == nullptr || devices == nullptr)
            return;
        extraMidiInputs().clear();
        if (jackMidi->isOpen())
        {
            auto* input = jackMidi.get();
            extraMidiInputs().push_back ({ "JACK MIDI (" + input->getPortName() + ")",
                                           [input] { return input->isEnabled(); },
                                           [input] (bool on) { input->setEnabled (on); } });
        }
    }

    struct deviceChangeListener : juce::ChangeListener
    {
        explicit deviceChangeListener (theApp& a) : app (a) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override { app.followDeviceType(); }
        theApp& app;
    };

    void enableMidiInputs()
    {
        for (const auto& input : juce::MidiInput::getAvailableDevices())
            if (! devices->isMidiInputDeviceEnabled (input.identifier))
                devices->setMidiInputDeviceEnabled (input.identifier, true);
    }

    // TUBEFORGE_STANDALONE_SCREENSHOT=FILE.png: the window's picture is written there once it has been shown for a
    // second (used by the program's test under a virtual X server).
    void writeScreenshotWhenAsked()
    {
        const auto path = juce::SystemStats::getEnvironmentVariable ("TUBEFORGE_STANDALONE_SCREENSHOT", {});
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            return;
        juce::Component::SafePointer<theWindow> w (window.get());
        juce::Timer::callAfterDelay (1000, [w, path] {
            if (w == nullptr)
                return;
            const auto image = w->getContentHolder().createComponentSnapshot (w->getContentHolder().getLocalBounds());
            juce::FileOutputStream out { juce::File (path) };
            if (out.openedOk())
            {
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        });
    }

    std::unique_ptr<jAudioProcessorGigEnabled> processor;
    std::unique_ptr<jackMidiInput> jackMidi; // outlives the devices, whose JACK client carries its port
    std::unique_ptr<juce::AudioDeviceManager> devices;
    juce::AudioProcessorPlayer player;
    deviceChangeListener deviceChanges { *this };
    std::unique_ptr<juce::XmlElement> savedDevices;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<theWindow> window;
    juce::SplashScreen* splash = nullptr; // deletes itself
    bool stored = false; // the exit's writes were made
    static constexpr int secondLaunchSeconds = 8;
    guiNotifier launchNotifier;
};
} // namespace tubeforge

JUCE_CREATE_APPLICATION_DEFINE (tubeforge::theApp)

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    if (const int answered = tubeforge::answerCommandLine (args, std::cout, std::cerr); answered >= 0)
        return answered;
    // What is told before the window opens is shown in it.
    tubeforge::jNotifier::holdMessagesUntilShown (true);
    const auto data = tubeforge::dataFolderLocation::get();
    tubeforge::singleInstanceLock lock (data);
    if (! lock.acquired())
    {
        // Said on standard error and, where there is a display, in a window of its own.
        const auto text = tubeforge::secondLaunchText (data, lock.holder());
        std::cerr << text << std::endl;
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            return 1;
        tubeforge::theApp::secondLaunch = text;
        juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
        return juce::JUCEApplicationBase::main (argc, (const char**) argv);
    }
    tubeforge::catchForwardRequests();
    if (lock.problems().isNotEmpty())
        tubeforge::jNotifier::showAlert (lock.problems(), tubeforge::jNotifier::programTitle);
    tubeforge::catchTerminationSignals();
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
