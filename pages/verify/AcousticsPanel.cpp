/*
 * Plays pink noise through the audio device and turns the response the microphone hears into decay
 * times, energy ratios and a speech index, for the labels and charts and for lastResult. The audio
 * callback makes the noise and pushes it with the microphone signal into the analyser. A 66 ms
 * timer fetches the snapshots, holds each back until a dropout would have been reported, and hands
 * it to processSnapshot. Level and sample rate are atomics because the callback side and the page
 * share them. start() readies the analyser before it registers the callback; stopActivity() undoes
 * both.
 */
#include "pages/verify/AcousticsPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/PlayedNoiseCheck.h"
#include "core/RoomAcoustics.h"
#include "core/TransferFunctionEngine.h"
#include "core/Utf8.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
// One index reads these names, valueLabels, Shown::values and the texts in processSnapshot, so all
// four must keep the same order and length. The last name holds Korean text, which is why the
// names pass through utf8() before they reach a label.
const char* const valueNames[] = { "EDT: ", "T20: ", "T30: ", "C50: ", "C80: ", "D50: ", "Ts: ", "STI (근사): " };

juce::String hintText()
{
    return utf8 ("핑크노이즈로 긴 임펄스 응답을 잡는 데 몇 초 걸립니다. 감쇠·STI 값은 조금씩 안정됩니다.");
}
}

AcousticsPanel::AcousticsPanel (AudioEngine& e)
    : engine (e),
      analyser (makeTransferFunctionEngine()),
      decayChart (std::make_unique<DecayChart>()),
      bandStrip (std::make_unique<BandRTStrip>()),
      run (startButton, utf8 ("시작"), utf8 ("중지"), [this] { start(); }, [this] { stopActivity(); }),
      pink (juce::Time::currentTimeMillis()),
      notice (e, &hintLabel, hintText())
{
    // Ids 1 to 6 stand for orders 12 to 17, and applyAnalysisSettings adds 11 to get the order
    // back: id 5, chosen below, means order 16. A ComboBox keeps id 0 for "nothing selected", so
    // the ids start at 1.
    for (int k = 12; k <= 17; ++k)
        powerBox.addItem ("Power:" + juce::String (k), k - 11);
    powerBox.setSelectedId (5, juce::dontSendNotification);
    int id = 1;
    // The ids follow the lengths table in postPeakGateMs, so both lists must keep the same order;
    // id 4, chosen below, is 1500 ms.
    for (const char* length : { "200ms", "500ms", "1000ms", "1500ms", "2000ms", "2700ms" })
        lengthBox.addItem (length, id++);
    lengthBox.setSelectedId (4, juce::dontSendNotification);
    powerBox.onChange = [this] { applyAnalysisSettings(); };
    lengthBox.onChange = [this] { applyAnalysisSettings(); };

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    levelSlider.setRange (5.0, 100.0, 1.0);
    levelSlider.onValueChange = [this] {
        const double v = levelSlider.getValue();
        // The square of the slider's fraction makes the steps finer at the quiet end: 5 % gives
        // 0.0025, 40 % gives 0.16 and 100 % gives 1. The store is atomic because the audio
        // callback reads the value while the slider moves.
        noiseAmplitude.store ((float) ((v / 100.0) * (v / 100.0)));
        levelLabel.setText (juce::String ((int) v) + "%", juce::dontSendNotification);
    };
    // The asynchronous notification runs onValueChange later, from the message loop, so the label
    // gets its first text directly. Until then noiseAmplitude holds its initial 0.16, which is the
    // same 40 %.
    levelSlider.setValue (40.0, juce::sendNotificationAsync);
    levelLabel.setText ("40%", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    hintLabel.setText (hintText(), juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));

    for (size_t i = 0; i < valueLabels.size(); ++i)
    {
        valueLabels[i].setText (utf8 (valueNames[i]) + "--", juce::dontSendNotification);
        valueLabels[i].setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mainText));
        valueLabels[i].setFont (juce::Font (14.0f, juce::Font::bold));
        addAndMakeVisible (valueLabels[i]);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { decayChart.get(), bandStrip.get(), &powerBox, &lengthBox,
                                                                         &startButton, &levelSlider, &levelLabel, &hintLabel })
        addAndMakeVisible (c);

    // The boxes were set without a notification, so their handlers have not run: this call gives
    // the analyser its first settings.
    applyAnalysisSettings();
}

AcousticsPanel::~AcousticsPanel()
{
    // Takes the callback and the timer away while the members they use still exist. With no run
    // going it returns at once.
    stopActivity();
}

