#include "pages/verify/SoundMeterPanel.h"

#include "core/AudioEngine.h"
#include "core/CurveTools.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr juce::uint32 liveColour = 0xff4fc3f7;
constexpr juce::uint32 savePalette[] = { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa, 0xfffd8c73 };
constexpr juce::uint32 recolourPalette[] = { 0xfffbbf24, 0xff34d399, 0xfff87171, 0xffa78bfa, 0xff60a5fa,
                                             0xfffd8c73, 0xff2dd4bf, 0xfffca5a5, 0xffff6eb4, 0xffccff00 };
constexpr int ringMask = SoundMeterPanel::ringSize - 1;

/** The narrow averaging boxes of the bottom row: a smaller font and less
    room for the arrow, so "0.25Hz/4" fits its 66 px. */
struct CompactBoxLook : public VYRLookAndFeel
{
    juce::Font getComboBoxFont (juce::ComboBox&) override { return juce::Font (12.0f); }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        label.setBounds (3, 0, juce::jmax (10, box.getWidth() - 3 - 21), box.getHeight());
        label.setFont (getComboBoxFont (box));
        label.setMinimumHorizontalScale (0.8f);
    }
};

SMChart::Trace chartTrace (const std::vector<float>& values, double rate, float delay, float peak,
                           juce::uint32 colour, const juce::String& name, bool timeTrace)
{
    SMChart::Trace t;
    t.values = values;
    t.sampleRate = rate;
    t.delayMs = delay;
    t.peakIndex = peak;
    t.colour = colour;
    t.name = name;
    t.timeTrace = timeTrace;
    return t;
}

juce::String dbText (float db) { return juce::String (db, 2) + "dB"; }

/** Lays controls out from left to right in slots: each control sits one pixel
    inside its slot. */
struct SlotRow
{
    int x, y, height, right;

    void place (juce::Component* c, int width)
    {
        const int w = std::max (0, std::min (right - x, width));
        if (c != nullptr)
            c->setBounds (x + 1, y, std::max (0, w - 2), height);
        x += w;
    }

    void gap (int width) { place (nullptr, width); }
};
} // namespace

