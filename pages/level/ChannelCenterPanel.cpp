/*
 * Finds where a channel pair sits between left and right by playing a noise burst on one side,
 * then the other, and comparing arrival and level at the microphone. A message-thread timer leads
 * each measurement from firstRun through switching to secondRun and back to idle, while the audio
 * callback plays and records. startSide() fills the shared data and then sets running; the
 * callback clears capturing when the recording is full, and finishSide() evaluates it. The sub
 * blend takes the same path, without and then with the sub.
 */
#include "pages/level/ChannelCenterPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/Utf8.h"
#include "pages/level/CentreStimulus.h"
#include "widgets/CardBackground.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace
{
// A measurement passes through these in rising order and returns to idle; a new one starts only
// from idle.
constexpr int idle = 0, firstRun = 1, switching = 2, secondRun = 3;
// Tops of the four rows, 68 px apart. resized() places the buttons at 362 + 68 * k, 30 px below
// these, so the two must change together.
const int rowTops[] = { 332, 400, 468, 536 };
} // namespace

//==============================================================================
ChannelCenterPanel::Arrival ChannelCenterPanel::matchedFilter (const std::vector<float>& r, const std::vector<float>& s, double fs)
{
    // Correlates the recording r with the stimulus s by FFT and looks for one peak per repeat of
    // the burst. Arrival and level are means over the repeats found.
    Arrival result;
    const int n = (int) r.size(), m = (int) s.size();
    // Written as not greater than zero so that a NaN rate is refused as well; the rate is a
    // divisor below.
    if (n < m || m == 0 || ! (fs > 0.0) || ! std::isfinite (fs))
        return result;

    // The full convolution has n + m - 1 points, and a shorter transform would wrap its end onto
    // its start. At 48 kHz a recording of 100800 and a burst of 28800 samples need 129599.
    Fft fft (fftOrderFor ((size_t) std::max (1, n + m - 1)));
    const int L = fft.getSize();
    std::vector<float> a ((size_t) L * 2, 0.0f), b ((size_t) L * 2, 0.0f), c ((size_t) L * 2, 0.0f);
    // One NaN or infinite sample would spread to all bins of the transform, so such samples count
    // as silence.
    for (int i = 0; i < std::min (n, L); ++i)
        a[(size_t) i] = std::isfinite (r[(size_t) i]) ? r[(size_t) i] : 0.0f;
    // Reversing the stimulus turns the convolution into a correlation: a burst that starts at
    // sample d of the recording peaks at index d + m - 1.
    for (int j = 0; j < std::min (m, L); ++j)
        b[(size_t) j] = s[(size_t) (m - 1 - j)];
    fft.performRealOnlyForwardTransform (a.data(), false);
    fft.performRealOnlyForwardTransform (b.data(), false);
    // Complex product bin by bin, real and imaginary parts side by side. The bins from L / 2 up
    // stay zero in c.
    for (int k = 0; k < L / 2; ++k)
    {
        const float ar = a[(size_t) (2 * k)], ai = a[(size_t) (2 * k + 1)];
        const float br = b[(size_t) (2 * k)], bi = b[(size_t) (2 * k + 1)];
        c[(size_t) (2 * k)] = ar * br - ai * bi;
        c[(size_t) (2 * k + 1)] = ar * bi + ai * br;
    }
    fft.performRealOnlyInverseTransform (c.data());

    double lagSum = 0.0, ampSum = 0.0;
    int found = 0;
    const int h = m / 2;
    for (int q = 0; q < 3; ++q)
    {
        // Where repeat q would peak with no delay at all: 28799, 57599 and 86399 for a burst of
        // 28800.
        const int cq = q * m + m - 1;
        auto limit = [L] (int v) { return v <= 0 ? 1 : std::min (v, L - 2); };
        // Half a burst to either side, so that a peak is credited to its own repeat. At 48 kHz
        // that covers delays up to 300 ms. The limits keep p - 1 and p + 1 inside the result.
        const int lo = limit (cq - h), hi = limit (cq + h);
        if (lo >= hi)
            continue;
        // Compared by magnitude, so a speaker wired with inverted polarity is found too.
        int p = lo;
        for (int k = lo + 1; k <= hi; ++k)
            if (std::abs (c[(size_t) k]) > std::abs (c[(size_t) p]))
                p = k;
        const double av = std::abs (c[(size_t) p - 1]), bv = std::abs (c[(size_t) p]), ev = std::abs (c[(size_t) p + 1]);
        const double den = av - 2.0 * bv + ev;
        // The top of a parabola through the peak and its neighbours gives a fraction of a sample.
        // Heights 0.8, 1.0 and 0.9 give 0.5 * (-0.1) / (-0.3), about 0.17 towards the higher
        // neighbour. A flat top, where the divisor nears zero, gets no correction.
        const double offset = std::abs (den) > 1e-12 ? 0.5 * (av - ev) / den : 0.0;
        lagSum += p + offset - cq;
        ampSum += bv;
        ++found;
    }
    if (found == 0)
        return result;
    // A silent recording peaks nowhere: no signal is no measurement.
    if (! (ampSum / found > 1e-9))
        return result;
    result.valid = true;
    // A mean lag of 48 samples at 48000 Hz is 1 ms. The figure still holds the delay of the audio
    // device, which drops out when two runs are subtracted.
    result.arrivalMs = (float) (lagSum / found * 1000.0 / fs);
    // Decibels of the raw correlation peak, tied to no reference level; what counts is the
    // difference between two runs.
    result.levelDb = (float) (20.0 * std::log10 (std::max (ampSum / found, 1e-9)));
    return result;
}

