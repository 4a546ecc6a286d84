/*
 * Feeds libFuzzer inputs to the settings round trip, where broken promises abort.
 */
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzTargets::settings (data, size);
    return 0;
}
