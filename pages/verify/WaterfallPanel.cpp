/*
 * Turns a finished impulse response with its magnitude and phase into three stacked views and a
 * row of controls. setImpulse is the way in: it keeps copies in members, then runs updatePhaseView
 * and computeWaterfall, which read those members, so that the phase box or the refresh button can
 * rerun either one without new data. computeWaterfallData does the arithmetic as a static function
 * that touches no component; computeWaterfall hands its result to the map and the info line. All
 * of it runs synchronously in the call that asked for it.
 */
#include "pages/verify/WaterfallPanel.h"

#include "core/CurveTools.h"
#include "core/Fft.h"
#include "core/Utf8.h"
#include "widgets/NumberText.h"
#include "widgets/PhaseCoherenceStrip.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// The choices of stepBox and spanBox. Their item ids start at 1, so an id reads index id − 1: the
// preset id 2 means a step of 10 ms and a span of 500 ms. Both arrays need four entries, the
// number the constructor's loop and computeWaterfall's limits assume.
const float stepsMs[] = { 5.0f, 10.0f, 20.0f, 50.0f };
const float spansMs[] = { 200.0f, 500.0f, 1000.0f, 2000.0f };
} // namespace

WaterfallPanel::WaterfallPanel (AudioEngine& e)
    : engine (e),
      waterfall (std::make_unique<WaterfallDisplay>()),
      response (std::make_unique<SpectrumDisplay>()),
      phaseStrip (std::make_unique<PhaseCoherenceStrip>())
{
    phaseBox.addItem (utf8 ("측정 위상"), 1);
    phaseBox.addItem (utf8 ("최소위상"), 2);
    phaseBox.addItem (utf8 ("초과위상"), 3);
    phaseBox.setSelectedId (1, juce::dontSendNotification);
    phaseBox.onChange = [this] { updatePhaseView(); };

    delayLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    delayLabel.setFont (juce::Font (13.0f));

    for (int i = 0; i < 4; ++i)
    {
        stepBox.addItem (NumberText::general (stepsMs[i]) + " ms", i + 1);
        spanBox.addItem (NumberText::general (spansMs[i]) + " ms", i + 1);
    }
    // The two boxes get no onChange here: computeWaterfall reads them when it runs, from the
    // refresh button or from setImpulse.
    stepBox.setSelectedId (2, juce::dontSendNotification);
    spanBox.setSelectedId (2, juce::dontSendNotification);

    infoLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    infoLabel.setText (utf8 ("타임 얼라인먼트 측정 결과 불러오기"), juce::dontSendNotification);
    refreshButton.setButtonText (utf8 ("새로고침"));
    refreshButton.onClick = [this] { computeWaterfall(); };

    response->sampleRate = 48000.0;
    response->setFftSize (16384);
    response->setDbRange (-60.0f, 10.0f);
    response->repaint();
    phaseStrip->setShowCoherence (false);
    phaseStrip->resized();
    phaseStrip->repaint();

    for (juce::Component* c : std::initializer_list<juce::Component*> { waterfall.get(), response.get(), phaseStrip.get(), &phaseBox,
                                                                         &delayLabel, &stepBox, &spanBox, &infoLabel, &refreshButton })
        addAndMakeVisible (c);
}

// Defined here because the header only forward-declares SpectrumDisplay and PhaseCoherenceStrip,
// and unique_ptr needs the complete types to delete them.
WaterfallPanel::~WaterfallPanel() = default;

void WaterfallPanel::setImpulse (const std::vector<float>& ir, double sampleRate,
                                 const std::vector<float>& magDb, const std::vector<float>& phaseDeg)
{
    // The members, the rate included, must be filled before the two calls at the end, which take
    // no arguments and would otherwise work on the previous measurement.
    impulse = ir;
    impulseRate = sampleRate;
    magnitudeDb = magDb;
    phaseDegrees = phaseDeg;
    response->sampleRate = sampleRate;
    if (! magnitudeDb.empty())
        response->setTrace (0, magnitudeDb, VYRLookAndFeel::highlight, utf8 ("주파수 응답").toStdString());
    updatePhaseView();
    computeWaterfall();
}