//==============================================================================
SoundMeterPanel::SoundMeterPanel (AudioEngine& e)
    : engine (e),
      ring (new std::atomic<float>[(size_t) ringSize])
{
    for (int i = 0; i < ringSize; ++i)
        ring[(size_t) i].store (0.0f, std::memory_order_relaxed);

    charts[0] = std::make_unique<SMChart> (SMChartType::Impulse);
    charts[1] = std::make_unique<SMChart> (SMChartType::Phase);
    charts[2] = std::make_unique<SMChart> (SMChartType::Magnitude);
    for (auto& c : charts)
        addAndMakeVisible (*c);

    chartCountBox.addItem (text ("1개"), 1);
    chartCountBox.addItem (text ("2개"), 2);
    chartCountBox.addItem (text ("3개"), 3);
    chartCountBox.setSelectedId (3, juce::dontSendNotification);
    chartCountBox.onChange = [this]
    {
        visibleCharts = juce::jlimit (1, 3, chartCountBox.getSelectedId());
        layOut();
    };
    addAndMakeVisible (chartCountBox);

    generatorToggle.setButtonText (text ("발생기"));
    generatorToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffb8cce0));
    generatorToggle.onClick = [this]
    {
        const bool on = generatorToggle.getToggleState();
        generatorOn.store (on, std::memory_order_relaxed);
        if (on && analyser != nullptr)
        {
            analyser->reset();
            analyser->enabled.store (true);
        }
    };
    addAndMakeVisible (generatorToggle);

    generatorCaption.setText ("0dB", juce::dontSendNotification);
    generatorCaption.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    generatorCaption.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (generatorCaption);

    outputBox.addItem (text ("출력: 전체"), 1);
    for (int i = 1; i <= 8; ++i)
        outputBox.addItem (text ("출력: ") + juce::String (i), i + 1);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.setTooltip (text ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\nAll = 모든 출력으로 동시에. "
                                "1~8 = 그 출력 하나로만.\n채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    outputBox.onChange = [this]
    {
        const int id = outputBox.getSelectedId();
        generatorOutput.store (id >= 2 && id <= 9 ? id - 2 : -1);
    };
    addAndMakeVisible (outputBox);

    rowsContent.setSize (162, 400);
    rowsViewport.setViewedComponent (&rowsContent, false);
    rowsViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (rowsViewport);

    compactLook = std::make_unique<CompactBoxLook>();
    averagingModeBox.setLookAndFeel (compactLook.get());
    averagingAmountBox.setLookAndFeel (compactLook.get());
    averagingModeBox.addItem ("LPF", 1);
    averagingModeBox.addItem ("FIFO", 2);
    averagingModeBox.addItem (text ("끔"), 3);
    averagingModeBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (averagingModeBox);

    const char* amounts[] = { "0.25Hz/4", "0.5Hz/8", "1Hz/16", "FIFO 32", "FIFO 64", "FIFO 100" };
    for (int i = 0; i < 6; ++i)
        averagingAmountBox.addItem (amounts[i], i + 1);
    averagingAmountBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (averagingAmountBox);

    calibrateButton.setButtonText (text ("보정..."));
    calibrateButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    calibrateButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff3d5978));
    calibrateButton.onClick = [this] { calibrate(); };
    addAndMakeVisible (calibrateButton);

    weightingBox.addItem ("Z (flat)", 1);
    weightingBox.addItem ("A", 2);
    weightingBox.addItem ("C", 3);
    weightingBox.onChange = [this]
    {
        const int id = weightingBox.getSelectedId();
        weighting.store (id >= 1 && id <= 3 ? id - 1 : (id > 3 ? 2 : 0));
    };
    weightingBox.setSelectedId (2, juce::dontSendNotification);
    weightingBox.onChange();
    addAndMakeVisible (weightingBox);

    auto styleField = [this] (juce::TextButton& minus, juce::Label& field, juce::TextButton& plus)
    {
        for (auto* b : { &minus, &plus })
        {
            b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d1828));
            b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff4a90d9));
            addAndMakeVisible (*b);
        }
        field.setText (dbText (0.0f), juce::dontSendNotification);
        field.setColour (juce::Label::textColourId, juce::Colour (0xff4a90d9));
        field.setColour (juce::Label::backgroundColourId, juce::Colour (0xff0a1830));
        field.setJustificationType (juce::Justification::centred);
        field.setEditable (true, false, false);
        addAndMakeVisible (field);
    };
    styleField (magnitudeMinus, magnitudeField, magnitudePlus);
    styleField (referenceMinus, referenceField, referencePlus);
    magnitudeMinus.onClick = [this] { setMagnitudeOffset (magnitudeOffset - 0.5f); };
    magnitudePlus.onClick = [this] { setMagnitudeOffset (magnitudeOffset + 0.5f); };
    magnitudeField.onTextChange = [this]
    {
        if (auto v = parseDbText (magnitudeField.getText()))
            setMagnitudeOffset (*v);
        else
            setMagnitudeOffset (magnitudeOffset);
    };
    referenceMinus.onClick = [this] { setReferenceGain (referenceGainDb - 0.5f); };
    referencePlus.onClick = [this] { setReferenceGain (referenceGainDb + 0.5f); };
    referenceField.onTextChange = [this]
    {
        if (auto v = parseDbText (referenceField.getText()))
            setReferenceGain (*v);
        else
            setReferenceGain (referenceGainDb);
    };

    levelLabel.setText ("94 dB", juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, juce::Colour (0xff34d399));
    levelLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (levelLabel);

    delayButton.setButtonText ("---.--ms");
    delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a1828));
    delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff60a5fa));
    delayButton.onClick = [this] { toggleDelayReference(); };
    addAndMakeVisible (delayButton);

    driftLabel.setText ("---", juce::dontSendNotification);
    driftLabel.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    driftLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (driftLabel);

    for (int i = 0; i < 5; ++i)
        fftSizeBox.addItem ("Power:" + juce::String (12 + i), i + 1);
    fftSizeBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (fftSizeBox);

    const char* windows[] = { "Hann", "Hamming", "Blackman", "Rect" };
    for (int i = 0; i < 4; ++i)
        windowBox.addItem (windows[i], i + 1);
    windowBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (windowBox);

    const char* smoothings[] = { "ppo:off", "ppo:6", "ppo:12", "ppo:24" };
    for (int i = 0; i < 4; ++i)
        smoothingBox.addItem (smoothings[i], i + 1);
    smoothingBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (smoothingBox);

    measurementInputBox.onChange = [this]
    {
        const int id = measurementInputBox.getSelectedId();
        const int channel = id >= 2 ? id - 1 : 0;
        engine.micInputChannel.store (channel);
        auto& levels = ReferenceLevels::instance();
        levels.micInputChannel.store (channel);
        // The channel stays in use for this run; the user learns that it
        // will not be there at the next start (a box needs a screen).
        if (! levels.save() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    text (ReferenceLevels::notSavedText), {}, {}, this);
    };
    referenceInputBox.onChange = [this]
    {
        const int id = referenceInputBox.getSelectedId();
        referenceInput.store (id >= 2 ? id - 1 : 0);
    };
    addAndMakeVisible (measurementInputBox);
    addAndMakeVisible (referenceInputBox);

    referenceToggle.setButtonText (text ("기준: 끔"));
    referenceToggle.onClick = [this]
    {
        const bool on = ! loopbackReference.load();
        loopbackReference.store (on);
        referenceToggle.setButtonText (text (on ? "기준: 켬" : "기준: 끔"));
        referenceToggle.setToggleState (on, juce::dontSendNotification);
    };
    addAndMakeVisible (referenceToggle);

    saveButton.setButtonText (text ("저장"));
    saveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d2a40));
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff4fc3f7));
    saveButton.onClick = [this] { saveTrace(); };
    addAndMakeVisible (saveButton);

    startButton.setButtonText (text ("시작"));
    stylePrimaryButton (startButton);
    startButton.onClick = [this]
    {
        if (running)
            stopActivity();
        else
            startMeasurement();
    };
    addAndMakeVisible (startButton);

    generatorBlock.assign (1024, 0.0f);
    analyser = makeTransferFunctionEngine();

    refillInputBoxes();
    rebuildSourceRows();

    juce::Component::SafePointer<SoundMeterPanel> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
        {
            safe->visibleCharts = 3;
            safe->layOut();
        }
    });

    startMeasurement();
}

