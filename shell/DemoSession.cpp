/*
 * Builds a complete made-up session without any audio hardware input and writes its report.
 * Synthetic impulse responses become measured channels, once mildly and once strongly coloured,
 * and go to the time-alignment page as results and baseline. Pink noise then fills the two
 * analysers, flat for the reference and filtered for the microphone, while the page timers are
 * called by hand. The steps in load run in a fixed order, because the report at the end is made
 * from the state the earlier ones left in the pages.
 */
#include "shell/DemoSession.h"

#include "core/AudioEngine.h"
#include "core/EngineFilters.h"
#include "core/Fft.h"
#include "core/SessionData.h"
#include "core/Utf8.h"
#include "pages/prepare/ChannelsPanel.h"
#include "pages/prepare/XoverPanel.h"
#include "pages/response/EQRecommendPanel.h"
#include "pages/response/LiveEQPanel.h"
#include "pages/response/RTAPanel.h"
#include "pages/timing/SweepPanel.h"
#include "session/PdfWriter.h"
#include "session/ReportPages.h"
#include "session/SessionPanel.h"
#include "shell/Pages.h"

#include <cmath>

namespace
{
// One channel's synthetic loudspeaker. A corner frequency of 0 means that filter is left out.
struct DemoRow
{
    const char* id;
    float hpfHz;
    float lpfHz;
    float delayMs;
    float levelDb;
};

const DemoRow demoRows[] = {
    { "fl_tw", 2500.0f, 0.0f, 2.1f, -1.0f },
    { "fl_mw", 50.0f, 2500.0f, 2.4f, 0.0f },
    { "fr_tw", 2500.0f, 0.0f, 3.3f, -2.0f },
    { "fr_mw", 50.0f, 2500.0f, 3.55f, -1.0f },
    { "ce_tw", 2500.0f, 0.0f, 2.85f, -4.0f },
    { "sub_l", 25.0f, 80.0f, 5.4f, 2.0f },
};

// Makes a measurement from an impulse: a direct arrival with two reflections is run through the
// channel's filters, then transformed to magnitude and phase. peakDb raises 120 Hz and dipDb
// lowers 2500 Hz; 0 leaves either out.
ChannelMeasurement makeDemoChannel (const DemoRow& row, float peakDb, float dipDb)
{
    constexpr double fs = 48000.0;
    constexpr int length = 16384;

    ChannelMeasurement m;
    m.id = m.name = row.id;
    m.colour = 0;
    m.sampleRate = fs;
    m.delayMs = row.delayMs;
    m.snrDb = 52.0f;
    m.levelDb = 0.0f;   // magDb below is the channel's own level
    m.polarityPositive = true;
    m.polarityCertain = true;
    m.clipped = false;

    std::vector<float> buffer ((size_t) length, 0.0f);
    // Delay in whole samples: 2.1 ms at 48 kHz is 100.8, rounded to 101. The latest row, 5.4 ms,
    // gives 259, so its last reflection at 449 lies well inside the buffer. A much longer delay
    // would need checking against length.
    const int n = (int) std::lround ((double) row.delayMs * fs / 1000.0);
    // Decibels to amplitude: -1 dB gives about 0.89. At -100 dB or below the channel is fully
    // silent.
    const float a = row.levelDb <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * row.levelDb);
    buffer[(size_t) n] = a;
    buffer[(size_t) (n + 77)] = 0.35f * a;
    buffer[(size_t) (n + 190)] = -0.2f * a;

    std::vector<juce::IIRCoefficients> sections;
    // Each corner's filter is added twice. Two second-order sections with Q 0.7071 make a 24 dB
    // per octave slope that is 6 dB down at the corner, where one section would be 3 dB down.
    if (row.hpfHz > 0.0f) sections.push_back (juce::IIRCoefficients::makeHighPass (fs, row.hpfHz, 0.7071));
    if (row.lpfHz > 0.0f) sections.push_back (juce::IIRCoefficients::makeLowPass (fs, row.lpfHz, 0.7071));
    if (row.hpfHz > 0.0f) sections.push_back (juce::IIRCoefficients::makeHighPass (fs, row.hpfHz, 0.7071));
    if (row.lpfHz > 0.0f) sections.push_back (juce::IIRCoefficients::makeLowPass (fs, row.lpfHz, 0.7071));
    sections.push_back (juce::IIRCoefficients::makeLowShelf (fs, 90.0, 0.7, std::pow (10.0, 5.0 / 20.0)));
    sections.push_back (juce::IIRCoefficients::makeHighShelf (fs, 9000.0, 0.7, std::pow (10.0, -3.0 / 20.0)));
    if (peakDb > 0.0f) sections.push_back (juce::IIRCoefficients::makePeakFilter (fs, 120.0, 2.5, std::pow (10.0, peakDb / 20.0)));
    if (dipDb > 0.0f) sections.push_back (juce::IIRCoefficients::makePeakFilter (fs, 2500.0, 3.0, std::pow (10.0, -dipDb / 20.0)));

