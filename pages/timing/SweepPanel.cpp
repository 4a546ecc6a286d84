#include "pages/timing/SweepPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "core/ImpulseChecks.h"
#include "core/MicCalibration.h"
#include "core/SweepAnalysis.h"
#include "pages/timing/CarPlanView.h"
#include "pages/timing/ChannelCards.h"
#include "pages/timing/DspValuesCard.h"
#include "pages/timing/IRLanes.h"
#include "pages/timing/SweepChart.h"
#include "widgets/CardBackground.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <cmath>

const juce::String loopbackChannelId ("__loopback_cal__");

namespace
{
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

constexpr juce::uint32 good = 0xff3ddc97, warning = 0xffff9f43, bad = 0xffff5d6c;

int lengthMsFor (int itemId)
{
    switch (itemId)
    {
        case 1: return 500;
        case 3: return 2000;
        case 4: return 4000;
        default: return 1000;
    }
}

int repeatsFor (int itemId)
{
    return itemId == 3 ? 4 : std::max (itemId, 1);
}

/** A restored sample rate that cannot be divided by becomes 48000 Hz. */
double usableRate (double fs)
{
    return std::isfinite (fs) && fs > 0.0 ? fs : 48000.0;
}

float finiteOr0 (float x)
{
    return std::isfinite (x) ? x : 0.0f;
}

/** A measurement from outside (a session file) made safe to compute with: a
    rate that cannot be divided by becomes 48 kHz, a delay or SNR that is no
    finite number becomes 0 (no arrival, no value), a latency that is none
    becomes unknown. */
ChannelMeasurement cleaned (ChannelMeasurement m)
{
    m.sampleRate = usableRate (m.sampleRate);
    m.delayMs = finiteOr0 (m.delayMs);
    m.snrDb = finiteOr0 (m.snrDb);
    if (! std::isfinite (m.correction.latencyMs))
        m.correction = {};
    return m;
}

int largestMagnitudeIndex (const std::vector<float>& x)
{
    int p = 0;
    float best = -1.0f;
    for (int i = 0; i < (int) x.size(); ++i)
        if (std::abs (x[(size_t) i]) > best)
        {
            best = std::abs (x[(size_t) i]);
            p = i;
        }
    return p;
}
} // namespace

//==============================================================================
SweepPanel::SweepPanel (AudioEngine& e)
    : engine (e),
      progressTicker (*this, [this] (double) { return progressStep(); })
{
    reloadChannels();
    for (auto& c : channelList)
        enabledIds.insert (c.id);

    lengthChoice.addItemList ({ u ("0.5초"), u ("1초"), u ("2초"), u ("4초") }, 1);
    lengthChoice.setSelectedId (2, juce::dontSendNotification);
    addAndMakeVisible (lengthChoice);

    averageChoice.addItemList ({ u ("평균 1회"), u ("평균 2회"), u ("평균 4회") }, 1);
    averageChoice.setSelectedId (1, juce::dontSendNotification);
    averageChoice.setTooltip (u ("같은 채널을 여러 번 재서 평균합니다. 두 배마다 SNR이 3 dB 좋아집니다 — 차 안이 시끄러울 때 쓰세요."));
    addAndMakeVisible (averageChoice);

    outputChoice.setTooltip (u ("테스트 신호를 인터페이스의 어느 출력으로 내보낼지 고릅니다.\nAll = 모든 출력으로 동시에. 1~8 = 그 출력 하나로만.\n"
                                "채널을 하나씩 재려면 그 스피커가 연결된 출력 번호를 고르세요."));
    outputChoice.addItem (u ("출력: 전체"), 1);
    for (int i = 1; i <= 8; ++i)
        outputChoice.addItem (u ("출력 ") + juce::String (i), i + 1);
    outputChoice.setSelectedId (1, juce::dontSendNotification);
    outputChoice.onChange = [this]
    {
        const int id = outputChoice.getSelectedId();
        outputIndex.store (id > 1 ? id - 2 : -1);
    };
    addAndMakeVisible (outputChoice);

    smoothingChoice.addItemList ({ "1/48 oct", "1/12 oct", "1/6 oct", "1/3 oct", "1/1 oct", u ("없음") }, 1);
    smoothingChoice.setSelectedId (3, juce::dontSendNotification);
    smoothingChoice.onChange = [this]
    {
        static constexpr float fractions[] { 1.0f / 48.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f, 0.0f };
        const int id = smoothingChoice.getSelectedId();
        smoothingFraction = id >= 1 && id <= 6 ? fractions[id - 1] : 0.0f;
        updateDisplayCurves();
        rebuildCharts();
    };
    addAndMakeVisible (smoothingChoice);

    phaseModeChoice.addItemList ({ u ("위상: 도달시간 제거"), u ("위상: 원본") }, 1);
    phaseModeChoice.setSelectedId (1, juce::dontSendNotification);
    phaseModeChoice.setTooltip (u ("도달시간 제거: 유닛이 멀리 있어서 생기는 위상 회전을 빼고, 그 유닛 자체의 위상만 봅니다.\n"
                                   "원본: 잰 그대로. 지연이 있으면 1/지연 Hz마다 한 바퀴씩 돌기 때문에 고역으로 갈수록 촘촘해집니다."));
    phaseModeChoice.onChange = [this]
    {
        updateDisplayCurves();
        rebuildCharts();
    };
    addAndMakeVisible (phaseModeChoice);

    loopbackButton.setTooltip (u ("출력을 입력에 바로 연결(루프백)한 뒤 누르면 인터페이스 자체의 왕복 지연을 재서 빼 줍니다.\n"
                                  "보정하면 지연값이 실제 소리 이동 시간이 되고, 카드에 거리 추정도 표시됩니다."));
    loopbackButton.onClick = [this]
    {
        if (busy() || analysisPending.load())
            return;
        const int id = outputChoice.getSelectedId();
        outputIndex.store (id > 1 ? id - 2 : -1);
        currentChannelId = loopbackChannelId;
        startMeasurement (loopbackChannelId);
    };
    addAndMakeVisible (loopbackButton);

    loopbackLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    loopbackLabel.setFont (juce::Font (12.0f));
    loopbackLabel.setText (u ("루프백 미보정 · 드라이버가 알려준 지연으로 보정 중"), juce::dontSendNotification);
    addAndMakeVisible (loopbackLabel);

    resetButton.onClick = [this]
    {
        if (busy())
            return;
        results.clear();
        baseline.clear();
        noSignalIds.clear();
        newestId.clear();
        selectedChannelId.clear();
        dspCard->setShown (false);
        irLanes->setMode (false);
        impulseChart->clearTraces();
        magnitudeChart->clearTraces();
        phaseChart->clearTraces();
        computeRelativeDelays();
        refreshViews();
    };
    addAndMakeVisible (resetButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    statusLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (statusLabel);
    progressLabel.setColour (juce::Label::textColourId, juce::Colour (0xff6f8094));
    addAndMakeVisible (progressLabel);

    offsetSlider.setRange (-2000.0, 2000.0, 0.1);
    offsetSlider.setValue (0.0, juce::dontSendNotification);
    offsetSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    offsetSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    NumberEntry::guardTextBox (offsetSlider);
    offsetSlider.onValueChange = [this] { rebuildCharts(); };
    addAndMakeVisible (offsetSlider);
    offsetLabel.setText (u ("기준 오프셋:"), juce::dontSendNotification);
    offsetLabel.setColour (juce::Label::textColourId, juce::Colour (0xff6f8094));
    addAndMakeVisible (offsetLabel);

    offsetAutoButton.onClick = [this]
    {
        if (results.empty())
            return;
        float smallest = results.begin()->second.delayMs;
        for (auto& [id, r] : results)
            smallest = std::min (smallest, r.delayMs);
        offsetSlider.setValue (smallest, juce::sendNotificationSync);
        rebuildCharts();
    };
    offsetZeroButton.onClick = [this]
    {
        offsetSlider.setValue (0.0, juce::sendNotificationSync);
        rebuildCharts();
    };
    auto showAll = [this] (bool shown)
    {
        for (auto& [id, r] : results)
        {
            r.shown = shown;
            for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
                chart->setTraceVisible (id, shown);
        }
        refreshViews();
    };
    showAllButton.onClick = [showAll] { showAll (true); };
    hideAllButton.onClick = [showAll] { showAll (false); };
    for (auto* b : { &offsetAutoButton, &offsetZeroButton, &showAllButton, &hideAllButton })
        addAndMakeVisible (b);

    referenceChoice.addItem (u ("자동 (가장 빠른 채널)"), 1);
    referenceChoice.setSelectedId (1, juce::dontSendNotification);
    referenceChoice.onChange = [this]
    {
        const int k = referenceChoice.getSelectedId();
        if (k >= 2 && k - 2 < (int) referenceIds.size())
            referenceId = referenceIds[(size_t) (k - 2)];
        else
            referenceId.clear();
        computeRelativeDelays();
    };
    addAndMakeVisible (referenceChoice);

    adviceLabel.setColour (juce::Label::textColourId, juce::Colour (warning));
    adviceLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (adviceLabel);

    irLanes = std::make_unique<IRLanes>();
    irLanes->onModeChanged = [this] (bool) { refreshViews(); };
    addAndMakeVisible (*irLanes);

    carPlan = std::make_unique<CarPlanView>();
    carPlan->onSpeakerClick = [this] (const juce::String& id)
    {
        if (busy())
            return;
        if (results.count (id) > 0)
        {
            selectedChannelId = id;
            refreshGauges();
        }
        measureChannel (id);
    };
    addAndMakeVisible (*carPlan);

    channelCards = std::make_unique<ChannelCards>();
    channelCards->onCardClick = [this] (const juce::String& id)
    {
        if (! busy())
            measureChannel (id);
    };
    channelCards->onCardMenu = [this] (const juce::String& id) { showCardMenu (id); };
    cardsViewport.setViewedComponent (channelCards.get(), false);
    cardsViewport.setScrollBarsShown (false, true, false, false);
    cardsViewport.setScrollBarThickness (6);
    addAndMakeVisible (cardsViewport);

    snrGauge.setCaption (u ("신호 대 소음"));
    sharpnessGauge.setCaption (u ("피크 선명도 (극성 판정)"));
    addAndMakeVisible (snrGauge);
    addAndMakeVisible (sharpnessGauge);

    dspCard = std::make_unique<DspValuesCard>();
    dspCard->onShownChanged = [this] { resized(); };
    addChildComponent (*dspCard);

    stylePrimaryButton (sequenceButton);
    sequenceButton.setTooltip (u ("켜 둔 채널을 순서대로 모두 측정합니다. 출력 번호를 지정한 채널(카드 오른쪽 클릭)은 자동으로 넘어가고, "
                                  "지정하지 않은 채널은 DSP에서 그 채널만 켤 수 있도록 매번 잠깐 멈춥니다."));
    sequenceButton.onClick = [this] { sequenceButtonClicked(); };
    addAndMakeVisible (sequenceButton);
    stopButton.onClick = [this] { stopButtonClicked(); };
    addChildComponent (stopButton);

    const char* tabTexts[] { "채널별", "임펄스", "주파수·위상", "표" };
    for (int i = 0; i < 4; ++i)
    {
        auto& tab = viewTabs[i];
        tab.setButtonText (u (tabTexts[i]));
        tab.setClickingTogglesState (false);
        tab.setRadioGroupId (4711);
        tab.onClick = [this, i] { setView (i + 1); };
        addAndMakeVisible (tab);
    }

    tableModel = std::make_unique<TableModel>();
    resultsTable.setModel (tableModel.get());
    auto& header = resultsTable.getHeader();
    header.addColumn ("Channel", 1, 120, 50, 200);
    header.addColumn ("Delay", 2, 70, 40, 100);
    header.addColumn ("vs Ref", 3, 70, 40, 100);
    header.addColumn ("SNR", 4, 50, 30, 80);
    header.addColumn (u ("극성"), 5, 64, 40, 110);
    resultsTable.setRowHeight (28);
    resultsTable.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff0d1925));
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff132231));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xff6f8094));
    addAndMakeVisible (resultsTable);

    impulseChart = std::make_unique<SweepChart>();
    impulseChart->setMode (SweepChart::timeMode);
    magnitudeChart = std::make_unique<SweepChart>();
    magnitudeChart->setMode (SweepChart::frequencyMode);
    phaseChart = std::make_unique<SweepChart>();
    phaseChart->setMode (SweepChart::phaseMode);
    for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
        addAndMakeVisible (*chart);

    refreshViews();
    setView (1);
    startTimer (500);
}

