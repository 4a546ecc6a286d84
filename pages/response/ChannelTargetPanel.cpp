#include "pages/response/ChannelTargetPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "core/SpectrumAnalyser.h"
#include "guide/ChannelDisplayName.h"
#include "widgets/NumberEntry.h"
#include "widgets/NumberText.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

const juce::Colour pageColour (0xff07101a);
const juce::Colour cardColour (0xff0d1925);
const juce::Colour brightColour (0xffecf1f6);
const juce::Colour mutedColour (0xff6f8094);
const juce::Colour cutColour (0xff30d158);
const juce::Colour boostColour (0xffffd60a);
const juce::Colour quietColour (0xffff453a);
constexpr float minSnrDb = 12.0f;

int take (int& left, int wanted)
{
    const int got = std::max (0, std::min (wanted, left));
    left -= got;
    return got;
}

/** Mean of the one-third-octave levels of a spectrum at count points spread
    logarithmically from fromHz to toHz (steps = count - 1). */
float meanBandLevel (const std::vector<float>& dB, double rate, float fromHz, float toHz, int count)
{
    const double delta = rate / 2.0 / (double) std::max<size_t> (dB.size() - 1, 1);
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const float f = fromHz * std::pow (toHz / fromHz, (float) i / (float) (count - 1));
        sum += bandAverageDb (dB, delta, f, 1.0f / 3.0f);
    }
    return (float) (sum / count);
}

/** Exponential average of dB spectra; a new size restarts it. */
void averageInto (std::vector<float>& avg, int& frames, const std::vector<float>& latest)
{
    if (avg.size() == latest.size() && frames > 0)
    {
        for (size_t i = 0; i < avg.size(); ++i)
            avg[i] = 0.1f * latest[i] + 0.9f * avg[i];
        ++frames;
    }
    else
    {
        avg = latest;
        frames = 1;
    }
}
} // namespace

//==============================================================================
ChannelTargetPanel::ChannelTargetPanel (AudioEngine& e)
    : engine (e)
{
    hint.setText (text ("채널을 눌러 고르세요. 두 개 이상 고르면 함께 울려서 잽니다. 고른 뒤 핑크노이즈를 재생하면 "
                        "목표에 얼마나 가까운지 점수로 나옵니다."),
                  juce::dontSendNotification);
    hint.setFont (juce::Font (16.0f));
    hint.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    content.addAndMakeVisible (hint);

    chart = std::make_unique<SpectrumDisplay>();
    chart->setDbRange (-60.0f, 15.0f);
    content.addAndMakeVisible (*chart);
    gauge = std::make_unique<HarmanGaugeComponent>();
    content.addAndMakeVisible (*gauge);

    playButton.setButtonText (text ("핑크노이즈 재생"));
    playButton.setClickingTogglesState (true);
    playButton.onClick = [this] { playClicked(); };
    content.addAndMakeVisible (playButton);

    clearButton.setButtonText (text ("선택 해제"));
    clearButton.onClick = [this] { clearSelection(); };
    content.addAndMakeVisible (clearButton);

    outputBox.addItem (text ("출력: 전체"), 1);
    for (int i = 1; i <= 8; ++i)
        outputBox.addItem (text ("출력: ") + juce::String (i), i + 1);
    outputBox.setSelectedId (1, juce::dontSendNotification);
    outputBox.onChange = [this] { outputChoiceChanged(); };
    content.addAndMakeVisible (outputBox);

    tiltCaption.setText (text ("성향"), juce::dontSendNotification);
    tiltCaption.setFont (juce::Font (12.0f));
    tiltCaption.setColour (juce::Label::textColourId, mutedColour);
    content.addAndMakeVisible (tiltCaption);

    tiltBox.addItem (text ("기본"), 1);
    tiltBox.addItem (text ("밝게 (+1dB/oct)"), 2);
    tiltBox.addItem (text ("부드럽게 (-1dB/oct)"), 3);
    tiltBox.setSelectedId (1, juce::dontSendNotification);
    tiltBox.onChange = [this]
    {
        if (! selected.empty())
        {
            const int id = tiltBox.getSelectedId();
            adjust[selectionKey()].tilt = id == 2 ? 1.0f : (id == 3 ? -1.0f : 0.0f);
        }
        refreshScore();
    };
    content.addAndMakeVisible (tiltBox);

    levelCaption.setText (text ("레벨"), juce::dontSendNotification);
    levelCaption.setFont (juce::Font (12.0f));
    levelCaption.setColour (juce::Label::textColourId, mutedColour);
    content.addAndMakeVisible (levelCaption);

    levelSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    levelSlider.setRange (-20.0, 20.0, 0.5);
    levelSlider.setValue (0.0, juce::dontSendNotification);
    levelSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 62, 28);
    levelSlider.setTextBoxIsEditable (true);
    levelSlider.setTextValueSuffix (" dB");
    NumberEntry::guardTextBox (levelSlider);
    levelSlider.onValueChange = [this]
    {
        if (! selected.empty())
            adjust[selectionKey()].level = (float) levelSlider.getValue();
        refreshScore();
    };
    content.addAndMakeVisible (levelSlider);

    infoLabel.setFont (juce::Font (12.0f));
    infoLabel.setColour (juce::Label::textColourId, mutedColour);
    content.addAndMakeVisible (infoLabel);
    statusLabel.setFont (juce::Font (16.0f));
    statusLabel.setColour (juce::Label::textColourId, mutedColour);
    content.addAndMakeVisible (statusLabel);
    averageLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    averageLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa7b5c4));
    content.addAndMakeVisible (averageLabel);

    applyButton.setButtonText (text ("이 보정을 Live EQ로"));
    applyButton.onClick = [this] { applyFixes(); };
    applyButton.setEnabled (false);
    content.addAndMakeVisible (applyButton);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    addAndMakeVisible (viewport);
}

