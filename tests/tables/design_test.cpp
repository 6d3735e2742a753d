#include "circuits/spice/tables/polefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace tubeforge;

namespace
{
using path = polefilter<double, 24>;
using roots = std::vector<complexd>;
constexpr double pi = 3.141592653589793;
const std::vector<double> referenceFrequencies { 20.0, 40.0, 250.0, 500.0, 750.0 };

// A linear system given as the simulator reports it: each complex pair listed once (positive imaginary part).
struct analogSystem
{
    const char* name;
    roots poles, zeros;
    double k;

    static roots withConjugates (const roots& r)
    {
        roots all;
        for (const auto& x : r)
        {
            all.push_back (x);
            if (x.imag() != 0.0)
                all.push_back (std::conj (x));
        }
        return all;
    }

    complexd response (double hz) const
    {
        const complexd s { 0.0, 2.0 * pi * hz };
        complexd h = k;
        for (const auto& z : withConjugates (zeros))
            h *= s - z;
        for (const auto& p : withConjugates (poles))
            h /= s - p;
        return h;
    }

    std::vector<complexd> gains (const std::vector<double>& frequencies) const
    {
        std::vector<complexd> g;
        for (double f : frequencies)
            g.push_back (response (f));
        return g;
    }
};

// The response of what actually runs: the impulse response of the installed cascade, transformed at one frequency.
complexd runningResponse (path& f, double hz, double fs)
{
    f.installDesign (false);
    complexd h {};
    for (int n = 0; n < 48000; ++n)
    {
        const double y = f.process (n == 0 ? 1.0 : 0.0, 0);
        h += y * std::polar (1.0, -2.0 * pi * hz * n / fs);
    }
    return h;
}

double dbDifference (complexd a, complexd b)
{
    return 20.0 * std::log10 (std::abs (a) / std::abs (b));
}

std::unique_ptr<path> design (const roots& poles, const roots& zeros, const std::vector<double>& frequencies,
                              const std::vector<complexd>& gains, double fs = 48000.0, int attempt = 0)
{
    auto f = std::make_unique<path>();
    f->setFromPoleZero (fs, poles, zeros, frequencies, gains, attempt);
    return f;
}

// The designed cascade of `system` follows it within 0.1 dB and 5 degrees to 10 kHz and within 0.05 samples of
// group delay at 1 kHz.
void expectFollowsToTenKilohertz (const analogSystem& system, double fs)
{
    auto f = design (system.poles, system.zeros, referenceFrequencies, system.gains (referenceFrequencies), fs);
    ASSERT_TRUE (f->valid) << f->fitError;
    const auto reference = runningResponse (*f, 1000.0, fs) / system.response (1000.0);
    for (double hz : { 100.0, 2000.0, 5000.0, 8000.0, 10000.0 })
    {
        const auto ratio = runningResponse (*f, hz, fs) / system.response (hz);
        EXPECT_NEAR (0.0, dbDifference (ratio, reference), 0.1) << system.name << " at " << hz << " Hz";
        EXPECT_NEAR (0.0, std::arg (ratio) * 180.0 / pi, 5.0) << system.name << " at " << hz << " Hz";
    }
    auto delay = [&] (complexd below, complexd above) { return -std::arg (above / below) / (2.0 * pi * 20.0) * fs; };
    const double error = delay (runningResponse (*f, 990.0, fs), runningResponse (*f, 1010.0, fs))
                       - delay (system.response (990.0), system.response (1010.0));
    EXPECT_NEAR (0.0, error, 0.05) << system.name;
}
} // namespace

