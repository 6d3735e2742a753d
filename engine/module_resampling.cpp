// jcModule: its resampling stages between the engine's rate and its own.

#include "circuits/spice/simulator/simulator.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "framework/vectorclones.h"

#include "storage/options.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tubeforge
{

//======================================================================================================================
// Resampling stages

void jcModule::decideResampleMode (bool hostedRules)
{
    // Mode 1 runs the circuits at twice the engine rate, mode 2 at half, mode 0 at the same rate.
    // With preference 1, 48000 gives mode 1 but 96000 gives mode 0, unless hostedRules is false
    // and getQualityModeIgnoreSR() lifts the rate limit. With preference 2, 22050 stays at mode 0.
    const float r = getEngineRate();
    const int p = m_iResamplePreference;
    if (p == 1 && ! hostedRules && getQualityModeIgnoreSR())
        m_iResampleMode = 1;
    else if (p == 1 && r < 88000.0f)
        m_iResampleMode = 1;
    else if (p == 2 && r > 23000.0f)
        m_iResampleMode = 2;
    else
        m_iResampleMode = 0;
    if (! hostedRules)
    {
        int inputs = 0;
        for (auto* c : m_circuits)
            if (c->getTypeName().containsIgnoreCase ("moduleinput"))
                ++inputs;
        // Overrides any preference, because resampleInput converts just one set of channels.
        if (inputs > 1)
            m_iResampleMode = 0;
    }
}

void jcModule::resetResamplers()
{
    for (int c = 0; c < 2; ++c)
    {
        m_fDownsamplerHeld[c] = m_fUpsamplerHeld[c] = 0.0f;
        // The downsampler starts owing half a pair, a zero, so an odd first block rounds up: 5
        // samples give 3. The upsampler can then fill all 5 outputs; starting empty, the
        // downsampler would give 2, one output short.
        m_bDownsamplerPending[c] = true;
        m_bUpsamplerPending[c] = false;
    }
}

void jcModule::upsample (int ch, const float* u, int M, float* v, int N)
{
    if (M <= 0)
        return;
    // Pending means the last input sample has been written once and its second copy opens this
    // block. N must be 2M, 2M - 1 when nothing is pending, or 2M + 1 when something is.
    const bool pending = m_bUpsamplerPending[ch];
    if (! pending)
    {
        const int pairs = N == 2 * M ? M : M - 1;
        for (int k = 0; k < pairs; ++k)
            v[2 * k] = v[2 * k + 1] = u[k];
        if (N != 2 * M)
        {
            v[N - 1] = u[M - 1];
            m_bUpsamplerPending[ch] = true;
        }
    }
    else
    {
        v[0] = m_fUpsamplerHeld[ch];
        // The held copy takes v[0], shifting the pairs by one. With M = 2, N = 5 the output is
        // held, u0, u0, u1, u1 and the debt is cleared; with N = 4 the second u1 is carried over
        // again.
        const int pairs = N == 2 * M ? M - 1 : M;
        for (int k = 0; k < pairs; ++k)
            v[2 * k + 1] = v[2 * k + 2] = u[k];
        if (N == 2 * M)
            v[N - 1] = u[M - 1];
        else
            m_bUpsamplerPending[ch] = false;
    }
    m_fUpsamplerHeld[ch] = u[M - 1];
}

int jcModule::downsample (int ch, const float* x, int N, float* z)
{
    int M;
    if (! m_bDownsamplerPending[ch])
    {
        M = N / 2;
        for (int k = 0; k < M; ++k)
            z[k] = (x[2 * k] + x[2 * k + 1]) * 0.5f;
        if (N % 2 != 0)
        {
            m_fDownsamplerHeld[ch] = x[N - 1];
            m_bDownsamplerPending[ch] = true;
        }
    }
    else
    {
        // The held sample pairs with x[0]. N = 5 gives 3 outputs and leaves nothing over; N = 4
        // gives 2 and holds x[3] for the next block.
        M = N % 2 == 0 ? N / 2 : (N + 1) / 2;
        if (M > 0)
            z[0] = (m_fDownsamplerHeld[ch] + x[0]) * 0.5f;
        for (int k = 1; k < M; ++k)
            z[k] = (x[2 * k - 1] + x[2 * k]) * 0.5f;
        if (N % 2 == 0)
            m_fDownsamplerHeld[ch] = x[N - 1];
        else
            m_bDownsamplerPending[ch] = false;
    }
    return M;
}

// Built for each vector target: the cascade waits on one multiply-add per stage where the machine fuses them.
TUBEFORGE_VECTOR_CLONES void jcModule::filterBlock (ellipticLowPassFilter& stereo, ellipticLowPassFilter& mono, float* channels[2], int n, int ch)
{
    // Mono has its own filter object, so its history stays apart from the stereo one.
    if (ch == 1)
    {
        for (int i = 0; i < n; ++i)
            channels[0][i] = (float) mono.process (0, channels[0][i]);
        return;
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            channels[c][i] = (float) stereo.process (c, channels[c][i]);
}

void jcModule::resampleInput (float* channels[2], int& n, int numChannels)
{
    const int chs = numChannels == 1 ? 1 : 2;
    if (m_iResampleMode == 1)
    {
        for (int c = 0; c < chs; ++c)
        {
            m_upsamplerBuffers[c].grow (2 * n + 8);
            upsample (c, channels[c], n, m_upsamplerBuffers[c].data, 2 * n);
            channels[c] = m_upsamplerBuffers[c].data;
        }
        // The filter works on the doubled signal, so n must change first.
        n *= 2;
        filterBlock (m_upsamplingFilterStereo, m_upsamplingFilterMono, channels, n, numChannels);
    }
    else if (m_iResampleMode == 2)
    {
        // Low-pass before halving, or content above the new half rate would fold back. It filters
        // in place, overwriting the samples the caller passed.
        filterBlock (m_downsamplingFilterStereo, m_downsamplingFilterMono, channels, n, numChannels);
        int M = n;
        for (int c = 0; c < chs; ++c)
        {
            m_downsamplerBuffers[c].grow (n / 2 + 1 + 8);
            M = downsample (c, channels[c], n, m_downsamplerBuffers[c].data);
            channels[c] = m_downsamplerBuffers[c].data;
        }
        // Set after the loop, since each channel must read the original length.
        n = M;
    }
}

void jcModule::resampleOutput (float* processed[2], float* block[2], int m, int n, int numChannels)
{
    const int chs = numChannels == 1 ? 1 : 2;
    if (m_iResampleMode == 1)
    {
        filterBlock (m_downsamplingFilterStereo, m_downsamplingFilterMono, processed, m, numChannels);
        for (int c = 0; c < chs; ++c)
            downsample (c, processed[c], m, block[c]);
    }
    else if (m_iResampleMode == 2)
    {
        for (int c = 0; c < chs; ++c)
            upsample (c, processed[c], m, block[c], n);
        // Here the filter follows the upsampler, to smooth the steps left by repeated samples.
        filterBlock (m_upsamplingFilterStereo, m_upsamplingFilterMono, block, n, numChannels);
    }
}
}  // namespace tubeforge