SweepPanel::~SweepPanel()
{
    // An open colour call-out outlives the page: it must not report to it.
    if (auto* selector = dynamic_cast<juce::ColourSelector*> (colourSelector.getComponent()))
        selector->removeChangeListener (this);
    stopMeasurement();
    cardsViewport.setViewedComponent (nullptr, false);
    resultsTable.setModel (nullptr);
}

//==============================================================================
juce::uint32 SweepPanel::colourFor (const juce::String& channelId) const
{
    if (auto it = cardColours.find (channelId); it != cardColours.end())
        return it->second;
    for (auto& c : channelList)
        if (c.id == channelId)
            return c.colour;
    return 0xffffffff;
}

juce::String SweepPanel::displayName (const juce::String& id) const
{
    for (auto& c : channelList)
        if (c.id == id)
            return c.name;
    return id;
}

bool SweepPanel::busy() const
{
    return running.load() || sequenceRunning;
}

void SweepPanel::setStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

void SweepPanel::setView (int newView)
{
    view = juce::jlimit (1, 4, newView);
    for (int i = 0; i < 4; ++i)
        viewTabs[i].setToggleState (i + 1 == view, juce::dontSendNotification);

    irLanes->setVisible (view == 1);
    impulseChart->setVisible (view == 2);
    magnitudeChart->setVisible (view == 3);
    phaseChart->setVisible (view == 3);
    phaseModeChoice.setVisible (view == 3);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &resultsTable, &referenceChoice, &adviceLabel, &offsetLabel,
                                                                        &offsetSlider, &offsetAutoButton, &offsetZeroButton,
                                                                        &showAllButton, &hideAllButton })
        c->setVisible (view == 4);
    dspCard->setVisible (view == 1 && dspCard->isShown());
    repaint();
}

void SweepPanel::refreshChannelChoice()
{
    // The page measures from its cards, plan and sequence: no selector to fill.
}

void SweepPanel::reloadChannels()
{
    channelList.clear();
    for (auto& c : ChannelCatalogue::instance().channels)
        channelList.push_back ({ c.id, c.name, c.colour });
}

void SweepPanel::catalogueChanged()
{
    reloadChannels();
    refreshViews();
    refreshChannelChoice();
}

void SweepPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    if (&ids != &enabledIds)
        enabledIds = ids;
    refreshViews();
    refreshChannelChoice();
}

//==============================================================================
// Exchange with the shell

ChannelMeasurement SweepPanel::toMeasurement (const juce::String& id, const SweepResult& r) const
{
    ChannelMeasurement m;
    m.id = id;
    m.name = displayName (id);
    m.colour = colourFor (id);
    m.ir = r.ir;
    m.magDb = r.magDb;
    m.phaseDeg = r.phaseDeg;
    m.sampleRate = r.sampleRate;
    m.delayMs = r.delayMs;
    m.snrDb = r.snrDb;
    m.clipped = r.clipped;
    m.polarityPositive = r.polarityPositive;
    m.polarityCertain = r.sharpness > 0.25f;
    m.correction = r.correction;
    return m;
}

