#pragma once
// The stand-alone program's start: its command line (answered before any window or audio device is touched, so it
// works without a display), one running program per data folder, and the first choice of audio devices.

#include <juce_audio_devices/juce_audio_devices.h>

#include <ostream>
#include <vector>

namespace tubeforge
{
// "--help"/"-h" prints the usage, "--version"/"-v" the version, both to out, and give 0; an unknown option prints
// the usage to err and gives 2; anything else (no options) gives -1: the program goes on.
int answerCommandLine (const juce::StringArray& args, std::ostream& out, std::ostream& err);

// Held while the program runs: an exclusive lock on a file inside the data folder, reached through its real path
// (so a link or another spelling of the path names the same file, whatever the runtime or temporary folder), so that
// two programs never write one live preset and device set-up. The system drops it when the process ends, however it
// ends. The file is the user's own, readable by the user only (".lock"); one that is not (another user's, a link,
// not a regular file) is never shared nor waited for: it is reported, and the next name (".lock.2" up to ".lock.8")
// is used, as every program of the user does. An own lock file others may read (a copy) is set back to the user's
// alone. The holder's process id is in the file, for a second launch to reach it.
class singleInstanceLock
{
public:
    explicit singleInstanceLock (const juce::File& dataFolder);
    ~singleInstanceLock();
    singleInstanceLock (const singleInstanceLock&) = delete;
    singleInstanceLock& operator= (const singleInstanceLock&) = delete;

    // False only when another program holds the data folder's lock.
    bool acquired() const { return ! heldElsewhere; }
    // The process that holds the lock when another does (0 when unknown).
    int holder() const { return holderPid; }
    // What was wrong with lock files passed over (empty when nothing), for the user.
    const juce::String& problems() const { return told; }
    // The first lock file of a data folder.
    static juce::File fileFor (const juce::File& dataFolder);

private:
    int descriptor = -1;
    bool heldElsewhere = false;
    int holderPid = 0;
    juce::String told;
};

// SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C in a terminal) no longer end the process at once: they ask the
// program to quit, which the message thread sees through terminationRequested() (true once for each request), so the
// program ends as when its window is closed and keeps the live preset and the device set-up.
void catchTerminationSignals();
bool terminationRequested();

// A second launch on a data folder another program holds: asks that program (the holder, when it is this same
// program) to bring its window forward, and gives what the second launch tells its user.
juce::String secondLaunchText (const juce::File& dataFolder, int holder);
// SIGUSR1 is the request of a second launch: the message thread sees it through forwardRequested(), which is true
// once for each request.
void catchForwardRequests();
bool forwardRequested();

// Opens the audio devices: JACK when a JACK server runs (its default ports), else the saved set-up when it names
// another device type, else ALSA's default device; the saved set-up's rate, buffer size, channels and MIDI inputs are
// kept wherever they apply. Gives an empty text, or what to tell the user when no audio device could be opened.
juce::String openAudioDevices (juce::AudioDeviceManager& devices, const juce::XmlElement* saved);
} // namespace tubeforge