TEST (poleZeroDesign, knownRcAndRlcSystemsMatchTheirAnalogResponse)
{
    const double fs = 48000.0;
    const double wc = 1.0 / (10000.0 * 15.9e-9);  // R 10k, C 15.9n: about 1 kHz
    const double w0 = 1.0 / std::sqrt (0.1 * 253e-9), q = 2.0;  // L 100 mH, C 253 nF: about 1 kHz
    const complexd pair { -w0 / (2 * q), w0 * std::sqrt (1.0 - 1.0 / (4 * q * q)) };
    const analogSystem systems[] = {
        { "RC low-pass", { { -wc, 0 } }, {}, wc },
        { "RC high-pass", { { -wc, 0 } }, { { 0, 0 } }, 1.0 },
        { "RLC low-pass", { pair }, {}, w0 * w0 },
        { "RLC band-pass", { pair }, { { 0, 0 } }, w0 / q },
        { "RLC notch", { pair }, { { 0, w0 } }, 1.0 },
        { "two-stage RC", { { -wc, 0 }, { -wc * 7, 0 } }, { { -wc * 0.1, 0 } }, 7 * wc * 10 },
    };
    // Matched placement of the roots: close at low and middle frequencies, drifting towards Nyquist.
    struct check
    {
        double hz, toleranceDb;
    };
    const check checks[] = { { 50, 0.1 }, { 200, 0.1 }, { 600, 0.1 }, { 2000, 0.5 }, { 5000, 1.5 } };
    for (const auto& sys : systems)
    {
        auto f = design (sys.poles, sys.zeros, referenceFrequencies, sys.gains (referenceFrequencies), fs);
        ASSERT_TRUE (f->valid) << sys.name << " fit " << f->fitError;
        // One pole per analog pole, and at most one more: the all-pass that carries delay the roots cannot show.
        const int analogOrder = static_cast<int> (analogSystem::withConjugates (sys.poles).size());
        EXPECT_GE (f->designBank.order, analogOrder) << sys.name;
        EXPECT_LE (f->designBank.order, analogOrder + 1) << sys.name;
        for (const auto& c : checks)
        {
            if (sys.zeros.size() == 1 && sys.zeros[0].imag() != 0.0 && std::abs (c.hz - 1000.0) < 500.0)
                continue;  // the notch itself
            EXPECT_NEAR (dbDifference (runningResponse (*f, c.hz, fs), sys.response (c.hz)), 0.0, c.toleranceDb)
                << sys.name << " at " << c.hz << " Hz";
        }
        // The polarity follows the reference: the phases agree at a reference frequency.
        const complexd h = runningResponse (*f, 250.0, fs), a = sys.response (250.0);
        EXPECT_LT (std::abs (std::arg (h / a)), 0.3) << sys.name;
    }
}

TEST (poleZeroDesign, realRootsFarAboveNyquistKeepTheTopOfTheBand)
{
    // A gain stage's Miller pole far above Nyquist, alone, with a low pole, and a far zero: at both common rates the
    // digital response follows the analog one within 0.1 dB up to 10 kHz and 0.5 dB up to 20 kHz.
    const double wMiller = 2.0 * pi * 150000.0, wNear = 2.0 * pi * 40000.0, wLow = 2.0 * pi * 30.0;
    const analogSystem systems[] = {
        { "Miller pole at 150 kHz", { { -wMiller, 0 } }, {}, wMiller },
        { "pole at 40 kHz", { { -wNear, 0 } }, {}, wNear },
        { "coupling and Miller", { { -wLow, 0 }, { -wMiller, 0 } }, { { 0, 0 } }, wMiller },
        { "coupling, zero at 60 kHz and Miller pole", { { -wLow, 0 }, { -wMiller, 0 } },
          { { 0, 0 }, { -2.0 * pi * 60000.0, 0 } }, wMiller / (2.0 * pi * 60000.0) },
        { "pole at 1 MHz", { { -2.0 * pi * 1e6, 0 } }, {}, 2.0 * pi * 1e6 },
    };
    for (double fs : { 44100.0, 48000.0 })
        for (const auto& sys : systems)
        {
            auto f = design (sys.poles, sys.zeros, referenceFrequencies, sys.gains (referenceFrequencies), fs);
            ASSERT_TRUE (f->valid) << sys.name << " fit " << f->fitError;
            for (double hz : { 100.0, 1000.0, 5000.0, 10000.0, 15000.0, 20000.0 })
                EXPECT_NEAR (dbDifference (runningResponse (*f, hz, fs), sys.response (hz)), 0.0, hz <= 10000.0 ? 0.1 : 0.5)
                    << sys.name << " at " << hz << " Hz, " << fs << " Hz";
        }
}

