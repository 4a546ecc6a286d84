#pragma once

#include "core/SessionData.h"
#include "core/Utf8.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <limits>

/** Records and helpers shared by the session and report tests. */
namespace SessionFixtures
{
inline juce::File dataFile (const char* name)
{
    return juce::File (VYR_SOURCE_DIR).getChildFile ("tests/session/data").getChildFile (name);
}

inline juce::File outputDir()
{
    auto dir = juce::File (VYR_TEST_OUTPUT_DIR).getChildFile ("session");
    dir.createDirectory();
    return dir;
}

/** A folder of its own, removed with everything in it when the test ends. */
struct ScratchDir
{
    ScratchDir() : dir (juce::File::createTempFile ("vyr-session-test"))
    {
        dir.createDirectory();
    }
    ~ScratchDir() { dir.deleteRecursively(); }

    juce::File file (const char* name) const { return dir.getChildFile (name); }

    juce::File dir;
};

inline ChannelMeasurement channel (const char* id, const char* name, juce::uint32 colour, float delayMs)
{
    ChannelMeasurement c;
    c.id = id;
    c.name = utf8 (name);
    c.colour = colour;
    c.delayMs = delayMs;
    return c;
}

/** A channel of the longest sweep at 96 kHz, as the time-alignment page
    hands it over: 24480 impulse samples and two curves of 524289 points. */
inline ChannelMeasurement longestSweepChannel (const char* id)
{
    auto c = channel (id, id, 0xff5eead4, 1.0f);
    juce::Random random (3);
    c.sampleRate = 96000.0;
    c.ir.resize (24480);
    c.magDb.resize (524289);
    c.phaseDeg.resize (524289);
    for (auto* list : { &c.ir, &c.magDb, &c.phaseDeg })
        for (auto& x : *list)
            x = random.nextFloat() * 100.0f - 50.0f;
    return c;
}

/** Channels whose delays were corrected with two latencies: after a loopback
    calibration (10.67 ms) both tweeters were measured again, the left woofer
    was not, and its 12.17 ms still holds the loop (it arrives at 1.50 ms). */
inline Session::Data mixedLatencySession()
{
    const DelayCorrection calibrated { true, 32.0f / 3.0f }, driverFigure { true, 0.0f };
    Session::Data d;
    d.createdAt = "2025-03-01T14:05:09";
    d.channels = { channel ("fl_tw", "좌 트위터", 0, 5.0f), channel ("fl_wf", "좌 우퍼", 0, 12.17f),
                   channel ("fr_tw", "우 트위터", 0, 3.5f) };
    d.channels[0].correction = d.channels[2].correction = calibrated;
    d.channels[1].correction = driverFigure;
    return d;
}

/** A record with every section: the one the golden file was written from. */
inline Session::Data fullRecord()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    Session::Data d;
    d.app = "2.0.4";
    d.createdAt = "never written";
    d.title = utf8 ("\"쏘나타\" 튜닝\n2차\t") + juce::String::charToString (7);
    d.vehicle = utf8 ("현대 쏘나타 DN8");
    d.engineer = utf8 ("김민수");
    d.notes = utf8 ("운전석 \"기준\"\r\n역슬래시 \\ 끝");
    d.outputRefDBFS = -20.0f;
    d.targetSPL = 85.5f;
    d.inputTargetDBFS = -12.25f;
    d.micCalOffset = 0.1f;
    d.micCalibrated = true;
    d.micCalFile = "mic.txt";

    auto base = channel ("fl_tw", "좌 트위터", 0xff5eead4, 1.25f);
    base.ir = { 1.0f, -0.5f };
    base.phaseDeg = { nan };
    base.snrDb = 40.0f;
    d.baseline.push_back (base);

    auto tw = channel ("fl_tw", "좌 트위터", 0xff5eead4, 1.5f);
    tw.ir = { 1.0f, -0.5f, 0.25f };
    tw.magDb = { -3.0f };
    tw.sampleRate = 96000.0;
    tw.snrDb = 42.5f;
    tw.polarityPositive = false;
    tw.clipped = true;
    d.channels.push_back (tw);

    auto sub = channel ("sub", "Sub \"L\"", 0xff00, 0.0f);
    sub.sampleRate = 1.0e6;
    sub.snrDb = 1.0e7f;
    sub.polarityCertain = false;
    d.channels.push_back (sub);

    d.corrections.liveEq.push_back ({ "", { 1.5f, nan, 9.5367431640625e-07f } });
    d.corrections.liveEq.push_back ({ "fl_tw", {} });
    d.corrections.liveEqOn = true;
    d.corrections.recommend.push_back ({ "fl_tw#1", { -2.0f, 0.375f }, 2 });

    CrossoverSetting x;
    x.channel = "fl_tw";
    x.hpfHz = 2000.0f;
    x.lpfSlope = 12;
    x.lpfType = 1;
    x.peqs = { { 1000.0f, -3.0f, 1.41f }, { 250.0f, 2.5f, 0.7f } };
    d.corrections.crossover.push_back (x);

