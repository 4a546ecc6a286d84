#include "shell/SessionHandOvers.h"

#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/EQRecommendPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/timing/XoverAlignPanel.h"
#include "pages/verify/AcousticsPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "session/SessionPanel.h"
#include "shell/Pages.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace
{
GraphicEqGains firstGains (const std::vector<float>& values)
{
    GraphicEqGains gains {};
    std::copy_n (values.begin(), std::min (values.size(), gains.size()), gains.begin());
    return gains;
}

void addOutputs (StateMark& mark, const Session::SweepOutputs& outputs)
{
    mark.add (outputs.kept).add (outputs.choice).add ((int) outputs.assignments.size());
    for (auto& a : outputs.assignments)
        mark.add (a.channel).add (a.output);
}

/** The channel measured last among loaded measurements: the one marked
    newest, else the last in the record's order that holds an impulse
    response; "" when none does. */
juce::String latestMeasured (const std::vector<ChannelMeasurement>& list)
{
    for (auto& m : list)
        if (m.newest && ! m.ir.empty())
            return m.id;
    for (auto m = list.rbegin(); m != list.rend(); ++m)
        if (! m->ir.empty())
            return m->id;
    return {};
}

/** Marks of the live state of the parts a load keeps in the record only. */
juce::int64 distortionMark (const DistortionPanel& page)
{
    const auto& r = page.lastResult;
    StateMark mark;
    mark.add (r.valid).add (page.lastResultChannelName).addAll (r.freqs).addAll (r.thdPct).addAll (r.rubBuzzPct);
    mark.add (r.worstThdPct).add (r.worstThdHz).add (r.worstRubPct).add (r.worstRubHz).add (r.noiseFloorPct);
    return mark.value();
}

juce::int64 acousticsMark (const AcousticsResult& r)
{
    StateMark mark;
    mark.add (r.valid).add (r.edtMs).add (r.t20Ms).add (r.t30Ms).add (r.c50Db).add (r.c80Db).add (r.d50Pct);
    mark.add (r.tsMs).add (r.sti).addAll (r.bandCentres).addAll (r.bandT20Ms);
    return mark.value();
}

juce::int64 levelsMark()
{
    auto& levels = ReferenceLevels::instance();
    StateMark mark;
    mark.add (levels.outputRefDBFS.load()).add (levels.targetSPL.load()).add (levels.inputTargetDBFS.load());
    return mark.value();
}

juce::int64 calibrationMark()
{
    auto& levels = ReferenceLevels::instance();
    auto& file = MicCalibration::instance();
    StateMark mark;
    mark.add (levels.micCalOffset.load()).add (levels.micCalibrated.load());
    mark.add (file.getFileName()).add (file.getSummary()).add (file.getSensitivity());
    return mark.value();
}

void addCrossover (StateMark& mark, const std::vector<CrossoverSetting>& settings)
{
    mark.add ((int) settings.size());
    for (auto& s : settings)
    {
        mark.add (s.channel).add (s.hpfHz).add (s.hpfSlope).add (s.hpfType).add (s.lpfHz).add (s.lpfSlope).add (s.lpfType);
        mark.add ((int) s.peqs.size());
        for (auto& p : s.peqs)
            mark.add (p.hz).add (p.gainDb).add (p.q);
    }
}
} // namespace

SessionHandOvers::SessionHandOvers (Pages& p, AutoProgressAccess a, Shot s)
    : pages (p), autoProgress (std::move (a)), shot (std::move (s))
{
    makeParts();
    wireSessionPage();
}