SoundMeterPanel::~SoundMeterPanel()
{
    stopActivity();
    averagingModeBox.setLookAndFeel (nullptr);
    averagingAmountBox.setLookAndFeel (nullptr);
    rowsViewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void SoundMeterPanel::setCalibration (float offsetDb, bool calibrated)
{
    const float value = calibrated ? offsetDb : 0.0f;
    levelOffset = value;
    magnitudeOffset = value;
    magnitudeField.setText (dbText (value), juce::dontSendNotification);
}

void SoundMeterPanel::startMeasurement()
{
    lowPassState.clear();
    fifoHistory.clear();

    auto settings = analyser->getSettings();
    settings.sampleRate = sampleRate.load();
    analyser->setSettings (settings);
    analyser->reset();
    analyser->enabled.store (true);

    inputArrived.store (false);
    engine.deviceManager.addAudioCallback (this);
    running = true;
    startButton.setButtonText (text ("중지"));
    styleStopButton (startButton);
    startTimer (66);
}

void SoundMeterPanel::stopActivity()
{
    stopTimer();
    if (analyser != nullptr)
        analyser->enabled.store (false);
    if (running)
        engine.deviceManager.removeAudioCallback (this);
    running = false;
    startButton.setButtonText (text ("시작"));
    stylePrimaryButton (startButton);
}

bool SoundMeterPanel::deviceInterrupted (const juce::String& reason)
{
    // The meter runs from start-up for the guided mode's noise reading: a
    // device started again reaches it as before (it is prepared again), a
    // device gone stops it. No status line of its own: the status bar says why.
    return stopForDevice (running && engine.activeDevice() == nullptr, nullptr, reason);
}

bool SoundMeterPanel::calibrate()
{
    const float raw = ringRmsDb();
    if (! inputArrived.load() || raw < silenceThresholdDb)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                text ("보정할 수 없습니다 — 마이크 입력 신호가 없습니다."), {}, {}, this);
        return false;
    }

    levelOffset = calibratorDb - raw;
    magnitudeOffset = levelOffset;
    magnitudeField.setText (dbText (magnitudeOffset), juce::dontSendNotification);
    readLevel();
    return true;
}

void SoundMeterPanel::setMagnitudeOffset (float db)
{
    magnitudeOffset = db;
    magnitudeField.setText (dbText (db), juce::dontSendNotification);
}

void SoundMeterPanel::setReferenceGain (float db)
{
    referenceGainDb = juce::jlimit (-40.0f, 40.0f, db);
    referenceGain.store (referenceGainDb <= -100.0f ? 0.0f : std::pow (10.0f, referenceGainDb / 20.0f),
                         std::memory_order_relaxed);
    referenceField.setText (dbText (referenceGainDb), juce::dontSendNotification);
}

std::optional<float> SoundMeterPanel::parseDbText (const juce::String& typed)
{
    // The field shows its unit; it may stay at the end of the typed text.
    auto text = typed.trim();
    if (text.endsWithIgnoreCase ("dB"))
        text = text.dropLastCharacters (2);

    if (auto v = NumberEntry::parse (text, -40.0, 40.0))
        return (float) *v;
    return std::nullopt;
}

void SoundMeterPanel::refillInputBoxes()
{
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    const int n = device != nullptr ? device->getActiveInputChannels().countNumberOfSetBits() : 0;
    const int m = std::max (0, n - 1);

    measurementInputBox.clear (juce::dontSendNotification);
    referenceInputBox.clear (juce::dontSendNotification);
    for (int i = 1; i <= std::max (1, n); ++i)
    {
        measurementInputBox.addItem ("M:" + juce::String (i), i);
        referenceInputBox.addItem ("R:" + juce::String (i), i);
    }

    const int mic = juce::jlimit (0, m, engine.micInputChannel.load());
    const int ref = juce::jlimit (0, m, referenceInput.load());
    measurementInputBox.setSelectedId (mic + 1, juce::dontSendNotification);
    referenceInputBox.setSelectedId (ref + 1, juce::dontSendNotification);
    measurementInputBox.setEnabled (n > 1);
    referenceInputBox.setEnabled (n > 1);

    engine.micInputChannel.store (std::max (0, mic));
    referenceInput.store (ref);
}

