// The engine's global units on the mixed output (noise gate, output filter bank, limiter) and their set-up.

#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tubeforge
{
// The gate reacts to movement rather than level: the two detectors filter a copy of each sample,
// and the step between successive detector outputs feeds the envelope. The audio itself only gets
// the gain. Detector state, previous output and envelope are kept per channel and carry over from
// block to block.
void jcEngine::processNoiseGate (int n)
{
    for (int k = 0; k < m_chainBusA.channels && k < 2; ++k)
    {
        float* x = k == 0 ? m_chainBusA.left.data : m_chainBusA.right.data;
        for (int i = 0; i < n; ++i)
        {
            const float d1 = m_gateDetector1.processFirstOrder (x[i], k);
            const float d2 = m_gateDetector2.processFirstOrder (d1, k);
            // A step below the threshold adds nothing, so the envelope decays towards
            // m_dGateFloor; a step above it adds its excess. An envelope of 0.5 with an excess of
            // 0.2 and a decay near 1 goes to about 0.7 in one sample, and 1 is the ceiling.
            const float change = std::abs (d2 - m_fGatePrevious[k]) - m_fGateThreshold;
            m_fGatePrevious[k] = d2;
            m_dGateEnvelope[k] = std::min (1.0, std::max (m_dGateFloor, m_dGateEnvelope[k] * m_dGateDecay
                                                                           + std::max (0.0, (double) change)));
            x[i] = (float) (x[i] * m_dGateEnvelope[k]);
        }
    }
}

void jcEngine::processOutputFilterBank (int n)
{
    for (int k = 0; k < m_chainBusA.channels && k < 2; ++k)
    {
        float* x = k == 0 ? m_chainBusA.left.data : m_chainBusA.right.data;
        auto& f = m_outputFilterBank;
        for (int i = 0; i < n; ++i)
        {
            // Filters 0, 1 and 5 run as first-order sections and the others as biquads. This has
            // to match the way setupOutputFilterBank sets each index up.
            float s = f[0].processFirstOrder (x[i], k);
            s = f[6].processBiquadDirect (s, k);
            s = f[1].processFirstOrder (s, k);
            s = f[5].processFirstOrder (s, k);
            s = f[2].processBiquadDirect (s, k);
            s = f[3].processBiquadDirect (s, k);
            x[i] = f[4].processBiquadDirect (s, k);
        }
    }
}

void jcEngine::processLimiter (float peak, int n, int nch)
{
    // The limiter works sample by sample, so that what it does never depends on how the host cuts its blocks (a
    // render at any block size sounds the same), and no sample leaves above 0.75 (engine/outputlimiter.h). The
    // limiting amount (a meter) follows the block.
    float* L = m_workBuffers[0].data;
    float* R = nch > 1 ? m_workBuffers[1].data : nullptr;
    // One block with a peak above 0.75 puts the meter at 1; each block after it that stays at or
    // below 0.75 multiplies the reading by m_fLimiterRelease.
    m_fLimitingAmount = peak > 0.75f ? 1.0f : m_fLimitingAmount * m_fLimiterRelease;
    m_outputLimiter.process (L, R, n);
    m_fLimiterEnvelope = m_outputLimiter.getEnvelope();
    m_fLimiterGain = m_outputLimiter.getGain();
}

void jcEngine::setNoiseGate (double amount, double sampleRate)
{
    const juce::ScopedLock sl (m_chainLock);
    if (sampleRate <= 0.0)
    {
        m_bGateEnabled = false;
        return;
    }
    m_bGateEnabled = amount >= 0.005;
    // 8.656 is close to 20 / ln 10, so the bracket reads as decibels: amount 1 gives -92 dB (about
    // 2.4e-5), amount 0 gives -156 dB.
    m_fGateThreshold = (float) std::exp (((amount - 1.0) * 64.0 - 92.0) / 8.656);
    static const double points[5][2] { { 1.0, -80.0 }, { 0.44, -24.0 }, { 0.24, -12.0 }, { 0.045, -6.0 }, { 0.0, 0.0 } };
    double f;
    if (amount >= 1.0)
        f = -80.0;
    else if (amount <= 0.0)
        f = 0.0;
    else
    {
        int k = 0;
        // The amount lies strictly between 0 and 1 here, so k stops between 1 and 4 and points[k -
        // 1] exists. For 0.34, k is 2 and w is 0.5, which gives -18 dB, a floor of about 0.125.
        while (k < 5 && amount < points[k][0])
            ++k;
        const double w = (amount - points[k][0]) / (points[k - 1][0] - points[k][0]);
        f = points[k - 1][1] * w + (1.0 - w) * points[k][1];
    }
    m_dGateFloor = std::exp ((float) f / 8.656f);
    // The envelope halves (2 * amount + 1) * 15 times a second: about every 67 ms at amount 0 and
    // every 22 ms at amount 1.
    m_dGateDecay = std::pow (0.5, (2.0 * amount + 1.0) * 15.0 / m_fSampleRate);
    m_gateDetector1.setup (sampleRate, "ls", 200.0, 24.0, 0.5, 0.0);
    m_gateDetector1.setOutputGainDb (-16.0 * amount);
    m_gateDetector2.setup (sampleRate, "lp", 2000.0, 0.0, 0.5, 0.0);
}

void jcEngine::setupEqualisers()
{
    const double rate = m_fSampleRate;
    auto& in = m_inputEqualiser;
    // One control drives two shelves in fixed shares: 12 dB of input low is 7.92 dB here and 3.96
    // dB on the next. applySetting repeats these shares, so change both together.
    in[0].setLowShelf (rate, 80, m_fInEqLow * 0.66, 0.5);
    in[1].setLowShelf (rate, 300, m_fInEqLow * 0.33, 0.5);
    in[4].setHighShelf (rate, 5000, m_fInEqHigh * 0.5, 0.5);
    in[5].setHighShelf (rate, 2000, m_fInEqHigh * 0.5, 0.5);
    in[2].setPeaking (rate, 1200, m_fInEqMid * 0.5, 0.2);
    in[6].setLowPass (rate, m_fInEqLpfHz, 0.7);
    auto& out = m_outputEqualiser;
    out[0].setLowShelf (rate, 50, m_fOutEqLow, 0.5);
    out[1].setLowShelf (rate, 250, m_fOutEqLow * 0.33, 0.5);
    out[4].setHighShelf (rate, 5500, m_fOutEqHigh * 0.5, 0.5);
    out[5].setHighShelf (rate, 2500, m_fOutEqHigh * 0.5, 0.5);
    out[2].setPeaking (rate, 600, m_fOutEqMid * 0.5, 0.2);
}

void jcEngine::setupOutputFilterBank()
{
    const double rate = m_fSampleRate;
    // Values come from the state tree or the defaults, so the bank can be rebuilt without a
    // setting being applied first.
    auto value = [this] (const char* name) { return (double) getParameterValue (name); };
    auto& f = m_outputFilterBank;
    f[0].setup (rate, "hp", value ("outputfilter_0_hz"), 0.0, 0.5, 0.0);
    f[1].setup (rate, "lsm", value ("outputfilter_1_hz"), value ("outputfilter_1_db"), 0.5, 0.0);
    f[2].setPeaking (rate, value ("outputfilter_2_hz"), value ("outputfilter_2_db"), 0.33);
    f[3].setPeaking (rate, value ("outputfilter_3_hz"), value ("outputfilter_3_db"), 0.33);
    f[4].setPeaking (rate, value ("outputfilter_4_hz"), value ("outputfilter_4_db"), 0.33);
    f[5].setup (rate, "hsm", value ("outputfilter_5_hz"), value ("outputfilter_5_db"), 0.5, 0.0);
    f[6].setLowPass (rate, value ("outputfilter_6_hz"), (double) 0.7f);
    m_bOutputFilterBankOn = (int) getParameterValue ("outputfilter_enable") == 1;
}
} // namespace tubeforge
