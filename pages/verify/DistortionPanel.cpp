#include "pages/verify/DistortionPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/DistortionResult.h"
#include "core/HarmonicAnalysis.h"
#include "core/SweepAnalysis.h"
#include "core/Utf8.h"
#include "widgets/LabelLayout.h"
#include "widgets/OutputChoice.h"
#include "widgets/NumberText.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String padLeft (const juce::String& s, int width)
{
    return juce::String::repeatedString (" ", std::max (0, width - s.length())) + s;
}
} // namespace

int DistortionPanel::sweepLengthMs (int id) noexcept
{
    static const int lengths[] = { 1000, 2000, 4000 };
    return lengths[juce::jlimit (1, 3, id) - 1];
}

float DistortionPanel::levelForId (int id) noexcept
{
    static const float levels[] = { 0.1f, 0.25f, 0.5f };
    return levels[juce::jlimit (1, 3, id) - 1];
}

namespace
{
juce::String levelHint()
{
    return utf8 ("측정 레벨은 실제 청취 음량 근처로 두세요 — 왜율은 레벨에 따라 크게 달라집니다.");
}
} // namespace

DistortionPanel::DistortionPanel (AudioEngine& e)
    : engine (e), chart (std::make_unique<DistortionChart>()), notice (e, &statusLabel, levelHint())
{
    startButton.setButtonText (utf8 ("스윕 시작"));
    styleRunToggle (startButton);
    startButton.onClick = [this] {
        if (running)
            stopActivity();
        else
            startSweep();
    };

    durationBox.addItem ("1s", 1);
    durationBox.addItem ("2s", 2);
    durationBox.addItem ("4s", 3);
    durationBox.setSelectedId (2, juce::dontSendNotification);

    levelBox.addItem ("-20 dBFS", 1);
    levelBox.addItem ("-12 dBFS", 2);
    levelBox.addItem ("-6 dBFS", 3);
    levelBox.setSelectedId (2, juce::dontSendNotification);
    levelBox.onChange = [this] { level.store (levelForId (levelBox.getSelectedId())); };

    OutputChoice::fill (outputBox);
    outputBox.setTooltip (OutputChoice::tooltip());
    outputBox.onChange = [this]
    {
        outputIndex.store (OutputChoice::outputForId (outputBox.getSelectedId()));
        // A sweep moved to an output that cannot play it stops and says why.
        if (const auto problem = engine.outputProblem (outputIndex.load()); running && problem.isNotEmpty())
        {
            stopActivity();
            statusLabel.setText (problem, juce::dontSendNotification);
        }
    };

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    statusLabel.setFont (juce::Font (11.5f));
    statusLabel.setText (levelHint(), juce::dontSendNotification);
    summaryLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));
    summaryLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    tableLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    tableLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
    tableLabel.setJustificationType (juce::Justification::topLeft);

    for (juce::Component* c : std::initializer_list<juce::Component*> { chart.get(), &durationBox, &levelBox, &outputBox,
                                                                         &startButton, &statusLabel, &summaryLabel, &tableLabel })
        addAndMakeVisible (c);
}

DistortionPanel::~DistortionPanel()
{
    stopActivity();
    cancelPendingUpdate();
}