void SessionHandOvers::makeParts()
{
    auto& sweep = *pages.sweep;
    auto& channels = *pages.channels;
    auto& liveEq = *pages.liveEq;
    auto& recommend = *pages.eqRecommend;
    auto& xover = *pages.xover;
    auto& distortion = *pages.distortion;
    auto& acoustics = *pages.acoustics;

    table = {
        // Kept in the record only; the pages keep their own results. A
        // loaded record's result is saved again, and reported, until the
        // page measures a result of its own after the load (or the next
        // load): a result measured before the load is another car's. A
        // record without one leaves the page's result standing.
        { "distortion",
          [this, &distortion] (Session::Data& data, bool) {
              if (auto* kept = loadedDistortion.whileUnchanged (distortionMark (distortion)))
              {
                  data.distortion = *kept;
                  return;
              }
              const auto& result = distortion.lastResult;
              if (! result.valid)
                  return;
              data.distortion.valid = true;
              data.distortion.channelName = distortion.lastResultChannelName;
              data.distortion.freqs = result.freqs;
              data.distortion.thdPct = result.thdPct;
              data.distortion.rubBuzzPct = result.rubBuzzPct;
              data.distortion.worstThdPct = result.worstThdPct;
              data.distortion.worstThdHz = result.worstThdHz;
              data.distortion.worstRubPct = result.worstRubPct;
              data.distortion.worstRubHz = result.worstRubHz;
              data.distortion.noiseFloorPct = result.noiseFloorPct;
          },
          [this, &distortion] (Session::Data& data) {
              if (data.distortion.valid)
                  loadedDistortion.keep (std::move (data.distortion), distortionMark (distortion));
              else
                  loadedDistortion = {};
          },
          nullptr },

        { "acoustics",
          [this, &acoustics] (Session::Data& data, bool) {
              if (auto* kept = loadedAcoustics.whileUnchanged (acousticsMark (acoustics.lastResult)))
                  data.acoustics = *kept;
              else if (acoustics.lastResult.valid)
                  data.acoustics = acoustics.lastResult;
          },
          [this, &acoustics] (Session::Data& data) {
              if (data.acoustics.valid)
                  loadedAcoustics.keep (std::move (data.acoustics), acousticsMark (acoustics.lastResult));
              else
                  loadedAcoustics = {};
          },
          nullptr },

        // A load leaves the levels and the calibration in use as they are;
        // the record keeps the file's until the user sets them again (each
        // of the two on its own).
        { "levels",
          [this] (Session::Data& data, bool) {
              auto& levels = ReferenceLevels::instance();
              if (auto* kept = loadedLevels.whileUnchanged (levelsMark()))
              {
                  data.outputRefDBFS = kept->outputRefDBFS;
                  data.targetSPL = kept->targetSPL;
                  data.inputTargetDBFS = kept->inputTargetDBFS;
              }
              else
              {
                  data.outputRefDBFS = levels.outputRefDBFS.load();
                  data.targetSPL = levels.targetSPL.load();
                  data.inputTargetDBFS = levels.inputTargetDBFS.load();
              }
              if (auto* kept = loadedCalibration.whileUnchanged (calibrationMark()))
              {
                  data.micCalOffset = kept->micCalOffset;
                  data.micCalibrated = kept->micCalibrated;
                  data.micCalFile = kept->micCalFile;
              }
              else
              {
                  data.micCalOffset = levels.micCalOffset.load();
                  data.micCalibrated = levels.micCalibrated.load();
                  data.micCalFile = MicCalibration::instance().getFileName();
              }
          },
          [this] (Session::Data& data) {
              loadedLevels.keep ({ data.outputRefDBFS, data.targetSPL, data.inputTargetDBFS }, levelsMark());
              loadedCalibration.keep ({ data.micCalOffset, data.micCalibrated, data.micCalFile }, calibrationMark());
          },
          nullptr },

        // The time-alignment page holds the channels page's switched-on set
        // and marks each measurement of a switched-off channel (read with
        // the measurements below): the reports and the AUTO context leave it
        // out of the delays exactly as the page does. A load switches the
        // channels it measured on or off as they were when it was saved (a
        // file from before that was kept: on), the others stay as they are,
        // before the results arrive: every page that lists the enabled
        // channels shows them, and the delays are those of the save.
        { "switched on",
          [] (Session::Data&, bool) {},
          // Channels this installation's catalogue lacks (a file from
          // another installation) have no place on the channels page: the
          // time-alignment page keeps the file's state of them itself.
          [&channels, &sweep] (Session::Data& data) {
              auto enabled = channels.getEnabledChannels();
              const auto wasEnabled = enabled;
              std::set<juce::String> decided, outsideOn;
              const auto& catalogue = ChannelCatalogue::instance();
              for (auto* list : { &data.channels, &data.baseline })
                  for (auto& m : *list)
                      if (decided.insert (m.id).second)
                      {
                          if (catalogue.find (m.id) == nullptr)
                          {
                              if (! m.switchedOff)
                                  outsideOn.insert (m.id);
                          }
                          else if (m.switchedOff)
                              enabled.erase (m.id);
                          else
                              enabled.insert (m.id);
                      }
              sweep.setSwitchedOnOutsideCatalogue (outsideOn);
              if (enabled != wasEnabled)
                  channels.setEnabledChannels (enabled);
          },
          [&channels, &sweep] (StateMark& mark) {
              mark.addAll (channels.getEnabledChannels()).addAll (sweep.getSwitchedOnOutsideCatalogue());
          } },

        // Each card's output and the page's output choice, before the
        // results: a loaded channel measured again plays on its own output.
        // A file that does not keep them leaves the page's as they are.
        { "sweep outputs",
          [&sweep] (Session::Data& data, bool) { data.sweepOutputs = sweep.exportOutputs(); },
          [&sweep] (Session::Data& data) { sweep.restoreOutputs (data.sweepOutputs); },
          [&sweep] (StateMark& mark) { addOutputs (mark, sweep.exportOutputs()); } },

        // Every channel the page shows, with curves or without, and the
        // baseline; handed on, not copied.
        { "measurements",
          [&sweep] (Session::Data& data, bool withLists) {
              data.channels = sweep.exportForSession (withLists);
              data.baseline = sweep.getBaseline (withLists ? SweepPanel::allLists : SweepPanel::noLists);
          },
          [this, &sweep] (Session::Data& data) {
              const bool withoutBaseline = data.baseline.empty();
              const auto latest = latestMeasured (data.channels);
              sweep.restoreResults (std::move (data.channels));
              if (withoutBaseline)
                  sweep.captureBaseline();
              else
                  sweep.setBaseline (std::move (data.baseline));

              if (latest.isNotEmpty() && onLatestLoaded)
                  onLatestLoaded (latest);
          },
          [&sweep] (StateMark& mark) { mark.add ((std::int64_t) sweep.getStateMark()); } },

        { "live EQ",
          [&liveEq] (Session::Data& data, bool) {
              for (auto& [id, gains] : liveEq.exportChannelGains())
                  data.corrections.liveEq.push_back ({ id, std::vector<float> (gains.begin(), gains.end()) });
              data.corrections.liveEqOn = liveEq.isEqOn();
          },
          [&liveEq] (Session::Data& data) {
              std::map<juce::String, GraphicEqGains> gains;
              for (auto& entry : data.corrections.liveEq)
                  gains[entry.channel] = firstGains (entry.gains);
              liveEq.restoreChannelGains (gains, data.corrections.liveEqOn);
          },
          [&liveEq] (StateMark& mark) {
              for (auto& [id, gains] : liveEq.exportChannelGains())
                  mark.add (id).addAll (gains);
              mark.add (liveEq.isEqOn());
          } },

        { "EQ recommendations",
          [&recommend] (Session::Data& data, bool) {
              for (auto& rec : recommend.exportRecommendations())
                  data.corrections.recommend.push_back (rec.toSession());
          },
          [&recommend] (Session::Data& data) {
              std::vector<EQRecommendPanel::Recommendation> list;
              for (auto& entry : data.corrections.recommend)
                  list.push_back (EQRecommendPanel::Recommendation::fromSession (entry));
              recommend.restoreRecommendations (list);
          },
          [&recommend] (StateMark& mark) {
              for (auto& rec : recommend.exportRecommendations())
              {
                  const auto entry = rec.toSession();
                  mark.add (entry.key).addAll (entry.gains).add (entry.round);
              }
          } },

        { "crossover",
          [&xover] (Session::Data& data, bool) { data.corrections.crossover = xover.exportSettings(); },
          [&xover] (Session::Data& data) { xover.importSettings (data.corrections.crossover); },
          [&xover] (StateMark& mark) { addCrossover (mark, xover.exportSettings()); } },

        // Only a record that carries a guided run puts its progress back.
        { "AUTO progress",
          [this] (Session::Data& data, bool) { autoProgress.read (data.autoProgress); },
          [this] (Session::Data& data) {
              if (data.autoProgress.step >= 0)
                  autoProgress.putBack (data.autoProgress);
          },
          [this] (StateMark& mark) { autoProgress.mark (mark); } },
    };
}

