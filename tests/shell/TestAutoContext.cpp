#include <gtest/gtest.h>

#include "core/CrossoverSetting.h"
#include "core/MicCalibration.h"
#include "core/Platform.h"
#include "core/ReferenceLevels.h"
#include "core/SessionData.h"
#include "pages/level/LevelMatchPanel.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/TargetPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/ChannelTargetPanel.h"
#include "pages/timing/SweepPanel.h"
#include "pages/verify/DistortionPanel.h"
#include "pages/verify/SoundMeterPanel.h"
#include "guide/Assist.h"
#include "guide/AutoFlow.h"
#include "guide/AutoJudge.h"
#include "session/SessionPanel.h"
#include "shell/MainComponent.h"
#include "tests/support/FileSizeLimit.h"

namespace
{
ChannelMeasurement measured (const char* id, float delayMs)
{
    ChannelMeasurement m;
    m.id = id;
    m.name = juce::String (id).toUpperCase();
    m.ir = { 0.0f, 1.0f, -0.5f };
    m.magDb.assign (513, -20.0f);
    m.magDb[100] = -14.0f;
    m.phaseDeg.assign (513, 0.0f);
    m.sampleRate = 44100.0;
    m.levelDb = -6.0f;
    m.delayMs = delayMs;
    m.snrDb = 35.0f;
    m.polarityPositive = delayMs < 2.0f;
    return m;
}

CrossoverSetting crossover (const char* id, float hpfHz, float lpfHz, int hpfSlope = 24, int lpfType = 0)
{
    CrossoverSetting s;
    s.channel = id;
    s.hpfHz = hpfHz;
    s.lpfHz = lpfHz;
    s.hpfSlope = hpfSlope;
    s.lpfType = lpfType;
    return s;
}

/** Everything a session record carries that the verdicts and a saved file
    depend on, as one comparable text. */
juce::String describe (const Session::Data& d)
{
    juce::String s;
    s << d.title << "|" << d.outputRefDBFS << "|" << d.targetSPL << "|" << d.inputTargetDBFS << "|" << d.micCalOffset
      << "|" << (int) d.micCalibrated << "|" << d.micCalFile << "\n";
    for (const auto* list : { &d.channels, &d.baseline })
    {
        for (const auto& m : *list)
        {
            s << m.id << "," << m.name << "," << m.sampleRate << "," << m.delayMs << "," << m.snrDb << ","
              << (int) m.polarityPositive << (int) m.polarityCertain << (int) m.clipped << ",";
            for (float v : m.magDb)
                s << v << " ";
            s << "\n";
        }
        s << "--\n";
    }
    for (const auto& x : d.corrections.crossover)
        s << x.channel << "," << x.hpfHz << "," << x.lpfHz << "," << x.hpfSlope << "," << x.lpfType << "\n";
    s << "auto " << d.autoProgress.step;
    for (const auto& st : d.autoProgress.states)
        s << " " << st.id << "=" << st.state;
    s << "\ndistortion " << (int) d.distortion.valid << "," << d.distortion.channelName << "," << d.distortion.worstThdPct
      << "," << d.distortion.noiseFloorPct << "\n";
    s << "acoustics " << (int) d.acoustics.valid;
    return s;
}

/** What every AUTO verdict and every rule of the assistant make of a
    context, as one comparable text. */
juce::String judged (const AutoFlow::Context& c)
{
    juce::String s;
    for (const auto& step : AutoFlow::steps())
    {
        const auto v = AutoFlow::judge (step, c);
        s << (int) v.state << " " << v.summary << " / " << v.details.joinIntoString (" / ") << "\n";
    }
    for (const auto& item : Assist::evaluate (c))
    {
        s << item.id << ": " << item.title << " / " << item.detail;
        for (const auto& e : item.evidence)
            s << " / " << e.text;
        s << "\n";
    }
    return s;
}
} // namespace

// Without an audio device every device field keeps its default.
TEST (AutoContext, WithoutADeviceTheDeviceFieldsKeepTheirDefaults)
{
    MainComponent main;
    ASSERT_EQ (main.getEngine().deviceManager.getCurrentAudioDevice(), nullptr);

    const auto context = main.makeAutoContext();
    EXPECT_FALSE (context.deviceOpen);
    EXPECT_EQ (context.inputChannels, 0);
    EXPECT_TRUE (context.deviceName.isEmpty());
    EXPECT_EQ (context.sampleRate, 0.0);

    // The rest of a fresh start: no reading, the stored reference, nothing
    // enabled, the target page's default curve, an empty session.
    EXPECT_EQ (context.noiseDb, 0.0f);
    EXPECT_FALSE (context.micCalibrated);
    EXPECT_FALSE (context.micCurveLoaded);
    EXPECT_FLOAT_EQ (context.outputRefDBFS, -20.0f);
    EXPECT_EQ (context.enabledChannels, 0);
    EXPECT_EQ (context.crossoverChannels, 0);
    EXPECT_TRUE (context.crossovers.empty());
    EXPECT_EQ (context.targetFreqs.size(), 301u);
    EXPECT_NEAR (context.targetDb.front(), 3.431f, 0.001f);
    EXPECT_TRUE (context.session.channels.empty());
    EXPECT_FALSE (context.session.distortion.valid);
}

