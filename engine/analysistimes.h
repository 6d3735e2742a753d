#pragma once
// Where a module's load spends its time: each batch of an analysis pass (circuits analysed side by side, or one
// alone), the clock time it took and the member that held it up. Recorded only while a tool asks for it (a load
// report); then every batch costs two clock reads per member. Never on the audio thread: analyses run on the
// loading thread and its helpers.

#include <juce_core/juce_core.h>

#include <vector>

namespace tubeforge
{
struct analysis_batch_time
{
    juce::String module;
    juce::String pass;     // "operating points", "transfer curves", "filters and kernels"
    int members = 0;       // circuits that analysed (digital ones left out)
    double ms = 0.0;       // clock time of the whole batch
    juce::String slowest;  // the member that took longest
    double slowestMs = 0.0;
};

// Starts (or stops) recording; starting drops what was recorded before.
void recordAnalysisTimes (bool on);
bool analysisTimesRecorded();
void addAnalysisBatchTime (analysis_batch_time t);
// What was recorded since recording started, in the order the batches finished.
std::vector<analysis_batch_time> recordedAnalysisTimes();
} // namespace tubeforge
