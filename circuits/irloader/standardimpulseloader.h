#pragma once
// The program's impulse-response loader: names relative to the data folder, packed archives of cabinets and
// microphones, the program's audio formats, the "bIRnormalization" option, and load failures shown as alerts titled
// "Notification message".

namespace tubeforge
{
// Installs the program's loader for the convolution circuits (once per process; later calls do nothing new).
void installStandardImpulseLoader();
} // namespace tubeforge