ChannelTargetPanel::~ChannelTargetPanel()
{
    viewport.setViewedComponent (nullptr, false);
    stopTimer();
    running = false;
    if (callbackAdded)
        engine.deviceManager.removeAudioCallback (this);
    callbackAdded = false;
    chips.clear();
    groupBoxes.clear();
}

//==============================================================================
void ChannelTargetPanel::refreshMeasurements()
{
    measured = measuredProvider ? measuredProvider() : std::vector<Measured>();
    rebuildChannels();
}

void ChannelTargetPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    targetFreqs = freqs;
    targetDb = dB;
    refreshScore();
}

void ChannelTargetPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabledChannels = ids;
    rebuildChannels();
}

void ChannelTargetPanel::rebuildChannels()
{
    std::map<juce::String, int> outputs;
    for (auto& e : entries)
        outputs[e.id] = e.outputChannel;
    entries.clear();

    std::set<juce::String> allowed = enabledChannels;
    for (auto& m : measured)
        allowed.insert (m.id);
    for (auto it = selected.begin(); it != selected.end();)
        it = allowed.count (*it) ? std::next (it) : selected.erase (it);

    chips.clear();
    groupBoxes.clear();
    groupsHeight = 0;

    auto outputOf = [&outputs] (const juce::String& id)
    {
        auto it = outputs.find (id);
        return it != outputs.end() ? it->second : -1;
    };
    auto addChip = [this] (ChannelGroupBox& box, const ChipEntry& entry, const juce::String& bandLabel)
    {
        entries.push_back (entry);
        auto* chip = chips.add (new ChannelBtn (entry.id, entry.name, juce::Colour (entry.colour), bandLabel));
        chip->on = selected.count (entry.id) > 0;
        chip->onToggle = [this] (const juce::String& id, bool) { toggleChannel (id); };
        box.addButton (chip);
    };

    auto& catalogue = ChannelCatalogue::instance();
    std::set<juce::String> listed;
    for (auto& group : catalogue.groups())
    {
        std::vector<const ChannelDef*> members;
        for (auto& def : group.channels)
            if (allowed.count (def.id))
                members.push_back (&def);
        for (auto& def : group.channels)
            listed.insert (def.id);
        if (members.empty())
            continue;

        auto* box = groupBoxes.add (new ChannelGroupBox (group.group));
        content.addAndMakeVisible (box);
        for (auto* def : members)
            addChip (*box, { def->id, def->name, def->colour, outputOf (def->id) }, def->bandLabel);
        groupsHeight = std::max ({ groupsHeight, box->preferredHeight(), 44 * (int) members.size() + 36 });
    }

    std::vector<juce::String> others;
    for (auto& id : allowed)
        if (catalogue.find (id) == nullptr)
            others.push_back (id);
    if (! others.empty())
    {
        auto* box = groupBoxes.add (new ChannelGroupBox (text ("기타")));
        content.addAndMakeVisible (box);
        for (auto& id : others)
        {
            juce::uint32 colour = 0xff4fd1ff;
            for (auto& m : measured)
                if (m.id == id)
                    colour = m.colour;
            addChip (*box, { id, channelDisplayName (id, id), colour, outputOf (id) }, {});
        }
        groupsHeight = std::max ({ groupsHeight, box->preferredHeight(), 44 * (int) others.size() + 36 });
    }

    if (selected.empty() && ! entries.empty())
        selected.insert (entries.front().id);

    selectionChanged();
    resized();
}