void DistortionPanel::startSweep()
{
    if (! notice.micReady())
    {
        startButton.setToggleState (false, juce::dontSendNotification);
        return;
    }
    if (const auto problem = engine.outputProblem (outputIndex.load()); problem.isNotEmpty())
    {
        startButton.setToggleState (false, juce::dontSendNotification);
        statusLabel.setText (problem, juce::dontSendNotification);
        return;
    }

    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
        if (device->getCurrentSampleRate() > 0.0)
            sampleRate.store (device->getCurrentSampleRate());
    const double fs = sampleRate.load();

    sweep = makeExpSweep (fs, sweepLengthMs (durationBox.getSelectedId()), 20.0, 20000.0);
    // The background before the sweep, the sweep, half a second after it.
    backgroundLength = (int) (harmonicBackgroundSec * fs);
    recordLength = backgroundLength + (int) sweep.sweep.size() + (int) (0.5 * fs);
    {
        std::lock_guard<std::mutex> guard (captureLock);
        recording.clear();
        recording.reserve ((size_t) recordLength + 4096);
    }
    playPosition = -backgroundLength;
    sweepOutput = OutputChoice::outputForId (outputBox.getSelectedId());
    sweepOutputText = outputBox.getText();
    // The chart, summary, table and result of the last sweep stay until a
    // sweep gives a new result.
    statusLabel.setText (utf8 ("측정 중... 차 안에서 조용히 해주세요."), juce::dontSendNotification);

    playing.store (true);
    recordingOn.store (true);
    running = true;
    inputWatchdog.arm ((double) recordLength / fs);
    dropoutCheck.begin (engine.deviceManager.getCurrentAudioDevice());
    engine.deviceManager.addAudioCallback (this);
    startButton.setButtonText (utf8 ("중지"));
    startButton.setToggleState (true, juce::dontSendNotification);
    startTimer (200);
}

void DistortionPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());
}

void DistortionPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int numSamples,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    if (! recordingOn.load())
        return;

    if (playing.load())
    {
        const float a = level.load();
        const int target = outputIndex.load();
        float* const only = target >= 0 ? engine.outputBuffer (outputs, numOutputs, target) : nullptr;
        const int length = (int) sweep.sweep.size();
        for (int i = 0; i < numSamples && playPosition < length; ++i, ++playPosition)
        {
            if (playPosition < 0)
                continue;   // silence while the background is recorded
            const float v = a * sweep.sweep[(size_t) playPosition];
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr && (target < 0 || outputs[c] == only))
                    outputs[c][i] = v;
        }
        if (playPosition >= length)
            playing.store (false);
    }

    const float* in = engine.micInput (inputs, numInputs);
    if (in == nullptr)
        return;
    inputWatchdog.blockArrived();

    std::lock_guard<std::mutex> guard (captureLock);
    // Room for the recording was reserved before the start; a block that
    // would run past it is cut rather than grown here.
    const auto room = recording.capacity() - recording.size();
    recording.insert (recording.end(), in, in + std::min ((size_t) numSamples, room));
    if ((int) recording.size() >= recordLength && ! playing.load())
    {
        dropoutCheck.end (sampleRate.load(), numSamples);
        recordingOn.store (false);
        engine.deviceManager.removeAudioCallback (this);
        // A destroyed page cancels its pending update, so the completion
        // never reaches a page that is gone.
        triggerAsyncUpdate();
    }
}

void DistortionPanel::timerCallback()
{
    if (! recordingOn.load())
        return;
    if (inputWatchdog.expired())
    {
        stopActivity();
        notice.show (DeviceNotice::noInputText());
        return;
    }
    int percent = 0;
    {
        std::lock_guard<std::mutex> guard (captureLock);
        if (recordLength > 0)
            percent = juce::jlimit (0, 100, (int) ((double) recording.size() * 100.0 / recordLength));
    }
    statusLabel.setText (utf8 ("측정 중... ") + juce::String (percent) + "%", juce::dontSendNotification);
}

void DistortionPanel::recordingEnded()
{
    // Stopped before the completion arrived, or already waiting.
    if (! running || dropoutCheck.isWaiting())
        return;
    // The device's notice of a block lost near the end may still be on its
    // way: the sweep is judged once it would have come.
    dropoutCheck.whenSettled ([this] { finishSweep(); });
}