TEST (AutoContext, CopiesThePagesAndTheSession)
{
    MainComponent main;
    auto& levels = ReferenceLevels::instance();
    const float oldRef = levels.outputRefDBFS.load();

    // Crossovers for enabled and disabled channels; only enabled ones count,
    // a low-pass alone counts, both filters at 0 Hz does not.
    const std::vector<CrossoverSetting> crossovers { crossover ("fl_tw", 3000.0f, 0.0f, 18), crossover ("sub_l", 0.0f, 70.0f, 24, 1),
                                                     crossover ("fr_tw", 0.0f, 0.0f), crossover ("fl_mr", 400.0f, 3000.0f) };
    main.getXover()->importSettings (crossovers);

    // Nothing enabled: none of them counts.
    auto context = main.makeAutoContext();
    EXPECT_EQ (context.enabledChannels, 0);
    EXPECT_TRUE (context.crossovers.empty());
    EXPECT_EQ (context.crossoverChannels, 0);

    main.getChannels()->setEnabledChannels ({ "fl_tw", "sub_l", "fr_tw" });
    main.getTarget()->curveChoice.setSelectedId (5, juce::sendNotificationSync);   // Bruel & Kjaer
    main.getSoundMeter()->currentLevelDb = 43.5f;
    levels.micCalibrated = true;
    levels.micCalOffset = 112.5f;
    levels.outputRefDBFS = -18.0f;

    const auto calFile = juce::File::createTempFile (".txt");
    calFile.replaceWithText ("20\t-1.0\n1000\t0.0\n20000\t2.0\n");
    juce::String error;
    ASSERT_TRUE (MicCalibration::instance().loadFile (calFile, error)) << error;

    // A session with results, a baseline, crossovers, distortion and AUTO progress.
    Session::Data loaded;
    loaded.corrections.crossover = crossovers;
    loaded.channels = { measured ("fl_tw", 1.25f), measured ("sub_l", 3.5f) };
    loaded.baseline = { measured ("fl_tw", 1.5f) };
    loaded.autoProgress.step = 6;
    loaded.autoProgress.states = { { "device", 0 }, { "reflevel", 1 } };
    main.applySession (loaded);
    main.getDistortion()->lastResult.valid = true;
    main.getDistortion()->lastResult.worstThdPct = 1.5f;
    main.getDistortion()->lastResult.noiseFloorPct = 0.2f;

    context = main.makeAutoContext();

    EXPECT_FLOAT_EQ (context.noiseDb, 43.5f);
    EXPECT_TRUE (context.micCalibrated);
    EXPECT_FLOAT_EQ (context.micCalOffset, 112.5f);
    EXPECT_FLOAT_EQ (context.outputRefDBFS, -18.0f);
    EXPECT_TRUE (context.micCurveLoaded);

    EXPECT_EQ (context.enabledChannels, 3);
    EXPECT_EQ (context.crossoverChannels, 2);
    ASSERT_EQ (context.crossovers.size(), 2u);
    ASSERT_EQ (context.crossovers.count ("fl_tw"), 1u);
    ASSERT_EQ (context.crossovers.count ("sub_l"), 1u);
    const auto& tweeter = context.crossovers.at ("fl_tw");
    EXPECT_EQ (tweeter.hpfHz, 3000.0f);
    EXPECT_EQ (tweeter.lpfHz, 0.0f);
    EXPECT_EQ (tweeter.hpfSlope, 18);
    const auto& sub = context.crossovers.at ("sub_l");
    EXPECT_EQ (sub.hpfHz, 0.0f);
    EXPECT_EQ (sub.lpfHz, 70.0f);
    EXPECT_EQ (sub.lpfType, 1);

    EXPECT_EQ (context.targetFreqs, main.getTarget()->frequencies);
    EXPECT_EQ (context.targetDb, main.getTarget()->curve);
    ASSERT_EQ (context.targetDb.size(), 301u);
    EXPECT_FLOAT_EQ (context.targetDb.back(), -10.0f);

    // The session is what the session page would save at this moment, but
    // for the lists of its measurements: the verdicts look at those where the
    // time-alignment page keeps them, and read the saved ones there.
    ASSERT_TRUE ((bool) main.getSession()->sessionProvider);
    const auto saved = main.getSession()->sessionProvider();
    auto savedValues = saved;
    for (auto* list : { &savedValues.channels, &savedValues.baseline })
        for (auto& m : *list)
            m.ir.clear(), m.magDb.clear(), m.phaseDeg.clear();
    EXPECT_EQ (describe (context.session), describe (savedValues));
    ASSERT_EQ (context.session.channels.size(), saved.channels.size());
    for (size_t i = 0; i < saved.channels.size(); ++i)
    {
        EXPECT_EQ (magnitudeOf (context, context.session.channels[i]), saved.channels[i].magDb) << i;
        EXPECT_EQ (impulseOf (context, context.session.channels[i]), saved.channels[i].ir) << i;
    }

    // Every verdict and rule makes of it what it makes of the saved record
    // (which they read: without its lists they make something else).
    auto whole = context;
    whole.session = saved;
    whole.sessionLists.clear();
    EXPECT_EQ (judged (context), judged (whole));
    auto blind = whole;
    for (auto& m : blind.session.channels)
        m.ir.clear(), m.magDb.clear();
    EXPECT_NE (judged (blind), judged (whole));
    ASSERT_EQ (context.session.channels.size(), 2u);
    EXPECT_EQ (context.session.channels[1].id, "sub_l");
    EXPECT_EQ (context.session.baseline.size(), 1u);
    EXPECT_TRUE (context.session.distortion.valid);
    EXPECT_EQ (context.session.autoProgress.step, 6);

    // Levels saved on the level-match page go along in its row order; a row
    // not saved does not.
    auto* levelMatch = dynamic_cast<LevelMatchPanel*> (main.getPage ("levelmatch"));
    ASSERT_NE (levelMatch, nullptr);
    ASSERT_EQ (levelMatch->getRowIds(), juce::StringArray ({ "fl_tw", "fr_tw", "sub_l" }));
    EXPECT_TRUE (context.matchedLevels.empty());
    for (auto [row, dB] : { std::pair<int, float> { 0, -21.5f }, { 2, -24.0f } })
    {
        levelMatch->rows[(size_t) row].liveDb = dB;
        levelMatch->rows[(size_t) row].hasReading = true;   // as if measured while it played
        levelMatch->save (levelMatch->rows[(size_t) row].id);
    }
    levelMatch->rows[1].liveDb = -30.0f;
    context = main.makeAutoContext();
    ASSERT_EQ (context.matchedLevels.size(), 2u);
    EXPECT_EQ (context.matchedLevels[0].id, "fl_tw");
    EXPECT_EQ (context.matchedLevels[0].levelDb, -21.5f);
    EXPECT_EQ (context.matchedLevels[1].id, "sub_l");
    EXPECT_EQ (context.matchedLevels[1].name, levelMatch->rows[2].name);
    EXPECT_EQ (context.matchedLevels[1].levelDb, -24.0f);

    // The per-unit target page's live results go along as the page counts them.
    EXPECT_TRUE (context.liveTargetResults.empty());
    main.getChannelTarget()->liveResults["fl_tw"].score.score = 71.0f;
    context = main.makeAutoContext();
    ASSERT_EQ (context.liveTargetResults.size(), 1u);
    EXPECT_EQ (context.liveTargetResults["fl_tw"].score.score, 71.0f);

    // A page change shows in the next context; nothing is cached.
    main.getSoundMeter()->currentLevelDb = 51.0f;
    main.getChannels()->setEnabledChannels ({});
    context = main.makeAutoContext();
    EXPECT_FLOAT_EQ (context.noiseDb, 51.0f);
    EXPECT_EQ (context.enabledChannels, 0);
    EXPECT_TRUE (context.crossovers.empty());

    // Without a session provider the session stays a blank record.
    main.getSession()->sessionProvider = nullptr;
    context = main.makeAutoContext();
    EXPECT_TRUE (context.session.channels.empty());
    EXPECT_FALSE (context.session.distortion.valid);

    MicCalibration::instance().clear();
    calFile.deleteFile();
    levels.micCalibrated = false;
    levels.micCalOffset = 0.0f;
    levels.outputRefDBFS = oldRef;
}

