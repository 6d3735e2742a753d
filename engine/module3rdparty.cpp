/*
 * Runs a third-party plug-in as one slot of the chain. Naming an identifier creates an instance
 * through a replaceable factory, swaps it in while the engine's chain lock is held, and prepares
 * it at the module's resampled rate if the engine is already prepared. Processing then applies the
 * input gain, runs the plug-in in pieces, applies the output gain and bounds the result. The
 * prepared block size links the two sides: it is zero after each load, and audio is left untouched
 * until preparation sets it.
 */
#include "engine/module3rdparty.h"

#include "engine/engine.h"
#include "engine/hostedpluginlist.h"
#include "framework/decibels.h"
#include "framework/moduleio.h"
#include "framework/signallevels.h"
#include "platform/datafolder.h"
#include "platform/notifier.h"

#include <cmath>

namespace tubeforge
{
namespace
{
// The largest block the hosted plug-in is ever handed at once; longer module blocks are processed in pieces.
constexpr int hostedBlockCapacity = 16384;

// Loads only a plug-in of the data folder's scanned list that is not on the do-not-use list: a state names a
// plug-in, never a file to load.
std::unique_ptr<juce::AudioPluginInstance> defaultPluginFactory (const juce::String& identifier, double sampleRate)
{
    const auto list = hostedPluginList::read (dataFolderLocation::get());
    juce::String refusal;
    const auto* type = list.find (identifier, refusal);
    // The refusal text filled in by find is shown as it is, and the null result leaves the caller
    // with no plug-in.
    if (type == nullptr)
    {
        jNotifier::showAlert (refusal, jNotifier::programTitle);
        return nullptr;
    }
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::String error;
    // A rate of zero or below, as before the audio device is known, falls back to 44100. The block
    // size of 1024 only serves creation; reinitialise() replaces both values before any audio
    // runs.
    auto instance = formats.createPluginInstance (*type, sampleRate > 0 ? sampleRate : 44100.0, 1024, error);
    if (instance == nullptr)
        jNotifier::showAlert ("The 3rd party plug-in \"" + type->name + "\" could not be loaded. " + error,
                              jNotifier::programTitle);
    return instance;
}

pluginInstanceFactory& factoryHolder()
{
    // Being local to the function, the factory is built on first use, so it can be replaced or
    // called during start-up whatever the order of static initialisation.
    static pluginInstanceFactory factory = defaultPluginFactory;
    return factory;
}

// Scope guard that keeps the audio thread out while the hosted plug-in is swapped. The busy
// counter goes up before the lock is taken and comes down after it is released, so it covers the
// whole wait and hold. With a null engine it does nothing.
struct hostHold
{
    explicit hostHold (jcEngine* e) : engine (e)
    {
        if (engine != nullptr)
        {
            engine->raiseBusyCounter();
            engine->getChainLock().enter();
        }
    }
    ~hostHold()
    {
        if (engine != nullptr)
        {
            engine->getChainLock().exit();
            engine->lowerBusyCounter();
        }
    }
    jcEngine* engine;
};
} // namespace

void setPluginInstanceFactory (pluginInstanceFactory factory)
{
    // An empty function restores the default, since calling an empty std::function would throw.
    factoryHolder() = factory ? std::move (factory) : pluginInstanceFactory (defaultPluginFactory);
}

std::unique_ptr<juce::AudioPluginInstance> createPluginInstance (const juce::String& identifier, double sampleRate)
{
    return factoryHolder() (identifier, sampleRate);
}

void deleteHostedPlugin (std::unique_ptr<juce::AudioPluginInstance>& plugin)
{
    if (plugin == nullptr)
        return;
    if (auto* editor = plugin->getActiveEditor())
    {
        // The processor must forget its editor before the editor is deleted, and the editor must
        // go before the processor it refers to.
        plugin->editorBeingDeleted (editor);
        delete editor;
    }
    plugin.reset();
}

jcModule3rdParty::jcModule3rdParty (jcEngine* engine, jSimpleArchive* archive, juce::ValueTree moduleState,
                                    const juce::MemoryBlock& optionalPayload, const juce::String& uuid,
                                    int defaultResamplePreference, int subChainIndex, bool disableWhenOutputTMX)
    : jcModule (engine, archive, moduleState, {}, uuid, defaultResamplePreference, subChainIndex, disableWhenOutputTMX,
                false)
{
    // Defaults are written only where the state has no value, so gains from a saved state survive.
    if (! m_state.hasProperty ("INPUTDB"))
        m_state.setProperty ("INPUTDB", 0.0, nullptr);
    if (! m_state.hasProperty ("OUTPUTDB"))
        m_state.setProperty ("OUTPUTDB", 0.0, nullptr);
    applyParameter ("INPUTDB", m_state.getProperty ("INPUTDB"));
    applyParameter ("OUTPUTDB", m_state.getProperty ("OUTPUTDB"));
    // The targets were set just above; jumping to them keeps the first block from ramping up to
    // the stored gains.
    m_inputGain.jump();
    m_outputGain.jump();
    // Room for the largest block at twice the rate, so that resizing never allocates while processing.
    m_pluginBuffer.setSize (2, 2 * hostedBlockCapacity);
    m_pluginBuffer.setSize (2, hostedBlockCapacity, false, false, true);
    const auto identifier = m_state.getProperty ("identifier").toString();
    if (identifier.isNotEmpty())
        applyParameter ("LOAD", identifier);
    // The payload can only be restored once LOAD has created the instance. An empty payload is
    // skipped, leaving the plug-in at its own defaults.
    if (m_hostedPlugin != nullptr && optionalPayload.getSize() > 0)
        m_hostedPlugin->setStateInformation (optionalPayload.getData(), (int) optionalPayload.getSize());
}

jcModule3rdParty::~jcModule3rdParty()
{
    deleteHostedPlugin (m_hostedPlugin);
}

void jcModule3rdParty::getOptionalPayload (juce::MemoryBlock& out)
{
    if (m_hostedPlugin != nullptr)
        m_hostedPlugin->getStateInformation (out);
    else
        out.setSize (0);
}

juce::Component* jcModule3rdParty::createPluginEditor()
{
    if (m_hostedPlugin == nullptr)
        return nullptr;
    // An editor that is already open is returned again; a plug-in without one of its own gets
    // JUCE's generic parameter view.
    juce::Component* editor = m_hostedPlugin->createEditorIfNeeded();
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*m_hostedPlugin);
    editor->setName (m_hostedPlugin->getName());
    return editor;
}

