#pragma once
// jAudioProcessorGigEnabled: the stand-alone program's processor. The main engine (the program's live preset) plus
// eight gig slots, each an engine with a preset loaded and prepared, so that a MIDI program change 0 to 7 (in the
// block that carries it), a click on a slot or a return to the main engine (from the next block) only changes which
// engine runs; while a gig slot plays its output passes a three-band equaliser whose values a gig file keeps.
//
// Slots are numbered 0 to 7; mainSlot stands for the main engine, noSlot for none. The audio thread reads the
// requested slot (an atomic index) once per block and never posts, allocates or waits for a lock (but for one: a
// block that switches to a slot while that slot is being cleared waits for the clear to end, rather than find its
// engine busy and play silence): a change of the requested slot raises an atomic flag that the main window takes on
// the message thread (takeSlotChange). A block
// without an engine to run fades to silence (never the dry input). Engines are built and loaded while the current
// ones play, then published by an atomic swap; the old one is deleted once the audio thread has left every block
// that could still use it. Every switch crossfades for a few milliseconds, and a gig slot that stops playing is
// cleared of what it played off the audio thread (its circuits' histories; no analyses), so that a program change to
// it later starts it from a clean state, as a click does. MIDI from a port of the program's own (the stand-alone's
// JACK MIDI input) arrives through pushExternalMidi, a lock-free queue the audio thread reads at the start of each
// block, each message at its frame. Controllers and the pitch wheel (positions of pedals and wheels) reach every
// loaded engine, playing or not, so a slot that comes back plays with its learnt parameters where the controllers
// are; notes and program changes reach the playing engine only.

#include "circuits/digital/genfilter.h"
#include "hosts/plugin/processor.h"

#include <array>
#include <atomic>
#include <memory>

namespace tubeforge
{
class jAudioProcessorGigEnabled : public jAudioProcessor, private deliveryTurns
{
public:
    static constexpr int numGigSlots = 8;
    static constexpr int mainSlot = numGigSlots;
    static constexpr int noSlot = -1;

    jAudioProcessorGigEnabled();
    ~jAudioProcessorGigEnabled() override;

    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using jAudioProcessor::processBlock;

    // The slot operations (message thread).
    void selectSlot (int index);
    void selectMainEngine();
    bool loadSlot (int index, const juce::String& bankId, const juce::String& presetId);
    void clearSlot (int index);
    // The gig slot the user left by a click starts clean when it plays again (its state cleared off the audio path,
    // never turning its engine busy); while it is requested again, the window is asked to call this once more.
    void preparePreviousSlot();
    int getSlotChangeCount (int index) const;
    bool isSlotLoaded (int index) const;
    juce::String getSlotBankId (int index) const;
    juce::String getSlotPresetId (int index) const;
    jcEngine* getSlotEngine (int index) const;
    // The editor of a gig slot's engine (null without an engine, or while slot editors are off), of the main engine
    // for mainSlot (null until setMainEditor), and of the requested slot.
    juce::Component* getSlotEditor (int index) const;
    juce::Component* getRequestedEditor() const { return getSlotEditor (requested.load()); }

    // With slot editors on (the program's window), every engine that a slot loads gets its own editor, built on the
    // message thread and deleted before its engine. Off (the default) no editor is built.
    void setSlotEditorsEnabled (bool on);
    void setMainEditor (juce::Component* editor) { mainEditor = editor; }

    int getRequestedSlot() const noexcept { return requested.load(); }
    int getActiveSlot() const noexcept { return active.load(); }
    bool isPlayingGigSlot() const noexcept { return playingGigSlot.load(); }
    // True once after the requested slot changed (the main window shows that slot's editor then).
    bool takeSlotChange() noexcept { return slotChanged.exchange (false); }

    // The equaliser values by name ("m_ls_freq", "m_ls_db", "m_eq0_freq", "m_eq0_db", "m_eq0_q", "m_hs_freq",
    // "m_hs_db"; "m_bIsPlayingGigSlot" to read only).
    juce::var getGigValue (const juce::String& name);
    void setGigValue (const juce::String& name, const juce::var& value);

    // Gig files: the "gig" element of the current set-up, and a set-up rebuilt from one.
    std::unique_ptr<juce::XmlElement> createGigXml();
    bool loadGig (const juce::XmlElement& gig);

    static const char* const valueNames[7];

    // A MIDI message (up to three bytes) from a port of the program's own, taken by the next block at the frame
    // given (the port's process callback hands its cycle's messages over just before that cycle's block) as if it
    // had come with it. Real-time safe (a single writer: that port's own process callback). False when the queue is
    // full.
    bool pushExternalMidi (const juce::uint8* data, int size, int frame = 0) noexcept;

    // The length of the crossfade between two engines, in seconds.
    static constexpr double switchFadeSeconds = 0.004;

private:
    struct gigslot
    {
        std::unique_ptr<jcEngine> engine;
        std::unique_ptr<juce::Component> editor; // declared after the engine: it goes first
        juce::String bankId, presetId;
    };

