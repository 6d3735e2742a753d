// "exciter_circuit": the exciter.

#include "circuits/effects/fx/exciter_circuit.h"

#include <algorithm>
#include <cmath>

namespace tubeforge::fx
{
namespace
{
constexpr describeTexts exciterTexts { "exciter mix ambience", "Misc", "Exciter.", "140618" };
} // namespace

// The walk: a linear table over the target points (with one point extrapolated beyond each end) is read every
// 10 Hz and its value accumulated as phase, in milliradians per Hz; each time the accumulated phase passes another
// 2 pi, a second-order all-pass pair is placed at the middle of the span walked since the last placement, with a
// radius that narrows the pair the shorter its span (0.9025 for a span of 100 Hz). A larger amount thus places more
// and sharper pairs, densest where the curve is high (the low frequencies), which spreads the low end in time
// against the highs.
template <typename T>
void allpassChain<T>::design (double rate, double amount, int laneCount)
{
    lanes = std::max (1, laneCount);
    sections.clear();
    designGain = 1.0;
    if (! std::isfinite (amount))
        amount = 0.0;

    struct point
    {
        double x, y;
    };
    const point given[] = { { 15000, 0 }, { 2000, 0 }, { 1000, 2 * amount }, { 500, 25 * amount }, { 250, 50 * amount },
                            { 125, 75 * amount }, { 0, 100 * amount } };
    constexpr int count = (int) (sizeof (given) / sizeof (given[0]));
    std::vector<point> table;
    table.push_back ({ 2 * given[count - 1].x - given[count - 2].x, 2 * given[count - 1].y - given[count - 2].y });
    for (int i = count - 1; i >= 0; --i)
        table.push_back (given[i]);
    table.push_back ({ 2 * given[0].x - given[1].x, 2 * given[0].y - given[1].y });
    const auto curve = [&table] (double f) {
        if (f <= table.front().x)
            return table.front().y;
        for (size_t i = 0; i + 1 < table.size(); ++i)
            if (f <= table[i + 1].x)
                return table[i].y + (table[i + 1].y - table[i].y) * (f - table[i].x) / (table[i + 1].x - table[i].x);
        return table.back().y;
    };

    const auto addPair = [this] (double f, double r) {
        r = std::max (r, 0.0001);
        const double c = std::cos (juce::MathConstants<double>::pi * f);
        section s;
        if (r * std::sin (juce::MathConstants<double>::pi * f) > 0.00001)
        {
            // Poles r e^(+-i pi f), zeros at the reciprocal radius.
            s.c0 = static_cast<T> (1.0 / (r * r));
            s.c1 = static_cast<T> (-2.0 * c / r);
            s.c2 = static_cast<T> (-r * r);
            s.c3 = static_cast<T> (2.0 * r * c);
            designGain *= r * r;
        }
        else
        {
            s.firstOrder = true;
            s.c0 = static_cast<T> (-c / r);
            s.c2 = static_cast<T> (r * c);
            designGain *= r;
        }
        sections.push_back (s);
    };

    const double limit = std::min (rate / 2.0, 1000000.0);
    double placed = 0.0, threshold = 0.0, phase = 0.0;
    for (double F = 0.0; F < limit && (int) sections.size() < maxPairs; F += 10.0)
    {
        phase += std::max (0.0, curve (F)) * 10.0 / 1000.0;
        if (phase > threshold + 6.283)
        {
            addPair (((placed + F) / 2.0) / (rate / 2.0), std::exp (-std::abs (F - placed) * 0.0010258658877510115));
            placed = F;
            threshold += 6.283;
        }
    }
    // The fixed first-order all-pass (pole 0.9025), last in the chain.
    addPair (0.0, 0.9025);
    std::vector<history> (sections.size() * (size_t) lanes).swap (state);
}

template <typename T>
T allpassChain<T>::run (T s, int lane) noexcept
{
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& c = sections[i];
        auto& h = state[i * (size_t) lanes + (size_t) lane];
        T y;
        if (c.firstOrder)
        {
            y = flushResult (static_cast<T> (s + c.c0 * h.x1 + c.c2 * h.y1));
            h.x1 = s;
            h.y1 = y;
        }
        else
        {
            y = flushResult (static_cast<T> (s + c.c1 * h.x1 + c.c0 * h.x2 + c.c3 * h.y1 + c.c2 * h.y2));
            h.x2 = h.x1;
            h.x1 = s;
            h.y2 = h.y1;
            h.y1 = y;
        }
        s = y;
    }
    return s;
}

template <typename T>
void allpassChain<T>::clear() noexcept
{
    for (auto& h : state)
        h = {};
}

template <typename T>
void exciter_circuit<T>::declareParameters()
{
    this->declare ("fAmount", 1.0);
}

template <typename T>
void exciter_circuit<T>::prepare()
{
    const int n = reductionFactor (this->sampleRate, 22000.0);
    queue.reset (n);
    designOutputLowPass (monoLowPass, this->sampleRate, 22000.0);
    designOutputLowPass (stereoLowPass, this->sampleRate, 22000.0);
    reducedRate = this->sampleRate > 0.0 ? rateOf<T> (this->sampleRate) / n : 0.0;
    chain.design (reducedRate, this->readDouble ("fAmount"), 2 * n);
    chain.clear();
}

template <typename T>
int exciter_circuit<T>::parameterChanged (const juce::String&, const juce::var&)
{
    optionalScopedLock l (this->lock());
    prepare();
    return 0;
}

template <typename T>
void exciter_circuit<T>::processMono()
{
    const T v = queue.step (0, static_cast<T> (this->in (0).left), [this] (T mean, int lane) { return excite (mean, lane, 0); });
    queue.advance();
    this->writeBoth (static_cast<float> (monoLowPass.process (0, static_cast<double> (v))));
}

template <typename T>
void exciter_circuit<T>::processStereo()
{
    const auto x = this->in (0);
    const T l = queue.step (0, static_cast<T> (x.left), [this] (T mean, int lane) { return excite (mean, lane, 0); });
    const T r = queue.step (1, static_cast<T> (x.right), [this] (T mean, int lane) { return excite (mean, lane, 1); });
    queue.advance();
    this->out() = { static_cast<float> (stereoLowPass.process (0, static_cast<double> (l))),
                    static_cast<float> (stereoLowPass.process (1, static_cast<double> (r))) };
}

template struct allpassChain<float>;
template struct allpassChain<double>;
template class exciter_circuit<float>;
template class exciter_circuit<double>;

circuitRegistryEntry exciterEntry() { return fxEntry<exciter_circuit, exciterTexts> ("exciter_circuit"); }
} // namespace tubeforge::fx