void ChannelTargetPanel::toggleChannel (const juce::String& id)
{
    if (! selected.erase (id))
        selected.insert (id);
    selectionChanged();
}

void ChannelTargetPanel::clearSelection()
{
    selected.clear();
    selectionChanged();
}

juce::String ChannelTargetPanel::selectionKey() const
{
    juce::StringArray ids;
    for (auto& id : selected)
        ids.add (id);
    return ids.joinIntoString ("+");
}

juce::String ChannelTargetPanel::selectionLabel() const
{
    juce::StringArray names;
    for (auto& e : entries)
        if (selected.count (e.id))
            names.add (e.name);
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return names[0];
    auto label = names[0] + " + " + names[1];
    if (names.size() > 2)
        label << text (" 외 ") << (names.size() - 2) << text ("개");
    return label;
}

int ChannelTargetPanel::chipOutput (const juce::String& id) const
{
    for (auto& e : entries)
        if (e.id == id)
            return e.outputChannel;
    return -1;
}

juce::uint32 ChannelTargetPanel::computeOutputMask() const
{
    juce::uint32 mask = 0;
    for (auto& e : entries)
        if (selected.count (e.id) && e.outputChannel >= 0)
            mask |= 1u << std::min (e.outputChannel, 31);
    return mask == 0 ? allOutputs : mask;
}

void ChannelTargetPanel::selectionChanged()
{
    if (running)
        stopMeasurement();

    const auto found = adjust.find (selectionKey());
    const TargetAdjust adj = found != adjust.end() ? found->second : TargetAdjust {};
    tiltBox.setSelectedId (adj.tilt > 0.5f ? 2 : (adj.tilt < -0.5f ? 3 : 1), juce::dontSendNotification);
    levelSlider.setValue (adj.level, juce::dontSendNotification);

    for (auto* chip : chips)
    {
        chip->on = selected.count (chip->id) > 0;
        chip->repaint();
    }

    outputBox.setEnabled (selected.size() == 1);
    if (selected.size() == 1)
    {
        const int out = chipOutput (*selected.begin());
        outputBox.setSelectedId (out >= 0 ? out + 2 : 1, juce::dontSendNotification);
    }
    else if (selected.size() > 1)
    {
        int count = 0;
        for (auto& e : entries)
            if (selected.count (e.id) && e.outputChannel >= 0)
                ++count;
        outputBox.setSelectedId (0, juce::dontSendNotification);
        outputBox.setText (count == 0 ? text ("출력: 전체") : text ("출력 ") + juce::String (count) + text ("개"),
                           juce::dontSendNotification);
    }

    outputMask = computeOutputMask();
    refreshScore();
}

void ChannelTargetPanel::outputChoiceChanged()
{
    if (selected.size() != 1)
        return;
    const int id = outputBox.getSelectedId();
    for (auto& e : entries)
        if (e.id == *selected.begin())
            e.outputChannel = id > 1 ? id - 2 : -1;
    outputMask = computeOutputMask();
}

//==============================================================================
void ChannelTargetPanel::playClicked()
{
    if (playButton.getToggleState())
    {
        if (selected.empty())
            playButton.setToggleState (false, juce::dontSendNotification);
        else
            startMeasurement();
    }
    else
    {
        stopMeasurement();
    }
}

void ChannelTargetPanel::startMeasurement()
{
    if (! callbackAdded)
    {
        engine.deviceManager.addAudioCallback (this);
        callbackAdded = true;
    }
    live[selectionKey()] = LiveState {};
    outputMask = computeOutputMask();
    noisePhase = true;
    running = true;
    playButton.setToggleState (true, juce::dontSendNotification);
    startTimer (33);
}

void ChannelTargetPanel::stopMeasurement()
{
    running = false;
    noisePhase = true;
    playButton.setToggleState (false, juce::dontSendNotification);
    if (callbackAdded)
    {
        engine.deviceManager.removeAudioCallback (this);
        callbackAdded = false;
    }
    stopTimer();
    refreshScore();
}

void ChannelTargetPanel::stopActivity()
{
    if (running || callbackAdded)
        stopMeasurement();
}