TEST (poleZeroDesign, rootsInTheUpperBandFollowTheAnalogMagnitude)
{
    // Roots between 1 and 3 kHz, as tone stacks have them: mapped one by one they drift off towards Nyquist (a few
    // tenths of a dB at 10 kHz); the design moves them until the cascade follows the analog magnitude over the band,
    // within 0.1 dB up to 10 kHz and 0.5 dB up to 20 kHz at both common rates. A DC-blocking zero stays where it is
    // and every pole stays inside the unit circle.
    const double w = 2.0 * pi;
    const complexd pair { -w * 2000.0 / (2 * 0.7), w * 2000.0 * std::sqrt (1.0 - 1.0 / (4 * 0.49)) };
    const analogSystem systems[] = {
        { "treble shelf", { { -w * 800.0, 0 }, { -w * 2500.0, 0 } }, { { -w * 1200.0, 0 }, { -w * 1800.0, 0 } }, 1.0 },
        { "low-pass pair at 2 kHz", { pair }, {}, w * w * 4e6 },
        { "coupling and mid cut", { { -w * 5.0, 0 }, { -w * 1000.0, 0 }, { -w * 3000.0, 0 } },
          { { 0, 0 }, { -w * 1500.0, 0 }, { -w * 2000.0, 0 } }, 1.0 },
    };
    for (double fs : { 44100.0, 48000.0 })
        for (const auto& sys : systems)
        {
            auto f = design (sys.poles, sys.zeros, referenceFrequencies, sys.gains (referenceFrequencies), fs);
            ASSERT_TRUE (f->valid) << sys.name << " fit " << f->fitError;
            for (double hz : { 100.0, 1000.0, 2000.0, 4000.0, 7000.0, 10000.0, 15000.0, 20000.0 })
                EXPECT_NEAR (dbDifference (runningResponse (*f, hz, fs), sys.response (hz)), 0.0, hz <= 10000.0 ? 0.1 : 0.5)
                    << sys.name << " at " << hz << " Hz, " << fs << " Hz";
            for (const auto& p : f->digitalPoles)
                EXPECT_LT (std::abs (p), 1.0) << sys.name;
            if (sys.zeros.size() == 3)
            {
                EXPECT_NE (f->digitalZeros.end(), std::find (f->digitalZeros.begin(), f->digitalZeros.end(), complexd (1.0, 0.0)))
                    << sys.name;
            }
        }
}

TEST (poleZeroDesign, farRootImagesLieNearTheOrigin)
{
    const double fs = 48000.0;
    EXPECT_NEAR (0.0, farRootImage ({ -1e12, 0.0 }, true, fs).real(), 1e-9);
    const auto pole = farRootImage ({ -2.0 * pi * 50000.0, 0.0 }, true, fs);
    const auto zero = farRootImage ({ -2.0 * pi * 50000.0, 0.0 }, false, fs);
    EXPECT_LT (pole.real(), 0.0);  // a pole's image lowers the top of the band
    EXPECT_GT (zero.real(), 0.0);  // a zero's raises it
    EXPECT_LT (std::abs (pole), 0.1);
    EXPECT_LT (std::abs (zero), 0.1);
    // At a quarter of the sample rate the image's gain against DC is the root's.
    const double w = 0.5 * pi * fs, a = 2.0 * pi * 50000.0;
    const complexd quarter { 0.0, 1.0 };  // e^{j pi/2}
    EXPECT_NEAR (std::norm ((quarter - pole) / (1.0 - pole)), 1.0 / (1.0 + (w / a) * (w / a)), 1e-12);
    EXPECT_NEAR (std::norm ((quarter - zero) / (1.0 - zero)), 1.0 + (w / a) * (w / a), 1e-12);
}

