#pragma once
// The steps that the oversampling thunks and the oversampled groups share (audio thread, no allocation, inlined):
// up-sampling of a circuit's first anti-aliased input or of an extra input path into n sub-samples (the half-band
// resamplers), keeping an output's raw sub-samples, down-sampling them into the output pin once all are there, and
// the post low-pass of output 0 or of an extra output path. Mono touches the left values only.

#include "framework/circuit.h"

namespace tubeforge
{
inline float antiAliasFilterStep (ellipticLowPassFilter& filter, int channel, double x) noexcept
{
    return (float) filter.process (channel, x);
}

template <bool Mono>
inline void upsampleInto (halfBandResampler& resampler, const pinValue& in, jcCircuitCommon::subSampleArray& out) noexcept
{
    if (Mono)
        resampler.upsample (0, in.left, out.left.data());
    else
        resampler.upsampleStereo (in.left, in.right, out.left.data(), out.right.data());
}

template <bool Mono>
inline void upsampleFirstInput (jcCircuitCommon& c, jcCircuitCommon::subSampleArray& out) noexcept
{
    upsampleInto<Mono> (c.inputResampler, *c.antiAliasSource, out);
}

template <bool Mono>
inline void upsamplePath (jcCircuitCommon::antiAliasPath& p) noexcept
{
    upsampleInto<Mono> (p.resampler, *p.value, p.subSamples);
}

// Sub-sample k of an array into a pin value, and a pin value into sub-sample k.
template <bool Mono>
inline void takeSubSample (const jcCircuitCommon::subSampleArray& from, int k, pinValue& to) noexcept
{
    to.left = from.left[(size_t) k];
    if (! Mono)
        to.right = from.right[(size_t) k];
}

template <bool Mono>
inline void keepSubSample (const pinValue& from, int k, jcCircuitCommon::subSampleArray& to) noexcept
{
    to.left[(size_t) k] = from.left;
    if (! Mono)
        to.right[(size_t) k] = from.right;
}

template <bool Mono>
inline void filterInPlace (ellipticLowPassFilter& filter, pinValue& v) noexcept
{
    v.left = antiAliasFilterStep (filter, 0, v.left);
    if (! Mono)
        v.right = antiAliasFilterStep (filter, 1, v.right);
}

template <bool Mono>
inline void downsampleInto (halfBandResampler& resampler, const jcCircuitCommon::subSampleArray& from, pinValue& to) noexcept
{
    if (Mono)
        to.left = resampler.downsample (0, from.left.data());
    else
        resampler.downsampleStereo (from.left.data(), from.right.data(), to.left, to.right);
}

// The post low-pass of output 0 and of an extra output path.
template <bool Mono>
inline void filterFirstOutput (jcCircuitCommon& c) noexcept
{
    filterInPlace<Mono> (Mono ? c.monoOutputFilter : c.stereoOutputFilter, *c.filteredOutput);
}

template <bool Mono>
inline void filterPath (jcCircuitCommon::antiAliasPath& p) noexcept
{
    filterInPlace<Mono> (Mono ? p.mono : p.stereo, *p.value);
}

// Output 0 and an extra output path down-sampled (then post-low-passed when the circuit asks for it).
template <bool Mono>
inline void downsampleFirstOutput (jcCircuitCommon& c) noexcept
{
    downsampleInto<Mono> (c.outputResampler, c.rawOutput, *c.filteredOutput);
    if (c.postLowPassAfterDownsampling)
        filterFirstOutput<Mono> (c);
}

template <bool Mono>
inline void downsamplePath (jcCircuitCommon& c, jcCircuitCommon::antiAliasPath& p) noexcept
{
    downsampleInto<Mono> (p.resampler, p.subSamples, *p.value);
    if (c.postLowPassAfterDownsampling)
        filterPath<Mono> (p);
}
} // namespace tubeforge