void WaterfallPanel::updatePhaseView()
{
    if (phaseDegrees.empty())
    {
        phaseStrip->clear();
        delayLabel.setText ({}, juce::dontSendNotification);
        return;
    }
    if (magnitudeDb.size() != phaseDegrees.size())
    {
        // No analysis possible: the measured phase, and no delay from an
        // earlier result left standing.
        phaseStrip->setData (phaseDegrees, {}, impulseRate);
        delayLabel.setText ({}, juce::dontSendNotification);
        return;
    }

    const auto analysis = analysePhase (magnitudeDb, phaseDegrees, impulseRate);
    const int id = phaseBox.getSelectedId();
    // Item 2 shows the minimum phase, item 3 the excess phase, both with the delay. Item 1 or an
    // invalid analysis falls back to the measured phase and clears the delay text.
    if (analysis.valid && (id == 2 || id == 3))
    {
        phaseStrip->setData (id == 2 ? analysis.minimumPhaseDeg : analysis.excessPhaseDeg, {}, impulseRate);
        // A negative number brings its own sign, so only zero and above get a plus: 0.25 reads
        // "+0.250 ms".
        delayLabel.setText (utf8 ("지연 보정 ") + (analysis.medianDelayMs >= 0.0f ? "+" : "")
                                + juce::String (analysis.medianDelayMs, 3) + " ms",
                            juce::dontSendNotification);
    }
    else
    {
        phaseStrip->setData (phaseDegrees, {}, impulseRate);
        delayLabel.setText ({}, juce::dontSendNotification);
    }
}

WaterfallPanel::Waterfall WaterfallPanel::computeWaterfallData (const std::vector<float>& ir, double fs, float stepMs, float spanMs)
{
    Waterfall w;
    // Unusable input gives the default result: no slices, no frequencies, window length 0. The
    // negated comparisons also catch NaN, which a plain "<= 0" would let through.
    if (ir.empty() || ! (fs > 0.0) || ! std::isfinite (fs) || ! (stepMs > 0.0f) || ! (spanMs > 0.0f))
        return w;

    // At 48000 Hz, 10 ms and 500 ms: hop 480 samples, 50 slices at most, and a window of at least
    // 4 · 480 = 1920 samples, rounded up to the power of two 2048. Neighbouring windows therefore
    // overlap.
    const int hop = (int) (stepMs * 0.001 * fs);
    const int count = (int) (spanMs / stepMs);
    int n = 1;
    while (n < 4 * hop)
        n <<= 1;
    n = 4 * hop <= 1 ? 1024 : juce::jlimit (1024, 8192, n);
    w.windowLength = n;
    // Two bins up from zero, but not below 20 Hz: 2 · 48000 / 2048 = 46.875 Hz. A shorter window
    // thus raises the lower end of the map.
    w.lowestHz = std::max ((float) (2.0 * fs / n), 20.0f);
    // 61 points at equal ratios, from lowestHz to 20 kHz whatever the sample rate.
    for (int j = 0; j <= 60; ++j)
        w.frequencies.push_back (w.lowestHz * std::pow (20000.0f / w.lowestHz, (float) j / 60.0f));

    Fft fft (juce::roundToInt (std::log2 ((double) n)));
    std::vector<float> buffer ((size_t) n * 2);
    const float binWidth = (float) fs / (float) n;
    // A slice must start inside the response, so a short one gives fewer rows than asked for: 4800
    // samples at hop 480 give 10, not 50. A hop of 0 (a step below one sample) gives none, as
    // every slice would start at sample 0.
    for (int s = 0; s < count && hop > 0 && (size_t) s * (size_t) hop < ir.size(); ++s)
    {
        const size_t start = (size_t) s * (size_t) hop;
        const int taken = (int) std::min ((size_t) n, ir.size() - start);
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        for (int k = 0; k < taken; ++k)
        {
            // The Hann window spans the samples taken, not n, so a stretch cut short by the end of
            // the response still fades out instead of stopping abruptly. NaN or infinity counts as
            // 0, since one such sample would spoil the whole row.
            const float x = ir[start + (size_t) k];
            buffer[(size_t) k] = (std::isfinite (x) ? x : 0.0f)
                                 * 0.5f * (1.0f - std::cos (2.0f * juce::MathConstants<float>::pi * (float) k / (float) taken));
        }
        fft.performRealOnlyForwardTransform (buffer.data());

        std::vector<float> row;
        row.reserve (w.frequencies.size());
        for (auto f : w.frequencies)
        {
            // Rounds down to a bin: 1000 / 23.4375 gives bin 42, at about 984 Hz. The limits leave
            // out bin 0 and hold frequencies above half the sample rate at the last bin, n / 2.
            const int b = juce::jlimit (1, n / 2, (int) (f / binWidth));
            // Bins lie as real and imaginary pairs at 2b and 2b + 1. The floor of 1e-10 keeps the
            // logarithm finite and makes silence −200 dB.
            const float level = 20.0f * std::log10 (std::max (1e-10f, std::hypot (buffer[(size_t) (2 * b)], buffer[(size_t) (2 * b + 1)])));
            row.push_back (level);
            w.largestDb = std::max (w.largestDb, level);
        }
        w.slices.push_back (std::move (row));
    }

    // Without slices largestDb is still −1e30 and there is nothing to shift. Otherwise the loudest
    // cell becomes 0 dB, while largestDb keeps the level from before, by which computeWaterfall
    // recognises silence.
    if (w.largestDb > -1e29f)
        for (auto& row : w.slices)
            for (auto& v : row)
                v -= w.largestDb;
    return w;
}