    for (auto& coefficients : sections)
    {
        // A new filter for each section starts with cleared state, so nothing carries over from
        // the previous one.
        juce::IIRFilter filter;
        filter.setCoefficients (coefficients);
        filter.processSamples (buffer.data(), length);
    }

    // Only the first 4800 samples, 100 ms, are kept as the impulse response; the spectrum below
    // uses the whole buffer.
    m.ir.assign (buffer.begin(), buffer.begin() + 4800);

    // Order 14 stands for 2^14 = 16384 points and must change together with length. The buffer is
    // twice as long because the result holds a real and an imaginary part for each bin.
    Fft fft (14);
    std::vector<float> spectrum ((size_t) length * 2, 0.0f);
    std::copy (buffer.begin(), buffer.end(), spectrum.begin());
    fft.performRealOnlyForwardTransform (spectrum.data());

    m.magDb.resize ((size_t) length / 2);
    m.phaseDeg.resize ((size_t) length / 2);
    for (int k = 0; k < length / 2; ++k)
    {
        const double re = spectrum[(size_t) (2 * k)], im = spectrum[(size_t) (2 * k + 1)];
        const double magnitude = std::sqrt (re * re + im * im);
        // The floor of -120 dB also covers a zero magnitude, whose logarithm would be minus
        // infinity.
        m.magDb[(size_t) k] = magnitude > 0.0 ? (float) std::max (-120.0, 20.0 * std::log10 (magnitude)) : -120.0f;
        // A delay of n samples turns bin k by -2 pi k n / length. Adding that back removes the
        // travel time and leaves the phase of the filters and reflections. fmod keeps the sign, so
        // values run from -180 up to 360 degrees.
        const double phase = std::fmod (std::atan2 (im, re) + 2.0 * juce::MathConstants<double>::pi * k * n / length,
                                        2.0 * juce::MathConstants<double>::pi);
        m.phaseDeg[(size_t) k] = (float) (phase * 57.29577951308232);
    }
    return m;
}

// The 24 dB slopes correspond to the doubled filter sections in makeDemoChannel. Callers pass 0 Hz
// for a side the channel does not use.
CrossoverSetting makeDemoCrossover (const char* id, float hpfHz, float lpfHz)
{
    CrossoverSetting s;
    s.channel = id;
    s.hpfHz = hpfHz;
    s.hpfSlope = 24;
    s.hpfType = 0;
    s.lpfHz = lpfHz;
    s.lpfSlope = 24;
    s.lpfType = 0;
    return s;
}

/** The demonstration's pink noise: one generator whose state runs on across
    blocks. */
struct DemoPinkNoise
{
    // The fixed seed gives the same noise on every run.
    juce::Random random { 7 };
    PinkNoiseFilter filter;

    void fill (float* out, int count)
    {
        // The engine's pink filter, scaled to a quiet demonstration level.
        for (int i = 0; i < count; ++i)
            out[i] = (float) (filter.next (2.0 * random.nextFloat() - 1.0) * (0.02 / 0.11));
    }
};
} // namespace