juce::String ChannelCenterPanel::rowName (int row)
{
    static const char* const names[] = { "트위터", "미드레인지", "미드우퍼" };
    return utf8 (row >= 0 && row <= 2 ? names[row] : "우퍼");
}

float ChannelCenterPanel::positionOf (const PairResult& r)
{
    // The differences are left minus right, and a positive position lies to the right. The left
    // side arriving 0.35 ms late gives +0.5; the left side 5 dB louder gives -0.5; together they
    // cancel to 0. The ends of the scale are -1 and +1.
    return juce::jlimit (-1.0f, 1.0f, r.arrivalDiffMs / 0.7f - r.levelDiffDb / 10.0f);
}

juce::Colour ChannelCenterPanel::positionColour (float p)
{
    // Judged by distance alone, whichever side: under 15 % good, under 45 % caution, beyond that
    // alert.
    return juce::Colour (std::abs (p) < 0.15f ? VYRLookAndFeel::good : (std::abs (p) < 0.45f ? VYRLookAndFeel::caution : VYRLookAndFeel::alert));
}

juce::String ChannelCenterPanel::positionText (float p)
{
    return (p >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (100.0f * p)) + "%";
}

std::vector<int> ChannelCenterPanel::mergeOutputLists (std::initializer_list<std::vector<int>> lists)
{
    // The set sorts the outputs and drops duplicates, so one chosen on both sides is listed once.
    std::set<int> all;
    for (const auto& l : lists)
        all.insert (l.begin(), l.end());
    return { all.begin(), all.end() };
}