void WaterfallPanel::computeWaterfall()
{
    if (impulse.empty())
    {
        infoLabel.setText (utf8 ("임펄스 데이터가 없습니다. 타임 얼라인먼트를 먼저 측정하세요."), juce::dontSendNotification);
        return;
    }
    // An id of 0, when nothing is selected, is raised to 1, so the index stays within the arrays.
    const float step = stepsMs[juce::jlimit (1, 4, stepBox.getSelectedId()) - 1];
    const float span = spansMs[juce::jlimit (1, 4, spanBox.getSelectedId()) - 1];
    auto w = computeWaterfallData (impulse, impulseRate, step, span);

    // A silent response (every cell at the floor) is no map: the prompt
    // stays instead of a field in the 0 dB colour.
    const bool silent = w.largestDb <= -199.0f;
    waterfall->setData (silent ? std::vector<std::vector<float>>() : w.slices, w.frequencies, step);
    infoLabel.setText (juce::String ((int) w.slices.size()) + utf8 ("개 구간  |  ") + NumberText::general (step) + utf8 (" ms/구간  |  ")
                           + juce::String (w.windowLength) + utf8 ("점 창 (") + NumberText::general (w.lowestHz) + utf8 (" Hz 최소)"),
                       juce::dontSendNotification);
}

void WaterfallPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void WaterfallPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    const int W = std::max (0, getWidth() - 12);
    auto row = area.removeFromTop (std::min (38, area.getHeight()));
    for (const auto& [c, width] : std::initializer_list<std::pair<juce::Component*, int>> {
             { &refreshButton, 90 }, { &stepBox, 90 }, { &spanBox, 90 }, { &phaseBox, 120 }, { &delayLabel, 130 } })
        c->setBounds (row.removeFromLeft (width).reduced (2));
    infoLabel.setBounds (row.reduced (2));

    area.removeFromTop (4);
    // Each 0.34 is taken from the height still left, so the waterfall gets the largest share: a
    // panel 700 high leaves 646 below the controls, giving 219 to the response, 143 to the phase
    // and 276 to the waterfall.
    const int responseHeight = (int) (0.34 * area.getHeight());
    response->setBounds (6, area.getY(), W, responseHeight);
    area.removeFromTop (responseHeight + 4);
    const int phaseHeight = (int) (0.34 * area.getHeight());
    phaseStrip->setBounds (6, area.getY(), W, phaseHeight);
    area.removeFromTop (phaseHeight + 4);
    waterfall->setBounds (6, area.getY(), W, std::max (0, area.getHeight()));
}
