/*
 * Plain value type: copying a result copies its band vectors too.
 */
#pragma once

#include <vector>

/** Room-acoustic figures of one impulse response. */
struct AcousticsResult
{
    /* False in a fresh result, whose zeros are defaults, not measurements. */
    bool valid = false;
    float edtMs = 0.0f;
    float t20Ms = 0.0f;
    float t30Ms = 0.0f;
    float c50Db = 0.0f;
    float c80Db = 0.0f;
    float d50Pct = 0.0f;
    float tsMs = 0.0f;
    float sti = 0.0f;
    std::vector<float> bandCentres;
    std::vector<float> bandT20Ms;
};