void SessionHandOvers::wireSessionPage()
{
    auto& session = *pages.session;
    session.sessionProvider = [this] { return assemble (true); };
    session.overviewProvider = [this] { return assemble (false); };
    session.listsFiller = [this]() -> std::function<bool (Session::Data&)> {
        return [fill = pages.sweep->listsFiller()] (Session::Data& data) { return fill (data.channels, data.baseline); };
    };
    // A new result of the page drops the loaded one for good, even when a
    // later sweep clears it again before a record is assembled.
    pages.distortion->onResult = [this] { loadedDistortion.holds = false; };
    session.onSessionLoaded = [this] (Session::Data&& data) { apply (std::move (data)); };
    session.chartProvider = [this] { return reportPictures(); };
    session.chartSteps = [this] { return reportPictureSteps(); };
    session.measurementsMark = [this] { return mark(); };
}

Session::Data SessionHandOvers::assemble (bool withLists)
{
    Session::Data data;
    for (auto& part : table)
        part.read (data, withLists);
    return data;
}

void SessionHandOvers::apply (Session::Data data)
{
    for (auto& part : table)
        if (part.putBack != nullptr)
            part.putBack (data);

    // Both take the results afresh when they are shown; a hidden one need
    // not copy every curve now.
    if (pages.eqRecommend->isVisible())
        pages.eqRecommend->refreshMeasurements();
    if (pages.xoverAlign->isVisible())
        pages.xoverAlign->refreshMeasurements();
}

