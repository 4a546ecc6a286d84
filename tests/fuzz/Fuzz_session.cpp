/*
 * Feeds libFuzzer inputs to the session round trip, where broken promises abort.
 */
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzTargets::session (data, size);
    return 0;
}
