/*
 * Moves samples between a module's audio blocks and its circuit network, scaled by a decibel gain,
 * and registers the circuits that do so. The gain parameter becomes gainFactor in prepare and
 * again on a parameter change, and the process methods only multiply by it. Every process call
 * handles one sample and advances the block cursors, so the cursors must point into a block with
 * samples left. The registered names come from one table, whose rows are turned into registry
 * entries at compile time.
 */
#include "framework/moduleio.h"

namespace tubeforge
{
template <typename T>
void moduleGainCircuit<T>::declareParameters()
{
    this->storeParameter (circuitGainParameter, 0.0, false);
}

// prepare and parameterChanged both convert through here, so a stored 60 dB counts as 40 dB on
// either path.
template <typename T>
T moduleGainCircuit<T>::gainOf (const juce::var& db)
{
    return (T) decibelsToGain (limitGainDb (static_cast<double> (db), maxCircuitGainDb));
}

// Sets gainFactor without taking the circuit's lock itself, unlike parameterChanged.
template <typename T>
void moduleGainCircuit<T>::prepare()
{
    gainFactor = gainOf (this->getParameterValue (circuitGainParameter));
}

template <typename T>
int moduleGainCircuit<T>::parameterChanged (const juce::String& name, const juce::var&)
{
    if (name != circuitGainParameter)
        return 0;
    // Read back with its transformation (the stored value is already set), then installed under the circuit's
    // lock, so the audio thread never sees it half-written.
    const auto gain = gainOf (this->getParameterValue (circuitGainParameter));
    if (this->circuitLock != nullptr)
    {
        // The conversion is already done, so the lock is held for a single assignment and the
        // audio thread waits as briefly as possible.
        const juce::ScopedLock lock (*this->circuitLock);
        gainFactor = gain;
    }
    else
    {
        // Without a lock, as when the module has no engine, the factor is stored directly.
        gainFactor = gain;
    }
    return 0;
}

// ---- moduleinput ---------------------------------------------------------------------------------------------

template <typename T>
void moduleinput<T>::processMono()
{
    // Both sides of the pin get the left sample, and the right cursor stays where it is. The
    // product is formed in T and only then narrowed to float.
    const auto v = (float) (this->gainFactor * (T) *this->blockCursorLeft++);
    this->outputs[0].value = { v, v };
}

template <typename T>
void moduleinput<T>::processStereo()
{
    this->outputs[0].value.left = (float) (this->gainFactor * (T) *this->blockCursorLeft++);
    this->outputs[0].value.right = (float) (this->gainFactor * (T) *this->blockCursorRight++);
}

// ---- moduleoutput --------------------------------------------------------------------------------------------

template <typename T>
void moduleoutput<T>::processMono()
{
    // The address is kept before the cursor moves on, because the sample is written, read back and
    // scaled in place. Only the left side of the pin is used.
    float* left = this->blockCursorLeft++;
    *left = this->inputs[0].value->left;
    *left = (float) (this->gainFactor * (T) *left);
}

template <typename T>
void moduleoutput<T>::processStereo()
{
    float* left = this->blockCursorLeft++;
    float* right = this->blockCursorRight++;
    *left = this->inputs[0].value->left;
    *right = this->inputs[0].value->right;
    *left = (float) (this->gainFactor * (T) *left);
    *right = (float) (this->gainFactor * (T) *right);
}

// The member definitions live in this source file and the header declares these instances extern,
// so the code for both sample types has to be generated here.
template class moduleGainCircuit<float>;
template class moduleGainCircuit<double>;
template class moduleinput<float>;
template class moduleinput<double>;
template class moduleoutput<float>;
template class moduleoutput<double>;

// ---- registration --------------------------------------------------------------------------------------------

namespace
{
// One registrable circuit name. The input flag selects both the circuit class and the keywords.
struct ioType
{
    const char* name;
    bool input;
    const char* description;
    const char* version;
};

constexpr ioType ioTypes[] = {
    { "moduleinput", true, "This represent the input to your schematic. It is mandatory.", "140618" },
    { "moduleinput secondary", true,
      "This represent a second input to your schematic. It is not needed unless you are building a merger module.",
      "140618" },
    { "moduleinput third", true,
      "This represent a third input to your schematic. It is not needed unless you are building a merger module.",
      "150511" },
    { "moduleinput fourth", true,
      "This represent a fourth input to your schematic. It is not needed unless you are building a merger module.",
      "150511" },
    { "moduleinput fifth", true,
      "This represent a fifth input to your schematic. It is not needed unless you are building a merger module.",
      "150511" },
    { "moduleinput chaininput", true,
      "This represent a sidechain input to your schematic. It is not needed unless you are building a merger "
      "module.",
      "150511" },
    { "moduleoutput", false, "This represent the output from your schematic. It is mandatory.", "140618" },
    { "moduleoutput secondary", false,
      "This represent a second output from your schematic. It is not needed unless you are building a splitter "
      "module.",
      "140618" },
};

// The row number is a template argument so that a plain function address, with no extra data,
// identifies the row it describes.
template <int I>
void describeIo (juce::String& keywords, juce::String& categories, juce::String& description, juce::String& version)
{
    keywords = ioTypes[I].input ? "io input" : "io output";
    categories = "IO circuits";
    description = ioTypes[I].description;
    version = ioTypes[I].version;
}

template <int I>
circuitRegistryEntry ioEntry()
{
    if (ioTypes[I].input)
        return { ioTypes[I].name, &makeCircuit<moduleinput<float>>, &makeCircuit<moduleinput<double>>,
                 &describeIo<I> };
    return { ioTypes[I].name, &makeCircuit<moduleoutput<float>>, &makeCircuit<moduleoutput<double>>,
             &describeIo<I> };
}

// The comma fold runs from left to right, so entries are added in table order.
template <int... I>
void addIoEntries (circuitRegistry& registry, std::integer_sequence<int, I...>)
{
    (addCircuitRegistryEntry (registry, ioEntry<I>()), ...);
}
} // namespace

void registerIoCircuits (circuitRegistry& registry)
{
    // The sequence is sized from the table: eight rows give the indices 0 to 7.
    addIoEntries (registry, std::make_integer_sequence<int, (int) std::size (ioTypes)>());
}
} // namespace tubeforge