// Step states read back from the progress file are clamped to 0 … 3; a piece
// without "=" reads as 0 and unknown ids are skipped.
TEST (AutoProgress, SavedStatesAreClampedOnResume)
{
    MainComponent main;
    auto& file = main.autoProgressFile();
    file.setValue ("step", "levelmatch");
    file.setValue ("states", "prep=-2;device=7;reflevel;bogus=1;;noise=1");

    main.startAutoMode (-1);
    EXPECT_EQ (main.getAutoStep(), AutoFlow::indexOf ("levelmatch"));
    const auto& states = main.getAutoStates();
    ASSERT_EQ (states.size(), AutoFlow::steps().size());
    EXPECT_EQ (states[0], 0);
    EXPECT_EQ (states[1], 3);
    EXPECT_EQ (states[2], 0);
    EXPECT_EQ (states[3], 1);
    for (size_t i = 4; i < states.size(); ++i)
        EXPECT_EQ (states[i], 3) << AutoFlow::steps()[i].id;
}

// A progress save cut short by a full disk keeps the saved progress: the
// main component going away must not write the file again with the
// framework's own writer, which would put the cut file in place.
TEST (AutoProgress, ShortWriteKeepsTheSavedProgress)
{
    const auto file = Platform::settingsFolder().getChildFile ("VYR Auto Progress.settings");
    {
        MainComponent main;
        main.startAutoMode (0);
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    {
        MainComponent main;
        main.startAutoMode (-1);
        FileSizeLimit limit ((rlim_t) before.getSize());
        main.goToAutoStep (AutoFlow::indexOf ("levelmatch"));   // a longer step id: the new file does not fit
        EXPECT_EQ (main.getAutoStep(), AutoFlow::indexOf ("levelmatch"));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before);
}