bool ChannelTargetPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (running || callbackAdded, &statusLabel, reason);
}

void ChannelTargetPanel::timerCallback()
{
    if (! running || selected.empty() || engine.micAnalyser == nullptr || ! engine.micAnalyser->getLatest (spectrum)
        || spectrum.empty())
        return;

    auto& state = live[selectionKey()];
    state.sampleRate = sampleRate.load();

    if (! noisePhase)
    {
        averageInto (state.spectrum, state.frames, spectrum);
        if (state.frames % 3 == 0)
            refreshScore();
        return;
    }

    averageInto (state.noise, state.noiseFrames, spectrum);
    if (state.noiseFrames >= noiseFramesNeeded)
        noisePhase = false;
    if (state.noiseFrames % 5 == 0)
    {
        const float level = meanBandLevel (state.noise, state.sampleRate, 100.0f, 10000.0f, 13);
        statusLabel.setText (text ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...   ") + juce::String (level, 1)
                                 + " dBFS",
                             juce::dontSendNotification);
        repaint();
    }
}

//==============================================================================
void ChannelTargetPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    sampleRate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;

    // The largest block the device may deliver, so the callback never grows it.
    int largest = 2048;
    if (device != nullptr)
    {
        largest = std::max (largest, device->getCurrentBufferSizeSamples());
        for (auto size : device->getAvailableBufferSizes())
            largest = std::max (largest, size);
    }
    noiseBlock.assign ((size_t) largest, 0.0f);
}

void ChannelTargetPanel::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs,
                                                          int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    for (int j = 0; j < numOutputs; ++j)
        if (outputs[j] != nullptr)
            juce::FloatVectorOperations::clear (outputs[j], numSamples);

    if (! running.load() || noisePhase.load() || noiseBlock.empty())
        return;

    const juce::uint32 mask = outputMask.load();
    const int piece = (int) noiseBlock.size();
    for (int start = 0; start < numSamples; start += piece)
    {
        const int n = std::min (piece, numSamples - start);
        pink.fill (noiseBlock.data(), n);
        for (int j = 0; j < numOutputs && j < 32; ++j)
            if (outputs[j] != nullptr && (mask & (1u << j)) != 0)
                juce::FloatVectorOperations::copy (outputs[j] + start, noiseBlock.data(), n);
    }
}

//==============================================================================
juce::String ChannelTargetPanel::frequencyLabel (float hz)
{
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + "k";
    return juce::String ((int) std::round (hz));
}

juce::uint32 ChannelTargetPanel::scoreColour (float value)
{
    return value >= 85.0f ? 0xff30d158 : (value >= 70.0f ? 0xffffd60a : 0xffff453a);
}

juce::String ChannelTargetPanel::bandSourceText (BandSource source)
{
    return source == 0 ? text ("크로스오버 설정 기준") : source == 1 ? text ("측정에서 읽은 대역") : text ("기본값 기준");
}

ChannelTarget::Band ChannelTargetPanel::resolveBand (const juce::String& id, const std::vector<float>* curve,
                                                     double rate, BandSource& source) const
{
    ChannelTarget::Band band;
    if (bandProvider && bandProvider (id, band))
    {
        source = 0;
        return band;
    }
    band = {};
    if (curve != nullptr && ChannelTarget::detectBand (*curve, rate, band))
    {
        source = 1;
        return band;
    }
    for (auto& m : measured)
    {
        band = {};
        if (m.id == id && ! m.magDb.empty() && ChannelTarget::detectBand (m.magDb, m.sampleRate, band))
        {
            source = 1;
            return band;
        }
    }
    source = 2;
    return ChannelTarget::defaultBand (id);
}

ChannelTarget::Band ChannelTargetPanel::combineBands (const std::vector<ChannelTarget::Band>& bands)
{
    if (bands.empty())
        return {};
    auto band = bands.front();
    for (size_t i = 1; i < bands.size(); ++i)
    {
        const auto& b = bands[i];
        band.hpfHz = band.hpfHz > 0.0f && b.hpfHz > 0.0f ? std::min (band.hpfHz, b.hpfHz) : 0.0f;
        band.lpfHz = band.lpfHz > 0.0f && b.lpfHz > 0.0f ? std::max (band.lpfHz, b.lpfHz) : 0.0f;
    }
    return band;
}

