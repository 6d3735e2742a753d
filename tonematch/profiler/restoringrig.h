#pragma once
// restoringRig: a modelled rig that remembers where each control stood before the profiler first moved it and, when
// told so, puts the controls back as it goes. An analysis that is cancelled or fails then leaves the amplifier as the
// player set it; a finished one keeps the controls where the analysis moved them.

#include "tonematch/profiler/profileranalysis.h"

#include <atomic>
#include <map>
#include <memory>

namespace tubeforge::tonematch
{
class restoringRig : public modelledRig
{
public:
    restoringRig (std::unique_ptr<modelledRig> rig, std::shared_ptr<std::atomic<bool>> restoreOnDestruction)
        : inner (std::move (rig)), restore (std::move (restoreOnDestruction))
    {
    }
    ~restoringRig() override
    {
        if (restore != nullptr && restore->load())
            for (auto& [name, value] : originals)
                inner->setControl (name, value);
    }

    bool render (const clip& input, clip& output) override { return inner->render (input, output); }
    double getControl (const juce::String& name) override { return inner->getControl (name); }
    void setControl (const juce::String& name, double value) override
    {
        if (originals.find (name) == originals.end())
            originals[name] = inner->getControl (name);
        inner->setControl (name, value);
    }

    // A finished analysis hands its result on (a rig over a copy of the module moves the module's own controls).
    void commit() override { inner->commit(); }

private:
    std::unique_ptr<modelledRig> inner;
    std::shared_ptr<std::atomic<bool>> restore;
    std::map<juce::String, double> originals;
};
} // namespace tubeforge::tonematch