//==============================================================================
ChannelCenterPanel::ChannelCenterPanel (AudioEngine& e)
    : leftOutputs (utf8 ("왼쪽 출력")), rightOutputs (utf8 ("오른쪽 출력")), engine (e),
      notice (e,
              [this] (const juce::String& text)
              {
                  // Goes to whatever statusOfRun() picks, so measureKind and currentRow must be
                  // set before anything can raise a notice.
                  statusOfRun() = text;
                  holder.repaint();
              },
              [this] (const juce::String& text)
              {
                  // Only a status that still shows this very text is cleared; a newer message
                  // stays.
                  for (auto& s : rowStatus)
                      if (s == text)
                          s.clear();
                  if (blendStatus == text)
                      blendStatus.clear();
                  holder.repaint();
              }),
      callback (e.deviceManager, *this)
{
    // The holder is a member, so the viewport must not delete it. Only the vertical scroll bar may
    // show, as resized() fits the content to the width.
    viewport.setViewedComponent (&holder, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // The content is painted by the holder rather than by the panel, so that it scrolls along with
    // the controls.
    holder.onPaint = [this] (juce::Graphics& g) { paintContent (g); };

    explanation.setText (utf8 ("지금 위 좌우 출력에 물린 실제 채널이 그 자체로 중앙에 맞는지 확인합니다 -- Dashboard Position이 자리를 옮겨 가며 "
                            "귀로 듣는 화면이라면, 여기는 이 채널 하나를 정합 필터로 재는 화면입니다."),
                         juce::dontSendNotification);
    explanation.setFont (juce::Font (13.0f));
    explanation.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    holder.addAndMakeVisible (explanation);
    leftOutputs.captionGap = 4;
    rightOutputs.captionGap = 4;
    holder.addAndMakeVisible (leftOutputs);
    holder.addAndMakeVisible (rightOutputs);

    for (int k = 0; k < 4; ++k)
    {
        rowButtons[(size_t) k].setButtonText (utf8 ("재생"));
        stylePrimaryButton (rowButtons[(size_t) k]);
        rowButtons[(size_t) k].onClick = [this, k] { startRow (k); };
        holder.addAndMakeVisible (rowButtons[(size_t) k]);
    }
    blendButton.setButtonText (utf8 ("재생"));
    stylePrimaryButton (blendButton);
    blendButton.onClick = [this] { startSubBlend(); };
    holder.addAndMakeVisible (blendButton);

    // With no running device the member keeps its initial rate, and audioDeviceAboutToStart()
    // corrects it later.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            sampleRate = device->getCurrentSampleRate();
    stimulus = makeCentreStimulus (sampleRate);
    rebuildOutputToggles();
    notice.onDeviceChange = [this] { followDeviceOutputs(); };
    // Brings the flags, the state and the callback to idle before the timer first looks at them.
    stopMeasurement();
    startTimer (50);
}

ChannelCenterPanel::~ChannelCenterPanel()
{
    stopTimer();
    stopMeasurement();
}

void ChannelCenterPanel::rebuildOutputToggles()
{
    const auto outputs = OutputToggles::outputsOf (engine.deviceManager);
    leftOutputs.build (outputs, 1);
    rightOutputs.build (outputs, 2);
    // The old sub toggles leave the holder before the new ones are made; resized() then gives the
    // new ones their places.
    subToggles.clear (holder);
    subToggles.follow (outputs, holder);
    resized();
}

void ChannelCenterPanel::followDeviceOutputs()
{
    // Both runs of a row go to the outputs chosen when it started.
    if (state != idle)
        return;
    const auto outputs = OutputToggles::activeOutputsOf (engine.deviceManager);
    // No active outputs, as with a closed device, keeps the toggles as they are, and an unchanged
    // list needs no work. A change during a measurement is picked up when stopMeasurement() calls
    // this again.
    if (outputs.empty() || outputs == subToggles.outputs())
        return;
    leftOutputs.resize (outputs);
    rightOutputs.resize (outputs);
    subToggles.follow (outputs, holder);
    resized();
}

juce::String& ChannelCenterPanel::statusOfRun()
{
    // The clamp keeps the index inside the four rows whatever currentRow holds.
    return measureKind == 1 ? blendStatus : rowStatus[(size_t) juce::jlimit (0, 3, currentRow)];
}

std::vector<int> ChannelCenterPanel::outputsOf (bool leftSide) const
{
    return (leftSide ? leftOutputs : rightOutputs).selected();
}

std::vector<int> ChannelCenterPanel::subOutputs() const
{
    return subToggles.selected();
}

void ChannelCenterPanel::startRow (int row)
{
    if (row < 0 || row > 3 || state != idle)
        return;
    // Set before micReady(), whose message finds its row through statusOfRun().
    measureKind = 0;
    currentRow = row;
    if (! notice.micReady())   // says so on this row
        return;
    // A row compares two sides, so each needs an output of its own.
    if (outputsOf (true).empty() || outputsOf (false).empty())
    {
        rowStatus[(size_t) row] = utf8 ("좌우 출력 채널을 각각 하나 이상 선택하세요.");
        holder.repaint();
        return;
    }
    engine.stopOutput();
    state = firstRun;
    // On before startSide() and with running still false: the callback gives out silence, and
    // audioDeviceAboutToStart() can renew the rate, stimulus and block size from which startSide()
    // sizes the recording.
    callback.set (true);
    startSide (true);
}

void ChannelCenterPanel::startSubBlend()
{
    if (state != idle)
        return;
    measureKind = 1;
    if (! notice.micReady())   // says so on the blend
        return;
    juce::String problem;
    // The blend takes its left-right position from row 2 or 3, so one of them must have a result.
    // The first problem met is the one shown.
    if (! rowResults[2].valid && ! rowResults[3].valid)
        problem = utf8 ("먼저 미드우퍼 또는 우퍼를 좌우 측정하세요.");
    else if (outputsOf (true).empty() && outputsOf (false).empty())
        problem = utf8 ("좌우 출력 채널을 선택하세요.");
    else if (subOutputs().empty())
        problem = utf8 ("서브우퍼 출력 채널을 선택하세요.");
    if (problem.isNotEmpty())
    {
        blendStatus = problem;
        holder.repaint();
        return;
    }
    engine.stopOutput();
    state = firstRun;
    callback.set (true);
    startSide (true);
}

void ChannelCenterPanel::startSide (bool first)
{
    // While this is false, the callback returns before it reads the data changed below.
    running.store (false);
    if (measureKind == 0)
        activeOutputs = outputsOf (first);
    else
        activeOutputs = first ? mergeOutputLists ({ outputsOf (true), outputsOf (false) })
                              : mergeOutputLists ({ outputsOf (true), outputsOf (false), subOutputs() });
    const int m = (int) stimulus.size();
    // Three repeats and 0.3 s more, so that a delayed last burst is still recorded: 86400 + 14400
    // = 100800 samples at 48 kHz.
    captureTarget = 3 * m + (int) (0.3 * sampleRate);
    {
        std::lock_guard<std::mutex> guard (captureLock);
        capture.clear();
        // The whole run plus one block of the largest size the device
        // delivers: the audio thread never grows the recording.
        capture.reserve ((size_t) captureTarget + (size_t) largestBlock);
    }
    playPosition.store (0);
    playing.store (true);
    capturing.store (true);
    // Expects the recording to last 2.1 s at that rate; the timer ends the run when the watchdog
    // expires.
    inputWatchdog.arm ((double) captureTarget / sampleRate);
    dropoutCheck.begin (engine.deviceManager.getCurrentAudioDevice());
    // Last of all: this release pairs with the acquire in the audio callback, which thereby sees
    // the outputs, target and positions set above.
    running.store (true, std::memory_order_release);

    if (measureKind == 0)
        rowStatus[(size_t) currentRow] = (first ? utf8 ("왼쪽") : utf8 ("오른쪽")) + utf8 (" 측정 중...");
    else
        blendStatus = first ? utf8 ("서브 없이 측정 중...") : utf8 ("서브 포함 측정 중...");
    holder.repaint();
}

void ChannelCenterPanel::finishSide (bool first)
{
    running.store (false);
    std::vector<float> copy;
    {
        // Held just for the copy; the lengthy matched filter works on the copy without the lock.
        std::lock_guard<std::mutex> guard (captureLock);
        copy = capture;
    }
    auto& target = measureKind == 1 ? blendResult : rowResults[(size_t) std::max (0, currentRow)];
    auto& status = measureKind == 1 ? blendStatus : rowStatus[(size_t) std::max (0, currentRow)];
    if (dropoutCheck.droppedSince (engine.deviceManager.getCurrentAudioDevice()))
    {
        // A lost block moves everything after it by a period, and with it
        // the arrival and so the centre: no result for the row (or blend).
        target.valid = false;
        stopMeasurement();
        notice.show (DropoutCheck::droppedText());
        holder.repaint();
        return;
    }
    const auto a = matchedFilter (copy, stimulus, sampleRate);
    if (first)
    {
        // These are the first run's raw figures, not yet a difference. The status set below keeps
        // drawRowTrack() from drawing a row's position from them.
        target = a.valid ? PairResult { a.levelDb, a.arrivalMs, true } : PairResult {};
        state = switching;
        // Four ticks of the 50 ms timer, about 200 ms of pause before the second run.
        switchCountdown = 4;
        status = utf8 ("전환 중...");
    }
    else
    {
        if (target.valid && a.valid)
        {
            // First run minus second. Left at -20 dB and 12.00 ms, right at -23 dB and 11.65 ms
            // leave +3 dB and +0.35 ms, which positionOf() turns into 0.5 - 0.3 = +0.2.
            target.levelDiffDb -= a.levelDb;
            target.arrivalDiffMs -= a.arrivalMs;
        }
        else
            target.valid = false;
        stopMeasurement();
        // An empty status lets drawRowTrack() show the row's result.
        status = target.valid ? juce::String() : utf8 ("측정 실패 -- 다시 시도하세요");
    }
    holder.repaint();
}

void ChannelCenterPanel::stopMeasurement()
{
    running.store (false);
    playing.store (false);
    capturing.store (false);
    state = idle;
    callback.set (false);
    // Needs the state to be idle already, or it would return without taking over outputs that
    // changed during the run.
    followDeviceOutputs();
}

void ChannelCenterPanel::stopActivity()
{
    // A row or blend left between its two runs holds only the first run's raw
    // figures: that is no result.
    if (state != idle)
    {
        if (measureKind == 1)
            blendResult.valid = false;
        else if (currentRow >= 0)
            rowResults[(size_t) currentRow].valid = false;
    }
    stopMeasurement();
    notice.clear();
    // Only the messages go; results of finished measurements stay on show.
    for (auto& s : rowStatus)
        s.clear();
    blendStatus.clear();
    holder.repaint();
}

bool ChannelCenterPanel::deviceInterrupted (const juce::String& reason)
{
    // The status of the row or blend that ran (stopActivity keeps which).
    return stopForDevice (state != idle, notice, reason);
}

int ChannelCenterPanel::blendRow() const
{
    // The third row is preferred over the fourth when both are measured; -1 means that neither is.
    return rowResults[2].valid ? 2 : (rowResults[3].valid ? 3 : -1);
}

void ChannelCenterPanel::timerCallback()
{
    if ((state == firstRun || state == secondRun) && inputWatchdog.expired())
    {
        // The row (or blend) holds the first run's raw figures once that run
        // is in: no result. Other rows keep theirs.
        auto& target = measureKind == 1 ? blendResult : rowResults[(size_t) std::max (0, currentRow)];
        auto& status = measureKind == 1 ? blendStatus : rowStatus[(size_t) std::max (0, currentRow)];
        // In the first run the target still holds the previous measurement, which stays valid.
        if (state == secondRun)
            target.valid = false;
        stopMeasurement();
        status = utf8 ("입력 없음 — 장치·마이크 확인");
        holder.repaint();
        return;
    }

    // A run is judged once the device's notice of a block lost near its end
    // would have come.
    const bool runDone = ! capturing.load() && dropoutCheck.settled();
    if (state == firstRun && runDone)
        finishSide (true);
    else if (state == switching && --switchCountdown <= 0)
    {
        // The state moves on before the run starts, so that the next tick judges it as the second
        // one.
        state = secondRun;
        startSide (false);
    }
    else if (state == secondRun && runDone)
        finishSide (false);
}

//==============================================================================
void ChannelCenterPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    // startSide() reserves this much beyond the target. The floor of 4096 leaves room for blocks
    // larger than the device's current size.
    largestBlock = std::max (4096, device->getCurrentBufferSizeSamples());
    const double rate = device->getCurrentSampleRate();
    // The burst's length in samples depends on the rate, so it is made again when the rate really
    // changes; half a hertz of rounding doesn't count.
    if (rate > 0.0 && std::abs (rate - sampleRate) > 0.5)
    {
        sampleRate = rate;
        stimulus = makeCentreStimulus (sampleRate);
    }
}

void ChannelCenterPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                           float* const* outputs, int numOutputs, int numSamples,
                                                           const juce::AudioIODeviceCallbackContext&)
{
    // Comes first because the paths below return early or write just the chosen channels.
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);
    if (! running.load (std::memory_order_acquire))
        return;

    if (playing.load())
    {
        const int m = (int) stimulus.size();
        int position = playPosition.load();
        // The position carries over from block to block, and the modulo repeats the burst three
        // times without a gap. The stimulus has at least one sample, so m is never 0.
        for (int j = 0; j < numSamples && position < 3 * m; ++j, ++position)
        {
            const float v = stimulus[(size_t) (position % m)] * 0.8f;
            for (int c : activeOutputs)
                if (auto* out = engine.outputBuffer (outputs, numOutputs, c))
                    out[j] = v;
        }
        playPosition.store (position);
        if (position >= 3 * m)
            playing.store (false);
    }

    // Recording starts along with playback, so both runs carry the same device delay and it
    // cancels in their difference.
    if (capturing.load() && numInputs > 0)
    {
        const float* in = engine.micInput (inputs, numInputs);
        // No microphone block is reported to the watchdog here, so a missing input ends in its
        // time-out.
        if (in == nullptr)
            return;
        inputWatchdog.blockArrived();
        std::lock_guard<std::mutex> guard (captureLock);
        // Only the capacity reserved by startSide() is filled, so insert() never allocates on the
        // audio thread.
        const auto room = capture.capacity() - capture.size();
        capture.insert (capture.end(), in, in + std::min ((size_t) numSamples, room));
        if ((int) capture.size() >= captureTarget && ! playing.load())
        {
            // Marks the end before capturing is cleared, since the timer asks settled() as soon as
            // it sees the flag down.
            dropoutCheck.end (sampleRate, numSamples);
            capturing.store (false);
        }
    }
}