// The gate is the requested length, cut to what one FFT frame can hold: 85 % of the frame less 20
// ms. Order 16 at 48 kHz has a frame of 1365.3 ms, so at most 1140.5 ms remain and a request for
// 1500 ms is cut to that, while 1000 ms passes unchanged.
float AcousticsPanel::postPeakGateMs (int fftOrder, int lengthId, double rate)
{
    static const double lengths[] = { 200.0, 500.0, 1000.0, 1500.0, 2000.0, 2700.0 };
    const double requested = lengths[juce::jlimit (1, 6, lengthId) - 1];
    const double frameMs = std::pow (2.0, fftOrder) * 1000.0 / std::max (rate, 1.0);
    // The limit never falls below 20 ms, and the lower bound gives way to it, because jlimit needs
    // its bounds in order. Order 12 at 96 kHz has a frame of 42.7 ms: 16.3 ms would remain, so
    // both bounds become 20 ms.
    const double maximum = std::max (20.0, frameMs * 0.85 - 20.0);
    const double minimum = std::min (50.0, maximum);
    return (float) juce::jlimit (minimum, maximum, requested);
}

void AcousticsPanel::applyAnalysisSettings()
{
    if (analyser == nullptr)
        return;
    // An id outside 1 to 6, such as 0 for no selection, is pulled into the range before it becomes
    // an order.
    settings.fftOrder = juce::jlimit (1, 6, powerBox.getSelectedId()) + 11;
    settings.averaging = 0.92f;
    settings.minFrames = 20;
    settings.impulsePreMs = 20.0f;
    settings.window = 0;
    // The gate depends on the sample rate, so the settings are applied again when a device starts.
    // Before that the rate is the initial 48000.
    settings.impulsePostMs = postPeakGateMs (settings.fftOrder, lengthBox.getSelectedId(), sampleRate.load());

    // One whole set: the worker never sees half of a change.
    TransferFunctionConfig config;
    config.fftOrder = settings.fftOrder;
    config.averaging = settings.averaging;
    config.minFrames = settings.minFrames;
    config.impulsePreMs = settings.impulsePreMs;
    config.impulsePostMs = settings.impulsePostMs;
    config.window = settings.window;
    config.sampleRate = sampleRate.load();
    analyser->setSettings (config);
}

void AcousticsPanel::start()
{
    // Without a ready microphone the button goes back to its stopped state and nothing has been
    // registered yet that would need undoing.
    if (! notice.micReady())
    {
        run.setRunning (false);
        return;
    }
    // The notice writes on the same label, so the hint returns only when no notice stands there.
    if (! notice.isShown())
        hintLabel.setText (hintText(), juce::dontSendNotification);
    applyAnalysisSettings();
    analyser->reset();
    // The analyser is emptied before it is enabled, and both happen before the callback is
    // registered, so the averages of an earlier run do not mix with this one.
    analyser->enabled.store (true);
    waiting.reset();
    dropoutCheck.begin (engine.deviceManager.getCurrentAudioDevice());
    // With a device open, JUCE calls audioDeviceAboutToStart from inside this call, before the
    // first block: the real sample rate is stored, noiseBlock gets its size and the settings are
    // applied again.
    engine.deviceManager.addAudioCallback (this);
    inputWatchdog.armStream();
    run.setRunning (true);
    startTimer (66);
}

// May be called at any time from the page: without a run it changes nothing, so the text on
// display stays. It keeps lastResult.
void AcousticsPanel::stopActivity()
{
    if (! run.isRunning())
        return;
    run.setRunning (false);
    analyser->enabled.store (false);
    // Once this returns, JUCE makes no further calls into the audio callback, so nothing more is
    // pushed.
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
    waiting.reset();
    // The result shown stays (or the one hidden while nothing was heard
    // comes back); a word about the run (its averaging started again after
    // a dropout) goes with it.
    if (hidden.has_value())
        showHiddenResult();
    else
    {
        // The notice goes first, because the hint comes back to the label with it and would
        // overwrite the stopped text.
        notice.clear();
        hintLabel.setText (stoppedText(), juce::dontSendNotification);
    }
}

juce::String AcousticsPanel::stiText (float sti, const char* grade)
{
    // No index yet (it comes with every 15th result) or none from this
    // response: no figure, not "0.00".
    if (grade == nullptr || juce::String (grade) == "N/A" || ! std::isfinite (sti))
        return "--";
    // An index of 0.624 with the grade "X" reads "0.62 - X".
    return juce::String (sti, 2) + " - " + grade;
}

juce::String AcousticsPanel::stoppedText()
{
    return utf8 ("중지됨");
}

bool AcousticsPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (run.isRunning(), notice, reason);
}

void AcousticsPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The last known rate stays when the device is null or reports none, so the stored rate
    // remains above zero.
    if (device != nullptr && device->getCurrentSampleRate() > 0.0)
        sampleRate.store (device->getCurrentSampleRate());
    // The noise buffer gets its memory here, ahead of the first block, with room for one device
    // block and at least 1024 samples.
    noiseBlock.assign ((size_t) std::max (1024, device != nullptr ? device->getCurrentBufferSizeSamples() : 0), 0.0f);
    applyAnalysisSettings();
}

void AcousticsPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                       float* const* outputs, int numOutputs, int numSamples,
                                                       const juce::AudioIODeviceCallbackContext&)
{
    // Relaxed order is enough: the amplitude is a single value and no other data depends on when
    // it arrives.
    const double amplitude = noiseAmplitude.load (std::memory_order_relaxed);
    const float* mic = engine.micInput (inputs, numInputs);
    // The watchdog hears of blocks that carry a microphone signal, not of output alone. Without
    // one the noise still plays but nothing is analysed, and timerCallback ends the run when the
    // watchdog expires.
    if (mic != nullptr)
        inputWatchdog.blockArrived();

    // Each piece goes to the outputs and, as the reference, to the analyser together with the
    // microphone samples at the same offset. The two must cover the same samples, or the measured
    // delay between them would shift.
    BlockPieces::fill (noiseBlock, numSamples, [&] (float* piece, int offset, int n) {
        pink.fill (piece, n, amplitude);
        BlockPieces::copyToOutputs (outputs, numOutputs, piece, offset, n);
        if (mic != nullptr)
            analyser->push (piece, mic + offset, n);
    });
}

// Squares are compared, so 20 dB below the peak is a factor of 0.01. For 0, 0.05, 0.2, 1 the
// threshold is 0.01: 0.0025 misses it, 0.04 reaches it, and the result is index 2. Samples that
// are not finite are passed over; an empty or silent response gives 0.
int AcousticsPanel::onsetIndex (const std::vector<float>& ir)
{
    float peak = 0.0f;
    for (auto v : ir)
        if (std::isfinite (v))
            peak = std::max (peak, v * v);
    for (size_t i = 0; i < ir.size(); ++i)
        if (std::isfinite (ir[i]) && ir[i] * ir[i] >= peak * 0.01f)
            return (int) i;
    return 0;
}

// Each tick goes through the checks in order: a lost input ends the run, a dropout restarts the
// averaging, and only then is a waiting snapshot analysed or a new one fetched.
void AcousticsPanel::timerCallback()
{
    if (run.isRunning() && inputWatchdog.expired())
    {
        // The run stops before the notice is shown, since stopActivity writes its own text on the
        // same label.
        stopActivity();
        notice.show (DeviceNotice::noInputText());
        return;
    }

    auto* device = engine.deviceManager.getCurrentAudioDevice();
    if (dropoutCheck.droppedSince (device))
    {
        // The averages hold the gap from here on: they start again, and a
        // result waiting to be analysed goes too.
        analyser->reset();
        waiting.reset();
        // Counting starts again from the device's present state; otherwise the same dropout would
        // be found at the next tick and the averaging would restart again and again.
        dropoutCheck.begin (device);
        notice.show (averagingRestartedText());
        return;
    }

    // A result is analysed once the device would have reported a block lost
    // in its last frame (the report may come a period or two after the gap).
    const double now = juce::Time::getMillisecondCounterHiRes();
    const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    // One snapshot waits at a time. Its clock starts when it is fetched, not when its frames were
    // recorded.
    if (waiting.has_value() && now - waitingSinceMs >= DropoutCheck::settleMs (sampleRate.load(), blockSize))
    {
        const auto snapshot = std::move (*waiting);
        // The slot is emptied first, so the check below can take a newer result in the same tick.
        waiting.reset();
        processSnapshot (snapshot);
    }
    if (! waiting.has_value() && analyser->newResult.load())
    {
        waiting = analyser->getSnapshot();
        waitingSinceMs = now;
    }
}

juce::String AcousticsPanel::noiseUnheardText()
{
    return utf8 ("마이크에 재생한 노이즈가 들리지 않습니다 — 출력과 앰프 연결, 재생 레벨을 확인하세요.");
}

juce::String AcousticsPanel::earlierResultText()
{
    return utf8 ("마이크에 재생한 노이즈가 들리지 않아 이번 측정에는 결과가 없습니다 — 표시된 값은 이전 측정 결과입니다.");
}

juce::String AcousticsPanel::averagingRestartedText()
{
    return utf8 ("측정 중 오디오가 끊겼습니다 — 끊긴 구간을 빼고 평균을 처음부터 다시 냅니다.");
}

