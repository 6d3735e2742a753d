#include "circuits/digital/jcompensator.h"

namespace tubeforge
{
template <typename T>
void j_compensator<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "math j driver compensator", "Misc", "J compensator", "150216");
}

template <typename T>
void j_compensator<T>::declareParameters()
{
    this->storeParameter ("fRange", 2.0, false);
    this->storeParameter ("fMiddle", 0.66, false);
    this->storeParameter ("fGain", -5.0, false);
    this->storeParameter ("fLowerKnee", 0.5, false);
    this->storeParameter ("fLsHz", 80.0, false);
    this->storeParameter ("fLsDb", 0.0, false);
    this->storeParameter ("fLpHz", 15000.0, false);
    this->storeParameter ("fHpHz", 10, false);
}

template <typename T>
void j_compensator<T>::shapeValues (double lowerKnee, T (&t)[43])
{
    T s[43];
    for (int i = 0; i < 43; ++i)
        s[i] = i < 12 ? T (-1) : (i > 30 ? T (1) : static_cast<T> ((i - 21) / 10.0));
    // A negative (or NaN) knee would leave the averaging window empty: treat it as no rounding width.
    const double k = lowerKnee >= 0.0 ? lowerKnee : 0.0;
    const double r = 0.7 * k * 10.0;
    for (int j = 0; j <= 21; ++j)
    {
        const double loD = j + 1 - r, hiD = j + 1 + r;
        const int lo = loD <= 0.0 ? 0 : static_cast<int> (loD);
        const int hi = hiD > 43.0 ? 43 : static_cast<int> (hiD);
        T mean;
        if (lo >= hi)
        {
            mean = s[lo];
        }
        else
        {
            T sum = 0;
            for (int i = lo; i < hi; ++i)
                sum += s[i];
            mean = sum / static_cast<T> (hi - lo);
        }
        const double w = std::min (1.0, (42.0 - 2.0 * j) / 21.0);
        t[j] = static_cast<T> ((1.0 - w) * static_cast<double> (s[j]) + w * static_cast<double> (mean));
    }
    for (int i = 21; i < 43; ++i)
        t[i] = s[i];
}

template <typename T>
void j_compensator<T>::buildCurve()
{
    const double m = paramDouble (*this, "fMiddle");
    const double g = paramDouble (*this, "fGain");
    T t[43];
    shapeValues (paramDouble (*this, "fLowerKnee"), t);
    curve.reset();
    for (int i = 0; i < 43; ++i)
        curve.addPoint ((i - 21) / 10.0 + (2.0 * m - 1.0), static_cast<double> (t[i]));
    curve.build (jcurve<T>::extendEnds | jcurve<T>::akimaKind | jcurve<T>::gainAtZero,
                 static_cast<float> (juce::jlimit (-100.0, 100.0, g)));
}

namespace
{
template <typename T>
void setFirstOrder (genfilter<T>& f, const char* type, double hz, double db, double rate)
{
    f.frequencyHz = hz;
    f.gainDb = db;
    f.outputGainDb = 0.0;
    f.q = 0.5;
    f.type = type;  // written directly: the history survives
    f.sampleRate = rate;
    f.update();
}
} // namespace

template <typename T>
void j_compensator<T>::rebuild()
{
    setFirstOrder (lowShelf, "ls", paramDouble (*this, "fLsHz"), paramDouble (*this, "fLsDb"), this->sampleRate);
    setFirstOrder (lowPass, "lp", paramDouble (*this, "fLpHz"), 0.0, this->sampleRate);
    setFirstOrder (highPass, "hp", paramDouble (*this, "fHpHz"), 0.0, this->sampleRate);
}

template <typename T>
void j_compensator<T>::prepare()
{
    buildCurve();
}

template <typename T>
int j_compensator<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name == "fRange" || name == "fMiddle" || name == "fGain" || name == "fLowerKnee")
        buildCurve();
    return 0;
}

template <typename T>
void j_compensator<T>::processMono()
{
    const T a = lowShelf.processFirstOrder (static_cast<T> (this->inputs[0].value->left), 0);
    const T b = lowPass.processFirstOrder (a, 0);
    const T y = highPass.processFirstOrder (curve.evaluate (b), 0);
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (y);
}

template <typename T>
void j_compensator<T>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    const T bl = lowPass.processFirstOrder (lowShelf.processFirstOrder (static_cast<T> (in.left), 0), 0);
    const T br = lowPass.processFirstOrder (lowShelf.processFirstOrder (static_cast<T> (in.right), 1), 1);
    const T ul = curve.evaluate (bl);
    const T ur = curve.evaluate (br);
    this->outputs[0].value.left = static_cast<float> (highPass.processFirstOrder (ul, 0));
    this->outputs[0].value.right = static_cast<float> (highPass.processFirstOrder (ur, 1));
}

template class j_compensator<float>;
template class j_compensator<double>;
} // namespace tubeforge