juce::String jcModule3rdParty::getPluginName()
{
    return m_hostedPlugin != nullptr ? m_hostedPlugin->getName() : juce::String();
}

void jcModule3rdParty::releaseResources()
{
    if (m_hostedPlugin != nullptr)
        m_hostedPlugin->releaseResources();
}

void jcModule3rdParty::reinitialise (int, bool, bool prepare, bool rebuild)
{
    if (rebuild)
        m_bRebuildNetwork = true;
    if (m_hostedPlugin == nullptr || ! prepare)
        return;
    decideResampleMode (true);
    const double rate = getEngineRate();
    const int mode = getResampleMode();
    // Mode 1 doubles the rate and mode 2 halves it: an engine at 48000 prepares the plug-in at
    // 96000 or 24000. The mode must be decided first, or the plug-in would be prepared for the
    // previous one.
    const double moduleRate = mode == 1 ? rate * 2.0 : mode == 2 ? rate * 0.5 : rate;
    // Prepared for the largest piece process() hands over, not a fixed small block.
    m_iPreparedBlockSize = hostedBlockCapacity;
    m_hostedPlugin->setPlayConfigDetails (m_hostedPlugin->getTotalNumInputChannels(),
                                          m_hostedPlugin->getTotalNumOutputChannels(), moduleRate,
                                          m_iPreparedBlockSize);
    m_hostedPlugin->prepareToPlay (moduleRate, m_iPreparedBlockSize);
}

