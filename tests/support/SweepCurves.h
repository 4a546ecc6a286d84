#pragma once

// The check shared by the tests that change the time-alignment page's
// smoothing or phase mode: every result's display curves, and the traces
// drawn from them, are those of the page's current setting.

#include <gtest/gtest.h>

#include "pages/timing/SweepChart.h"
#include "pages/timing/SweepPanel.h"

#include <algorithm>

namespace SweepTest
{
inline void expectCurvesOfCurrentSetting (SweepPanel& sweep)
{
    const bool original = sweep.phaseModeChoice.getSelectedId() == 2;
    for (auto& [id, r] : sweep.getResults())
    {
        EXPECT_EQ (r.displayMagDb, SweepPanel::displayCurve (r.magDb, SweepPanel::Curve::magnitude, sweep.smoothingFraction,
                                                               original, r.sampleRate, r.peakMs)) << id;
        EXPECT_EQ (r.displayPhaseDeg, SweepPanel::displayCurve (r.phaseDeg, SweepPanel::Curve::phase, sweep.smoothingFraction,
                                                                  original, r.sampleRate, r.peakMs)) << id;
        const auto& magnitude = sweep.getMagnitudeChart().getTraces().at (id).y;
        const auto& phase = sweep.getPhaseChart().getTraces().at (id).y;
        EXPECT_TRUE (std::equal (magnitude.begin(), magnitude.end(), r.displayMagDb.begin() + 1)) << id;
        EXPECT_TRUE (std::equal (phase.begin(), phase.end(), r.displayPhaseDeg.begin() + 1)) << id;
    }
}
}