void DistortionPanel::finishSweep()
{
    if (! running)
        return;   // stopped before the completion arrived
    std::vector<float> copy;
    {
        std::lock_guard<std::mutex> guard (captureLock);
        copy = recording;
    }
    running = false;
    stopTimer();
    startButton.setButtonText (utf8 ("스윕 시작"));
    startButton.setToggleState (false, juce::dontSendNotification);

    // A recording with a lost block holds a gap that the deconvolution
    // spreads over every harmonic: no figures from it.
    if (dropoutCheck.droppedSince (engine.deviceManager.getCurrentAudioDevice()))
    {
        notice.show (DropoutCheck::droppedText());
        return;
    }

    const auto ir = deconvolveSweep (copy, sweep);
    if (! ir.valid)
    {
        statusLabel.setText (failedText(), juce::dontSendNotification);
        return;
    }
    // A recording that holds nothing of the sweep (an output that reaches
    // no loudspeaker, a muted channel) holds only noise, whose harmonics
    // would read as distortion: asked by the rule the sweep and impedance
    // pages use. It, and a sweep that yields no figures, leave the last
    // result where it was.
    if (! holdsSweep (copy, sweep, backgroundLength))
    {
        statusLabel.setText (noSweepText (sweepOutput), juce::dontSendNotification);
        return;
    }
    const std::vector<float> background (copy.begin(), copy.begin() + std::min (copy.size(), (size_t) backgroundLength));
    auto result = analyseHarmonics (ir, sweep, background);
    if (! result.valid)
    {
        statusLabel.setText (noResultText(), juce::dontSendNotification);
        return;
    }
    lastResult = std::move (result);
    lastResultChannelName = sweepOutputText;
    chart->setResult (lastResult);
    updateSummary();
    if (onResult)
        onResult();
}

juce::String DistortionPanel::failedText()
{
    return utf8 ("측정 실패 — 마이크 입력이 없거나 신호가 너무 약합니다.");
}

juce::String DistortionPanel::noResultText()
{
    return utf8 ("왜율을 계산할 수 없습니다 — 마이크에 들어온 신호가 주변 소음보다 충분히 크지 않습니다. "
                 "재생 레벨을 올리거나, 스윕 길이를 늘리거나, 마이크를 스피커에 더 가까이 두고 다시 측정하세요.");
}

juce::String DistortionPanel::noSweepText (int output)
{
    return OutputChoice::outputName (output) + utf8 ("에서 돌아온 신호가 없습니다 — 마이크에 스윕이 들리지 않습니다. "
                                                     "라우팅, 앰프, 출력 레벨을 확인하세요.");
}

juce::String DistortionPanel::summaryText (const DistortionResult& r)
{
    // No rated point whose harmonics stand above the background: there is
    // no largest THD to name.
    auto text = utf8 ("최대 THD (사용 대역) ") + NumberText::worstPercentAt (r.worstThdPct, r.worstThdHz);
    if (r.worstRubPct > 0.0f)
        text += "      Rub&Buzz " + NumberText::worstPercentAt (r.worstRubPct, r.worstRubHz);
    return text;
}

juce::String DistortionPanel::tableText (const DistortionResult& r)
{
    static const float columns[] = { 31.5f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f };
    juce::String header = "Hz     ", thd = "THD%   ", rub = "Rub%   ";
    for (float F : columns)
    {
        header += padLeft (F < 1000.0f ? juce::String ((int) F) : NumberText::general (F / 1000.0) + "k", 8);
        int best = -1;
        for (size_t i = 0; i < r.freqs.size(); ++i)
            if (best < 0 || std::abs (r.freqs[i] - F) < std::abs (r.freqs[(size_t) best] - F))
                best = (int) i;
        const bool filled = best >= 0 && std::abs (r.freqs[(size_t) best] - F) < 0.25f * F
                            && (r.ratedFromHz <= 0.0f || F >= r.ratedFromHz)
                            && (size_t) best < r.thdPct.size() && (size_t) best < r.rubBuzzPct.size();
        // 0 is a point whose harmonics all lie in the background noise:
        // no figure there.
        auto cell = [filled, best] (const std::vector<float>& values) {
            return padLeft (filled && distortionAboveNoise (values[(size_t) best]) ? juce::String (values[(size_t) best], 2) : juce::String ("-"), 8);
        };
        thd += cell (r.thdPct);
        rub += cell (r.rubBuzzPct);
    }
    return header + "\n" + thd + "\n" + rub;
}