void ChannelTargetPanel::refreshScore()
{
    score = {};
    usingLive = false;
    tooQuiet = false;
    signalDbfs = -120.0f;
    snrDb = 0.0f;

    auto clearView = [this]
    {
        chart->clearAllTraces();
        chart->clearTarget();
        gauge->clear();
    };

    if (entries.empty())
    {
        clearView();
        statusLabel.setText (text ("Channels 화면에서 채널을 먼저 선택해 주세요."), juce::dontSendNotification);
        infoLabel.setText ({}, juce::dontSendNotification);
        averageLabel.setText ({}, juce::dontSendNotification);
        applyButton.setEnabled (false);
        repaint();
        return;
    }
    if (selected.empty())
    {
        clearView();
        statusLabel.setText (text ("잴 채널을 하나 이상 눌러 주세요. 두 개 이상 고르면 함께 울려서 잽니다."),
                             juce::dontSendNotification);
        infoLabel.setText ({}, juce::dontSendNotification);
        repaint();
        return;
    }

    const auto key = selectionKey();
    const auto liveIt = live.find (key);
    LiveState* state = liveIt != live.end() ? &liveIt->second : nullptr;

    // Data to score.
    usingSum = false;
    float sweepSnr = 0.0f;
    const std::vector<float>* curve = nullptr;
    double rate = 48000.0;
    if (state != nullptr && state->frames >= liveFrames)
    {
        curve = &state->spectrum;
        rate = state->sampleRate;
        usingLive = true;
    }
    else if (selected.size() == 1)
    {
        for (auto& m : measured)
            if (m.id == *selected.begin() && ! m.magDb.empty())
            {
                curve = &m.magDb;
                rate = m.sampleRate;
                sweepSnr = m.snrDb;
            }
    }
    else
    {
        summedSweeps.clear();
        std::vector<double> acc;
        size_t n = 0;
        bool first = true;
        for (auto& id : selected)
            for (auto& m : measured)
            {
                if (m.id != id || m.magDb.empty())
                    continue;
                if (acc.empty())
                {
                    acc.assign (m.magDb.size(), 0.0);
                    rate = m.sampleRate;
                }
                if (acc.size() != m.magDb.size())
                    continue;
                for (size_t i = 0; i < acc.size(); ++i)
                    acc[i] += std::pow (10.0, m.magDb[i] / 10.0);
                ++n;
                sweepSnr = first ? m.snrDb : std::min (sweepSnr, m.snrDb);
                first = false;
            }
        if (n == selected.size() && ! acc.empty())
        {
            summedSweeps.resize (acc.size());
            for (size_t i = 0; i < acc.size(); ++i)
                summedSweeps[i] = (float) (10.0 * std::log10 (acc[i] + 1e-30));
            curve = &summedSweeps;
            usingSum = true;
        }
    }

    const auto found = adjust.find (key);
    const TargetAdjust adj = found != adjust.end() ? found->second : TargetAdjust {};

    if (curve == nullptr)
    {
        clearView();
        infoLabel.setText ({}, juce::dontSendNotification);
    }
    else
    {
        // Band of the selection.
        std::vector<ChannelTarget::Band> bands;
        bandSource = 0;
        for (auto& id : selected)
        {
            BandSource source = 2;
            bands.push_back (resolveBand (id, selected.size() == 1 ? curve : nullptr, rate, source));
            bandSource = std::max (bandSource, source);
        }
        auto band = combineBands (bands);
        if (bandSource == 1 && usingLive && state != nullptr)
        {
            if (state->bandLocked)
                band = state->band;
            else
            {
                state->band = band;
                state->bandLocked = true;
            }
        }

        // Expected response.
        std::vector<float> tf, tdb;
        if (selected.size() == 1)
            ChannelTarget::estimateChannelResponse (targetFreqs, targetDb, band, { adj.tilt, adj.level }, rate, tf, tdb);
        else
        {
            std::vector<ChannelTarget::Band> own;
            for (auto& id : selected)
            {
                BandSource unused = 2;
                own.push_back (resolveBand (id, nullptr, rate, unused));
            }
            if (own.size() == 1)
                ChannelTarget::estimateChannelResponse (targetFreqs, targetDb, own[0], { adj.tilt, adj.level }, rate, tf, tdb);
            else
                ChannelTarget::estimateSum (targetFreqs, targetDb, own, { adj.tilt, adj.level }, rate, tf, tdb);
        }

        score = ChannelTarget::score (*curve, rate, tf, tdb, band);

        if (score.valid)
        {
            if (usingLive && state->noiseFrames >= 1 && state->noise.size() == curve->size())
            {
                const float s = meanBandLevel (*curve, rate, score.fromHz, score.toHz, 25);
                const float n = meanBandLevel (state->noise, rate, score.fromHz, score.toHz, 25);
                signalDbfs = s;
                snrDb = s - n;
                tooQuiet = snrDb < minSnrDb;
            }
            else if (! usingLive && sweepSnr > 0.0f)
            {
                snrDb = sweepSnr;
                tooQuiet = sweepSnr < minSnrDb;
            }
        }
        if (tooQuiet)
            score.fixes.clear();

        chart->clearAllTraces();
        chart->sampleRate = rate;
        juce::uint32 colour = 0xff4fd1ff;
        for (auto& e : entries)
            if (e.id == *selected.begin())
                colour = e.colour;
        chart->setTrace (0, *curve, colour, selectionLabel().toStdString(), false, true);
        chart->setTarget (tf, tdb);
        chart->targetTolerance = 3.6f;
        chart->repaint();
        if (score.valid && ! tooQuiet)
            gauge->setScore (score.score);
        else
            gauge->clear();

        auto info = (usingLive ? text ("핑크노이즈 실시간") : usingSum ? text ("스윕 합산(추정)") : text ("스윕 측정값"))
                  + text (" · ") + bandSourceText (bandSource) + "   "
                  + (band.hpfHz > 0.0f ? "HP " + frequencyLabel (band.hpfHz) + "Hz" : text ("HP 없음")) + text (" · ")
                  + (band.lpfHz > 0.0f ? "LP " + frequencyLabel (band.lpfHz) + "Hz" : text ("LP 없음"));
        if (score.valid)
            info << "   " << text ("채점 구간 ") << frequencyLabel (score.fromHz) << " ~ " << frequencyLabel (score.toHz) << "Hz";
        if (signalDbfs > -119.0f)
            info << "   " << juce::String (signalDbfs, 1) << " dBFS" << text ("  ·  신호 대 잡음 ")
                 << NumberText::general (snrDb) << " dB";
        if (std::abs (adj.level) > 0.05f)
            info << text ("   ·  목표 레벨 ") << (adj.level > 0.0f ? "+" : "") << juce::String (adj.level, 1) << " dB";
        infoLabel.setText (info, juce::dontSendNotification);
    }

    // Status line.
    juce::String status;
    const auto snrText = NumberText::general (snrDb);
    if (! score.valid)
    {
        if (running && noisePhase)
            status = text ("차 안 소음을 먼저 재고 있습니다. 조용히 해주세요...");
        else if (running && state != nullptr && state->frames < liveFrames)
            status = text ("측정 중입니다. 잠시만 기다려 주세요...");
        else
            status = text ("'핑크노이즈 재생'을 눌러 고른 채널을 측정하세요.");
    }
    else if (tooQuiet)
        status = text ("소리가 너무 작습니다 — 소음보다 ") + snrText + text (" dB 클 뿐입니다 (채점에는 ") + "12"
               + text (" dB 이상 필요). 출력을 올리고 다시 재세요.");
    else if (snrDb > 0.0f && snrDb < 20.0f)
        status = text ("신호가 소음보다 ") + snrText + text (" dB 큽니다. 점수는 나오지만, 출력을 조금 더 올리면 더 정확합니다.");
    statusLabel.setText (status, juce::dontSendNotification);

    // Average over the units measured alone.
    unitSum = 0.0f;
    unitCount = 0;
    for (auto& e : entries)
    {
        const std::vector<float>* data = nullptr;
        const LiveState* unitLive = nullptr;
        double unitRate = 48000.0;
        float unitSnr = 0.0f;
        auto l = live.find (e.id);
        if (l != live.end() && l->second.frames >= liveFrames)
        {
            unitLive = &l->second;
            data = &unitLive->spectrum;
            unitRate = unitLive->sampleRate;
        }
        else
        {
            for (auto& m : measured)
                if (m.id == e.id && ! m.magDb.empty())
                {
                    data = &m.magDb;
                    unitRate = m.sampleRate;
                    unitSnr = m.snrDb;
                }
        }
        if (data == nullptr)
            continue;

        ChannelTarget::Band band;
        if (! (bandProvider && bandProvider (e.id, band)))
        {
            band = {};
            if (! ChannelTarget::detectBand (*data, unitRate, band))
                band = ChannelTarget::defaultBand (e.id);
        }
        std::vector<float> tf, tdb;
        ChannelTarget::estimateChannelResponse (targetFreqs, targetDb, band, { 0.0f, 0.0f }, unitRate, tf, tdb);
        const auto s = ChannelTarget::score (*data, unitRate, tf, tdb, band);
        if (! s.valid)
            continue;
        if (unitLive != nullptr)
        {
            if (unitLive->noiseFrames >= 1 && unitLive->noise.size() == data->size()
                && meanBandLevel (*data, unitRate, s.fromHz, s.toHz, 13)
                           - meanBandLevel (unitLive->noise, unitRate, s.fromHz, s.toHz, 13)
                       < minSnrDb)
                continue;
        }
        else if (unitSnr > 0.0f && unitSnr < minSnrDb)
            continue;
        unitSum += s.score;
        ++unitCount;
    }
    if (unitCount >= 1)
    {
        const float average = unitSum / (float) unitCount;
        averageLabel.setText (text ("유닛 평균 ") + juce::String ((int) std::round (average)) + text ("점  ·  측정된 유닛 ")
                                  + juce::String (unitCount) + text ("개"),
                              juce::dontSendNotification);
        averageLabel.setColour (juce::Label::textColourId, juce::Colour (scoreColour (average)));
    }
    else
        averageLabel.setText ({}, juce::dontSendNotification);

    applyButton.setEnabled (! score.fixes.empty() && onApplyFixes != nullptr);
    repaint();
}

