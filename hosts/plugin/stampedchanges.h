#pragma once
// What a plug-in wrapper hands over of a block's host automation before the block runs: each change with the
// sample of the block it is stamped with (a VST3 point's offset, an LV2 event's frame time), so that the processor
// applies it there and not where the block starts. Plain C++: the wrappers include it ahead of their own headers.

namespace tubeforge
{
class stampedChangeSink
{
public:
    virtual ~stampedChangeSink() = default;
    // A host parameter (its index among the processor's parameters) takes a normalised value at a sample of the
    // coming block (clamped into it). False when the processor does not take it so (not one of its automation
    // parameters, or the block holds as many changes as it keeps): the wrapper then sets it as it would otherwise.
    // The audio thread; never allocates.
    virtual bool addStampedChange (int parameterIndex, int sampleOffset, float value) noexcept = 0;
};
} // namespace tubeforge