//==============================================================================
void SoundMeterPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;

    const double rate = device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    sampleRate.store (rate);
    analyser->sampleRate.store (rate);

    const int block = std::max (1024, device->getCurrentBufferSizeSamples());
    if ((int) generatorBlock.size() < block)
        generatorBlock.assign ((size_t) block, 0.0f);
    if ((int) referenceScratch.size() < block)
        referenceScratch.assign ((size_t) block, 0.0f);

    filters[0].design (WeightingFilter::none, rate);
    filters[1].design (WeightingFilter::aWeighting, rate);
    filters[2].design (WeightingFilter::cWeighting, rate);
}

void SoundMeterPanel::fillPink (float* out, int n) noexcept
{
    double b0 = pink[0], b1 = pink[1], b2 = pink[2], b3 = pink[3], b4 = pink[4], b5 = pink[5], b6 = pink[6];
    const double scale = 0.11 * generatorLevel;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * ((double) (juce::uint32) random.nextInt() / 4294967296.0) - 1.0;
        b0 = 0.99886 * b0 + 0.0555179 * w;
        b1 = 0.99332 * b1 + 0.0750759 * w;
        b2 = 0.969 * b2 + 0.153852 * w;
        b3 = 0.8665 * b3 + 0.3104856 * w;
        b4 = 0.55 * b4 + 0.5329522 * w;
        b5 = -0.7616 * b5 - 0.016898 * w;
        out[i] = (float) ((b0 + b1 + b2 + b3 + b4 + b5 + b6 + 0.5362 * w) * scale);
        b6 = 0.115926 * w;
    }
    pink[0] = b0; pink[1] = b1; pink[2] = b2; pink[3] = b3; pink[4] = b4; pink[5] = b5; pink[6] = b6;
}

void SoundMeterPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                        float* const* outputs, int numOutputs, int n,
                                                        const juce::AudioIODeviceCallbackContext&)
{
    if (n <= 0)
        return;

    // 1. The generator, on every output or on the chosen one.
    const bool genOn = generatorOn.load (std::memory_order_relaxed);
    if (genOn && (int) generatorBlock.size() < n)
        generatorBlock.resize ((size_t) n);   // only a block larger than the device announced
    if (genOn)
        fillPink (generatorBlock.data(), n);

    const int chosen = generatorOutput.load (std::memory_order_relaxed);
    for (int ch = 0; ch < numOutputs; ++ch)
    {
        if (outputs[ch] == nullptr)
            continue;
        if (genOn && (chosen < 0 || chosen == ch))
            std::copy (generatorBlock.begin(), generatorBlock.begin() + n, outputs[ch]);
        else
            std::fill (outputs[ch], outputs[ch] + n, 0.0f);
    }

    // 2. The microphone.
    if (numInputs < 1)
        return;
    const int micChannel = juce::jlimit (0, std::max (0, numInputs - 1), engine.micInputChannel.load());
    const float* mic = inputs[micChannel];
    if (mic == nullptr)
        return;

    // 3. Weighting into the level ring.
    auto& filter = filters[juce::jlimit (0, 2, weighting.load (std::memory_order_relaxed))];
    const int start = writeIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        ring[(size_t) ((start + i) & ringMask)].store (filter.process (mic[i]), std::memory_order_relaxed);
    writeIndex.store ((start + n) & ringMask, std::memory_order_release);
    inputArrived.store (true, std::memory_order_relaxed);

    // 4. The analyser feed, only while the generator plays.
    if (! genOn || analyser == nullptr)
        return;

    const float* reference = generatorBlock.data();
    if (loopbackReference.load (std::memory_order_relaxed))
    {
        const int refChannel = juce::jlimit (0, std::max (0, numInputs - 1), referenceInput.load (std::memory_order_relaxed));
        if (inputs[refChannel] != nullptr)
            reference = inputs[refChannel];
    }

    const float factor = referenceGain.load (std::memory_order_relaxed);
    if (std::abs (factor - 1.0f) > 1e-6f)
    {
        if ((int) referenceScratch.size() < n)
            referenceScratch.resize ((size_t) n);
        for (int i = 0; i < n; ++i)
            referenceScratch[(size_t) i] = reference[i] * factor;
        reference = referenceScratch.data();
    }

    analyser->push (reference, mic, n);
}

