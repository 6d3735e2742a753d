#include "circuits/digital/solidstate.h"

namespace tubeforge
{
template <typename T>
void solidstate_poweramp<T>::getCircuitInfo (juce::String& k, juce::String& c, juce::String& d, juce::String& v)
{
    describeCircuit (k, c, d, v, "ss solid state power amp", "SolidState", "Solid State Poweramp", "150204");
}

template <typename T>
void solidstate_poweramp<T>::declareParameters()
{
    this->storeParameter ("fWatts", 500.0, false);
    this->storeParameter ("fHpHz", 10.0, false);
    this->storeParameter ("fLpHz", 100000.0, false);
    this->storeParameter ("fAmplificationDb", 34.0, false);
}

template <typename T>
void solidstate_poweramp<T>::prepare()
{
    inputFilter.gainDb = 0.0;
    inputFilter.frequencyHz = paramDouble (*this, "fHpHz");
    inputFilter.outputGainDb = 0.0;
    inputFilter.q = 0.5;
    inputFilter.type = "hp";
    inputFilter.sampleRate = this->sampleRate;
    inputFilter.update();
    inputFilter.setOutputGainDb (paramDouble (*this, "fAmplificationDb"));

    const double lp = paramDouble (*this, "fLpHz");
    outputFilter.gainDb = 0.0;
    outputFilter.outputGainDb = 0.0;
    outputFilter.q = 0.5;
    outputFilter.frequencyHz = lp < 15000.0 ? lp : 15000.0;  // NaN gives 15000 too
    outputFilter.type = "lp";
    outputFilter.sampleRate = this->sampleRate;
    outputFilter.update();

    clipLevel = static_cast<T> (0.17625 * paramDouble (*this, "fWatts"));
}

template <typename T>
int solidstate_poweramp<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    const optionalScopedLock guard (this->circuitLock);
    if (name == "fWatts" || name == "fHpHz" || name == "fLpHz" || name == "fAmplificationDb")
        prepare();
    return 0;
}

template <typename T>
void solidstate_poweramp<T>::processMono()
{
    const T y = step (static_cast<T> (this->inputs[0].value->left), 0);
    this->outputs[0].value.left = this->outputs[0].value.right = static_cast<float> (y);
}

template <typename T>
void solidstate_poweramp<T>::processStereo()
{
    const pinValue in = *this->inputs[0].value;
    this->outputs[0].value.left = static_cast<float> (step (static_cast<T> (in.left), 0));
    this->outputs[0].value.right = static_cast<float> (step (static_cast<T> (in.right), 1));
}

template class solidstate_poweramp<float>;
template class solidstate_poweramp<double>;
} // namespace tubeforge
