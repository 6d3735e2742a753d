#pragma once
// The steps that the oversampling thunks and the oversampled groups share (audio thread, no allocation, inlined):
// up-sampling of a circuit's first anti-aliased input or of an extra input path into n sub-samples (zero stuffing with
// gain n, then the anti-imaging low-pass), and one down-sampling filter step of output 0 or of an extra output path.
// Mono touches the left values only.

#include "framework/circuit.h"

namespace tubeforge
{
inline float antiAliasFilterStep (ellipticLowPassFilter& filter, int channel, double x) noexcept
{
    return (float) filter.process (channel, x);
}

template <bool Mono>
inline void upsampleInto (ellipticLowPassFilter& filter, const pinValue& in, jcCircuitCommon::subSampleArray& out, int n) noexcept
{
    const auto gain = (float) n;
    for (int k = 0; k < n; ++k)
    {
        out[(size_t) k].left = antiAliasFilterStep (filter, 0, k == 0 ? gain * in.left : 0.0f);
        if (! Mono)
            out[(size_t) k].right = antiAliasFilterStep (filter, 1, k == 0 ? gain * in.right : 0.0f);
    }
}

template <bool Mono>
inline void upsampleFirstInput (jcCircuitCommon& c, jcCircuitCommon::subSampleArray& out, int n) noexcept
{
    upsampleInto<Mono> (Mono ? c.monoInputFilter : c.stereoInputFilter, *c.antiAliasSource, out, n);
}

template <bool Mono>
inline void upsamplePath (jcCircuitCommon::antiAliasPath& p, int n) noexcept
{
    upsampleInto<Mono> (Mono ? p.mono : p.stereo, *p.value, p.subSamples, n);
}

template <bool Mono>
inline void filterInPlace (ellipticLowPassFilter& filter, pinValue& v) noexcept
{
    v.left = antiAliasFilterStep (filter, 0, v.left);
    if (! Mono)
        v.right = antiAliasFilterStep (filter, 1, v.right);
}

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
} // namespace tubeforge