//==============================================================================
float SoundMeterPanel::ringRmsDb() const
{
    const int length = std::min (ringSize, (int) (sampleRate.load() * 0.05));
    const int end = writeIndex.load (std::memory_order_acquire);
    double sum = 0.0;
    for (int i = 1; i <= length; ++i)
    {
        const float x = ring[(size_t) ((end - i) & ringMask)].load (std::memory_order_relaxed);
        sum += (double) x * x;
    }
    const double rms = length > 0 ? std::sqrt (sum / length) : 0.0;
    return (float) (20.0 * std::log10 (rms + 1e-10));
}

void SoundMeterPanel::readLevel()
{
    level = ringRmsDb() + levelOffset;
    currentLevelDb = level;
    const char* suffix[] = { " dB(Z)", " dB(A)", " dB(C)" };
    levelLabel.setText (juce::String (level, 1) + suffix[juce::jlimit (0, 2, weighting.load())],
                        juce::dontSendNotification);
}

void SoundMeterPanel::timerCallback()
{
    averageSpectrum();
    readLevel();
    takeAnalysisResult();
    feedCharts();
    if (analyser != nullptr)
        analyser->setSettings (analyserSettings());
}

TransferFunctionConfig SoundMeterPanel::analyserSettings() const
{
    TransferFunctionConfig c;
    const int fftId = fftSizeBox.getSelectedId();
    c.fftOrder = juce::jlimit (1, 5, fftId) + 11;
    const int mode = averagingModeBox.getSelectedId();
    c.averaging = mode == 1 ? 0.96f : mode == 2 ? 0.78f : 0.65f;
    c.minFrames = 20;
    c.impulsePreMs = 5.0f;
    c.sampleRate = sampleRate.load();
    c.impulsePostMs = impulsePostMsFor (c.fftOrder, c.sampleRate);
    c.window = juce::jlimit (1, 4, windowBox.getSelectedId()) - 1;
    return c;
}

float SoundMeterPanel::impulsePostMsFor (int order, double rate)
{
    const double frameMs = std::pow (2.0, order) * 1000.0 / std::max (1.0, rate);
    return (float) juce::jlimit (50.0, 3000.0, frameMs * 0.85 - 5.0);
}

void SoundMeterPanel::averageSpectrum()
{
    if (engine.micAnalyser == nullptr)
        return;

    std::vector<float> copy;
    if (! engine.micAnalyser->getLatest (copy))
        return;
    MicCalibration::instance().applyToSpectrum (copy, sampleRate.load());

    const int mode = averagingModeBox.getSelectedId();
    const int amount = averagingAmountBox.getSelectedId();

    if (mode == 3)
    {
        spectrum = std::move (copy);
        return;
    }

    if (mode == 1)
    {
        const float fc = amount == 2 ? 0.5f : amount == 3 ? 1.0f : 0.25f;
        const float alpha = juce::jlimit (0.01f, 0.99f, 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * fc / 15.0f));
        // A spectrum of another length starts the average over.
        if (lowPassState.size() != copy.size())
            lowPassState = copy;
        else
            for (size_t i = 0; i < copy.size(); ++i)
                lowPassState[i] = (1.0f - alpha) * lowPassState[i] + alpha * copy[i];
        spectrum = lowPassState;
        return;
    }

    const int depths[] = { 4, 8, 16, 32, 64, 100 };
    const int depth = depths[juce::jlimit (1, 6, amount) - 1];
    if (! fifoHistory.empty() && fifoHistory.back().size() != copy.size())
        fifoHistory.clear();
    fifoHistory.push_back (std::move (copy));
    while ((int) fifoHistory.size() > depth)
        fifoHistory.pop_front();

    const size_t length = fifoHistory.front().size();
    std::vector<double> sum (length, 0.0);
    for (const auto& entry : fifoHistory)
        for (size_t i = 0; i < std::min (length, entry.size()); ++i)
            sum[i] += entry[i];
    spectrum.resize (length);
    for (size_t i = 0; i < length; ++i)
        spectrum[i] = (float) (sum[i] / (double) fifoHistory.size());
}

void SoundMeterPanel::smoothMagnitude (std::vector<float>& dB, int p)
{
    const int m = (int) dB.size();
    if (p <= 0 || m < 2)
        return;

    std::vector<double> prefix ((size_t) m + 1, 0.0);
    for (int k = 0; k < m; ++k)
        prefix[(size_t) k + 1] = prefix[(size_t) k] + std::pow (10.0, dB[(size_t) k] / 10.0);

    const double down = std::pow (2.0, -0.5 / p), up = std::pow (2.0, 0.5 / p);
    std::vector<float> out (dB);
    for (int k = 1; k < m; ++k)
    {
        const int lo = juce::jlimit (1, m - 1, (int) (down * k));
        const int hi = juce::jlimit (1, m - 1, (int) (up * k));
        if (lo < hi)
            out[(size_t) k] = (float) (10.0 * std::log10 ((prefix[(size_t) hi + 1] - prefix[(size_t) lo]) / (hi - lo + 1) + 1e-20));
    }
    out[0] = out[1];
    dB = std::move (out);
}