// A complex pair far above Nyquist (an ideal op-amp's finite gain puts one near 117 MHz) becomes two real images
// near the origin that together give the pair's gain at a quarter of the sample rate, instead of landing near z = -1.
TEST (poleZeroDesign, farComplexPairsBecomeImagesNearTheOrigin)
{
    const double fs = 48000.0;
    const complexd far { -8.9e3, 7.3e8 };
    EXPECT_LT (std::abs (farPairImage (far, false, fs)), 1e-6);
    const complexd near { -2.0 * pi * 5000.0, 2.0 * pi * 40000.0 };  // 40 kHz, above Nyquist
    for (const bool pole : { false, true })
    {
        const auto image = farPairImage (near, pole, fs);
        const complexd quarter { 0.0, 1.0 }, jw { 0.0, 0.5 * pi * fs };
        const double pair = std::norm ((jw - near) * (jw - std::conj (near))) / std::pow (std::norm (near), 2.0);
        EXPECT_NEAR (std::pow (std::norm ((quarter - image) / (1.0 - image)), 2.0), pole ? 1.0 / pair : pair, 1e-9);
        EXPECT_LT (std::abs (image), 1.0);
    }
}

TEST (poleZeroDesign, invertingPathGetsANegativeGain)
{
    const double wc = 2000.0;
    const analogSystem inverting { "inverting RC", { { -wc, 0 } }, {}, -wc };
    auto f = design (inverting.poles, inverting.zeros, referenceFrequencies, inverting.gains (referenceFrequencies));
    EXPECT_TRUE (f->valid);
    EXPECT_LT (f->designBank.gain, 0.0);
}

TEST (poleZeroDesign, sectionLayout)
{
    // Three real poles and one zero: sections (p1, p2 | z1, 0) and (p3 | 0), p1 the most dominant pole and z1 the
    // zero nearest to it.
    auto f = design ({ { -100, 0 }, { -5000, 0 }, { -30000, 0 } }, { { -4000, 0 } }, {}, {});
    ASSERT_EQ (f->designBank.order, 3);
    EXPECT_EQ (f->designBank.sectionCount, 2);
    EXPECT_NEAR (std::abs (f->digitalPoles[0]), std::exp (pi * std::tanh (-100.0 / (pi * 48000.0))), 1e-15);
    EXPECT_NEAR (std::abs (f->digitalZeros[0]), std::exp (pi * std::tanh (-4000.0 / (pi * 48000.0))), 1e-15);
    EXPECT_EQ (f->digitalZeros[1], complexd (0, 0));
    EXPECT_EQ (f->digitalZeros[2], complexd (0, 0));
    // Section 1 is first order: z + n0 over z + d0.
    EXPECT_NEAR (f->designBank.denominator (1, 0), f->digitalPoles[2].real(), 1e-15);
    EXPECT_EQ (f->designBank.numerator (1, 0), 0.0);
    EXPECT_EQ (f->designBank.gain, 1.0);  // no reference

    // One real pole and one real zero: one first-order section.
    auto one = design ({ { -1000, 0 } }, { { -10, 0 } }, {}, {});
    EXPECT_EQ (one->designBank.order, 1);
    EXPECT_EQ (one->designBank.sectionCount, 1);

    // More zeros than poles: poles at the origin fill up.
    auto zeros = design ({ { -1000, 0 } }, { { -100, 0 }, { -300, 0 }, { -50000, 0 } }, {}, {});
    EXPECT_EQ (zeros->designBank.order, 3);
    EXPECT_EQ (zeros->digitalPoles[1], complexd (0, 0));
    EXPECT_EQ (zeros->digitalPoles[2], complexd (0, 0));
}

