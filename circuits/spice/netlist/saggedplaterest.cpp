// spicecircuit<T>: the plate's rest on the sagged curve of a power stage. Its decks stand the output transformer's
// half primary in as a resistor from the plate supply, so that the plate rests its current times that resistor below
// the supply; the transformer's own plate rests at the supply. A sagged sweep on the scaled supply then lets the
// plate's rest follow the tube's current: a single-ended pentode whose screen sags draws far less, its plate rises,
// and its sagged curve gains room towards the knee that its transformer's plate loses (the Sundowner's EL34 on a
// 6.1 % lower supply: 53 -> 30 mA, its room to the knee +17 V, where its circuit's plate falls by the supply's 31 V).
// With META_SAGGEDPLATEREST at 1 the sagged model's plate supply is set so that its plate rests where the
// transformer's would: below the nominal rest by the supply's drop.
#include "circuits/spice/netlist/spicecircuit.h"

#include "circuits/spice/netlist/variablescope.h"

#include <cmath>

namespace tubeforge
{
template <typename T>
bool spicecircuit<T>::saggedPlateRests()
{
    if (! modelA.definition.isKind (circuitKind::powerStage))
        return false;
    const juce::var on = this->getParameterVar ("META_SAGGEDPLATEREST");
    return (on.isDouble() || on.isInt() || on.isInt64()) && static_cast<double> (on) != 0.0;
}

template <typename T>
void spicecircuit<T>::solveSaggedOperatingPoint (T supplyScale)
{
    modelB.plateSupplyVolts = 0.0;
    runOperatingPoint (modelB, supplyScale);
    if (! saggedPlateRests())
        return;
    const auto* nominal = findNamedValue (&modelA.operatingPointResults, "VOutA");
    const double supply = static_cast<double> (this->getParameterValue ("VHT"));
    if (nominal == nullptr || ! (supply > 0.0))
        return;
    const double target = nominal->value - supply * (1.0 - static_cast<double> (supplyScale));
    double plateSupply = supply * static_cast<double> (supplyScale);
    // A pentode's current hardly follows its plate: a step or two meets the rest to a millivolt.
    for (int step = 0; step < 4; ++step)
    {
        const auto* rest = findNamedValue (&modelB.operatingPointResults, "VOutA");
        if (rest == nullptr || std::abs (target - rest->value) < 1e-3)
            break;
        plateSupply += target - rest->value;
        modelB.plateSupplyVolts = plateSupply;
        runOperatingPoint (modelB, supplyScale);
    }
}

template bool spicecircuit<float>::saggedPlateRests();
template bool spicecircuit<double>::saggedPlateRests();
template void spicecircuit<float>::solveSaggedOperatingPoint (float);
template void spicecircuit<double>::solveSaggedOperatingPoint (double);
} // namespace tubeforge