std::vector<ChannelMeasurement> SweepPanel::exportResults() const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, r] : results)
        if (! r.magDb.empty() && ! r.phaseDeg.empty())
        {
            out.push_back (toMeasurement (id, r));
            out.back().newest = id == newestId;
        }
    return out;
}

void SweepPanel::restoreResults (const std::vector<ChannelMeasurement>& measurements)
{
    results.clear();
    for (auto& given : measurements)
    {
        const auto m = cleaned (given);
        SweepResult r;
        r.ir = m.ir;
        r.magDb = r.displayMagDb = m.magDb;
        r.phaseDeg = r.displayPhaseDeg = m.phaseDeg;
        r.sampleRate = m.sampleRate;
        r.delayMs = m.delayMs;
        r.snrDb = m.snrDb;
        r.clipped = m.clipped;
        r.polarityPositive = m.polarityPositive;
        r.sharpness = m.polarityCertain ? 1.0f : 0.0f;
        r.shown = true;
        r.peakMs = m.ir.empty() ? 0.0f : (float) (largestMagnitudeIndex (m.ir) * 1000.0 / r.sampleRate);
        r.correction = m.correction;
        results[m.id] = std::move (r);
    }

    // The result that was newest when these were exported keeps choosing
    // which delays compare.
    newestId.clear();
    for (auto& m : measurements)
        if (m.newest)
        {
            newestId = m.id;
            break;
        }

    updateDisplayCurves();
    rebuildCharts();
    computeRelativeDelays();
    refreshViews();
}

void SweepPanel::captureBaseline()
{
    baseline.clear();
    for (auto& m : exportResults())
        if (! m.clipped)
            baseline[m.id] = m;
}

void SweepPanel::setBaseline (const std::vector<ChannelMeasurement>& measurements)
{
    baseline.clear();
    for (auto& m : measurements)
        baseline[m.id] = cleaned (m);
}

std::vector<ChannelMeasurement> SweepPanel::getBaseline() const
{
    std::vector<ChannelMeasurement> out;
    for (auto& [id, m] : baseline)
        out.push_back (m);
    return out;
}

//==============================================================================
// Display curves

void SweepPanel::smoothMagnitude (std::vector<float>& dB, float octaves)
{
    if (! (octaves > 0.0f) || dB.size() < 4)
        return;

    const int n = (int) dB.size();
    std::vector<double> P ((size_t) n + 1, 0.0);
    for (int k = 0; k < n; ++k)
        P[(size_t) k + 1] = P[(size_t) k] + std::pow (10.0, 0.1 * dB[(size_t) k]);

    const double down = std::pow (2.0, -octaves / 2.0), up = std::pow (2.0, octaves / 2.0);
    std::vector<float> out (dB);
    for (int i = 1; i < n; ++i)
    {
        const int lo = juce::jlimit (1, n - 1, (int) (i * down));
        const int hi = juce::jlimit (1, n - 1, (int) (i * up));
        if (hi > lo)
            out[(size_t) i] = (float) (10.0 * std::log10 ((P[(size_t) hi + 1] - P[(size_t) lo]) / (hi - lo + 1) + 1e-20));
    }
    out[0] = out[1];
    dB = std::move (out);
}

void SweepPanel::makeDisplayCurves (SweepResult& r) const
{
    r.displayMagDb = r.magDb;
    r.displayPhaseDeg = r.phaseDeg;

    if (phaseModeChoice.getSelectedId() == 2)
    {
        removeArrivalPhase (r.displayPhaseDeg, r.sampleRate, -r.peakMs);
        smoothMagnitude (r.displayMagDb, std::max (smoothingFraction, 0.0f));
        return;
    }

    if (smoothingFraction > 0.0f)
    {
        smoothMagnitude (r.displayMagDb, smoothingFraction);
        smoothPhase (r.displayPhaseDeg, r.sampleRate, smoothingFraction, nullptr);
    }
}

void SweepPanel::updateDisplayCurves()
{
    for (auto& [id, r] : results)
        makeDisplayCurves (r);
}

//==============================================================================
// Measurement

void SweepPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    // A device that reports no usable rate keeps the last one: every time
    // and frequency of the analysis divides by it.
    if (const double rate = device->getCurrentSampleRate(); std::isfinite (rate) && rate > 0.0)
        sampleRate = rate;
    outputLatency = device->getOutputLatencyInSamples();
    inputLatency = device->getInputLatencyInSamples();
}

void SweepPanel::startMeasurement (const juce::String& channelId)
{
    // A finished recording waiting for its analysis must not be overwritten.
    if (running.load() || analysisPending.load())
        return;

    // A device that vanished is named, not blamed on the output choice; it
    // is opened again first when it is back.
    if (engine.getLostDeviceName().isNotEmpty() && ! engine.ensureDevice())
    {
        if (sequenceRunning)
            stopSequence();
        setStatus (AudioEngine::missingText (engine.getLostDeviceName()));
        return;
    }

    // An output the open device does not have would record plain noise.
    if (auto* device = engine.deviceManager.getCurrentAudioDevice())
    {
        const int o = outputIndex.load();
        if (o >= device->getActiveOutputChannels().countNumberOfSetBits())
        {
            if (sequenceRunning)
                stopSequence();
            setStatus (u ("장치에 출력 ") + juce::String (o + 1) + u ("번이 없습니다 — 출력 선택을 확인하세요."));
            return;
        }
    }

    currentChannelId = channelId;
    if (channelId != averagingId)
    {
        accumulator.clear();
        repeatsDone = 0;
        clippedAny = false;
        averagingId = channelId;
    }

    const int lengthMs = lengthMsFor (lengthChoice.getSelectedId());
    auto sweep = makeExpSweep (sampleRate, lengthMs, 20.0, 20000.0);
    sweepSamples = std::move (sweep.sweep);
    inverseFilter = std::move (sweep.inverseFilter);

    const auto timing = sweepTiming (sampleRate, lengthMs);
    prerollSamples = timing.prerollSamples;
    recordLength = timing.recordLength;
    recording.assign ((size_t) std::max (recordLength, 0), 0.0f);

    writePos.store (0);
    peak.store (0.0f);
    playPos = 0;
    playing.store (true);
    running.store (true);

    inputWatchdog.arm ((double) recordLength / sampleRate);
    engine.deviceManager.addAudioCallback (this);

    if (channelId != loopbackChannelId)
    {
        carPlan->setMeasuring (channelId);
        channelCards->setMeasuring (channelId);
        irLanes->setProgress (channelId, 0.0f, {});
    }

    progressTicker.restart();

    if (! sequenceRunning)
        setStatus (channelId == loopbackChannelId ? u ("루프백 보정 측정 중...") : u ("측정 중: ") + displayName (channelId));
}

void SweepPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                   int numOutputs, int numSamples,
                                                   const juce::AudioIODeviceCallbackContext&)
{
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    if (! running.load())
        return;

    if (playing.load())
    {
        const int o = outputIndex.load();
        const int end = prerollSamples + (int) sweepSamples.size();
        for (int i = 0; i < numSamples; ++i)
        {
            if (playPos >= end)
                break;
            if (playPos >= prerollSamples)
            {
                const float v = sweepSamples[(size_t) (playPos - prerollSamples)] * 0.7f;
                if (o < 0)
                {
                    for (int c = 0; c < numOutputs; ++c)
                        if (outputs[c] != nullptr)
                            outputs[c][i] = v;
                }
                else if (o < numOutputs && outputs[o] != nullptr)
                    outputs[o][i] = v;
            }
            ++playPos;
        }
        if (playPos >= end)
            playing.store (false);
    }

    if (numInputs <= 0)
        return;
    const int c = juce::jlimit (0, numInputs - 1, engine.micInputChannel.load());
    if (inputs[c] == nullptr)
        return;
    inputWatchdog.blockArrived();

    const int pos = writePos.load();
    const int n = std::min (recordLength - pos, numSamples);
    if (n > 0)
    {
        std::copy (inputs[c], inputs[c] + n, recording.begin() + pos);
        const auto range = juce::FloatVectorOperations::findMinAndMax (inputs[c], n);
        const float blockPeak = std::max (range.getEnd(), -range.getStart());
        if (blockPeak > peak.load())
            peak.store (blockPeak);
        writePos.store (pos + n);
    }

    if (writePos.load() < recordLength || playing.load())
        return;

    // The recording is complete: hand it to the message thread with the id it
    // belongs to. Until it is analysed, no new sweep may start.
    analysisPending.store (true);
    running.store (false);
    engine.deviceManager.removeAudioCallback (this);

    juce::Component::SafePointer<SweepPanel> safe (this);
    juce::MessageManager::callAsync ([safe, id = currentChannelId]
    {
        if (safe != nullptr)
            safe->processResult (id);
    });
}

void SweepPanel::clearMeasuringMarks()
{
    // The sweep is over: its progress line no longer says anything true.
    progressLabel.setText ({}, juce::dontSendNotification);
    carPlan->setMeasuring ({});
    channelCards->setMeasuring ({});
    irLanes->setProgress ({}, 0.0f, {});
}

float SweepPanel::sweepProgress() const
{
    if (sweepSamples.empty())
        return 0.0f;
    const float p = (float) (writePos.load() - prerollSamples) / (float) sweepSamples.size();
    return juce::jlimit (0.0f, 1.0f, p);
}

void SweepPanel::processResult (const juce::String& channelId)
{
    analysisPending.store (false);

    const auto available = (size_t) std::min (std::max (writePos.load(), 0), (int) recording.size());
    std::vector<float> local (recording.begin(), recording.begin() + (std::ptrdiff_t) available);

    clearMeasuringMarks();

    auto incomplete = [this]
    {
        if (sequenceRunning)
        {
            stopSequence();
            setStatus (u ("녹음이 끝까지 되지 않아 연속 측정을 멈췄습니다. 장치 연결을 확인하세요."));
        }
    };

    if (local.size() < sweepSamples.size() + (size_t) prerollSamples)
    {
        incomplete();
        return;
    }

    bool clipped = isOverloaded (peak.load());
    const int repeats = repeatsFor (averageChoice.getSelectedId());

    if (repeats > 1 && channelId != loopbackChannelId)
    {
        if (accumulator.size() != local.size())
        {
            accumulator.assign (local.size(), 0.0f);
            repeatsDone = 0;
            clippedAny = false;
        }
        juce::FloatVectorOperations::add (accumulator.data(), local.data(), (int) local.size());
        clippedAny = clippedAny || clipped;
        ++repeatsDone;

        if (repeatsDone < repeats)
        {
            setStatus (u ("평균 측정 ") + juce::String (repeatsDone + 1) + " / " + juce::String (repeats));
            juce::Component::SafePointer<SweepPanel> safe (this);
            juce::Timer::callAfterDelay (350, [safe, id = channelId]
            {
                if (safe != nullptr && safe->averagingId == id)
                    safe->startMeasurement (id);
            });
            return;
        }

        juce::FloatVectorOperations::multiply (accumulator.data(), 1.0f / (float) repeats, (int) accumulator.size());
        std::swap (local, accumulator);
        clipped = clippedAny;
        accumulator.clear();
        repeatsDone = 0;
        averagingId.clear();
    }

    const float peakLevel = peak.load();
    const bool isLoopback = channelId == loopbackChannelId;

    ExpSweep sweep;
    sweep.sweep = sweepSamples;
    sweep.inverseFilter = inverseFilter;
    sweep.sampleRate = sampleRate;
    const auto a = analyseSweep (local, sweep, prerollSamples, peakLevel, ! isLoopback, &MicCalibration::instance());

    if (a.noArrival)
    {
        noSignalFrom (channelId);
        return;
    }

    if (! a.valid)
    {
        incomplete();
        return;
    }

    auto* device = engine.deviceManager.getCurrentAudioDevice();
    const juce::String deviceName = device != nullptr ? device->getName() : juce::String();

    if (isLoopback)
    {
        loopbackLatencyMs = (float) a.rawArrivalMs;
        loopbackCalibrated = true;
        loopbackSampleRate = sampleRate;
        loopbackDeviceName = deviceName;

        auto text = u ("루프백 보정됨 · ") + juce::String (loopbackLatencyMs, 3) + " ms";
        if (clipped)
            text << u (" — 입력 과부하, 입력 게인을 낮추고 다시 보정하세요");
        loopbackLabel.setText (text, juce::dontSendNotification);
        setStatus (u ("루프백 보정 완료: ") + juce::String (loopbackLatencyMs, 3) + " ms");
        recorrectResults (deviceName);
        return;
    }

    SweepResult r;
    r.sampleRate = sampleRate;
    r.ir = a.ir;
    r.polarityPositive = a.polarityPositive;
    r.sharpness = a.sharpness;

    const bool loopbackApplies = loopbackCalibrated && std::abs (loopbackSampleRate - sampleRate) < 0.5
                                 && deviceName == loopbackDeviceName;
    const double latencyMs = loopbackApplies ? (double) loopbackLatencyMs
                                             : (inputLatency + outputLatency) * 1000.0 / sampleRate;

    r.delayMs = (float) (a.rawArrivalMs - latencyMs);
    r.loopbackApplied = loopbackApplies;
    r.correction = { true, (float) latencyMs };
    r.measuredHere = true;
    r.deviceName = deviceName;
    r.snrDb = a.snrDb;
    r.clipped = clipped;
    r.peakMs = a.peakMs;
    r.magDb = a.magDb;
    r.phaseDeg = a.phaseDeg;
    makeDisplayCurves (r);

    results[channelId] = r;
    noSignalIds.erase (channelId);
    newestId = channelId;

    if (! r.clipped && baseline.count (channelId) == 0)
        baseline[channelId] = toMeasurement (channelId, r);

    selectedChannelId = channelId;
    rebuildCharts();
    computeRelativeDelays();
    refreshViews();

    const auto name = displayName (channelId);

    juce::String advice;
    if (a.tooLow)
        advice << u (" · 출력이 작습니다: 약 +") << juce::String ((double) a.raiseDb) << u (" dB 올리세요");

    int worst = -1;
    for (int b = 0; b < (int) a.bandSnr.size(); ++b)
        if (a.bandSnr[(size_t) b] < 15.0f && (worst < 0 || a.bandSnr[(size_t) b] < a.bandSnr[(size_t) worst]))
            worst = b;
    if (worst >= 0)
        advice << " · " << juce::String ((int) snrBandCentres()[(size_t) worst]) << u (" Hz 대역 소음 큼 (SNR ")
               << juce::String ((double) a.bandSnr[(size_t) worst]) << u (" dB) — 평균 횟수를 늘리거나 공조·엔진을 끄세요");

    if (clipped)
        setStatus (name + ": " + u ("입력 과부하 — 마이크 게인이나 출력 볼륨을 낮추세요"));
    else
        setStatus (name + u (" 완료 (") + juce::String (r.delayMs, 2) + " ms)" + advice);

    if (onMeasured)
        onMeasured (r.ir, r.sampleRate, r.displayMagDb, r.displayPhaseDeg);

    advanceSequence();
}