TEST (poleZeroDesign, nearPairsCancelBeforeMapping)
{
    struct row
    {
        complexd pole, zero;
        int expectedOrder;
    };
    const row cases[] = {
        { { -1000, 0 }, { -1000.05, 0 }, 0 },  // within 1e-4 of the pole's magnitude
        { { -1000, 0 }, { -1000.5, 0 }, 1 },   // not
        { { -10, 0 }, { -12.5, 0 }, 0 },       // near the origin a distance below 3 suffices
        { { -10, 0 }, { -13.5, 0 }, 1 },
        { { -0.43, 0 }, { 1e-9, 8e-5 }, 2 },   // a real pole never takes a complex pair of zeros with it
        { { -10, 1 }, { -10.5, 0 }, 2 },       // nor a complex pair of poles a real zero
    };
    for (const auto& c : cases)
        EXPECT_EQ (design ({ c.pole }, { c.zero }, {}, {})->designBank.order, c.expectedOrder) << c.zero.real();
}

TEST (poleZeroDesign, referenceUpToAQuarterOfTheSampleRate)
{
    const double fs = 40000.0;
    auto f = design ({}, {}, { 100.0, 10000.0, 10000.001 }, { { 2, 0 }, { 2.1, 0 }, { 100, 0 } }, fs);
    EXPECT_EQ (f->acFrequencies.size(), 2u);
    EXPECT_TRUE (f->valid);
    EXPECT_NEAR (f->designBank.gain, 2.05, 1e-12);
    EXPECT_EQ (f->designBank.order, 0);
}

TEST (poleZeroDesign, gainOnlyPaths)
{
    struct row
    {
        std::vector<complexd> gains;
        double expectedGain;
        bool expectedValid;
    };
    const row cases[] = {
        { {}, 1.0, true },                                               // no reference
        { { { 2, 0 }, { 2, 0 }, { 2, 0 } }, 2.0, true },                 // a plain gain
        { { { 0, 0 }, { 0, 0 }, { 0, 0 } }, 0.0, true },                 // silent everywhere
        { { { 1, 0 }, { 0, 0 }, { 1, 0 } }, std::nan (""), false },      // silent at one frequency
        { { { -1, 0 }, { -1, 0 }, { -1, 0 } }, -1.0, true },             // inverting
    };
    for (const auto& c : cases)
    {
        const std::vector<double> frequencies = c.gains.empty() ? std::vector<double> {} : std::vector<double> { 20, 40, 250 };
        auto f = design ({}, {}, frequencies, c.gains);
        if (! std::isnan (c.expectedGain))
        {
            EXPECT_NEAR (f->designBank.gain, c.expectedGain, 1e-12);
        }
        EXPECT_EQ (f->valid, c.expectedValid);
        EXPECT_EQ (std::isfinite (f->mismatch), c.expectedValid);
    }
}

TEST (poleZeroDesign, fewerGainsThanFrequenciesIsNotValid)
{
    auto f = design ({ { -1000, 0 } }, {}, { 20, 40, 250 }, { { 1, 0 }, { 1, 0 } });
    EXPECT_FALSE (f->valid);
    EXPECT_TRUE (f->acReferenceIncomplete);
    EXPECT_FALSE (std::isfinite (f->mismatch));
}

TEST (poleZeroDesign, fitBoundPerAttempt)
{
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        const double bound = poleZeroFitBound (attempt);
        EXPECT_EQ (bound, static_cast<double> (static_cast<float> (std::pow (1.05, attempt + 1)))) << attempt;
        // Two reference magnitudes 1 and r give the gain (1 + r) / 2 and a worst ratio of 2r / (1 + r) or
        // (1 + r) / 2; r is chosen for a worst ratio just below and just above the bound.
        for (double target : { bound * (1.0 - 1e-6), bound * (1.0 + 1e-6) })
        {
            const double r = 2.0 * target - 1.0;
            auto f = design ({}, {}, { 20, 40 }, { { 1, 0 }, { r, 0 } }, 48000.0, attempt);
            EXPECT_NEAR (f->fitError, target, 1e-12);
            EXPECT_EQ (f->mismatch, f->fitError);
            EXPECT_EQ (f->valid, target < bound) << "attempt " << attempt << " error " << target;
        }
    }
    EXPECT_EQ (poleZeroFitBound (0), 1.0499999523162842);
    EXPECT_EQ (poleZeroFitBound (9), 1.628894567489624);
    // 1.05 itself misses the first attempt's bound.
    auto f = design ({}, {}, { 20, 40 }, { { 1, 0 }, { 1.1, 0 } }, 48000.0, 0);
    EXPECT_NEAR (f->fitError, 1.05, 1e-12);
    EXPECT_FALSE (f->valid);
}