juce::int64 SessionHandOvers::mark() const
{
    StateMark mark;
    for (auto& part : table)
        if (part.mark != nullptr)
            part.mark (mark.add (juce::String (part.name)));
    return mark.value();
}

std::vector<std::pair<juce::String, juce::Image>> SessionHandOvers::reportPictures()
{
    std::vector<std::pair<juce::String, juce::Image>> pictures;
    for (auto& step : reportPictureSteps())
        step (pictures);
    return pictures;
}

std::vector<std::function<void (std::vector<std::pair<juce::String, juce::Image>>&)>> SessionHandOvers::reportPictureSteps()
{
    const bool hasResults = pages.sweep->exportedCount() > 0;
    const bool hasAlign = hasResults;
    // A page's result pictured only where the record holds it: while a
    // loaded record's result is kept, the page shows another car's.
    const bool hasDistortion = pages.distortion->lastResult.valid
                               && loadedDistortion.whileUnchanged (distortionMark (*pages.distortion)) == nullptr;
    const bool hasAcoustics = pages.acoustics->lastResult.valid
                              && loadedAcoustics.whileUnchanged (acousticsMark (pages.acoustics->lastResult)) == nullptr;

    const std::tuple<bool, const char*, const char*> candidates[] = {
        { hasResults, "sweep", "Time Alignment" },
        { hasAlign, "xoveralign", "Crossover Align" },
        { hasDistortion, "distortion", "Distortion Sweep" },
        { hasAcoustics, "acoustics", "Room Acoustics" },
    };

    std::vector<std::function<void (std::vector<std::pair<juce::String, juce::Image>>&)>> steps;

    // A page that is not on screen shows what it last computed (the crossover
    // alignment fetches the results only when it is shown): bring the pictured
    // pages up to the current results first.
    if (hasResults)
    {
        steps.push_back ([this] (auto&) { pages.sweep->refreshViews(); });
        steps.push_back ([this] (auto&) { pages.xoverAlign->refreshMeasurements(); });
    }

    for (auto& [taken, pageId, caption] : candidates)
    {
        if (! taken)
            continue;
        steps.push_back ([this, pageId = pageId, caption = caption] (auto& pictures) {
            auto picture = shot (pageId, 1230, 700);
            if (picture.image.isValid())
                pictures.emplace_back (caption, picture.image);
        });
    }
    return steps;
}
