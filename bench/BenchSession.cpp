/*
 * Builds a synthetic session of noise-filled measurements in memory and times it being written to
 * disk, read back and rendered as report pages; a PDF case draws its own text page instead. The
 * timed cases hand their work to one helper, which takes its own clock readings inside the
 * benchmark loop and turns the mean into a share of a budget. Inputs are prepared before that
 * helper runs, so their cost stays out of the counter. Files go to one temporary directory shared
 * by the cases.
 */
#include <benchmark/benchmark.h>

#include "session/PdfWriter.h"
#include "session/ReportPages.h"
#include "session/SessionFile.h"
#include "widgets/VYRLookAndFeel.h"

#include <chrono>
#include <cmath>
#include <random>

// Costs of saving and reporting, all on the message thread when the user
// asks. Counters: "budget_fraction" is the time per call over its budget
// (session write or read of 19 channels plus baseline with 65536-sample
// responses: 0.5 s; one text-heavy A4 PDF page with a 1230 × 700 picture:
// 100 ms); "ms_per_page" for the PDF.

namespace
{
// The static is initialised on the first call, so later calls get the same directory.
// createTempFile only picks an unused name, hence the explicit createDirectory.
const juce::File& scratch()
{
    static const juce::File dir = [] {
        auto d = juce::File::createTempFile ("vyr-bench-session");
        d.createDirectory();
        return d;
    }();
    return dir;
}

// The fixed seed gives the same data on each run. One measurement holds 65536 + 2 × 32769 floats,
// about 512 KiB, so the 38 of them take about 19 MiB in memory.
Session::Data bigSession()
{
    std::mt19937 random (5);
    std::normal_distribution<float> gauss (0.0f, 0.1f);
    // The generator is captured by reference and runs on between calls, so a channel and the
    // baseline with the same id hold different samples.
    auto measured = [&] (int i) {
        ChannelMeasurement c;
        c.id = "ch" + juce::String (i);
        c.name = juce::String::fromUTF8 ("채널 ") + juce::String (i);
        c.delayMs = 0.1f * (float) i;
        c.levelDb = -20.0f;
        c.ir.resize (65536);
        for (auto& x : c.ir)
            x = gauss (random);
        // 32769 is 65536 / 2 + 1, the number of bins from DC to Nyquist for a response of that
        // length.
        c.magDb.resize (32769);
        c.phaseDeg.resize (32769);
        for (size_t k = 0; k < c.magDb.size(); ++k)
        {
            c.magDb[k] = -20.0f + gauss (random);
            c.phaseDeg[k] = 180.0f * std::sin ((float) k * 0.01f);
        }
        return c;
    };

    Session::Data d;
    d.title = "bench";
    for (int i = 0; i < 19; ++i)
    {
        d.channels.push_back (measured (i));
        d.baseline.push_back (measured (i));
    }
    for (int i = 0; i < 19; ++i)
        d.corrections.liveEq.push_back ({ "ch" + juce::String (i), std::vector<float> (31, 1.5f) });
    return d;
}

template <typename Work>
void timeIt (benchmark::State& state, double budgetSeconds, Work&& work)
{
    using Clock = std::chrono::steady_clock;
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        work();
        seconds += std::chrono::duration<double> (Clock::now() - start).count();
    }
    // The floor of 1 avoids dividing by zero when no iteration ran. For example, 2 s over 10
    // iterations is 0.2 s per run, which is 0.4 of a 0.5 s budget.
    const double perRun = seconds / (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["budget_fraction"] = perRun / budgetSeconds;
}

void BM_WriteSession19Channels (benchmark::State& state)
{
    const auto data = bigSession();
    const auto file = scratch().getChildFile ("bench.vyr");
    juce::String error;
    timeIt (state, 0.5, [&] { benchmark::DoNotOptimize (writeSessionFile (data, file, error)); });
    state.counters["MiB"] = (double) file.getSize() / (1024.0 * 1024.0);
}

void BM_ReadSession19Channels (benchmark::State& state)
{
    const auto file = scratch().getChildFile ("bench-read.vyr");
    juce::String error;
    writeSessionFile (bigSession(), file, error);
    timeIt (state, 0.5, [&] {
        // A fresh record per run puts both its allocation and its release inside the timed span.
        Session::Data d;
        benchmark::DoNotOptimize (readSessionFile (d, file, error));
    });
}

void paintTextPage (juce::Graphics& g, const juce::Image& chart)
{
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colour (0xff1d1d1f));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 ("차량 오디오 측정 리포트"), 40, 30, 515, 24, juce::Justification::left);
    g.setFont (juce::Font (9.0f));
    for (int row = 0; row < 40; ++row)
        g.drawText (juce::String::fromUTF8 ("채널 ") + juce::String (row) + juce::String::fromUTF8 (" 좌 트위터 도달 1.50 ms 추가 +0.25 ms SNR 42.5 dB 정상"),
                    40, 70 + row * 11, 515, 11, juce::Justification::left);
    // 515 × 293 keeps the 1230:700 shape of the picture. The last text row ends at 70 + 39 × 11 +
    // 11 = 510, just above it.
    g.drawImage (chart, juce::Rectangle<float> (40.0f, 520.0f, 515.0f, 293.0f));
}