TEST (poleZeroDesign, structureChange)
{
    path f;
    const std::vector<double> frequencies { 20, 40 };
    f.setFromPoleZero (48000.0, roots { { -1000, 0 } }, roots {}, frequencies, std::vector<complexd> { { 1, 0 }, { 1, 0 } }, 0);
    EXPECT_TRUE (f.structureChanged);  // no previous design
    f.setFromPoleZero (48000.0, roots { { -1000, 0 } }, roots {}, frequencies, std::vector<complexd> { { 1, 0 }, { 1, 0 } }, 0);
    EXPECT_FALSE (f.structureChanged);
    f.setFromPoleZero (48000.0, roots { { -1100, 0 } }, roots {}, frequencies, std::vector<complexd> { { 1, 0 }, { 1, 0 } }, 0);
    EXPECT_FALSE (f.structureChanged);  // a small move
    f.setFromPoleZero (48000.0, roots { { -1100, 0 }, { -9000, 0 } }, roots {}, frequencies,
                       std::vector<complexd> { { 1, 0 }, { 1, 0 } }, 0);
    EXPECT_TRUE (f.structureChanged);  // another pole count
}

TEST (poleZeroDesign, unstablePoleRetries)
{
    path f;
    f.sampleRate = 48000.0;
    f.orderedPoles = { { -200, 0 }, { 300, 0 }, { -900, 0 } };
    f.orderedZeros = {};
    ASSERT_TRUE (f.mapPoles (1));
    // The unstable pole is gone; the first stable real pole became a pair in front, negative imaginary part first.
    ASSERT_EQ (f.digitalPoles.size(), 3u);
    EXPECT_NEAR (f.digitalPoles[0].imag(), mapRootToZ ({ -200, -(200 + 300) }, 48000.0).imag(), 1e-15);
    EXPECT_LT (f.digitalPoles[0].imag(), 0.0);
    EXPECT_GT (f.digitalPoles[1].imag(), 0.0);
    EXPECT_NEAR (f.digitalPoles[2].real(), mapRootToZ ({ -900, 0 }, 48000.0).real(), 1e-15);
    f.digitalPoles.clear();
    f.digitalZeros.clear();
    EXPECT_TRUE (f.mapPoles (2));
    f.digitalPoles.clear();
    f.digitalZeros.clear();
    EXPECT_FALSE (f.mapPoles (3));  // only two stable real poles

    // Without an unstable pole only retry 0 exists; retry 0 moves a pole outside the unit circle to the origin.
    path g;
    g.sampleRate = 48000.0;
    g.orderedPoles = { { 700000, 0 } };
    EXPECT_FALSE (g.mapPoles (1));
    ASSERT_TRUE (g.mapPoles (0));
    EXPECT_EQ (g.digitalPoles[0], complexd (0, 0));
}

TEST (poleZeroDesign, ordersBeyondTheBankAreRefusedAndReported)
{
    // 24 complex pairs fill the bank exactly; one more real pole does not fit.
    roots poles;
    for (int i = 0; i < 24; ++i)
        poles.push_back ({ -2000.0 - 300.0 * i, 1000.0 + 400.0 * i });
    auto full = design (poles, {}, {}, {});
    EXPECT_TRUE (full->valid);
    EXPECT_FALSE (full->capacityExceeded);
    EXPECT_EQ (full->designBank.order, 48);
    EXPECT_EQ (full->designBank.sectionCount, 24);
    EXPECT_NE (full->process (1.0, 0), 0.0);  // before an install the filter still passes its input
    full->installDesign (false);
    double energy = 0.0;
    for (int n = 0; n < 2000; ++n)
        energy += std::abs (full->process (n == 0 ? 1.0 : 0.0, 0));
    EXPECT_GT (energy, 0.0);  // 48 poles run, they are not silent

    poles.push_back ({ -500.0, 0.0 });
    auto over = design (poles, {}, {}, {});
    EXPECT_FALSE (over->valid);
    EXPECT_TRUE (over->capacityExceeded);
    EXPECT_FALSE (over->installDesign (false));
    EXPECT_EQ (over->activeBank.order, 0);
}

