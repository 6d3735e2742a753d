// The record of analysis batches' times (see analysistimes.h).

#include "engine/analysistimes.h"

#include <atomic>
#include <mutex>

namespace tubeforge
{
namespace
{
std::atomic<bool> recording { false };
std::mutex recordLock;
std::vector<analysis_batch_time>& records()
{
    static std::vector<analysis_batch_time> r;
    return r;
}
} // namespace

void recordAnalysisTimes (bool on)
{
    const std::lock_guard<std::mutex> l (recordLock);
    if (on)
        records().clear();
    recording.store (on);
}

bool analysisTimesRecorded()
{
    return recording.load();
}

void addAnalysisBatchTime (analysis_batch_time t)
{
    const std::lock_guard<std::mutex> l (recordLock);
    if (recording.load())
        records().push_back (std::move (t));
}

std::vector<analysis_batch_time> recordedAnalysisTimes()
{
    const std::lock_guard<std::mutex> l (recordLock);
    return records();
}
} // namespace tubeforge