void SweepPanel::advanceSequence()
{
    if (! sequenceRunning)
        return;
    ++sequenceIndex;
    juce::Component::SafePointer<SweepPanel> safe (this);
    juce::Timer::callAfterDelay (450, [safe]
    {
        if (safe != nullptr && safe->sequenceRunning && ! safe->running.load())
            safe->sequenceStep (false);
    });
}

void SweepPanel::recorrectResults (const juce::String& deviceName)
{
    // Results measured here on the calibrated device at its rate take the new
    // latency: their raw arrival is the delay plus the latency they had.
    // Others keep theirs and, unless it is the newest result's, count as
    // measured in another way (see delayFrame).
    const DelayCorrection now { true, loopbackLatencyMs };
    for (auto& [id, r] : results)
    {
        if (! r.measuredHere || r.deviceName != deviceName || std::abs (r.sampleRate - loopbackSampleRate) >= 0.5
            || ! r.correction.known)
            continue;
        r.delayMs += r.correction.latencyMs - loopbackLatencyMs;
        r.correction = now;
        r.loopbackApplied = true;
    }

    rebuildCharts();
    computeRelativeDelays();
    refreshViews();
}

DelayCorrection SweepPanel::delayFrame() const
{
    std::vector<DelayCorrection> all;
    int newest = -1;
    for (auto& [id, r] : results)
    {
        if (id == newestId)
            newest = (int) all.size();
        all.push_back (r.correction);
    }
    return delayGroup (all, newest);
}

void SweepPanel::noSignalFrom (const juce::String& channelId)
{
    // Nothing came back: the earlier result, the baseline and a loopback
    // calibration stay as they were.
    const int o = outputIndex.load();
    const auto output = o < 0 ? u ("모든 출력") : u ("출력 ") + juce::String (o + 1);

    if (channelId == loopbackChannelId)
    {
        setStatus (u ("루프백 보정 실패: ") + output + u ("에서 입력으로 돌아온 신호가 없습니다 — 출력과 입력을 직접 연결했는지 확인하세요."));
        return;
    }

    noSignalIds.insert (channelId);
    setStatus (displayName (channelId) + ": " + output + u ("에서 돌아온 신호가 없습니다 — 라우팅, 앰프, 출력 레벨을 확인하세요."));
    refreshViews();
    advanceSequence();
}

void SweepPanel::stopMeasurement()
{
    const bool wasRunning = running.load();
    averagingId.clear();
    accumulator.clear();
    repeatsDone = 0;

    running.store (false);
    playing.store (false);
    // Removing waits for a callback in progress, so playPos is ours afterwards.
    engine.deviceManager.removeAudioCallback (this);
    playPos = 0;

    clearMeasuringMarks();
    if (wasRunning)
        setStatus (u ("중지됨"));
}

void SweepPanel::stopActivity()
{
    stopSequence();
    stopMeasurement();
}

bool SweepPanel::deviceInterrupted (const juce::String& reason)
{
    // A repeat waiting for its turn counts as running; a finished recording
    // waiting for its analysis is complete and still analysed.
    return stopForDevice (running.load() || sequenceRunning || repeatsDone > 0, &statusLabel, reason);
}

void SweepPanel::measureChannel (const juce::String& channelId)
{
    outputIndex.exchange (outputFor (channelId));
    startMeasurement (channelId);
}

int SweepPanel::outputFor (const juce::String& channelId) const
{
    if (auto it = outputAssignments.find (channelId); it != outputAssignments.end())
        return it->second;
    const int k = outputChoice.getSelectedId();
    return k > 1 ? k - 2 : -1;
}

void SweepPanel::startSequence()
{
    if (running.load() || sequenceRunning)
        return;

    if (analysisPending.load())
    {
        // A finished recording waits for its analysis, which would count as
        // the sequence's first step: the sequence starts right after it.
        sequenceQueued = true;
        juce::Component::SafePointer<SweepPanel> safe (this);
        juce::MessageManager::callAsync ([safe]
        {
            if (safe != nullptr && safe->sequenceQueued)
            {
                safe->sequenceQueued = false;
                safe->startSequence();
            }
        });
        return;
    }
    sequenceQueued = false;

    // Nor may a single sweep's waiting repeat run into the sequence.
    averagingId.clear();
    accumulator.clear();
    repeatsDone = 0;

    sequenceQueue.clear();
    for (auto& c : channelList)
        if (enabledIds.count (c.id) > 0)
            sequenceQueue.push_back (c.id);

    if (sequenceQueue.empty())
    {
        setStatus (u ("켜진 채널이 없습니다. 채널 구성에서 측정할 채널을 켜세요."));
        return;
    }

    sequenceRunning = true;
    sequenceWaiting = false;
    sequenceIndex = 0;
    dspCard->setShown (false);
    irLanes->setMode (false);
    stopButton.setVisible (true);
    resized();
    sequenceStep (false);
}

void SweepPanel::sequenceStep (bool continuing)
{
    if (! sequenceRunning)
        return;

    if (sequenceIndex >= (int) sequenceQueue.size())
    {
        finishSequence();
        return;
    }

    const auto id = sequenceQueue[(size_t) sequenceIndex];
    const auto name = displayName (id);

    if (continuing || outputAssignments.count (id) > 0 || sequenceQueue.size() < 2)
    {
        sequenceButton.setButtonText (u ("측정 중지"));
        styleStopButton (sequenceButton);
        setStatus (u ("연속 측정 ") + juce::String (sequenceIndex + 1) + " / " + juce::String ((int) sequenceQueue.size())
                   + " : " + name);
        outputIndex.exchange (outputFor (id));
        startMeasurement (id);
        return;
    }

    sequenceWaiting = true;
    sequenceButton.setButtonText (u ("계속 — ") + name);
    stylePrimaryButton (sequenceButton);
    setStatus (u ("DSP에서 ") + name + u ("만 소리 나게 한 뒤 '계속'을 누르세요. 카드를 오른쪽 클릭해 출력 번호를 지정하면 다음부터 멈추지 않습니다."));
}

void SweepPanel::finishSequence()
{
    sequenceRunning = false;
    sequenceWaiting = false;
    sequenceButton.setButtonText (u ("전 채널 연속 측정"));
    stylePrimaryButton (sequenceButton);
    stopButton.setVisible (false);
    refreshViews();

    if (! results.empty())
    {
        dspCard->setShown (true);
        dspCard->setVisible (view == 1);
        irLanes->setMode (true);
    }
    juce::StringArray silent;
    for (auto& id : sequenceQueue)
        if (noSignalIds.count (id) > 0)
            silent.add (displayName (id));
    setStatus (u ("전 채널 측정 완료 — 오른쪽 아래 DSP 입력값을 확인하세요.")
               + (silent.isEmpty() ? juce::String() : u (" 신호 없음: ") + silent.joinIntoString (", ")));
}

void SweepPanel::stopSequence()
{
    sequenceQueued = false;
    const bool wasRunning = sequenceRunning;
    sequenceRunning = false;
    sequenceWaiting = false;
    sequenceButton.setButtonText (u ("전 채널 연속 측정"));
    stylePrimaryButton (sequenceButton);
    stopButton.setVisible (false);

    if (wasRunning)
    {
        resized();
        setStatus (u ("연속 측정을 멈췄습니다."));
    }
}

void SweepPanel::sequenceButtonClicked()
{
    if (sequenceWaiting)
    {
        sequenceWaiting = false;
        sequenceStep (true);
    }
    else if (! running.load() && ! sequenceRunning)
        startSequence();
    else
        stopButtonClicked();
}

void SweepPanel::stopButtonClicked()
{
    stopSequence();
    stopMeasurement();
    refreshViews();
}

//==============================================================================
// Channel card menu