void jcModule3rdParty::process (stereobuffer* block, stereobuffer*, stereobuffer*, stereobuffer*, stereobuffer*,
                                int numSamples, int ch, bool)
{
    // A prepared size of zero also has to stop here because it is the step of the loop below,
    // which would never advance.
    if (m_hostedPlugin == nullptr || m_iPreparedBlockSize <= 0)
        return;
    float* processing[2] { block->left.data, ch == 1 ? nullptr : block->right.data };
    // Keeps the block's own pointers for resampleOutput, as resampleInput may redirect the working
    // pointers and change m.
    float* blockPointers[2] { processing[0], processing[1] };
    int m = numSamples;
    resampleInput (processing, m, ch);

    const int insTotal = m_hostedPlugin->getTotalNumInputChannels();
    const int outsTotal = m_hostedPlugin->getTotalNumOutputChannels();
    const int channels = std::max (1, std::max (insTotal, outsTotal));
    const int ins = std::min (insTotal, 2), outs = std::min (outsTotal, 2);
    float* L = processing[0];
    float* R = processing[1];

    for (int offset = 0; offset < m; offset += m_iPreparedBlockSize)
    {
        // With m at 20000 the pieces are 16384 and 3616 samples. The buffer is resized to each
        // piece because the plug-in takes its sample count from it.
        const int len = std::min (m_iPreparedBlockSize, m - offset);
        if (m_pluginBuffer.getNumSamples() != len || m_pluginBuffer.getNumChannels() != channels)
            m_pluginBuffer.setSize (channels, len, false, false, true);
        for (int i = 0; i < len; ++i)
        {
            const float g = m_inputGain.next();
            const float l = L[offset + i];
            const float r = ch == 1 ? l : R[offset + i];
            // A single plug-in input gets the average of a stereo pair: with g at 2, samples 0.4
            // and 0.2 give 0.6.
            if (ins == 1)
                m_pluginBuffer.setSample (0, i, ch == 1 ? g * l : g * (l + r) * 0.5f);
            else if (ins == 2)
            {
                m_pluginBuffer.setSample (0, i, g * l);
                m_pluginBuffer.setSample (1, i, ch == 1 ? g * l : g * r);
            }
        }
        m_hostedPlugin->processBlock (m_pluginBuffer, m_pluginMidi);
        // Plug-ins may write MIDI into this buffer, which would otherwise be fed back to them with
        // the next piece.
        m_pluginMidi.clear();
        // What the plug-in hands back reaches the next module finite and bounded: a sample that is not a number
        // becomes silence (in both channels), one beyond any signal's level the ceiling, so that neither stays in the
        // states of the circuits after it.
        for (int i = 0; i < len; ++i)
        {
            const float g = m_outputGain.next();
            if (outs == 1)
            {
                float v = g * m_pluginBuffer.getSample (0, i);
                v = std::isfinite (v) ? boundedSignal (v) : 0.0f;
                L[offset + i] = v;
                if (ch != 1)
                    R[offset + i] = v;
            }
            else if (outs == 2)
            {
                const float p0 = m_pluginBuffer.getSample (0, i), p1 = m_pluginBuffer.getSample (1, i);
                if (ch == 1)
                {
                    // Summing in double keeps two large samples from overflowing before they are
                    // halved: 3e38 plus 3e38 exceeds the float range, while their average fits.
                    float v = (float) (((double) p1 + (double) p0) * 0.5 * g);
                    L[offset + i] = std::isfinite (v) ? boundedSignal (v) : 0.0f;
                }
                else
                {
                    float a = g * p0, b = g * p1;
                    if (! std::isfinite (a) || ! std::isfinite (b))
                        a = b = 0.0f;
                    L[offset + i] = boundedSignal (a);
                    R[offset + i] = boundedSignal (b);
                }
            }
        }
    }
    resampleOutput (processing, blockPointers, m, numSamples, ch);
}

bool jcModule3rdParty::paramToCoreInternal (const juce::String& name, const juce::var& value, bool)
{
    if (name == "MODULE_ENABLE")
    {
        // A void value toggles the module; otherwise 1 enables it and any other number disables
        // it.
        if (value.isVoid())
            setEnabled (! m_bEnabled);
        else
            setEnabled ((int) value == 1);
        return true;
    }
    applyParameter (name, value);
    if (m_engine != nullptr)
        m_engine->markPresetModified (true, "jcModule3rdParty::paramToCoreInternal");
    return true;
}

// Applies a value without marking the preset as modified, which is why the constructor calls it
// directly. Returns false for a name it does not know.
bool jcModule3rdParty::applyParameter (const juce::String& name, const juce::var& value)
{
    if (name == "INPUTDB" || name == "OUTPUTDB")
    {
        m_state.setProperty (name, value, nullptr);
        // The state keeps the value as given; only the ramp's target is limited.
        const float linear = (float) decibelsToGain (limitGainDb ((double) value, maxCircuitGainDb));
        (name == "INPUTDB" ? m_inputGain : m_outputGain).setTarget (linear, getSampleRate());
        return true;
    }
    if (name == "LOAD")
    {
        hostHold hold (m_engine);
        const auto identifier = value.toString();
        if (m_hostedPlugin != nullptr)
            m_hostedPlugin->releaseResources();
        if (identifier.isEmpty())
        {
            deleteHostedPlugin (m_hostedPlugin);
            m_state.removeProperty ("identifier", nullptr);
            m_iPreparedBlockSize = 0;
            return true;
        }
        m_state.setProperty ("identifier", identifier, nullptr);
        // The identifier is already stored, so a plug-in that fails to load leaves the module
        // empty but still named in the state.
        auto fresh = createPluginInstance (identifier, getSampleRate());
        deleteHostedPlugin (m_hostedPlugin);
        m_hostedPlugin = std::move (fresh);
        // The new instance is unprepared. If the engine is not prepared yet, the size stays zero
        // and process() returns early until a later reinitialise().
        m_iPreparedBlockSize = 0;
        if (m_engine != nullptr && m_engine->isProcessorPrepared())
            reinitialise (1, true, true, false);
        return true;
    }
    return false;
}
} // namespace tubeforge