void BM_WritePdfTextPage (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    // Drawn once, outside the timing. The inner scope ends the Graphics before the image is used
    // as a source.
    juce::Image chart (juce::Image::RGB, 1230, 700, true);
    {
        juce::Graphics cg (chart);
        cg.fillAll (juce::Colour (0xff1d2230));
        cg.setColour (juce::Colour (0xff5eead4));
        for (int x = 0; x < 1230; x += 7)
            cg.drawLine ((float) x, 350.0f + 200.0f * std::sin ((float) x * 0.02f), (float) x + 7.0f,
                         350.0f + 200.0f * std::sin ((float) (x + 7) * 0.02f), 2.0f);
    }

    const int pages = 4;
    const auto file = scratch().getChildFile ("bench.pdf");
    juce::String error;
    timeIt (state, 0.1 * pages, [&] {
        benchmark::DoNotOptimize (writePdf (pages, 595.0f, 842.0f,
                                            [&] (juce::Graphics& g, int) { paintTextPage (g, chart); }, file, error));
    });
    // The budget is 100 ms per page, so the fraction times 100 is milliseconds per page: a 0.2 s
    // run over 4 pages gives 0.5, or 50 ms.
    state.counters["ms_per_page"] = state.counters["budget_fraction"] * 100.0;

    // lnf is local, so it must stop being the default before it is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
/** The preview's rendering: every page of a 20-channel report with
    distortion, acoustics, live EQ, a memo and three pictures, at 150 dpi.
    Budget 150 ms per page, so a six-page preview opens in about a second. */
void BM_RenderReportImages (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    auto d = bigSession();
    // The twentieth channel is a copy of the nineteenth, id included.
    d.channels.resize (20, d.channels.back());
    d.baseline.clear();
    d.notes = juce::String::fromUTF8 ("운전석 기준 튜닝. 우측 미드 딜레이 재확인 필요.\n서브 레벨 +2 dB 고객 요청.");
    d.distortion.valid = true;
    d.distortion.channelName = juce::String::fromUTF8 ("좌 우퍼");
    d.acoustics.valid = true;
    d.acoustics.t20Ms = 480.0f;
    d.acoustics.bandCentres = { 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f };
    d.acoustics.bandT20Ms = std::vector<float> (8, 450.0f);

    juce::Image chart (juce::Image::RGB, 1230, 700, true);
    juce::Graphics (chart).fillAll (juce::Colour (0xff1d2230));
    const ReportCharts charts { { "Time Alignment", chart }, { "Crossover Align", chart }, { "Room Acoustics", chart } };

    // Counted before timing because the budget grows with the number of pages.
    const int pages = reportPageCount (d, charts);
    timeIt (state, 0.15 * pages, [&] { benchmark::DoNotOptimize (renderReportImages (d, charts)); });
    state.counters["pages"] = pages;
    state.counters["ms_per_page"] = state.counters["budget_fraction"] * 150.0;

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
} // namespace

BENCHMARK (BM_RenderReportImages)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WriteSession19Channels)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ReadSession19Channels)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_WritePdfTextPage)->Unit (benchmark::kMillisecond);