juce::PopupMenu SweepPanel::buildCardMenu (const juce::String& channelId) const
{
    juce::PopupMenu menu;
    menu.addItem (1, u ("이 채널 측정"), ! busy());

    const auto assigned = outputAssignments.find (channelId);
    juce::PopupMenu outputs;
    outputs.addItem (100, u ("상단 출력 설정 따름"), true, assigned == outputAssignments.end());
    for (int k = 0; k < 8; ++k)
        outputs.addItem (101 + k, "Out " + juce::String (k + 1), true,
                         assigned != outputAssignments.end() && assigned->second == k);
    menu.addSubMenu (u ("출력 지정 (연속 측정 자동 진행)"), outputs);

    if (auto it = results.find (channelId); it != results.end())
        menu.addItem (2, it->second.shown ? u ("그래프에서 숨기기") : u ("그래프에 표시"));

    menu.addItem (3, u ("그래프 색 바꾸기..."));
    return menu;
}

void SweepPanel::showCardMenu (const juce::String& channelId)
{
    const auto mouse = juce::Desktop::getMousePosition();
    juce::Component::SafePointer<SweepPanel> safe (this);
    buildCardMenu (channelId).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ mouse.x, mouse.y, 1, 1 }),
                                             [safe, id = channelId] (int result)
                                             {
                                                 if (safe != nullptr)
                                                     safe->cardMenuResult (id, result);
                                             });
}

void SweepPanel::cardMenuResult (const juce::String& channelId, int result)
{
    if (result == 0)
        return;

    if (result == 1)
    {
        // The menu was built before: the page may have become busy since.
        if (! busy())
            measureChannel (channelId);
    }
    else if (result == 100)
        outputAssignments.erase (channelId);
    else if (result >= 101 && result <= 108)
        outputAssignments[channelId] = result - 101;
    else if (result == 2)
    {
        if (auto it = results.find (channelId); it != results.end())
        {
            it->second.shown = ! it->second.shown;
            for (auto* chart : { impulseChart.get(), magnitudeChart.get(), phaseChart.get() })
                chart->setTraceVisible (channelId, it->second.shown);
        }
    }
    else if (result == 3)
        openColourCallout (channelId);

    refreshViews();
}

void SweepPanel::openColourCallout (const juce::String& channelId)
{
    colourTargetId = channelId;
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop
                                                                | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setCurrentColour (juce::Colour (colourFor (channelId)), juce::dontSendNotification);
    selector->setSize (260, 300);
    selector->addChangeListener (this);
    colourSelector = selector.get();

    const auto mouse = juce::Desktop::getMousePosition();
    juce::CallOutBox::launchAsynchronously (std::move (selector), { mouse.x, mouse.y, 1, 1 }, nullptr);
}

//==============================================================================
// Relative delays, table and charts

void SweepPanel::computeRelativeDelays()
{
    tableModel->rows.clear();
    const auto remembered = referenceId;

    referenceChoice.clear (juce::dontSendNotification);
    referenceChoice.addItem (u ("자동 (가장 빠른 채널)"), 1);
    referenceIds.clear();
    int n = 0;
    for (auto& [id, r] : results)
    {
        const auto name = displayName (id);
        if (name.isNotEmpty())
            referenceChoice.addItem (name, n + 2);
        referenceIds.push_back (id);
        ++n;
    }

    const auto found = std::find (referenceIds.begin(), referenceIds.end(), remembered);
    if (remembered.isNotEmpty() && found != referenceIds.end())
        referenceChoice.setSelectedId ((int) (found - referenceIds.begin()) + 2, juce::dontSendNotification);
    else
    {
        referenceChoice.setSelectedId (1, juce::dontSendNotification);
        referenceId.clear();
    }

    if (results.empty())
    {
        adviceLabel.setText ({}, juce::dontSendNotification);
        resultsTable.updateContent();
        return;
    }

    // Only delays corrected alike compare; the others wait for a new sweep.
    const auto frame = delayFrame();
    auto comparable = [&frame] (const SweepResult& r) { return r.correction.matches (frame); };

    juce::String refId = referenceId;
    if (refId.isEmpty() || ! comparable (results[refId]))
    {
        refId.clear();
        float smallest = 1e9f;
        for (auto& [id, r] : results)
            if (comparable (r) && r.delayMs < smallest)
            {
                smallest = r.delayMs;
                refId = id;
            }
    }
    const float refDelay = results.count (refId) > 0 ? results[refId].delayMs : 0.0f;

    float furthest = -1e9f;
    juce::String furthestId;
    for (auto& [id, r] : results)
        if (comparable (r) && r.delayMs > furthest)
        {
            furthest = r.delayMs;
            furthestId = id;
        }

    juce::String advice;
    for (auto& [id, r] : results)
    {
        TableModel::Row row;
        row.id = id;
        row.name = displayName (id);
        row.arrival = juce::String (r.delayMs, 2) + "ms";
        const float rel = r.delayMs - refDelay;
        row.isReference = id == refId;
        row.relative = row.isReference ? u ("기준") : (rel >= 0.0f ? "+" : "") + juce::String (rel, 2) + "ms";
        if (! comparable (r))
            row.relative = u ("재측정");
        row.snr = juce::String (r.snrDb, 1);
        row.colour = colourFor (id);
        row.polarityPositive = r.polarityPositive;
        row.clipped = r.clipped;
        row.polarityCertain = r.sharpness > 0.25f;
        row.polarity = row.polarityCertain ? (row.polarityPositive ? u ("정상") : u ("역상")) : u ("판정 불가");
        tableModel->rows.push_back (row);

        const float add = furthest - r.delayMs;
        if (comparable (r) && add > 0.1f)
            advice << row.name << ": add +" << juce::String (add, 2) << "ms DSP delay\n";
    }

    if (advice.isNotEmpty())
        advice << "(" << displayName (furthestId) << " is furthest -- leave it at 0ms)";

    adviceLabel.setText (advice.trimEnd(), juce::dontSendNotification);
    resultsTable.updateContent();
    resultsTable.repaint();
}

void SweepPanel::rebuildCharts()
{
    impulseChart->clearTraces();
    magnitudeChart->clearTraces();
    phaseChart->clearTraces();

    const float o = (float) offsetSlider.getValue();
    float lo = 0.0f, hi = 0.0f;
    bool anyShown = false;

    for (auto& [id, r] : results)
    {
        const auto colour = colourFor (id);
        const auto name = displayName (id);
        const double fs = usableRate (r.sampleRate);

        if (! r.ir.empty())
        {
            SweepChart::Trace t { {}, {}, colour, name, r.shown };
            const int p = largestMagnitudeIndex (r.ir);
            t.x.resize (r.ir.size());
            for (size_t i = 0; i < r.ir.size(); ++i)
                t.x[i] = (float) (((double) i - p) * 1000.0 / fs) + (r.delayMs - o);
            t.y = r.ir;
            impulseChart->setTrace (id, t);
        }

        const auto n = r.displayMagDb.size();
        const double step = (fs / 2.0) / (double) std::max ((int) n - 1, 1);
        if (n > 1)
        {
            SweepChart::Trace t { {}, {}, colour, name, r.shown };
            for (size_t i = 1; i < n; ++i)
            {
                t.x.push_back ((float) (i * step));
                t.y.push_back (r.displayMagDb[i]);
            }
            magnitudeChart->setTrace (id, t);
        }

        if (r.displayPhaseDeg.size() > 1)
        {
            SweepChart::Trace t { {}, {}, colour, name, r.shown };
            for (size_t i = 1; i < r.displayPhaseDeg.size(); ++i)
            {
                t.x.push_back ((float) (i * step));
                t.y.push_back (r.displayPhaseDeg[i]);
            }
            phaseChart->setTrace (id, t);
        }

        if (r.shown)
        {
            const float at = r.delayMs - o;
            lo = anyShown ? std::min (lo, at) : at;
            hi = anyShown ? std::max (hi, at) : at;
            anyShown = true;
        }
    }

    if (anyShown)
        impulseChart->showTimeRange (lo, hi);
}