void AcousticsPanel::showNothingHeard (double fs)
{
    // The values of the last result leave the page until the run stops; the
    // result itself stays for the session and the reports.
    if (! hidden.has_value() && lastResult.valid)
    {
        // Saved on the first unheard result alone: by the second one the page shows "--", and
        // saving again would replace the real values with that. Without a valid result there is
        // nothing worth keeping.
        Shown shown;
        shown.decay = decayChart->getDecay();
        shown.sampleRate = decayChart->sampleRate;
        for (int i = 0; i < 3; ++i)
            shown.lines[(size_t) i] = decayChart->getLine (i);
        shown.bands = bandStrip->getBands();
        for (size_t i = 0; i < valueLabels.size(); ++i)
            shown.values[i] = valueLabels[i].getText();
        hidden = std::move (shown);
    }
    for (size_t i = 0; i < valueLabels.size(); ++i)
        valueLabels[i].setText (utf8 (valueNames[i]) + "--", juce::dontSendNotification);
    decayChart->setDecay ({}, fs);
    for (int i = 0; i < 3; ++i)
        decayChart->setLine (i, {});
    bandStrip->setBands ({});
    // Unheard results can follow one another, so the notice is shown again only when it says
    // something else.
    if (notice.getText() != noiseUnheardText())
        notice.show (noiseUnheardText());
}

void AcousticsPanel::showHiddenResult()
{
    if (! hidden.has_value())
        return;
    // The chart gets back the sample rate saved with its curve, as the curve's time axis depends
    // on it; the present run may have had another.
    decayChart->setDecay (hidden->decay, hidden->sampleRate);
    for (int i = 0; i < 3; ++i)
        decayChart->setLine (i, hidden->lines[(size_t) i]);
    bandStrip->setBands (hidden->bands);
    for (size_t i = 0; i < valueLabels.size(); ++i)
        valueLabels[i].setText (hidden->values[i], juce::dontSendNotification);
    // Emptied after use, so that the next run can set its own earlier result aside.
    hidden.reset();
    notice.show (earlierResultText());
}