void SoundMeterPanel::takeAnalysisResult()
{
    if (analyser == nullptr || ! analyser->newResult.load())
        return;

    const auto snap = analyser->getSnapshot();
    if (! snap.valid)
        return;

    impulse = snap.impulse;
    delayMs = snap.delayMs;
    impulsePeakIndex = snap.impulsePeak;

    const int ppoIds[] = { 0, 6, 12, 24 };
    const int ppo = ppoIds[juce::jlimit (1, 4, smoothingBox.getSelectedId()) - 1];
    const double rate = sampleRate.load();

    magnitude = snap.magnitudeDb;
    MicCalibration::instance().applyToSpectrum (magnitude, snap.sampleRate);
    if (ppo > 0)
        smoothMagnitude (magnitude, ppo);
    if (std::abs (magnitudeOffset) > 0.001f)
        for (auto& v : magnitude)
            v += magnitudeOffset;

    phase = snap.phaseDeg;
    coherence = snap.coherence;
    if (! phase.empty())
    {
        removeArrivalPhase (phase, rate, snap.peakMs);
        if (ppo > 0)
            smoothPhase (phase, rate, 1.0f / (float) ppo, &coherence);
    }
    groupDelay = snap.groupDelayMs;

    delayButton.setButtonText (juce::String (delayMs, 2) + "ms");
    if (delayReference >= 0.0f)
    {
        const float d = delayMs - delayReference;
        driftLabel.setText ((d >= 0.0f ? "+" : "") + juce::String (d, 2) + "ms", juce::dontSendNotification);
        driftLabel.setColour (juce::Label::textColourId,
                              juce::Colour (std::abs (d) < 0.1f ? 0xff34d399 : d > 0.0f ? 0xfffbbf24 : 0xfff87171));
    }
}

void SoundMeterPanel::feedCharts()
{
    for (int i = 0; i < visibleCharts; ++i)
    {
        auto& chart = *charts[(size_t) i];
        const auto type = chart.getType();
        if (type == SMChartType::Spectrogram)
        {
            if (! spectrum.empty())
                chart.pushSpectrogramColumn (spectrum, sampleRate.load());
            continue;
        }

        const std::vector<float>* source = nullptr;
        switch (type)
        {
            case SMChartType::Impulse:    source = &impulse; break;
            case SMChartType::Magnitude:  source = &magnitude; break;
            case SMChartType::Phase:      source = &phase; break;
            case SMChartType::Coherence:  source = &coherence; break;
            case SMChartType::GroupDelay: source = &groupDelay; break;
            default:                      source = &spectrum; break;
        }
        if (source->empty())
            continue;

        chart.setLiveTrace (chartTrace (*source, sampleRate.load(), delayMs, impulsePeakIndex, liveColour,
                                        text ("측정"), type == SMChartType::Impulse));
    }
}

void SoundMeterPanel::toggleDelayReference()
{
    if (delayReference < 0.0f)
    {
        delayReference = delayMs;
        delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a2a18));
        delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff34d399));
        driftLabel.setText ("+0.00ms", juce::dontSendNotification);
        driftLabel.setColour (juce::Label::textColourId, juce::Colour (0xff34d399));
    }
    else
    {
        delayReference = -1.0f;
        delayButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0a1828));
        delayButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff60a5fa));
        driftLabel.setText ("---", juce::dontSendNotification);
        driftLabel.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    }

    for (auto& chart : charts)
        if (chart->getType() == SMChartType::Impulse)
            chart->setReferenceTime (delayReference);
}

//==============================================================================
void SoundMeterPanel::saveTrace()
{
    if (impulse.empty() && magnitude.empty())
        return;

    SavedTrace t;
    t.impulse = impulse;
    t.magnitude = magnitude;
    t.phase = phase;
    t.coherence = coherence;
    t.groupDelay = groupDelay;
    t.delayMs = delayMs;
    t.peakIndex = impulsePeakIndex;
    t.sampleRate = sampleRate.load();
    t.colour = savePalette[nextColourIndex % 6];
    ++nextColourIndex;

    // The next "저장 n" whose name is free: the charts key their curves by
    // name, so a repeated name would replace another trace's curve.
    auto taken = [this] (const juce::String& name)
    {
        return std::any_of (savedTraces.begin(), savedTraces.end(), [&] (const SavedTrace& s) { return s.name == name; });
    };
    int number = (int) savedTraces.size() + 1;
    while (taken (text ("저장 ") + juce::String (number)))
        ++number;
    t.name = text ("저장 ") + juce::String (number);
    savedTraces.push_back (t);

    for (auto& chart : charts)
    {
        const auto type = chart->getType();
        const std::vector<float>* source = &t.magnitude;
        switch (type)
        {
            case SMChartType::Impulse:    source = &t.impulse; break;
            case SMChartType::Phase:      source = &t.phase; break;
            case SMChartType::Coherence:  source = &t.coherence; break;
            case SMChartType::GroupDelay: source = &t.groupDelay; break;
            default: break;
        }
        if (source->empty())
            continue;

        chart->setTrace (t.name, chartTrace (*source, t.sampleRate, t.delayMs, t.peakIndex, t.colour, t.name,
                                             type == SMChartType::Impulse));
    }

    rebuildSourceRows();
}