//==============================================================================
// Views

void SweepPanel::refreshViews()
{
    if (irLanes == nullptr)
        return;

    const float o = (float) offsetSlider.getValue();

    std::vector<const ChannelEntry*> enabled;
    for (auto& c : channelList)
        if (enabledIds.count (c.id) > 0)
            enabled.push_back (&c);

    // The delays to add count from the latest enabled arrival among the
    // delays corrected alike.
    const auto frame = delayFrame();
    float latest = -1e9f;
    for (auto* c : enabled)
        if (auto it = results.find (c->id); it != results.end() && it->second.correction.matches (frame))
            latest = std::max (latest, it->second.delayMs);

    const bool loopbackValid = loopbackCalibrated && std::abs (loopbackSampleRate - sampleRate) < 0.5;
    const auto& catalogue = ChannelCatalogue::instance();

    std::vector<IRLanes::Lane> lanes;
    std::vector<CarPlanView::Speaker> speakers;
    std::vector<ChannelCards::Card> cards;
    std::vector<DspValuesCard::Row> rows;
    lanes.reserve (enabled.size());
    speakers.reserve (enabled.size());
    cards.reserve (enabled.size());

    for (auto* c : enabled)
    {
        const auto it = results.find (c->id);
        const SweepResult* r = it != results.end() ? &it->second : nullptr;
        const bool has = r != nullptr;
        const bool uncertain = has && r->sharpness <= 0.25f;
        const bool inverted = has && ! uncertain && ! r->polarityPositive;
        const bool clipped = has && r->clipped;
        const bool stale = has && ! r->correction.matches (frame);   // corrected with another latency
        const float add = has && ! stale ? std::max (0.0f, latest - r->delayMs) : 0.0f;
        const auto addText = "+" + juce::String (add, 2);
        // A distance needs the loopback latency in the result itself: the
        // driver's latency figure is no measure of the time of flight.
        const bool distance = has && r->loopbackApplied && loopbackValid && r->delayMs > 0.0f && r->delayMs < 20.0f;

        IRLanes::Lane lane;
        lane.id = c->id;
        lane.name = c->name;
        if (has)
        {
            lane.ir = r->ir;
            lane.sampleRate = r->sampleRate;
            lane.peakIndex = r->ir.size() < 2 ? 0 : largestMagnitudeIndex (r->ir);
            lane.arrivalMs = r->delayMs - o;
        }
        lane.delayToAddMs = add;
        lane.stale = stale;
        lane.hasResult = has;
        lane.inverted = inverted;
        lane.uncertain = uncertain;
        lane.clipped = clipped;
        lane.hidden = has && ! r->shown;
        lanes.push_back (std::move (lane));

        CarPlanView::Speaker sp;
        sp.id = c->id;
        if (auto* def = catalogue.find (c->id))
        {
            sp.label = speakerShortLabel (*def);
            sp.driverType = def->driverType;
            sp.side = def->side;
            sp.group = def->group;
        }
        else
            sp.label = c->name;
        sp.state = ! has ? 0 : (uncertain || clipped || stale) ? 4 : inverted ? 3 : 2;
        if (has && ! clipped && ! stale)
            sp.valueText = addText;
        speakers.push_back (std::move (sp));

        ChannelCards::Card card;
        card.id = c->id;
        card.name = c->name;
        card.state = ! has ? 0 : clipped ? 5 : inverted ? 3 : uncertain ? 4 : 2;
        card.valueText = ! has ? juce::String ("- ms") : clipped ? u ("재측정") : addText + " ms";
        card.detailText = ! has ? u ("누르면 측정") : "SNR " + juce::String ((int) std::nearbyint (r->snrDb)) + " dB";
        if (stale && ! clipped)
        {
            card.valueText = u ("재측정");
            card.detailText = u ("지연 보정 다름");
        }
        if (noSignalIds.count (c->id) > 0)
            card.detailText = u ("신호 없음");
        if (distance)
            card.distanceText = u ("≈") + juce::String (r->delayMs * 0.343, 2) + " m";
        if (auto a = outputAssignments.find (c->id); a != outputAssignments.end())
            card.outputText = "Out " + juce::String (a->second + 1);
        card.hidden = has && ! r->shown;
        cards.push_back (std::move (card));

        if (has)
        {
            DspValuesCard::Row row;
            row.channel = c->name;
            row.polarity = uncertain ? u ("판정 불가") : inverted ? u ("극성 반전") : u ("정상");
            row.delay = clipped || stale ? u ("재측정 필요") : addText + " ms";
            row.attention = inverted || uncertain || clipped || stale;
            rows.push_back (std::move (row));
        }
    }

    irLanes->setLanes (std::move (lanes));
    carPlan->setSpeakers (std::move (speakers));
    channelCards->setCards (std::move (cards));
    dspCard->setRows (std::move (rows));

    if (selectedChannelId.isNotEmpty() && results.count (selectedChannelId) == 0)
        selectedChannelId.clear();

    refreshGauges();
    resized();
    repaint();
}

void SweepPanel::refreshGauges()
{
    auto it = results.find (selectedChannelId);
    if (selectedChannelId.isEmpty() || it == results.end())
    {
        snrGauge.clear();
        sharpnessGauge.clear();
        repaint (gaugeArea);
        return;
    }

    const auto& r = it->second;
    if (r.clipped)
        snrGauge.setValue (1.0f, u ("과부하"), bad);
    else
        snrGauge.setValue (r.snrDb / 50.0f, juce::String ((int) std::nearbyint (r.snrDb)) + " dB",
                           r.snrDb > 15.0f ? good : (r.snrDb > 5.0f ? warning : bad));

    if (r.sharpness < 0.0f)
        sharpnessGauge.setValue (0.0f, "0%", bad);
    else
    {
        const float c = std::min (r.sharpness, 1.0f);
        sharpnessGauge.setValue (c, juce::String ((int) std::nearbyint (c * 100.0f)) + "%",
                                 c > 0.5f ? good : (c > 0.25f ? warning : bad));
    }
    repaint (gaugeArea);
}

void SweepPanel::timerCallback()
{
    if (! running.load())
        return;

    if (inputWatchdog.expired())
    {
        // No device, no microphone input, or a capture that stopped: the
        // results so far stay.
        stopSequence();
        stopMeasurement();
        setStatus (u ("마이크 입력이 들어오지 않아 측정을 멈췄습니다 — 오디오 장치와 입력 연결을 확인하세요."));
        refreshViews();
        return;
    }
    progressLabel.setText (currentChannelId == loopbackChannelId ? u ("루프백 보정 중 (출력을 입력에 직접 연결)")
                                                                 : u ("측정 중: ") + displayName (currentChannelId),
                           juce::dontSendNotification);
}

juce::String SweepPanel::sweepFrequencyText (float progress)
{
    if (! (progress > 0.0f))
        return u ("준비");
    const double f = 20.0 * std::pow (1000.0, (double) std::min (progress, 1.0f));
    return f < 1000.0 ? juce::String ((int) f) + " Hz" : juce::String (f / 1000.0, 1) + " kHz";
}

bool SweepPanel::progressStep()
{
    if (! running.load())
        return false;

    const float p = sweepProgress();
    if (currentChannelId == loopbackChannelId)
        return true;

    irLanes->setProgress (currentChannelId, p, displayName (currentChannelId) + u (" 스윕 ") + sweepFrequencyText (p));
    channelCards->setProgress (p);
    return true;
}

void SweepPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr || colourTargetId.isEmpty())
        return;
    cardColours[colourTargetId] = selector->getCurrentColour().withAlpha ((juce::uint8) 0xff).getARGB();
    rebuildCharts();
    computeRelativeDelays();
}

void SweepPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds();

    auto top = area.removeFromTop (std::min (H, 44));
    auto row = top;
    sequenceButton.setBounds (row.removeFromLeft (196));
    row.removeFromLeft (8);
    if (stopButton.isVisible())
    {
        stopButton.setBounds (row.removeFromLeft (72));
        row.removeFromLeft (8);
    }
    loopbackButton.setBounds (row.removeFromLeft (168));
    row.removeFromLeft (8);
    lengthChoice.setBounds (row.removeFromLeft (96));
    row.removeFromLeft (4);
    averageChoice.setBounds (row.removeFromLeft (108));
    row.removeFromLeft (4);
    outputChoice.setBounds (row.removeFromLeft (108));
    row.removeFromLeft (4);
    smoothingChoice.setBounds (row.removeFromLeft (104));
    row.removeFromLeft (8);

    // The view tabs and "초기화" keep their widths: where the row has no room
    // left for them they take a row of their own, right-aligned, below it.
    constexpr int tabsWidth = 76 + 8 + 72 + 2 + 104 + 2 + 72 + 2 + 72;
    if (row.getWidth() < tabsWidth)
    {
        area.removeFromTop (4);
        row = area.removeFromTop (std::min (area.getHeight(), 40)).removeFromRight (std::min (W, tabsWidth));
    }

    resetButton.setBounds (row.removeFromRight (76));
    row.removeFromRight (8);
    viewTabs[3].setBounds (row.removeFromRight (72));
    row.removeFromRight (2);
    viewTabs[2].setBounds (row.removeFromRight (104));
    row.removeFromRight (2);
    viewTabs[1].setBounds (row.removeFromRight (72));
    row.removeFromRight (2);
    viewTabs[0].setBounds (row.removeFromRight (72));

    area.removeFromTop (4);
    auto status = area.removeFromTop (20);
    statusLabel.setBounds (status.removeFromLeft (W / 2));
    loopbackLabel.setBounds (status.removeFromLeft (status.getWidth() * 2 / 3));
    progressLabel.setBounds (status);

    area.removeFromTop (4);
    cardsViewport.setBounds (area.removeFromBottom (std::min (area.getHeight(), 150)));
    area.removeFromBottom (12);
    {
        const int vw = cardsViewport.getWidth();
        const int cw = channelCards->minimumWidth (W);
        const int ch = cardsViewport.getHeight() - (cw > vw ? 8 : 0);
        channelCards->setSize (cw, std::max (0, ch));
    }

    auto middle = area;
    const int d = middle.getHeight();
    const int D = std::min (W, juce::jlimit (300, 390, W / 3));
    auto column = middle.removeFromRight (D);
    gaugeArea = column.removeFromBottom (std::min (d, 150));
    column.removeFromBottom (12);
    planArea = column;
    carPlan->setBounds (planArea);

    {
        const int gw = std::min ((D - 24) / 2, 150);
        const int gh = std::max (0, gaugeArea.getHeight() - 34);
        const int x0 = gaugeArea.getCentreX() - gw;
        snrGauge.setBounds (x0, gaugeArea.getY() + 26, std::max (gw, 0), gh);
        sharpnessGauge.setBounds (x0 + gw, gaugeArea.getY() + 26, std::max (gw, 0), gh);
    }

    middle.removeFromRight (12);
    mainArea = middle;
    auto inner = mainArea.reduced (12, 8);

    {
        // While the DSP values card is out it sits at the lower right, in a
        // column the lanes leave free, so it covers no trace, peak or value.
        const int w = std::max (0, std::min (mainArea.getWidth() - 224, 300));
        const int h = std::max (0, std::min (d - 76, dspCard->preferredHeight()));
        dspCard->setBounds (inner.getRight() - w, inner.getBottom() - 26 - h, w, h);
        irLanes->setBounds (dspCard->isShown() ? inner.withTrimmedRight (std::min (inner.getWidth(), w + 12)) : inner);
    }

    impulseChart->setBounds (inner);

    {
        auto r = inner;
        phaseModeChoice.setBounds (r.getRight() - std::min (r.getWidth(), 180), r.getY(),
                                   std::min (r.getWidth(), 180), std::min (r.getHeight(), 30));
        r.removeFromTop (std::min (r.getHeight(), 30));
        r.removeFromTop (4);
        magnitudeChart->setBounds (r.removeFromTop (std::max (0, (r.getHeight() - 4) / 2)));
        r.removeFromTop (4);
        phaseChart->setBounds (r);
    }

    {
        auto r = inner;
        auto controls = r.removeFromTop (std::min (r.getHeight(), 32));
        offsetLabel.setBounds (controls.removeFromLeft (96));
        offsetSlider.setBounds (controls.removeFromLeft (220));
        controls.removeFromLeft (2);
        offsetAutoButton.setBounds (controls.removeFromLeft (60));
        controls.removeFromLeft (4);
        offsetZeroButton.setBounds (controls.removeFromLeft (40));
        controls.removeFromLeft (14);
        referenceChoice.setBounds (controls.removeFromLeft (200));
        controls.removeFromLeft (14);
        showAllButton.setBounds (controls.removeFromLeft (76));
        controls.removeFromLeft (4);
        hideAllButton.setBounds (controls.removeFromLeft (76));

        r.removeFromTop (8);
        adviceLabel.setBounds (r.removeFromRight (std::min (inner.getWidth() / 3, 320)));
        r.removeFromRight (8);
        resultsTable.setBounds (r);
    }
}

void SweepPanel::paint (juce::Graphics& g)
{
    for (auto r : { mainArea, planArea, gaugeArea })
        if (r.getWidth() > 0 && r.getHeight() > 0)
            drawCardBackground (g, r.toFloat(), 16.0f);

    if (! gaugeArea.isEmpty())
    {
        juce::String caption = u ("측정 품질");
        if (selectedChannelId.isNotEmpty())
            for (auto& c : channelList)
                if (c.id == selectedChannelId)
                {
                    if (c.name.isNotEmpty())
                        caption << " · " << c.name;
                    break;
                }
        g.setColour (juce::Colour (0xff6f8094));
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.drawText (caption, juce::Rectangle<int> (gaugeArea.getX() + 16, gaugeArea.getY() + 8, gaugeArea.getWidth() - 32,
                                                   std::min (gaugeArea.getHeight() - 16, 16)),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
// Results table

int SweepPanel::TableModel::getNumRows()
{
    return (int) rows.size();
}

void SweepPanel::TableModel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    g.fillAll (juce::Colour (selected ? 0xff1a2c3eu : (row % 2 == 1 ? 0xff132231u : 0xff0d1925u)));
}

std::pair<juce::String, juce::uint32> SweepPanel::TableModel::cellText (const Row& row, int columnId)
{
    switch (columnId)
    {
        case 1: return { row.name, row.colour };
        case 2: return { row.arrival, 0xff4fd1ff };
        case 3: return { row.relative, row.isReference ? good : (row.relative.startsWith ("+") ? warning : bad) };
        case 4:
            if (row.clipped)
                return { u ("과부하"), bad };
            {
                const float v = row.snr.getFloatValue();
                return { row.snr, v > 15.0f ? good : (v > 5.0f ? warning : bad) };
            }
        case 5: return { row.polarity, ! row.polarityCertain ? warning : (row.polarityPositive ? good : bad) };
        default: return { {}, 0xffa7b5c4 };
    }
}

void SweepPanel::TableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto [text, colour] = cellText (rows[(size_t) row], columnId);
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (colour));
    g.drawText (text, 4, 0, width - 4, height, juce::Justification::centredLeft, true);
}