//==============================================================================
void ChannelCenterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void ChannelCenterPanel::resized()
{
    viewport.setBounds (getLocalBounds());
    const int W = std::max (0, getWidth() - viewport.getScrollBarThickness() * 0);
    // 1044 is the end of the lower card, 212 + 816, with a 16 px margin. A lower panel scrolls.
    holder.setSize (W, std::max (getHeight(), 1044));
    // Width of one output column and left edge of the second. A width of 800 gives 362 and 408:
    // the columns span 30 to 392 and 408 to 770.
    const int g = (W - 32) / 2 - 22, xr = (W - 32) / 2 + 24;
    explanation.setBounds (16, 16, W - 32, 34);
    leftOutputs.setBounds (30, 112, std::max (0, g), 18 + 4 + 48);
    rightOutputs.setBounds (xr, 112, std::max (0, g), 18 + 4 + 48);
    for (int k = 0; k < 4; ++k)
        rowButtons[(size_t) k].setBounds (32, 362 + 68 * k, 188, 32);
    for (size_t k = 0; k < subToggles.size(); ++k)
        subToggles[k]->setBounds (232 + 92 * (int) k, 724, 88, 24);
    blendButton.setBounds (32, 750, 188, 32);
}

void ChannelCenterPanel::drawRowTrack (juce::Graphics& g, juce::Rectangle<int> track, const PairResult& result, const juce::String& status)
{
    const float x = (float) track.getX(), y = (float) track.getY(), w = (float) track.getWidth(), h = (float) track.getHeight();
    g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (track.toFloat(), 4.0f);
    for (int i = 0; i <= 4; ++i)
    {
        // Rounded to a whole pixel so that the one-pixel marks stay sharp. The middle one marks
        // the centre and is drawn taller.
        const float tx = (float) juce::roundToInt (x + w * (float) i / 4.0f);
        if (i == 2)
        {
            g.setColour (juce::Colour (VYRLookAndFeel::outline));
            g.fillRect (tx, y - 5.0f, 1.0f, h + 10.0f);
        }
        else
        {
            g.setColour (juce::Colour (0x73253a4f));
            g.fillRect (tx, y - 2.0f, 1.0f, h + 4.0f);
        }
    }
    // A message takes precedence over the result, which shows again once the status is cleared.
    if (status.isNotEmpty())
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
        g.setFont (13.0f);
        // A sentence about the device does not fit beside the track: it goes
        // under the track, across its width.
        if (g.getCurrentFont().getStringWidthFloat (status) <= 160.0f)
            g.drawText (status, juce::Rectangle<float> (x + w + 10.0f, y - 8.0f, 160.0f, h + 16.0f), juce::Justification::centredLeft);
        else
            g.drawText (status, juce::Rectangle<float> (x, y + h + 4.0f, w, 18.0f), juce::Justification::centredLeft);
        return;
    }
    if (result.valid)
    {
        const float p = positionOf (result);
        const auto colour = positionColour (p);
        g.setColour (colour);
        // Maps -1, 0 and +1 to the left end, middle and right end of the track: +0.2 on 400 px
        // lies at 240. The 2.5 centres the 5 px marker on that point.
        g.fillRect (juce::Rectangle<float> (x + (p / 2.0f + 0.5f) * w - 2.5f, y - 7.0f, 5.0f, h + 14.0f));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (positionText (p), juce::Rectangle<float> (x + w + 10.0f, y - 8.0f, 80.0f, h + 16.0f), juce::Justification::centredLeft);
        return;
    }
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (13.0f);
    g.drawText ("-", juce::Rectangle<float> (x + w + 10.0f, y - 8.0f, 80.0f, h + 16.0f), juce::Justification::centredLeft);
}

