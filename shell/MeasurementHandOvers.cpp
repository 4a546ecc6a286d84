#include "shell/MeasurementHandOvers.h"

#include "core/ReferenceLevels.h"
#include "core/StateMark.h"
#include "pages/prepare/ReferenceLevelPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/response/EQRecommendPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/response/SPLPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/timing/XoverAlignPanel.h"
#include "pages/verify/ComparePanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "pages/verify/WaterfallPanel.h"
#include "shell/Pages.h"

#include <utility>

namespace
{
/** Measured channels of the time-alignment page (exported with their
    magnitudes alone) as compare takes; the curves are moved, not copied. */
std::vector<ComparePanel::Take> toTakes (std::vector<ChannelMeasurement> list)
{
    std::vector<ComparePanel::Take> takes;
    takes.reserve (list.size());
    for (auto& m : list)
        takes.push_back ({ m.id, m.name, m.colour, std::move (m.magDb), m.sampleRate, m.delayMs, m.polarityPositive,
                           m.correction, m.newest, m.switchedOff, m.clipped });
    return takes;
}
} // namespace

MeasurementHandOvers::MeasurementHandOvers (Pages& p) : pages (p)
{
    wireResults();
    wireCalibration();
}

void MeasurementHandOvers::wireResults()
{
    auto& sweep = *pages.sweep;

    pages.channelTarget->measuredProvider = [&sweep]
    {
        std::vector<ChannelTargetPanel::Measured> list;
        for (auto& m : sweep.exportResults (SweepPanel::magnitude))
            list.push_back ({ m.id, m.name, m.colour, std::move (m.magDb), m.sampleRate, m.snrDb });
        return list;
    };
    // The results' state and what the page takes of each besides its curve:
    // the page fetches the curves again only when one of them moved.
    pages.channelTarget->measuredMark = [&sweep]
    {
        StateMark mark;
        mark.add ((std::int64_t) sweep.getStateMark());
        for (auto& m : sweep.exportResults (SweepPanel::noLists))
            mark.add (m.id).add (m.name).add ((std::int64_t) m.colour).add ((float) m.sampleRate).add (m.snrDb);
        return mark.value();
    };

    auto& compare = *pages.compare;
    compare.beforeProvider = [&sweep] { return toTakes (sweep.getBaseline (SweepPanel::magnitude)); };
    compare.afterProvider = [&sweep] { return toTakes (sweep.exportResults (SweepPanel::magnitude)); };
    // What the page compares when it is shown: the magnitudes stay where the
    // time-alignment page keeps them, lent to the comparison.
    compare.lentTakesProvider = [&sweep]
    {
        ComparePanel::LentTakes lent;
        auto before = sweep.getBaseline (SweepPanel::noLists);
        auto after = sweep.exportResults (SweepPanel::noLists);
        lent.beforeMagnitudes = sweep.lendMagnitudes (before, true);
        lent.afterMagnitudes = sweep.lendMagnitudes (after, false);
        lent.before = toTakes (std::move (before));
        lent.after = toTakes (std::move (after));
        return lent;
    };
    compare.onSetBefore = [&sweep] { sweep.captureBaseline(); };

    auto& align = *pages.xoverAlign;
    align.measuredProvider = [&sweep]
    {
        std::vector<XoverAlignPanel::Measured> list;
        auto results = sweep.exportResults (SweepPanel::noLists);
        const auto group = delayGroup (results);
        for (auto& m : results)
        {
            const bool remeasure = ! m.correction.matches (group);
            list.push_back (XoverAlignPanel::measuredFrom (std::move (m), remeasure));
        }
        return list;
    };
    // The page sums two channels: it takes their curves alone.
    align.curvesProvider = [&sweep] (XoverAlignPanel::Measured& m)
    {
        const auto& results = sweep.getResults();
        const auto it = results.find (m.id);
        if (it == results.end())
            return false;
        auto taken = sweep.toMeasurement (m.id, it->second, SweepPanel::magnitude | SweepPanel::phase);
        m.magDb = std::move (taken.magDb);
        m.phaseDeg = std::move (taken.phaseDeg);
        return true;
    };

    auto& recommend = *pages.eqRecommend;
    sweep.onMeasured = [this] (const std::vector<float>& ir, double sampleRate,
                               const std::vector<float>& magDb, const std::vector<float>& phaseDeg)
    {
        loadedLatest.clear();
        pages.waterfall->setImpulse (ir, sampleRate, magDb, phaseDeg);
        // The recommendation takes the results afresh when it is shown (and
        // before it computes): a hidden page need not copy every channel's
        // magnitude after each sweep.
        if (pages.eqRecommend->isVisible())
            pages.eqRecommend->refreshMeasurements();
    };
    recommend.measuredProvider = [&sweep]
    {
        std::vector<EQRecommendPanel::Measured> list;
        for (auto& m : sweep.exportResults (SweepPanel::magnitude))
            list.push_back ({ m.id, m.name, std::move (m.magDb), m.sampleRate, m.switchedOff });
        return list;
    };
}

void MeasurementHandOvers::passLoadedLatest (const juce::String& channelId)
{
    // A hidden waterfall takes the curves when it is shown: a load copies
    // no curve on the message thread.
    loadedLatest = channelId;
    if (pages.waterfall->isVisible())
        bringWaterfallUpToDate();
}

void MeasurementHandOvers::bringWaterfallUpToDate()
{
    if (loadedLatest.isEmpty())
        return;
    const auto id = std::exchange (loadedLatest, {});
    const auto& results = pages.sweep->getResults();
    if (const auto it = results.find (id); it != results.end() && ! it->second.ir.empty())
        pages.waterfall->setImpulse (it->second.ir, it->second.sampleRate, it->second.magDb, it->second.phaseDeg);
}

void MeasurementHandOvers::wireCalibration()
{
    pages.refLevel->onCalibrationChanged = [this] (float offsetDb, bool calibrated)
    {
        passCalibration (offsetDb, calibrated);
    };

    auto& levels = ReferenceLevels::instance();
    if (levels.micCalibrated.load())
        passCalibration (levels.micCalOffset.load(), true);
}

void MeasurementHandOvers::passCalibration (float offsetDb, bool calibrated)
{
    pages.spl->setCalibration (offsetDb, calibrated);
    pages.rta->setCalibration (calibrated, offsetDb);
    pages.soundMeter->setCalibration (offsetDb, calibrated);
}