    jcEngine* engineOf (int slot) const noexcept;
    // The engines' analyses take turns (deliveryTurns): the playing engine's never wait; a waiting slot's wait until
    // the playing engine has nothing to analyse, and one waiting slot analyses at a time, so that what a pedal moves
    // is heard as soon as with one slot and the waiting slots catch up after it.
    void waitForTurn (jcEngine& engine) override;
    void turnDone (jcEngine& engine) override;
    void takesTurns (jcEngine* engine);
    std::atomic<jcEngine*> waitingSlotTurn { nullptr };
    std::atomic<bool> endingTurns { false };
    // Held while a turn looks at the playing engine; an engine is deleted only after it was left (see publish).
    juce::CriticalSection turnLock;
    // Publishes an engine to the audio thread (null: none) and returns once no block can still be using what was
    // published before, so that it may be deleted.
    void publish (int slot, jcEngine* engine);
    void waitForAudioToLeave();
    // Lets a fade from an engine that leaves finish (for a quarter of a second at most, less when no block runs),
    // then makes sure no block uses it any more: it may be deleted afterwards.
    void retire (jcEngine* engine);
    void processEngine (jcEngine* engine, float** channels, int n) noexcept;
    void equalise (float** channels, int numChannels, int n) noexcept;
    void takeExternalMidi (juce::MidiBuffer& incoming, int blockFrames) noexcept;
    // The slot cleaner: clears every gig slot that stopped playing (the audio thread marks them).
    class slotCleaner;
    friend class slotCleaner;
    void cleanStoppedSlots();
    // Returns once no clear of the slot is under way (audio thread, before the slot plays).
    void waitForCleaning (int slot) noexcept;
    void follow() noexcept;  // makes the requested slot the active one
    void setRequested (int slot) noexcept;
    std::unique_ptr<jcEngine> buildEngine (const juce::String& bankId, const juce::String& presetId);
    std::unique_ptr<juce::Component> buildEditor (jcEngine* engine);
    void designSections();
    genfilter<float>* sectionOf (const juce::String& name);
    float* valueOf (const juce::String& name);

    std::array<gigslot, numGigSlots> slots;
    std::atomic<int> requested { mainSlot }, active { mainSlot };
    std::atomic<bool> slotChanged { false };
    std::atomic<bool> playingGigSlot { false };
    int previousSlot = noSlot;
    bool slotEditors = false;
    juce::Component* mainEditor = nullptr;

    genfilter<float> lowShelf, peaking, highShelf;
    float lsFreq = 60.0f, lsDb = 0.0f, hsFreq = 2500.0f, hsDb = 0.0f, eqFreq = 750.0f, eqQ = 0.7f, eqDb = 0.0f;
    float eqSampleRate = 44100.0f;
    double preparedRate = -1.0;


    // What the audio thread plays from: the engines of the slots, published atomically (the slots above own them).
    std::array<std::atomic<jcEngine*>, numGigSlots> live {};
    // Counts up at the start and at the end of every block: odd while a block runs.
    std::atomic<juce::uint64> blockCount { 0 };
    // The crossfade after a switch (audio thread only): the engine faded out, its progress, its buffers.
    // What fades out: the engines that played before the switch (two at most, when a switch comes during the fade of
    // another), each with its share of what was heard when the switch came.
    struct fadeSource
    {
        jcEngine* engine = nullptr;
        int slot = noSlot;
        float weight = 0.0f;
    };
    static constexpr int maxFading = 2;
    std::array<fadeSource, maxFading> fading {};
    int fadingCount = 0;
    float selfWeight = 0.0f; // the share the new engine had in what was heard (switched back to while it faded)
    jcEngine* lastEngine = nullptr;
    int lastSlot = noSlot;
    // What the audio thread plays and fades from, for the retiring side, and the engine being retired.
    std::atomic<jcEngine*> lastShared { nullptr }, retiring { nullptr };
    std::array<std::atomic<jcEngine*>, maxFading> fadingShared {};
    int fadeDone = 0, fadeLength = 192;
    juce::AudioBuffer<float> fadeBuffer, gigMix;
    void endFade (int slot) noexcept;
    // Ends every fade (the slots that stopped playing, other than the one playing, get their clean state back).
    void finishFading (int playing) noexcept;
    // Gig slots that stopped playing and await their clean state (one bit per slot), and the thread that gives it.
    std::atomic<unsigned> stoppedSlots { 0 };
    // The slot being cleared (noSlot: none), set and reset while the cleaner holds cleaningLock.
    std::atomic<int> cleaningSlot { noSlot };
    juce::CriticalSection cleaningLock;
    juce::CriticalSection slotsLock; // message thread and cleaner: who changes or prepares the slots' engines
    std::unique_ptr<slotCleaner> cleaner;
    // MIDI from the program's own port: a single-writer, single-reader ring of packed messages.
    static constexpr int externalMidiSize = 1024;
    std::array<std::atomic<juce::uint64>, externalMidiSize> externalMidi {};
    std::atomic<int> externalWrite { 0 }, externalRead { 0 };
    juce::MidiBuffer externalMessages;
    // The block's controller and pitch-wheel messages, for the engines that do not play (audio thread only).
    juce::MidiBuffer positions;
};
} // namespace tubeforge