void ChannelTargetPanel::applyFixes()
{
    if (! onApplyFixes || score.fixes.empty())
        return;
    std::vector<std::pair<float, float>> pairs;
    for (auto& fix : score.fixes)
        pairs.emplace_back (fix.hz, fix.gainDb);
    onApplyFixes (pairs);
}

//==============================================================================
int ChannelTargetPanel::minimumContentHeight() const noexcept
{
    return 32 + 42 + (groupBoxes.isEmpty() ? 0 : groupsHeight + 12) + 220 + 166;
}

void ChannelTargetPanel::resized()
{
    // A page too low for the chart's 220 px and the rows under it keeps that
    // height and scrolls, so no control is squeezed away.
    const int minimum = minimumContentHeight();
    const bool scrolls = getHeight() < minimum;
    viewport.setBounds (getLocalBounds());
    content.setSize (std::max (0, getWidth() - (scrolls ? viewport.getScrollBarThickness() : 0)),
                     std::max (getHeight(), minimum));

    const int W = std::max (0, content.getWidth() - 32);
    int R = std::max (0, content.getHeight() - 32);
    int y = 16;

    const int hintH = take (R, 30);
    hint.setBounds (16, y, W, hintH);
    y += hintH + take (R, 12);

    if (! groupBoxes.isEmpty())
    {
        const int rowH = take (R, groupsHeight);
        const int slot = W / groupBoxes.size();
        for (int i = 0; i < groupBoxes.size(); ++i)
            groupBoxes[i]->setBounds (16 + i * slot + 4, y, std::max (0, slot - 8), rowH);
        y += rowH + take (R, 12);
    }

    const int C = take (R, std::max (R - 166, 220));
    const int K = std::min (W, (int) (0.62 * W));
    chartCard = { 16, y, K, C };
    fixCard = W - K - 12 > 200 ? juce::Rectangle<int> (16 + K + 12, y, W - K - 12, C) : juce::Rectangle<int>();
    chart->setBounds (24, y + 8, std::max (0, K - 16), std::max (0, C - 16));
    {
        // The gauge stays inside the chart, smaller on a low one.
        const int g = juce::jlimit (0, 128, chart->getHeight() - 70);
        gauge->setBounds (chart->getRight() - 52 - g, std::max (chart->getY(), chart->getBottom() - 62 - g), g, g);
    }
    y += C + take (R, 12);

    const int r = take (R, 46);
    int left = W, x = 16;
    auto place = [&] (juce::Component& c, int wanted, bool fullRow)
    {
        const int w = take (left, wanted);
        if (fullRow)
            c.setBounds (x, y, w, r);
        else
            c.setBounds (x, y + 4, w, std::max (0, r - 8));
        x += w;
    };
    auto gap = [&] (int g) { x += take (left, g); };
    place (playButton, 150, false);   gap (8);
    place (clearButton, 100, false);  gap (8);
    place (outputBox, 110, false);    gap (12);
    place (tiltCaption, 36, true);
    place (tiltBox, 140, false);      gap (8);
    place (levelCaption, 36, true);
    place (levelSlider, 200, false);  gap (8);
    place (applyButton, 180, false);
    y += r + take (R, 12);

    const int infoH = take (R, 22);
    infoLabel.setBounds (16, y, W, infoH);
    y += infoH + take (R, 8);
    const int statusH = take (R, 40);
    statusLabel.setBounds (16, y, W, statusH);
    y += statusH + take (R, 8);
    const int avgH = std::min (30, R);
    averageLabel.setBounds (16, y + R - avgH, W, avgH);
}

void ChannelTargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (pageColour);
}

void ChannelTargetPanel::paintCards (juce::Graphics& g)
{
    g.setColour (cardColour);
    g.fillRoundedRectangle (chartCard.toFloat(), 16.0f);
    if (! fixCard.isEmpty())
        paintFixList (g, fixCard);
}

void ChannelTargetPanel::paintFixList (juce::Graphics& g, juce::Rectangle<int> card)
{
    g.setColour (cardColour);
    g.fillRoundedRectangle (card.toFloat(), 16.0f);

    const int x = card.getX() + 16;
    const int iw = std::max (0, card.getWidth() - 32);
    int y = card.getY() + 12;
    const int bottom = card.getBottom() - 12;

    g.setColour (brightColour);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    const int titleW = std::min (200, iw);
    g.drawText (text ("이렇게 맞추세요"), x, y, titleW, 26, juce::Justification::centredLeft, true);
    if (! selected.empty())
    {
        g.setColour (mutedColour);
        g.setFont (juce::Font (12.0f));
        g.drawText (selectionLabel(), x + titleW, y, iw - titleW, 26, juce::Justification::centredRight, true);
    }
    y += 26 + 12;

    if (tooQuiet)
    {
        g.setColour (quietColour);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (text ("측정이 너무 조용해서 무엇을 고쳐야 할지 알 수 없습니다."), x, y, iw, 28,
                    juce::Justification::centredLeft, true);
        y += 28 + 12;
        g.setColour (mutedColour);
        g.setFont (juce::Font (16.0f));
        g.drawText (text ("출력이나 앰프 게인을 올려 신호가 차 안 소음보다 충분히 커지게 한 뒤 다시 재세요."), x, y, iw, 26,
                    juce::Justification::centredLeft, true);
        return;
    }
    if (score.valid && ! score.fixes.empty())
    {
        g.setColour (mutedColour);
        g.setFont (juce::Font (12.0f));
        g.drawText (selected.size() < 2
                        ? text ("DSP에서 이 채널의 아래 밴드를 그만큼 올리거나 내리세요. 고칠 때마다 점수가 바로 움직입니다.")
                        : text ("고른 채널들에 공통으로 걸 보정입니다. 한 유닛만의 문제라면 그 유닛만 골라 다시 재세요."),
                    x, y, iw, 22, juce::Justification::centredLeft, true);
        y += 22 + 8;
        int row = 1;
        for (auto& fix : score.fixes)
        {
            if (bottom - y <= 33)
                break;
            const bool cut = fix.gainDb < 0.0f;
            g.setColour (mutedColour);
            g.setFont (juce::Font (16.0f));
            g.drawText (juce::String (row++), x, y, 24, 34, juce::Justification::centredLeft, true);
            g.setColour (brightColour);
            g.setFont (juce::Font (16.0f, juce::Font::bold));
            g.drawText (frequencyLabel (fix.hz) + "Hz", x + 24, y, 90, 34, juce::Justification::centredLeft, true);
            g.setColour (cut ? cutColour : boostColour);
            g.drawText ((fix.gainDb > 0.0f ? "+" : "") + juce::String (fix.gainDb, 1) + " dB", x + 114, y, 90, 34,
                        juce::Justification::centredLeft, true);
            g.setColour (mutedColour);
            g.setFont (juce::Font (12.0f));
            g.drawText (cut ? text ("지금 이 대역이 큽니다") : text ("지금 이 대역이 작습니다"), x + 204, y,
                        std::max (0, iw - 204), 34, juce::Justification::centredLeft, true);
            y += 34;
        }
        return;
    }
    if (score.valid)
    {
        g.setColour (cutColour);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (text ("고칠 곳이 없습니다. 이대로 두세요."), x, y, iw, 30, juce::Justification::centredLeft, true);
        return;
    }
    g.setColour (mutedColour);
    g.setFont (juce::Font (16.0f));
    g.drawText (text ("핑크노이즈를 재생하면 고칠 곳이 여기에 나옵니다."), x, y, iw, std::max (0, bottom - y),
                juce::Justification::centredLeft, true);
}