TEST (poleZeroDesign, checkPoleZeroFit)
{
    struct pzResult
    {
        roots poles, zeros;
    };
    struct row
    {
        bool valid;
        bool withRoots;
        bool expectEmptied, expectAllGood;
    };
    const row cases[] = {
        { true, true, false, true },
        { true, false, false, true },
        { false, true, true, false },
        { false, false, true, false },  // no roots came back and the design is not valid: a failed attempt
    };
    for (const auto& c : cases)
    {
        path f;
        f.valid = c.valid;
        pzResult r;
        if (c.withRoots)
            r = { { { -1, 0 } }, { { -2, 0 } } };
        bool allGood = true;
        checkPoleZeroFit (f, r, allGood);
        EXPECT_EQ (allGood, c.expectAllGood);
        EXPECT_EQ (r.poles.empty() && r.zeros.empty(), c.expectEmptied || ! c.withRoots);
    }
}

TEST (poleZeroDesign, gainToDb)
{
    EXPECT_DOUBLE_EQ (gainToDb (1.0), 0.0);
    EXPECT_DOUBLE_EQ (gainToDb (std::exp (1.0)), 8.656);
    EXPECT_EQ (gainToDb (0.0), -3.4028234663852886e38);
    EXPECT_EQ (gainToDb (-1.0), -3.4028234663852886e38);
}

// A Miller pole above Nyquist (44 kHz at 48 kHz) behind a stage's band: the running cascade keeps the pole's delay
// in band as well as its magnitude, within half a degree (five degrees without the delay) and 0.05 dB up to 5 kHz.
// A pole so far that its delay is under a fiftieth of a sample costs no section.
TEST (poleZeroDesign, aRealPoleFarAboveNyquistKeepsItsDelayInBand)
{
    const double fs = 48000.0;
    const analogSystem stage { "stage with a Miller pole", { { -2320.0, 0 }, { -275740.0, 0 } }, { { -1470.0, 0 } },
                               275740.0 * 40.0 };
    auto f = design (stage.poles, stage.zeros, referenceFrequencies, stage.gains (referenceFrequencies), fs);
    ASSERT_TRUE (f->valid) << f->fitError;
    for (double hz : { 100.0, 1000.0, 2000.0, 5000.0 })
    {
        const auto running = runningResponse (*f, hz, fs);
        EXPECT_NEAR (0.0, dbDifference (running, stage.response (hz)), 0.05) << hz << " Hz";
        EXPECT_NEAR (0.0, std::arg (running / stage.response (hz)) * 180.0 / pi, 0.5) << hz << " Hz";
    }
    const analogSystem farther { "a pole at 10 MHz", { { -2320.0, 0 }, { -6.3e7, 0 } }, { { -1470.0, 0 } }, 6.3e7 * 40.0 };
    auto g = design (farther.poles, farther.zeros, referenceFrequencies, farther.gains (referenceFrequencies), fs);
    ASSERT_TRUE (g->valid);
    EXPECT_EQ (2, g->designBank.order);
}

// A triode stage with a pole at 12 kHz and its Miller pole at 159 kHz, whose delay (0.048 samples at 48 kHz) is short:
// the fitted cascade follows it in magnitude and phase up to 10 kHz and in delay at 1 kHz, as a longer delay does.
TEST (poleZeroDesign, aShortFarPoleDelayLeavesTheRestOfTheFitFree)
{
    const double fs = 48000.0;
    const analogSystem stage { "stage with a 12 kHz pole and a 159 kHz Miller pole",
                               { { -192.3, 0 }, { -200.1, 0 }, { -2110.3, 0 }, { -76247.3, 0 }, { -996488.7, 0 } },
                               { { 0, 0 }, { -212.8, 0 }, { -1470.6, 0 }, { -6684.5, 0 } },
                               996488.7 * 11.0 };
    expectFollowsToTenKilohertz (stage, fs);
}