juce::String DistortionPanel::statusText (const DistortionResult& r)
{
    auto text = utf8 ("대표값 기준 대역 ") + juce::String ((int) r.ratedFromHz) + utf8 (" Hz 이상 (유닛이 제 출력을 내는 구간)") + "\n"
                + utf8 ("표시 구간 ") + juce::String ((int) r.fromHz) + " ~ " + juce::String ((int) r.toHz) + " Hz"
                + utf8 ("   (기본파가 주변 소음보다 12 dB 이상 높은 구간만 표시합니다 — 스피커가 내지 못하는 대역에서는 왜율 비율 자체가 의미를 잃습니다)") + "\n"
                + utf8 ("측정 노이즈 플로어 ") + juce::String (r.noiseFloorPct, 3) + utf8 ("% — 이보다 낮은 값은 측정 한계입니다.");
    if (r.worstRubPct > 1.0f && r.worstRubPct > 0.5f * r.worstThdPct)
        text += utf8 ("   ※ 고차 왜율이 높습니다 — 트림 떨림·그릴 접촉·보이스코일 마찰을 의심하세요.");
    return text;
}

void DistortionPanel::updateSummary()
{
    if (! lastResult.valid)
    {
        statusLabel.setText (noResultText(), juce::dontSendNotification);
        return;
    }
    summaryLabel.setText (summaryText (lastResult), juce::dontSendNotification);
    tableLabel.setText (tableText (lastResult), juce::dontSendNotification);
    statusLabel.setText (statusText (lastResult), juce::dontSendNotification);
}

void DistortionPanel::stopActivity()
{
    if (! running)
        return;
    // A recording still waiting to be judged is dropped unjudged.
    dropoutCheck.cancel();
    running = false;
    recordingOn.store (false);
    playing.store (false);
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
    startButton.setButtonText (utf8 ("스윕 시작"));
    startButton.setToggleState (false, juce::dontSendNotification);
    // The progress of a sweep that no longer runs says nothing true.
    statusLabel.setText (utf8 ("중지됨"), juce::dontSendNotification);
}

bool DistortionPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (running, notice, reason);
}

int DistortionPanel::statusHeightFor (int width) const
{
    // Every text the status line shows: the one it shows now, the start
    // hint, a result's lines at their longest (five-digit frequencies, a
    // noise floor of 100 %, the Rub&Buzz warning), the failures and what the
    // device notice says.
    DistortionResult longest;
    longest.ratedFromHz = longest.fromHz = longest.toHz = 20000.0f;
    longest.noiseFloorPct = 100.0f;
    longest.worstThdPct = longest.worstRubPct = 100.0f;
    int height = 22;
    for (const auto& text : { statusLabel.getText(), levelHint(), statusText (longest), failedText(), noResultText(),
                              noSweepText (-1), DropoutCheck::droppedText(), DeviceNotice::noInputText(), AudioEngine::missingText ({}),
                              AudioEngine::restartedText(), AudioEngine::vanishedText ({}) })
        height = std::max (height, LabelLayout::heightFor (statusLabel, text, width) + 2);
    return height;
}

void DistortionPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    const int W = std::max (0, getWidth() - 12);
    auto row = area.removeFromTop (std::min (38, area.getHeight()));
    for (const auto& [c, width] : std::initializer_list<std::pair<juce::Component*, int>> {
             { &startButton, 110 }, { &durationBox, 80 }, { &levelBox, 110 }, { &outputBox, 100 } })
        c->setBounds (row.removeFromLeft (width).reduced (2));
    summaryLabel.setBounds (row.reduced (6, 2));
    area.removeFromTop (4);

    // The status line gets the height its longest text needs at this width
    // (a result's three lines, wrapped where the page is narrow).
    const int stripWidth = std::max (0, getWidth() - 20);
    auto strip = area.removeFromBottom (std::min (area.getHeight(), 52 + statusHeightFor (stripWidth)));
    strip = strip.withX (10).withWidth (stripWidth);
    tableLabel.setBounds (strip.removeFromTop (std::min (strip.getHeight(), 52)));
    statusLabel.setBounds (strip);
    area.removeFromBottom (4);
    chart->setBounds (6, area.getY(), W, std::max (0, area.getHeight()));
}
