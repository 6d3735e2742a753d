#pragma once
// The modelled amplifier of a profiler's module, as the profiler's analysis drives it: a private copy of the module,
// built from the module's state and stored data at the module's rate, with its profiler circuits passing their input
// through (the copy is the bare amplifier). The analysis renders the copy offline and moves the copy's gain controls
// ("GAIN_PRIMARY", "GAIN_SECONDARY", "MASTER"); the positions it ends with reach the live module through its normal
// parameter path once the analysis has succeeded and its result is installed.

#include "engine/module.h"
#include "tonematch/profiler/profileranalysis.h"

#include <map>
#include <memory>

namespace tubeforge
{
class moduleRig : public tonematch::modelledRig
{
public:
    // On the message thread: takes the module's state, stored data, archive and rate. The copy itself is built when
    // the rig is first used, on the thread that uses it (the analysis's worker).
    explicit moduleRig (jcModule& live);
    ~moduleRig() override;

    // Renders input (mono, at the module's rate) from the copy's rest state; false when the copy cannot be built.
    bool render (const tonematch::clip& input, tonematch::clip& output) override;
    // The copy's control value; 0.5 for a control the module does not have.
    double getControl (const juce::String& name) override;
    // Sets a control the module has on the copy (others are ignored).
    void setControl (const juce::String& name, double value) override;
    // The controls set on the copy are set on the live module (without effect once the module is gone).
    void commit() override;

    double getSampleRate() const noexcept { return rate; }
    // Why the copy could not be built; empty otherwise.
    juce::String getError() const { return error; }

    static constexpr int blockSize = 256;

private:
    bool ensureCopy();

    jcModule* live;
    std::weak_ptr<void> liveToken;
    juce::String uuid, archivePath;
    bool archiveIsFolder = false;
    juce::ValueTree state;
    juce::MemoryBlock payload;
    int resamplePreference = 0;
    float rate = -1.0f;
    std::unique_ptr<jcModule> copy;
    bool copyFailed = false;
    std::map<juce::String, double> moved;
    juce::String error;
};

// Gives every amplifier profiler circuit of the module a factory of rigs over that module.
void installProfilerRigs (jcModule& module);
} // namespace tubeforge
