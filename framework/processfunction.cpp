#include "framework/processfunction.h"

namespace tubeforge
{
void stepNothing (void*)
{
}

TF_BLOCK_PATH void callPlainFunction (void* plainFunction)
{
    reinterpret_cast<void (*)()> (plainFunction)();
}

processFunction makePlainProcessFunction (void (*plainFunction)())
{
    return { reinterpret_cast<void*> (plainFunction), &callPlainFunction };
}
} // namespace tubeforge