void ChannelCenterPanel::paintContent (juce::Graphics& g)
{
    const int W = holder.getWidth();
    // The row tracks end 132 px before the right edge to leave room for the figure beside them;
    // the blend plot runs to 32 px before it. Narrow panels get width 0 instead of a negative one.
    const int T = std::max (0, W - 364), S = std::max (0, W - 264);

    drawCardBackground (g, juce::Rectangle<float> (16.0f, 66.0f, (float) (W - 32), 130.0f), 16.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (utf8 ("좌우 출력"), juce::Rectangle<int> (30, 80, W - 60, 22), juce::Justification::centredLeft);

    drawCardBackground (g, juce::Rectangle<float> (16.0f, 212.0f, (float) (W - 32), 816.0f), 16.0f);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.drawText (utf8 ("채널별 좌우 센터"), juce::Rectangle<int> (32, 228, W - 64, 24), juce::Justification::centredLeft);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (13.0f);
    g.drawFittedText (utf8 ("재생을 누르면 위 좌우 출력으로 정합 신호를 왼쪽, 이어서 오른쪽 순서로 내보내 정위를 잽니다. "
                         "실제로 어느 드라이버가 답하는지는 차량 크로스오버가 정합니다."),
                      juce::Rectangle<int> (32, 260, W - 64, 34), juce::Justification::topLeft, 2);

    g.setFont (12.0f);
    const juce::Rectangle<int> header (232, 310, T, 22);
    g.drawText (utf8 ("왼쪽"), header, juce::Justification::centredLeft);
    g.drawText (utf8 ("중앙"), header, juce::Justification::centred);
    g.drawText (utf8 ("오른쪽"), header, juce::Justification::centredRight);

    for (int k = 0; k < 4; ++k)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::mainText));
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        g.drawText (rowName (k), juce::Rectangle<int> (32, rowTops[k] + 4, 188, 22), juce::Justification::centredLeft);
        // The track lies beside the row's button and shares its row top with the name drawn above.
        drawRowTrack (g, { 232, rowTops[k] + 27, T, 14 }, rowResults[(size_t) k], rowStatus[(size_t) k]);
    }

    if (W - 32 > 32)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::outline).withAlpha (0.5f));
        g.fillRect (32, 616, W - 64, 1);
    }
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (utf8 ("서브우퍼 블렌드 (앞/뒤)"), juce::Rectangle<int> (32, 628, W - 64, 22), juce::Justification::centredLeft);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (13.0f);
    g.drawFittedText (utf8 ("먼저 미드우퍼 또는 우퍼를 위에서 측정해 두세요 -- 이 행은 그 결과의 좌우 위치를 그대로 가져다 쓰고, "
                         "서브우퍼를 더했을 때 음압이 얼마나 오르는지로 앞/뒤를 봅니다."),
                      juce::Rectangle<int> (32, 658, W - 64, 34), juce::Justification::topLeft, 2);
    g.setColour (juce::Colour (VYRLookAndFeel::mainText));
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (utf8 ("우퍼 + 서브우퍼 또는"), juce::Rectangle<int> (32, 704, 188, 20), juce::Justification::centredLeft);
    g.drawText (utf8 ("미드우퍼 + 서브우퍼"), juce::Rectangle<int> (32, 724, 188, 20), juce::Justification::centredLeft);
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.setFont (12.0f);
    g.drawText (utf8 ("서브우퍼 출력"), juce::Rectangle<int> (232, 704, 200, 16), juce::Justification::centredLeft);
    if (blendStatus.isNotEmpty())
    {
        g.setFont (13.0f);
        g.drawText (blendStatus, juce::Rectangle<int> (232, 794, S, 18), juce::Justification::centredLeft);
    }

    // Bottom of the blend plot, 822 + 190, where a rise of 0 dB lies.
    const float B = 1012.0f;
    g.setColour (juce::Colour (VYRLookAndFeel::controlFace));
    g.fillRoundedRectangle (232.0f, 822.0f, (float) S, 190.0f, 12.0f);
    g.setFont (12.0f);
    for (int i = 0; i <= 4; ++i)
    {
        // Lines at 0, 1.5, 3, 4.5 and 6 dB from the bottom up, the same 6 dB scale that places the
        // dot below.
        const int y = juce::roundToInt (B - 190.0f * (float) i / 4.0f);
        if (W >= 265)
        {
            g.setColour (juce::Colour (i == 2 ? VYRLookAndFeel::outline : 0x59253a4f));
            g.fillRect (232, y, S, 1);
        }
        g.setColour (juce::Colour (i == 2 ? VYRLookAndFeel::mutedText : 0xb26f8094));
        g.drawText (juce::String (1.5 * i, 1) + "dB", juce::Rectangle<int> (W - 80, y - 8, 44, 16), juce::Justification::centredRight);
    }
    for (int j = 0; j <= 4; ++j)
    {
        g.setColour (juce::Colour (j == 2 ? VYRLookAndFeel::outline : 0x59253a4f));
        g.fillRect (juce::roundToInt (232.0f + (float) S * (float) j / 4.0f), 822, 1, 190);
    }
    g.setColour (juce::Colour (VYRLookAndFeel::mutedText));
    g.drawText (utf8 ("앞"), juce::Rectangle<int> (242, 828, 40, 18), juce::Justification::centredLeft);
    g.drawText (utf8 ("뒤"), juce::Rectangle<int> (242, 988, 40, 18), juce::Justification::centredLeft);

    if (blendResult.valid)
    {
        const int row = blendRow();
        const float p = row >= 0 ? positionOf (rowResults[(size_t) row]) : 0.0f;
        // The stored difference is without minus with the sub, so its negative is what the sub
        // adds. -3 dB stored is a rise of 3 dB, half the height, at y = 917.
        const float rise = -blendResult.levelDiffDb;
        // Only the dot is held inside the plot; the label gives the rise unclamped.
        const float fraction = juce::jlimit (0.0f, 1.0f, rise / 6.0f);
        const float cx = 232.0f + (p / 2.0f + 0.5f) * (float) S, cy = B - 190.0f * fraction;
        g.setColour (juce::Colour (VYRLookAndFeel::accent));
        g.fillEllipse (cx - 9.0f, cy - 9.0f, 18.0f, 18.0f);
        g.setColour (juce::Colour (VYRLookAndFeel::mainText));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        // The label stands above the dot, but goes below it near the top edge so that it doesn't
        // run out of the plot.
        const float top = cy < 850.0f ? cy + 12.0f : cy - 28.0f;
        g.drawText (positionText (p) + ", " + (rise >= 0.0f ? "+" : "") + juce::String (rise, 1) + "dB",
                    juce::Rectangle<float> (cx - 70.0f, top, 140.0f, 16.0f), juce::Justification::centred);
    }
}