// Takes the response from its onset, derives the figures and writes them to the page and to
// lastResult. A snapshot that is invalid, empty or has fewer than 16 samples after the onset
// changes nothing.
void AcousticsPanel::processSnapshot (const TransferFunctionSnapshot& snap)
{
    if (! snap.valid || snap.impulse.empty())
        return;
    const int n = (int) snap.impulse.size();
    // The room's response is read from its onset (20 dB below the peak, as
    // room-acoustic practice defines the start), not from the peak itself.
    const int p = juce::jlimit (0, n - 1, onsetIndex (snap.impulse));
    const int m = n - p;
    if (m < 16)
        return;
    const double fs = snap.sampleRate;
    const float* x = snap.impulse.data() + p;

    // A microphone that hears nothing of the noise still leaves a response:
    // figures of its own noise, no room's.
    if (! checkPlayedNoise (snap).heard)
    {
        showNothingHeard (fs);
        return;
    }
    // The noise is heard again, so the values set aside are out of date. Only the two messages
    // this result settles are cleared; any other notice stays.
    hidden.reset();
    if (notice.getText() == noiseUnheardText() || notice.getText() == averagingRestartedText())
        notice.clear();

    const int gate = (int) std::trunc ((double) settings.impulsePostMs * fs / 1000.0);
    // The fits leave out the tail: a quarter of the response or of the gate, whichever is shorter.
    // With 48000 samples, the onset at 960 and a gate of 1000 ms at 48 kHz, m is 47040 and L is
    // 47040 - 12000 = 35040.
    const int L = juce::jlimit (0, m, m - std::min (n / 4, gate / 4));

    // The decay curve of the part of the response the fits may use ends
    // where the decay meets the noise, and a fit counts only when it ends
    // 10 dB above that noise.
    const auto noise = decayNoise (x, L, fs);
    const auto curve = truncatedDecay (x, L, noise);
    const auto edt = decayTime (curve, fs, 0.0f, -10.0f, L, noise.noiseDb);
    const auto t20 = decayTime (curve, fs, -5.0f, -25.0f, L, noise.noiseDb);
    const auto t30 = decayTime (curve, fs, -5.0f, -35.0f, L, noise.noiseDb);
    // The energy ratios use all m samples after the onset, not the shortened L.
    const auto ratios = energyRatios (x, m, fs);

    // STI and bands are worked out on every 15th result that gets this far. Those in between show
    // the stored STI again and leave the strip as it is.
    if (++analysisCounter >= 15)
    {
        analysisCounter = 0;
        if (m < 64 || ! (fs > 0.0))
        {
            stiValue = 0.0f;
            stiGrade = "N/A";
        }
        else
        {
            const auto sti = speechTransmissionIndex (x, m, fs);
            stiValue = sti.sti;
            // Just the pointer is kept, and later results read it, so the grade must be text that
            // outlives this call.
            stiGrade = sti.grade;
        }
        const auto bands = (m >= 32 && fs > 0.0) ? octaveBandDecay (x, m, fs, L) : std::vector<BandDecay>();
        bandStrip->setBands (bands);
        lastResult.bandCentres.clear();
        lastResult.bandT20Ms.clear();
        for (const auto& b : bands)
        {
            lastResult.bandCentres.push_back (b.centreHz);
            // Centres and times are parallel lists, so a band without a valid T20 still gets an
            // entry, with 0 meaning no value.
            lastResult.bandT20Ms.push_back (b.t20Valid ? b.t20Ms : 0.0f);
        }
    }

    decayChart->setDecay (curve, fs);
    const DecayFit* fits[] = { &edt, &t20, &t30 };
    const char* names[] = { "EDT", "T20", "T30" };
    const juce::uint32 colours[] = { 0xffbf5af2, 0xffffd60a, 0xffff9f0a };
    for (int i = 0; i < 3; ++i)
    {
        DecayChart::Line line;
        line.visible = fits[i]->valid;
        line.colour = colours[i];
        line.label = names[i];
        if (line.visible)
        {
            // A fit's line ends at -60 dB at the fitted time, so its slope shows the decay rate. A
            // T20 of 400 ms ends at 400 ms, although the fit itself covers -5 to -25 dB.
            line.x1Ms = fits[i]->timeMs;
            line.y1Db = -60.0f;
        }
        decayChart->setLine (i, line);
    }

    lastResult.valid = true;
    // Here 0 stands for a fit that is not valid, where the labels show "--".
    lastResult.edtMs = edt.valid ? edt.timeMs : 0.0f;
    lastResult.t20Ms = t20.valid ? t20.timeMs : 0.0f;
    lastResult.t30Ms = t30.valid ? t30.timeMs : 0.0f;
    lastResult.c50Db = ratios.c50Db;
    lastResult.c80Db = ratios.c80Db;
    lastResult.d50Pct = ratios.d50Pct;
    lastResult.tsMs = ratios.tsMs;
    lastResult.sti = stiValue;

    auto seconds = [] (const DecayFit& f) { return f.valid ? juce::String (f.timeMs / 1000.0f, 2) + " s" : juce::String ("--"); };
    const juce::String texts[] = { seconds (edt), seconds (t20), seconds (t30),
                                   juce::String (ratios.c50Db, 1) + " dB", juce::String (ratios.c80Db, 1) + " dB",
                                   juce::String (ratios.d50Pct, 1) + " %", juce::String (ratios.tsMs, 1) + " ms",
                                   stiText (stiValue, stiGrade) };
    for (size_t i = 0; i < valueLabels.size(); ++i)
        valueLabels[i].setText (utf8 (valueNames[i]) + texts[i], juce::dontSendNotification);
}

void AcousticsPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void AcousticsPanel::resized()
{
    auto content = getLocalBounds().reduced (6);
    auto row = content.removeFromTop (std::min (38, content.getHeight()));
    auto place = [] (juce::Component& c, juce::Rectangle<int> cell) {
        // Cells under 5 pixels get no width at all, as the margin of 2 on both sides would leave
        // next to nothing of them.
        c.setBounds (cell.getWidth() < 5 ? cell.withWidth (0) : cell.reduced (2));
    };
    place (startButton, row.removeFromLeft (80));
    place (levelSlider, row.removeFromLeft (90));
    place (levelLabel, row.removeFromLeft (38));
    place (powerBox, row.removeFromLeft (90));
    place (lengthBox, row.removeFromLeft (90));
    place (hintLabel, row);

    content.removeFromTop (4);
    auto values = content.removeFromTop (std::min (26, content.getHeight()));
    // Divides the width among the eight values; the number has to match valueLabels.
    const int cell = content.getWidth() / 8;
    for (auto& label : valueLabels)
        label.setBounds (values.removeFromLeft (cell).reduced (2));

    content.removeFromTop (4);
    auto strip = content.removeFromBottom (std::min (74, content.getHeight()));
    bandStrip->setBounds (strip);
    content.removeFromBottom (4);
    // The chart takes what the rows above and the strip below have left, so it is the first to
    // shrink in a low window.
    decayChart->setBounds (content);
}