// A buffer's low-pass pole pair at 3.7 kHz (Q 0.8) behind a coupling capacitor, with its op-amp's zero pair at
// 170 MHz: a second-order cascade cannot follow
// its roll-off, which goes on past Nyquist, in magnitude and phase both; fitted for the magnitude it runs a quarter
// of a sample ahead, and the all-pass it is then offered brings it within 0.05 samples and 5 degrees to 10 kHz.
TEST (poleZeroDesign, aLowOrderRollOffPastNyquistKeepsItsDelay)
{
    const double fs = 48000.0;
    const analogSystem buffer { "buffer low-pass", { { -13784.4, 18221.4 }, { -4.54, 0 } },
                                { { 0, 0 }, { -18939.4, 1.0713739e9 } }, 5.2e8 / 1.1478e18 };
    expectFollowsToTenKilohertz (buffer, fs);
}

// Paths whose roots lie at the top of the band or above it: a bucket-brigade output's low-pass pole pair at 3.6 kHz
// (Q 1.1), whose roll-off goes on past Nyquist, and a coupled gain stage whose 10 kHz zero meets poles at 45 and
// 96 kHz. Their magnitude alone fitted, they run 0.35 and 0.07 samples late at 1 kHz (20 and 5 degrees at 10 kHz);
// fitted in magnitude and phase both, the running cascade follows its circuit within 0.1 dB to 10 kHz and 0.5 dB to
// 20 kHz, 5 degrees to 10 kHz and 0.05 samples at 1 kHz, with at most two sections more than its poles make (the
// all-pass of the far poles' delay and one more).
TEST (poleZeroDesign, rootsAtTheTopOfTheBandKeepTheirPhase)
{
    const double fs = 48000.0;
    const complexd pair { -10000.0, 20000.0 };
    const analogSystem systems[] = {
        { "bucket-brigade output low-pass", { pair }, {}, std::norm (pair) },
        { "stage with a 10 kHz zero and poles at 45 and 96 kHz",
          { { -11.96, 0 }, { -20.12, 0 }, { -72.03, 0 }, { -281084.3, 0 }, { -601071.3, 0 }, { -6.187e8, 0 } },
          { { 0, 0 }, { 0, 0 }, { 0, 0 }, { -64496.9, 0 } }, 1.394e13 },
    };
    for (const auto& system : systems)
    {
        auto f = design (system.poles, system.zeros, referenceFrequencies, system.gains (referenceFrequencies), fs);
        ASSERT_TRUE (f->valid) << system.name << " fit " << f->fitError;
        const int analogSections = (static_cast<int> (analogSystem::withConjugates (system.poles).size()) + 1) / 2;
        EXPECT_LE (f->designBank.sectionCount, analogSections + 2) << system.name;
        const auto reference = runningResponse (*f, 1000.0, fs) / system.response (1000.0);
        for (double hz : { 100.0, 2000.0, 5000.0, 8000.0, 10000.0, 15000.0, 20000.0 })
        {
            const auto ratio = runningResponse (*f, hz, fs) / system.response (hz);
            EXPECT_NEAR (0.0, dbDifference (ratio, reference), hz <= 10000.0 ? 0.1 : 0.5) << system.name << " at " << hz << " Hz";
            if (hz <= 10000.0)
            {
                EXPECT_NEAR (0.0, std::arg (ratio) * 180.0 / pi, 5.0) << system.name << " at " << hz << " Hz";
            }
        }
        auto delay = [&] (complexd below, complexd above) { return -std::arg (above / below) / (2.0 * pi * 20.0) * fs; };
        const double error = delay (runningResponse (*f, 990.0, fs), runningResponse (*f, 1010.0, fs))
                           - delay (system.response (990.0), system.response (1010.0));
        EXPECT_NEAR (0.0, error, 0.05) << system.name;
    }
}