    d.autoProgress.step = 2;
    d.autoProgress.states = { { "prepare", 0 }, { "levels", 1 }, { "prepare", 2 } };

    auto& s = d.distortion;
    s.valid = true;
    s.channelName = utf8 ("좌 우퍼");
    s.freqs = { 31.5f, 1000.0f };
    s.thdPct = { 0.5f, 1.25f };
    s.rubBuzzPct = { 0.0625f, 0.125f };
    s.worstThdPct = 1.25f;
    s.worstThdHz = 1000.0f;
    s.worstRubPct = 0.125f;
    s.worstRubHz = 1000.0f;
    s.noiseFloorPct = 0.01f;

    auto& a = d.acoustics;
    a.valid = true;
    a.edtMs = 450.5f;
    a.t20Ms = 480.25f;
    a.t30Ms = 0.0f;
    a.c50Db = -1.5f;
    a.c80Db = 2.75f;
    a.d50Pct = 41.5f;
    a.tsMs = 35.0f;
    a.sti = 0.625f;
    a.bandCentres = { 125.0f, 250.0f };
    a.bandT20Ms = { 510.5f };
    return d;
}

/** A realistic job: 20 Korean-named channels with live EQ, distortion,
    room acoustics with 8 bands and a memo. */
inline Session::Data reportRecord()
{
    static const char* const names[] = { "좌 트위터", "우 트위터", "좌 미드", "우 미드", "좌 우퍼", "우 우퍼",
                                         "센터", "서브우퍼", "좌 리어 트위터", "우 리어 트위터", "좌 리어 우퍼",
                                         "우 리어 우퍼", "좌 서라운드", "우 서라운드", "좌 필러", "우 필러",
                                         "좌 킥", "우 킥", "헤드레스트 좌", "헤드레스트 우" };
    Session::Data d;
    d.app = "2.0.4";
    d.createdAt = "2025-03-01T14:05:09.120+09:00";
    d.title = utf8 ("김민수님 튜닝 (작업 후)");
    d.vehicle = utf8 ("그랜저 IG / 2021");
    d.engineer = utf8 ("박지훈");
    d.notes = utf8 ("운전석 기준으로 튜닝했습니다. 우측 미드 딜레이 재확인 필요.\n서브 레벨은 고객 요청으로 +2 dB 올렸습니다.");
    d.outputRefDBFS = -20.0f;
    d.targetSPL = 85.0f;
    d.inputTargetDBFS = -12.0f;
    d.micCalOffset = 1.3f;
    d.micCalibrated = true;

    for (int i = 0; i < 20; ++i)
    {
        auto c = channel (("ch" + juce::String (i)).toRawUTF8(), names[i], 0xff5eead4, 0.5f + 0.37f * (float) ((i * 7) % 20));
        c.snrDb = 35.0f + (float) i;
        c.polarityPositive = i % 5 != 3;
        c.polarityCertain = i % 7 != 6;
        d.channels.push_back (c);
    }
    auto gains = [] (std::initializer_list<std::pair<int, float>> bands) {
        std::vector<float> g (31, 0.0f);
        for (auto [i, v] : bands)
            g[(size_t) i] = v;
        return g;
    };
    d.corrections.liveEq.push_back ({ "ch2", gains ({ { 7, -3.5f }, { 8, -1.0f }, { 17, 1.5f } }) });
    d.corrections.liveEq.push_back ({ "ch1", gains ({ { 24, 2.5f }, { 25, 1.0f }, { 28, 1.5f } }) });
    d.corrections.liveEq.push_back ({ "", gains ({ { 2, 1.0f } }) });

    const auto full = fullRecord();
    d.distortion = full.distortion;
    d.distortion.worstThdHz = 63.7f;
    d.distortion.noiseFloorPct = 0.012f;
    d.acoustics = full.acoustics;
    d.acoustics.bandCentres = { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };
    d.acoustics.bandT20Ms = { 610.0f, 540.5f, 500.0f, 470.0f, 450.0f, 0.0f, 380.0f };
    return d;
}

/** A picture with a frame and a diagonal, standing in for a page shot. */
inline juce::Image testPicture (int width, int height, juce::uint32 colour)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff0d1925));
    g.setColour (juce::Colour (colour));
    g.drawRect (0, 0, width, height, 6);
    g.drawLine (0.0f, (float) height, (float) width, 0.0f, 8.0f);
    return image;
}

inline juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock m;
    f.loadFileAsData (m);
    return m;
}

/** Runs a program; returns its exit code and puts what it printed into
    output (-1 when it cannot start). */
inline int runTool (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess p;
    if (! p.start (command))
        return -1;
    output = p.readAllProcessOutput();
    p.waitForProcessToFinish (60000);
    return (int) p.getExitCode();
}

/** Runs Debian's Python (the one with numpy) on a UTF-8 script. */
inline int runPython (const char* script, const juce::StringArray& args, juce::String& output)
{
    juce::StringArray command { "/usr/bin/python3", "-c", utf8 (script) };
    command.addArray (args);
    return runTool (command, output);
}
} // namespace SessionFixtures