void SoundMeterPanel::rebuildSourceRows()
{
    for (int i = rowsContent.getNumChildComponents(); --i >= 0;)
        rowsContent.removeChildComponent (i);
    rows.clear();

    const int width = rowsViewport.getWidth() < 11 ? 154 : rowsViewport.getWidth() - 8;
    addSourceRow (true, -1, text ("측정"), liveColour, {}, 4, width);
    for (size_t i = 0; i < savedTraces.size(); ++i)
    {
        const auto& t = savedTraces[i];
        addSourceRow (false, (int) i, t.name, t.colour, juce::String (t.delayMs, 2) + "ms", 44 + 40 * (int) i, width);
    }

    rowsContent.setBounds (rowsContent.getX(), rowsContent.getY(), width,
                           std::max (44 + 40 * (int) savedTraces.size() + 4, rowsViewport.getHeight()));
    layOut();
}

void SoundMeterPanel::addSourceRow (bool live, int index, const juce::String& name, juce::uint32 colourValue,
                                    const juce::String& info, int y, int w)
{
    auto row = std::make_unique<SourceRow>();
    row->isLive = live;
    row->index = index;
    row->setBounds (0, y, w, 38);
    const juce::Colour colour (colourValue);

    row->swatch.setColour (juce::TextButton::buttonColourId, colour);
    row->swatch.setColour (juce::TextButton::buttonOnColourId, colour);
    row->swatch.setTooltip (text ("눌러서 색 바꾸기"));
    row->swatch.setBounds (4, 4, 16, 16);
    row->addAndMakeVisible (row->swatch);

    row->showToggle.setButtonText (live ? "M" : "S");
    row->showToggle.setClickingTogglesState (true);
    row->showToggle.getProperties().set ("cornerRadius", 4.0);
    row->showToggle.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d1828));
    row->showToggle.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0d1828));
    row->showToggle.setColour (juce::TextButton::textColourOffId, colour.withAlpha ((juce::uint8) 0x80));
    row->showToggle.setColour (juce::TextButton::textColourOnId, colour);
    row->showToggle.setToggleState (live ? showLive : savedTraces[(size_t) index].visible, juce::dontSendNotification);
    row->showToggle.setBounds (22, 4, 18, 16);
    row->addAndMakeVisible (row->showToggle);

    row->nameLabel.setText (name, juce::dontSendNotification);
    row->nameLabel.setColour (juce::Label::textColourId, colour);
    row->nameLabel.setFont (juce::Font (10.0f));
    row->nameLabel.setBounds (42, 2, w - 66, 16);
    row->addAndMakeVisible (row->nameLabel);

    row->infoLabel.setText (info, juce::dontSendNotification);
    row->infoLabel.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    row->infoLabel.setFont (juce::Font (8.5f));
    row->infoLabel.setBounds (42, 18, w - 66, 12);
    row->addAndMakeVisible (row->infoLabel);

    auto* rowPtr = row.get();
    if (live)
    {
        row->showToggle.onClick = [this, rowPtr]
        {
            showLive = rowPtr->showToggle.getToggleState();
            for (auto& chart : charts)
                chart->setShowLive (showLive);
        };
    }
    else
    {
        row->nameLabel.setEditable (false, true, false);
        row->nameLabel.setTooltip (text ("이름을 두 번 클릭하면 바꿀 수 있습니다."));
        row->nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff0a1830));
        row->nameLabel.setColour (juce::Label::textWhenEditingColourId, colour);

        row->deleteButton.getProperties().set ("cornerRadius", 4.0);
        row->deleteButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        row->deleteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff87171));
        row->deleteButton.setTooltip (text ("저장된 측정을 삭제합니다."));
        row->deleteButton.setBounds (w - 22, 4, 20, 30);
        row->addAndMakeVisible (row->deleteButton);

        row->showToggle.onClick = [this, rowPtr, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            auto& t = savedTraces[(size_t) index];
            t.visible = rowPtr->showToggle.getToggleState();
            for (auto& chart : charts)
                chart->setTraceVisible (t.name, t.visible);
        };

        row->swatch.onClick = [this, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            auto& t = savedTraces[(size_t) index];
            const auto current = juce::Colour (t.colour).toString();
            juce::uint32 next = recolourPalette[0];
            for (int i = 0; i < 10; ++i)
                if (juce::Colour (recolourPalette[i]).toString() == current)
                    next = recolourPalette[(i + 1) % 10];
            t.colour = next;
            for (auto& chart : charts)
                chart->setTraceColour (t.name, next);
            // The rows are rebuilt after this click handler has returned:
            // the button must not be deleted while it still runs.
            juce::Component::SafePointer<SoundMeterPanel> safe (this);
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->rebuildSourceRows(); });
        };

        row->nameLabel.onTextChange = [this, rowPtr, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            auto& t = savedTraces[(size_t) index];
            const auto typed = rowPtr->nameLabel.getText().trim();
            if (typed == t.name)
                return;

            // An empty name, or one that another trace already carries, puts
            // the stored name back: the charts key their curves by name.
            const bool clash = std::any_of (savedTraces.begin(), savedTraces.end(),
                                            [&] (const SavedTrace& s) { return &s != &t && s.name == typed; });
            if (typed.isEmpty() || clash)
            {
                rowPtr->nameLabel.setText (t.name, juce::dontSendNotification);
                return;
            }

            const auto old = t.name;
            t.name = typed;
            for (auto& chart : charts)
                chart->renameTrace (old, typed);
            juce::Component::SafePointer<SoundMeterPanel> safe (this);
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->rebuildSourceRows(); });
        };

        row->deleteButton.onClick = [this, index]
        {
            if (index < 0 || index >= (int) savedTraces.size())
                return;
            const auto name = savedTraces[(size_t) index].name;
            for (auto& chart : charts)
                chart->removeTrace (name);
            savedTraces.erase (savedTraces.begin() + index);
            juce::Component::SafePointer<SoundMeterPanel> safe (this);
            juce::MessageManager::callAsync ([safe] { if (safe != nullptr) safe->rebuildSourceRows(); });
        };
    }

    rowsContent.addAndMakeVisible (*row);
    rows.push_back (std::move (row));
}