juce::String DemoSession::load (Pages& pages, AudioEngine& engine, std::function<void (const juce::String&)> showPage,
                                std::function<void()> layout, const juce::File& folder)
{
    // These ids repeat those in demoRows; a channel added there must be added here as well.
    pages.channels->setEnabledChannels ({ "fl_tw", "fl_mw", "fr_tw", "fr_mw", "ce_tw", "sub_l" });

    std::vector<ChannelMeasurement> current, baseline;
    for (auto& row : demoRows)
    {
        const bool midwoofer = juce::String (row.id).endsWith ("_mw");
        const bool tweeter = row.hpfHz > 1000.0f;
        // Midwoofers get a 120 Hz peak of 1.5 dB now against 7 dB before, tweeters a 2500 Hz dip
        // of 1 dB against 5 dB. The subwoofer gets neither, so its two measurements are equal.
        current.push_back (makeDemoChannel (row, midwoofer ? 1.5f : 0.0f, tweeter ? 1.0f : 0.0f));
        baseline.push_back (makeDemoChannel (row, midwoofer ? 7.0f : 0.0f, tweeter ? 5.0f : 0.0f));
    }

    pages.xover->importSettings ({ makeDemoCrossover ("fl_tw", 2500.0f, 0.0f), makeDemoCrossover ("fr_tw", 2500.0f, 0.0f),
                                 makeDemoCrossover ("ce_tw", 2500.0f, 0.0f), makeDemoCrossover ("fl_mw", 60.0f, 2500.0f),
                                 makeDemoCrossover ("fr_mw", 60.0f, 2500.0f), makeDemoCrossover ("sub_l", 0.0f, 70.0f) });

    pages.sweep->restoreResults (current);
    pages.sweep->setBaseline (baseline);

    if (pages.sweep->onMeasured)
    {
        // Index 1 is fl_mw, so this depends on the order of demoRows.
        const auto& m = baseline[1];
        pages.sweep->onMeasured (m.ir, 48000.0, m.magDb, m.phaseDeg);
    }

    showPage ("liveeq");
    layout();

    // The analysers take blocks from one thread at a time: the engine stops
    // receiving audio before the demonstration history is pushed from here,
    // and screenshot mode never needs live input again.
    engine.deviceManager.removeAudioCallback (&engine);

    DemoPinkNoise noise;
    // The filters live outside the block loop so that their state carries on from block to block;
    // resetting them would put a jump at each block boundary.
    juce::IIRFilter cabin[5];
    cabin[0].setCoefficients (juce::IIRCoefficients::makeLowShelf (48000.0, 90.0, 0.7, std::pow (10.0, 6.0 / 20.0)));
    cabin[1].setCoefficients (juce::IIRCoefficients::makePeakFilter (48000.0, 120.0, 2.5, std::pow (10.0, 5.0 / 20.0)));
    cabin[2].setCoefficients (juce::IIRCoefficients::makePeakFilter (48000.0, 2500.0, 3.0, std::pow (10.0, -4.0 / 20.0)));
    cabin[3].setCoefficients (juce::IIRCoefficients::makeHighShelf (48000.0, 9000.0, 0.7, std::pow (10.0, -4.0 / 20.0)));
    cabin[4].setCoefficients (juce::IIRCoefficients::makeHighPass (48000.0, 28.0, 0.7071));

    std::vector<float> block (4096);
    // 60 blocks of 4096 samples are 245760 samples, about 5.1 s of sound at 48 kHz.
    for (int j = 0; j < 60; ++j)
    {
        noise.fill (block.data(), (int) block.size());
        // The reference must be pushed first, since the cabin filters then overwrite the same
        // block in place.
        engine.referenceAnalyser->push (block.data(), (int) block.size());
        for (auto& section : cabin)
            section.processSamples (block.data(), (int) block.size());
        engine.micAnalyser->push (block.data(), (int) block.size());

        // The first four blocks, 16384 samples, only fill the analysers. From then on the two
        // pages take turns, 28 updates each.
        if (j >= 4)
        {
            if (j % 2 == 0)
                pages.rta->timerCallback();
            else
                pages.liveEq->timerCallback();
        }
    }

    showPage ("eq_recommend");
    layout();
    pages.eqRecommend->computeRecommendation();

    // Turns frequency and gain pairs into a full set of bands, with unlisted bands at 0 dB. The
    // frequency must equal a band centre exactly; one that matches none is dropped silently.
    auto gainsOf = [] (std::initializer_list<std::pair<float, float>> bands)
    {
        GraphicEqGains gains {};
        const auto& centres = eqBandCentres();
        for (auto& [hz, dB] : bands)
            for (size_t i = 0; i < centres.size() && i < gains.size(); ++i)
                if (centres[i] == hz)
                    gains[i] = dB;
        return gains;
    };
    pages.liveEq->restoreChannelGains ({ { "fl_mw", gainsOf ({ { 100.0f, -1.5f }, { 125.0f, -3.5f }, { 160.0f, -1.0f }, { 1000.0f, 1.5f } }) },
                                       { "fl_tw", gainsOf ({ { 2500.0f, 2.5f }, { 3150.0f, 1.0f }, { 10000.0f, 1.5f } }) },
                                       { "fr_mw", gainsOf ({ { 125.0f, -4.0f }, { 400.0f, 1.0f } }) } },
                                     true);

    // Taken only now, so that it collects what was loaded above. With no provider the report
    // starts from an empty session.
    auto session = pages.session->sessionProvider ? pages.session->sessionProvider() : Session::Data();
    session.title = utf8 ("데모 차량 / 그랜저 IG");
    auto* app = juce::JUCEApplicationBase::getInstance();
    session.app = app != nullptr ? app->getApplicationVersion() : juce::String ("2.0.0");
    for (int k = 1; k <= 40; ++k)
        session.notes << utf8 ("메모 줄 ") << k
                      << utf8 (": 운전석 기준 튜닝, 우측 미드 딜레이 재확인 필요. 서브 레벨 +2 dB 고객 요청.\n");

    const auto pictures = pages.session->chartProvider ? pages.session->chartProvider() : ReportCharts();
    // The page count depends on the session, so title, version and notes must be final before this
    // line and stay unchanged while the pages are painted.
    const int reportPages = reportPageCount (session, pictures);
    juce::String error;
    const auto report = folder.getChildFile ("demo-report.pdf");
    // 595 by 842 points is an A4 page in portrait.
    if (! writePdf (reportPages, 595.0f, 842.0f,
                    [&] (juce::Graphics& g, int page) { paintReportPage (g, session, pictures, page, 72.0f); },
                    report, error))
        return error + " (" + report.getFullPathName() + ")";
    return {};
}