//==============================================================================
void SoundMeterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101c));
}

void SoundMeterPanel::resized()
{
    layOut();
}

void SoundMeterPanel::visibilityChanged()
{
    if (isVisible())
    {
        refillInputBoxes();
        layOut();
    }
}

void SoundMeterPanel::parentSizeChanged()
{
    layOut();
}

void SoundMeterPanel::layOut()
{
    const int W = getWidth(), H = getHeight();
    if (W <= 0 || H <= 0)
        return;

    const int bottomArea = std::min (H, 56);
    const int b = H - bottomArea;
    const int X = std::min (W, 170);
    const int a = W - X;

    for (int k = 0; k < 3; ++k)
    {
        auto& chart = *charts[(size_t) k];
        if (k < visibleCharts)
        {
            const int y0 = k * b / visibleCharts, y1 = (k + 1) * b / visibleCharts;
            chart.setBounds (0, y0, a, y1 - y0);
            chart.setVisible (true);
        }
        else
        {
            chart.setBounds ({});
            chart.setVisible (false);
        }
    }

    const int cx = a + 5, cw = X - 10;
    chartCountBox.setBounds (cx, 5, cw, 22);
    const int toggleWidth = (int) (0.72 * (X - 8)) - 2;
    generatorToggle.setBounds (cx, 33, toggleWidth, 20);
    generatorCaption.setBounds (cx + toggleWidth, 33, std::max (0, cw - toggleWidth), 20);
    outputBox.setBounds (cx, 57, cw, 20);
    rowsViewport.setBounds (a + 4, 84, X - 8, std::max (0, b - 4 - 84));

    SlotRow row1 { 4, b + 4, 23, W - 4 };
    row1.place (&startButton, 62);
    row1.gap (4);
    row1.place (&averagingModeBox, 52);
    row1.place (&averagingAmountBox, 68);
    row1.gap (4);
    row1.place (&calibrateButton, 84);
    row1.gap (4);
    row1.place (&magnitudeMinus, 18);
    row1.place (&magnitudeField, 58);
    row1.place (&magnitudePlus, 18);
    row1.gap (6);
    row1.place (&referenceMinus, 18);
    row1.place (&referenceField, 58);
    row1.place (&referencePlus, 18);
    row1.gap (4);
    row1.place (&weightingBox, 74);
    row1.place (&levelLabel, 74);
    row1.place (&delayButton, 82);
    row1.place (&driftLabel, 62);

    SlotRow row2 { 4, b + 4 + 25, 23, W - 4 };
    row2.place (&fftSizeBox, 108);
    row2.place (&windowBox, 96);
    row2.place (&smoothingBox, 92);
    row2.place (&measurementInputBox, 76);
    row2.place (&referenceInputBox, 76);
    row2.place (&referenceToggle, 80);
    const int saveWidth = std::min (std::max (0, row2.right - row2.x), 62);
    saveButton.setBounds (row2.right - saveWidth + 1, row2.y, std::max (0, saveWidth - 2), 23);
}
