#include "pages/response/LiveEQPanel.h"

#include "core/AudioEngine.h"
#include "core/ChannelCatalogue.h"
#include "core/CurveTools.h"
#include "core/EngineFilters.h"
#include "core/HarmanScore.h"
#include "core/LiveEqMath.h"
#include "core/MicCalibration.h"
#include "core/ResponseLevels.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

constexpr juce::uint32 mutedColour = 0xff6f8094;
constexpr juce::uint32 secondaryColour = 0xffa7b5c4;
constexpr juce::uint32 errorColour = 0xffff5d6c;

constexpr float smoothingTable[] = { 1.0f / 3.0f, 1.0f / 6.0f, 1.0f / 12.0f, 1.0f / 24.0f, 0.0f };
constexpr int delayTable[] = { 0, 20, 40, 60, 80, 100, 150, 200, 300 };

constexpr int microphoneFrames = 30;    // ticks averaged per microphone-path step
constexpr float deadBandDb = 0.8f;      // deviations below this are left alone
constexpr float stepFactor = 0.7f;
constexpr float maxStepDb = 1.5f;

float sanitiseGain (float g)
{
    return std::isfinite (g) ? std::clamp (g, -12.0f, 12.0f) : 0.0f;
}

GraphicEqGains sanitised (const GraphicEqGains& in)
{
    GraphicEqGains out {};
    for (size_t b = 0; b < out.size(); ++b)
        out[b] = sanitiseGain (in[b]);
    return out;
}

// A slot of nominal width taken from what is left of a row: the control sits
// 8 px into the slot with a 4 px gap at its end.
struct RowCursor
{
    int x = 0, left = 0;

    juce::Rectangle<int> take (int nominal, int y, int h)
    {
        const int w = std::max (0, std::min (nominal, left));
        auto r = juce::Rectangle<int> (x + 8, y, std::max (0, w - 4), h);
        x += w;
        left -= w;
        return r;
    }
};
} // namespace

LiveEQPanel::LiveEQPanel (AudioEngine& e)
    : engine (e)
{
    chart = std::make_unique<SpectrumDisplay>();
    chart->sampleRate = 48000.0;
    chart->setFftSize (16384);
    chart->setDbRange (-90.0f, 15.0f);
    addAndMakeVisible (*chart);

    gauge = std::make_unique<HarmanGaugeComponent>();
    addAndMakeVisible (*gauge);

    strip = std::make_unique<PhaseCoherenceStrip>();
    addChildComponent (*strip);

    transferButton.setButtonText (text ("전달함수"));
    transferButton.setClickingTogglesState (false);
    transferButton.onClick = [this] { toggleTransferMode(); };
    addAndMakeVisible (transferButton);

    sourceBox.addItem (text ("핑크노이즈"), 1);
    sourceBox.addItem (text ("음원 파일"), 2);
    sourceBox.setSelectedId (1, juce::dontSendNotification);
    sourceBox.onChange = [this] { sourceChanged(); };
    addAndMakeVisible (sourceBox);

    browseButton.onClick = [this] { browseForFile(); };
    addAndMakeVisible (browseButton);

    fileLabel.setText (text ("불러온 파일 없음"), juce::dontSendNotification);
    fileLabel.setFont (juce::Font (10.5f));
    fileLabel.setColour (juce::Label::textColourId, juce::Colour (mutedColour));
    addAndMakeVisible (fileLabel);

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeSlider.setRange (0.0, 100.0, 1.0);
    volumeSlider.onValueChange = [this]
    {
        applyVolume();
        volumeText.setText (volumeLabel (volumeSlider.getValue()), juce::dontSendNotification);
    };
    addAndMakeVisible (volumeSlider);

    volumeText.setFont (juce::Font (10.5f));
    volumeText.setColour (juce::Label::textColourId, juce::Colour (secondaryColour));
    addAndMakeVisible (volumeText);

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    positionSlider.setRange (0.0, 1.0, 0.0001);
    positionSlider.setValue (0.0, juce::dontSendNotification);
    positionSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff1592c8));
    positionSlider.onDragStart = [this] { draggingPosition = true; };
    positionSlider.onValueChange = [this]
    {
        if (! draggingPosition)
            return;
        const double length = engine.fileLengthSec.load();
        timeLabel.setText (formatMinutesSeconds (positionSlider.getValue() * length) + " / " + formatMinutesSeconds (length),
                           juce::dontSendNotification);
    };
    positionSlider.onDragEnd = [this]
    {
        draggingPosition = false;
        const double length = engine.fileLengthSec.load();
        if (length > 0.0)
            engine.seekSec.store (std::max (0.0, positionSlider.getValue() * length));
    };
    addChildComponent (positionSlider);

    positionLabel.setText (text ("재생 위치"), juce::dontSendNotification);
    positionLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    positionLabel.setColour (juce::Label::textColourId, juce::Colour (secondaryColour));
    addChildComponent (positionLabel);

    timeLabel.setText ("0:00 / 0:00", juce::dontSendNotification);
    timeLabel.setFont (juce::Font (12.5f));
    timeLabel.setJustificationType (juce::Justification::centredRight);
    timeLabel.setColour (juce::Label::textColourId, juce::Colour (secondaryColour));
    addChildComponent (timeLabel);

    delayLabel.setText (text ("그래프 지연"), juce::dontSendNotification);
    delayLabel.setFont (juce::Font (13.0f, juce::Font::plain));
    delayLabel.setJustificationType (juce::Justification::centredRight);
    delayLabel.setColour (juce::Label::textColourId, juce::Colour (secondaryColour));
    addAndMakeVisible (delayLabel);

    delayBox.addItem (text ("지연 없음"), 1);
    for (int i = 1; i < (int) std::size (delayTable); ++i)
        delayBox.addItem (juce::String (delayTable[i]) + " ms", i + 1);
    delayBox.setSelectedId (1, juce::dontSendNotification);
    delayBox.setTooltip (text ("마이크 신호는 변환 지연과 소리가 날아오는 시간 때문에 원본보다 늦게 도착합니다.\n"
                               "그만큼 Origin 그래프를 늦춰 그리면 두 곡선이 같은 순간을 가리킵니다.\n"
                               "소리와 측정값은 그대로이고 화면 표시만 늦춰집니다."));
    delayBox.onChange = [this] { displayDelayChanged(); };
    addAndMakeVisible (delayBox);

    const char* smoothingNames[] = { "1/3 Oct", "1/6 Oct", "1/12 Oct", "1/24 Oct", "FFT 원본" };
    for (int i = 0; i < 5; ++i)
        smoothingBox.addItem (text (smoothingNames[i]), i + 1);
    smoothingBox.setSelectedId (2, juce::dontSendNotification);
    smoothingBox.onChange = [this] { smoothingChanged(); };
    addAndMakeVisible (smoothingBox);

    barsButton.setButtonText (text ("막대"));
    barsButton.onClick = [this] { toggleBars(); };
    addAndMakeVisible (barsButton);

    crossoverButton.setButtonText (text ("크로스오버"));
    crossoverButton.onClick = [this] { toggleCrossover(); };
    addAndMakeVisible (crossoverButton);

    channelBox.onChange = [this] { channelSelected(); };
    addAndMakeVisible (channelBox);
    refreshChannels();

    playButton.setButtonText (text ("재생"));
    styleRunToggle (playButton);
    playButton.setClickingTogglesState (false);
    playButton.onClick = [this] { playClicked(); };
    addAndMakeVisible (playButton);

    editor = std::make_unique<EQ31Display> (31, 12.0f);
    editor->onBandChanged = [this] (int band, float gainDb) { bandEdited (band, gainDb); };
    addAndMakeVisible (*editor);

    eqButton.setButtonText (text ("EQ: 끔"));
    eqButton.onClick = [this]
    {
        eqOn = ! eqOn;
        showEqState();
    };
    addAndMakeVisible (eqButton);

    autoButton.setButtonText (text ("자동 EQ"));
    autoButton.onClick = [this] { toggleAutoEq(); };
    addAndMakeVisible (autoButton);

    resetButton.setButtonText (text ("초기화"));
    resetButton.onClick = [this] { resetGains(); };
    addAndMakeVisible (resetButton);

    volumeSlider.setValue (gainToVolumePercent (0.064), juce::sendNotificationAsync);
    volumeText.setText (volumeLabel (volumeSlider.getValue()), juce::dontSendNotification);

    startTimer (33);
}

LiveEQPanel::~LiveEQPanel()
{
    stopTimer();
}

//==============================================================================
// Gains and hand-overs

void LiveEQPanel::storeChannelGains()
{
    channelGains[currentChannelId] = gains;
}

std::map<juce::String, GraphicEqGains> LiveEQPanel::exportChannelGains()
{
    storeChannelGains();

    std::map<juce::String, GraphicEqGains> out;
    for (auto& [id, set] : channelGains)
        if (std::any_of (set.begin(), set.end(), [] (float g) { return std::abs (g) >= 0.05f; }))
            out[id] = set;
    return out;
}

void LiveEQPanel::restoreChannelGains (const std::map<juce::String, GraphicEqGains>& map, bool on)
{
    channelGains.clear();
    for (auto& [id, set] : map)
        channelGains[id] = sanitised (set);

    currentChannelId = {};
    int chosen = 1;
    if (channelGains.count (juce::String()) == 0)
        for (size_t i = 0; i < listedChannelIds.size(); ++i)
            if (channelGains.count (listedChannelIds[i]) > 0)
            {
                chosen = (int) i + 2;
                currentChannelId = listedChannelIds[i];
                break;
            }

    channelBox.setSelectedId (chosen, juce::dontSendNotification);
    const auto it = channelGains.find (currentChannelId);
    gains = it != channelGains.end() ? it->second : GraphicEqGains {};
    pushGains();

    eqOn = on;
    showEqState();
}

void LiveEQPanel::applyGains (const juce::StringArray& channelIds, const GraphicEqGains& newGains)
{
    storeChannelGains();
    const auto clean = sanitised (newGains);
    for (auto& id : channelIds)
        channelGains[id] = clean;

    currentChannelId = {};
    int chosen = 1;
    if (! channelIds.isEmpty())
    {
        const auto pos = std::find (listedChannelIds.begin(), listedChannelIds.end(), channelIds[0]);
        if (pos != listedChannelIds.end())
        {
            chosen = (int) (pos - listedChannelIds.begin()) + 2;
            currentChannelId = *pos;
        }
    }
    channelBox.setSelectedId (chosen, juce::dontSendNotification);

    gains = clean;
    pushGains();
    storeChannelGains();
    switchEqOn();
}

void LiveEQPanel::applyFrequencyGains (const std::vector<std::pair<float, float>>& pairs)
{
    const auto& centres = eqBandCentres();
    gains = {};
    for (auto& [f, g] : pairs)
    {
        if (std::isnan (f) || ! std::isfinite (g))
            continue;

        // The nearest centre in octaves; on a tie the lower band. 0 Hz or
        // below has no distance to any band: the lowest takes it.
        int best = 0;
        if (f > 0.0f)
        {
            double bestDistance = std::abs (std::log2 ((double) centres[0] / (double) f));
            for (int b = 1; b < (int) centres.size() && b < 31; ++b)
            {
                const double d = std::abs (std::log2 ((double) centres[(size_t) b] / (double) f));
                if (d < bestDistance)
                {
                    bestDistance = d;
                    best = b;
                }
            }
        }
        gains[(size_t) best] = std::clamp (gains[(size_t) best] + g, -12.0f, 12.0f);
    }

    pushGains();
    storeChannelGains();
    switchEqOn();
}

void LiveEQPanel::setEnabledChannels (const std::set<juce::String>& ids)
{
    enabledChannels = ids;
    refreshChannels();
}

void LiveEQPanel::refreshChannels()
{
    const auto remembered = currentChannelId;
    channelBox.clear (juce::dontSendNotification);
    channelBox.addItem (text ("(채널 없음)"), 1);
    listedChannelIds.clear();

    int chosen = 1;
    for (auto& channel : ChannelCatalogue::instance().channels)
    {
        if (! enabledChannels.empty() && enabledChannels.count (channel.id) == 0)
            continue;
        const int itemId = 2 + (int) listedChannelIds.size();
        listedChannelIds.push_back (channel.id);
        if (channel.name.isNotEmpty())   // a ComboBox item needs a text; the position stays
            channelBox.addItem (channel.name, itemId);
        if (channel.id == remembered && remembered.isNotEmpty() && channel.name.isNotEmpty())
            chosen = itemId;
    }

    channelBox.setSelectedId (chosen, juce::dontSendNotification);
    if (chosen == 1)
        currentChannelId = {};
}

juce::StringArray LiveEQPanel::getListedChannels() const
{
    juce::StringArray ids;
    for (auto& id : listedChannelIds)
        ids.add (id);
    return ids;
}

void LiveEQPanel::channelSelected()
{
    storeChannelGains();
    const int itemId = channelBox.getSelectedId();
    if (itemId >= 2 && itemId - 2 < (int) listedChannelIds.size())
        currentChannelId = listedChannelIds[(size_t) itemId - 2];
    else
        currentChannelId = {};

    const auto it = channelGains.find (currentChannelId);
    gains = it != channelGains.end() ? it->second : GraphicEqGains {};
    pushGains();
}

void LiveEQPanel::bandEdited (int band, float gainDb)
{
    if (band < 0 || band >= 31)
        return;
    gains[(size_t) band] = gainDb;
    engine.setGraphicEqGains (gains);
    storeChannelGains();
}

void LiveEQPanel::resetGains()
{
    gains = {};
    pushGains();
    channelGains.erase (currentChannelId);
}

void LiveEQPanel::pushGains()
{
    editor->setGains (std::vector<float> (gains.begin(), gains.end()));
    editor->repaint();
    engine.setGraphicEqGains (gains);
}

void LiveEQPanel::switchEqOn()
{
    if (eqOn)
        return;
    eqOn = true;
    showEqState();
}

void LiveEQPanel::showEqState()
{
    engine.eqEnabled.store (eqOn);
    eqButton.setButtonText (eqOn ? text ("EQ: 켬") : text ("EQ: 끔"));
    eqButton.setToggleState (eqOn, juce::dontSendNotification);
}

//==============================================================================
// Playback

void LiveEQPanel::claimTransferFunction()
{
    if (holdsTransferFunction)
        return;
    engine.acquireTransferFunction();
    holdsTransferFunction = true;
}

void LiveEQPanel::releaseTransferFunction()
{
    if (! holdsTransferFunction)
        return;
    engine.releaseTransferFunction();
    holdsTransferFunction = false;
}

void LiveEQPanel::stopActivity()
{
    // The claim goes back even when the device already stopped the output.
    releaseTransferFunction();
    const bool wasPlaying = playing;
    playing = false;
    if (! engine.outputEnabled.load() && ! wasPlaying)
        return;

    engine.stopOutput();
    playButton.setButtonText (text ("재생"));
    playButton.setToggleState (false, juce::dontSendNotification);
}

bool LiveEQPanel::deviceInterrupted (const juce::String& reason)
{
    // No status line of its own: the status bar says why.
    return stopForDevice (playing, nullptr, reason);
}

void LiveEQPanel::playClicked()
{
    if (engine.outputEnabled.load())
    {
        stopActivity();
        return;
    }

    const bool file = sourceBox.getSelectedId() == 2;
    if (file && engine.loadedFileName.isEmpty())
    {
        browseForFile();
        return;
    }
    startPlayback (file ? 2 : 1);
}

void LiveEQPanel::startPlayback (int mode)
{
    applyVolume();
    if (! engine.startOutput (mode))
    {
        // No file after all: the chooser, as for a first play with a file.
        browseForFile();
        return;
    }
    playing = true;
    playButton.setButtonText (text ("중지"));
    playButton.setToggleState (true, juce::dontSendNotification);
    if (transferMode)
        claimTransferFunction();
}

void LiveEQPanel::browseForFile()
{
    chooser = std::make_unique<juce::FileChooser> (text ("재생할 음원 파일을 고르세요"), juce::File(),
                                                   "*.wav;*.aiff;*.aif;*.flac;*.mp3;*.ogg");
    juce::Component::SafePointer<LiveEQPanel> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  safe->handleChosenFile (fc.getResult());
                          });
}

void LiveEQPanel::handleChosenFile (const juce::File& file)
{
    if (file == juce::File())
    {
        if (engine.loadedFileName.isEmpty())
            sourceBox.setSelectedId (1, juce::dontSendNotification);
        refreshTransport();
        resized();
        return;
    }

    if (! engine.loadFile (file))
    {
        showingLoadFailure = true;
        fileLabel.setText (text ("불러오기 실패: ") + file.getFileName(), juce::dontSendNotification);
        fileLabel.setColour (juce::Label::textColourId, juce::Colour (errorColour));
        return;
    }

    showingLoadFailure = false;
    sourceBox.setSelectedId (2, juce::dontSendNotification);
    fileLabel.setText (engine.loadedFileName, juce::dontSendNotification);
    fileLabel.setColour (juce::Label::textColourId, juce::Colour (secondaryColour));
    applyVolume();
    refreshTransport();
    resized();

    const bool wasRunning = engine.outputEnabled.load();
    if (engine.startOutput (2))
    {
        playing = true;
        playButton.setButtonText (text ("중지"));
        playButton.setToggleState (true, juce::dontSendNotification);
        if (transferMode && ! wasRunning)
            claimTransferFunction();
    }
}

void LiveEQPanel::applyVolume()
{
    engine.gain.exchange (volumeDbToGain (volumePercentToDb (volumeSlider.getValue())));
}

void LiveEQPanel::refreshTransport()
{
    const bool file = sourceBox.getSelectedId() == 2;
    const bool loaded = file && engine.loadedFileName.isNotEmpty();

    positionLabel.setVisible (file);
    positionSlider.setVisible (file);
    timeLabel.setVisible (file);
    positionSlider.setEnabled (loaded);

    if (loaded)
    {
        if (draggingPosition)
            return;
        // A load failure stays readable: the refresh puts the loaded file's
        // name back only after the next successful load.
        if (! showingLoadFailure && engine.loadedFileName != fileLabel.getText())
        {
            fileLabel.setText (engine.loadedFileName, juce::dontSendNotification);
            fileLabel.setColour (juce::Label::textColourId, juce::Colour (secondaryColour));
        }
        const double length = engine.fileLengthSec.load();
        const double position = engine.positionSec.load();
        double ratio = length > 0.0 ? position / length : 0.0;
        ratio = std::isfinite (ratio) ? std::clamp (ratio, 0.0, 1.0) : 0.0;
        positionSlider.setValue (ratio, juce::dontSendNotification);
        timeLabel.setText (formatMinutesSeconds (position) + " / " + formatMinutesSeconds (length), juce::dontSendNotification);
    }
    else
    {
        positionSlider.setValue (0.0, juce::dontSendNotification);
        timeLabel.setText (text ("파일 없음"), juce::dontSendNotification);
    }
}

void LiveEQPanel::sourceChanged()
{
    if (sourceBox.getSelectedId() == 2 && engine.loadedFileName.isEmpty())
        browseForFile();
    refreshTransport();
    resized();
}

void LiveEQPanel::visibilityChanged()
{
    if (isVisible())
    {
        applyVolume();
        refreshTransport();
    }
}

//==============================================================================
// Analysis and display

void LiveEQPanel::setTarget (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    chart->setTarget (freqs, dB);
    targetFreqs = freqs;
    targetDb = dB;
}

void LiveEQPanel::setCrossoverCurve (const std::vector<float>& freqs, const std::vector<float>& dB)
{
    crossoverFreqs = freqs;
    crossoverDb = dB;
    if (showCrossover)
        showCrossoverTrace();
}

void LiveEQPanel::showCrossoverTrace()
{
    chart->sampleRate = engine.sampleRate.load();
    chart->setTrace (2, crossoverDb, 0xfffbbf24, text ("크로스오버").toStdString(), false, true);
}

float LiveEQPanel::targetAt (float f) const
{
    if (! targetDb.empty() && targetDb.size() == targetFreqs.size())
        return interpolateCurve (targetFreqs, targetDb, f);
    if (! (f > 0.0f))
        return 0.0f;
    return -3.0f * std::log2 (std::max (f, 2000.0f) / 2000.0f);
}

void LiveEQPanel::toggleTransferMode()
{
    transferMode = ! transferMode;
    transferButton.setToggleState (transferMode, juce::dontSendNotification);
    strip->setVisible (transferMode);
    if (engine.outputEnabled.load() && playing)
    {
        if (transferMode)
            claimTransferFunction();
        else
            releaseTransferFunction();
    }
    else if (! transferMode)
    {
        releaseTransferFunction();
    }
    resized();
}

void LiveEQPanel::toggleCrossover()
{
    showCrossover = ! showCrossover;
    crossoverButton.setToggleState (showCrossover, juce::dontSendNotification);
    if (showCrossover && ! crossoverFreqs.empty())
        showCrossoverTrace();
    else
        chart->clearTrace (2);
}

void LiveEQPanel::toggleBars()
{
    chart->barMode = ! chart->barMode;
    chart->repaint();
    barsButton.setToggleState (chart->barMode, juce::dontSendNotification);
}

void LiveEQPanel::smoothingChanged()
{
    const int id = std::clamp (smoothingBox.getSelectedId(), 1, 5);
    smoothingOctaves = smoothingTable[id - 1];
}

void LiveEQPanel::displayDelayChanged()
{
    const int id = std::clamp (delayBox.getSelectedId(), 1, 9);
    displayDelayMs = delayTable[id - 1];
    delayQueue.clear();
}

void LiveEQPanel::timerCallback()
{
    const bool visible = isVisible();
    if (visible)
        refreshTransport();

    const bool outputOn = engine.outputEnabled.load();
    if (! outputOn && playing)
    {
        // The device stopped the output under the page: its claim goes back.
        playing = false;
        releaseTransferFunction();
    }

    std::vector<float> refData, micData;
    const bool haveRef = engine.referenceAnalyser != nullptr && engine.referenceAnalyser->getLatest (refData);
    const bool haveMic = engine.micAnalyser != nullptr && engine.micAnalyser->getLatest (micData) && ! micData.empty();
    const double rate = engine.sampleRate.load();

    if (haveRef)
    {
        const auto now = juce::Time::currentTimeMillis();
        delayQueue.push_back ({ now, refData });
        while (delayQueue.size() > 1 && now - delayQueue.front().timeMs > 400)
            delayQueue.pop_front();
        if (displayDelayMs > 0)
            for (auto it = delayQueue.rbegin(); it != delayQueue.rend(); ++it)
                if (it->timeMs <= now - displayDelayMs)
                {
                    refData = it->spectrum;
                    break;
                }
    }

    float level = -120.0f;
    if (haveMic)
    {
        MicCalibration::instance().applyToSpectrum (micData, rate);

        // The room's floor is learnt only on this page while nothing plays:
        // hidden, the silence is another page's.
        if (! outputOn && visible)
        {
            if (noiseFloorDb.size() != micData.size())
            {
                noiseFloorDb = micData;
                noiseFrames = 1;
            }
            else
            {
                for (size_t k = 0; k < micData.size(); ++k)
                    noiseFloorDb[k] = 10.0f * std::log10 (0.9f * std::pow (10.0f, noiseFloorDb[k] / 10.0f)
                                                          + 0.1f * std::pow (10.0f, micData[k] / 10.0f) + 1e-30f);
                ++noiseFrames;
            }
        }

        const double binHz = rate / (2.0 * (double) std::max<size_t> (micData.size() - 1, 1));
        double power = 0.0;
        for (size_t k = 0; k < micData.size(); ++k)
        {
            const double f = (double) k * binHz;
            if (f >= 100.0 && f <= 10000.0)
                power += std::pow (10.0, 0.1 * (double) micData[k]);
        }
        level = (float) (10.0 * std::log10 (power + 1e-20));
    }
    lastLevelDb = level;
    const bool noSignal = level < -50.0f;

    // The one new-result flag belongs to whichever page shows it: a hidden
    // page leaves it to the others.
    TransferFunctionSnapshot snapshot;
    if (visible && transferMode && engine.transferFunction != nullptr && engine.transferFunction->newResult.load())
        snapshot = engine.transferFunction->getSnapshot();

    if (visible)
    {
        std::vector<float> smoothedRef;
        if (haveRef)
        {
            smoothedRef = refData;
            smoothSpectrumOctaves (smoothedRef, rate, smoothingOctaves);
            chart->setTraceXY (0, liveEqDisplayGrid(), spectrumToDisplayGrid (smoothedRef, rate), 0xff4fd1ff,
                               text ("원신호").toStdString(), true, false);
        }

        std::vector<float> measured;
        double measuredRate = rate;
        bool haveMeasured = false;
        if (transferMode)
        {
            if (snapshot.valid && ! snapshot.magnitudeDb.empty())
            {
                measured = snapshot.magnitudeDb;
                measuredRate = snapshot.sampleRate;
                if (haveMic)
                    alignCurveLevel (measured, measuredRate, micData, rate);
                smoothSpectrumOctaves (measured, measuredRate, smoothingOctaves);
                chart->setTraceXY (1, liveEqDisplayGrid(), spectrumToDisplayGrid (measured, measuredRate), 0xffffd60a,
                                   text ("마이크 (H1)").toStdString(), false, false);

                auto phase = snapshot.phaseDeg;
                removeArrivalPhase (phase, measuredRate, snapshot.delayMs);
                smoothPhase (phase, measuredRate, smoothingOctaves, &snapshot.coherence);
                strip->setData (phase, snapshot.coherence, measuredRate);
                haveMeasured = true;
            }
        }
        else if (haveMic)
        {
            measured = micData;
            smoothSpectrumOctaves (measured, rate, smoothingOctaves);
            chart->setTraceXY (1, liveEqDisplayGrid(), spectrumToDisplayGrid (measured, rate), 0xffffd60a,
                               text ("마이크").toStdString(), false, false);
            haveMeasured = true;
        }

        if (haveMeasured)
        {
            if (noSignal)
            {
                scoreValid = false;
                gauge->clear();
            }
            else
            {
                if (! transferMode && smoothedRef.size() == measured.size())
                    for (size_t k = 0; k < measured.size(); ++k)
                        measured[k] -= smoothedRef[k];
                float s = harmanScore (measured, measuredRate, [this] (float f) { return targetAt (f); }, false);
                if (scoreValid)
                    s = 0.85f * scoreSmoothed + 0.15f * s;
                scoreValid = true;
                scoreSmoothed = s;
                gauge->setScore (s);
            }
        }
    }

    if (visible)
        correct (haveRef ? &refData : nullptr, haveMic ? &micData : nullptr, snapshot, noSignal);
}

//==============================================================================
// Automatic correction

void LiveEQPanel::toggleAutoEq()
{
    autoEq = ! autoEq;
    autoButton.setToggleState (autoEq, juce::dontSendNotification);
    autoButton.setButtonText (autoEq ? text ("자동: 켬") : text ("자동 EQ"));
    if (autoEq && ! eqOn)
        switchEqOn();
}

void LiveEQPanel::bandDeviations (float out[31], const std::vector<float>& responseDb, double binHz,
                                  const bool* bandFlags) const
{
    std::fill (out, out + 31, 0.0f);
    if (responseDb.size() < 4 || ! (binHz > 0.0))
        return;

    const auto& centres = eqBandCentres();
    float difference[31];
    for (int b = 0; b < 31; ++b)
        difference[b] = bandLevelDb (responseDb, binHz, centres[(size_t) b]) - targetAt (centres[(size_t) b]);

    auto meanOver = [&] (bool useFlags, int& count)
    {
        double sum = 0.0;
        count = 0;
        for (int b = 0; b < 31; ++b)
        {
            const float c = centres[(size_t) b];
            if (c < 100.0f || c > 10000.0f || (useFlags && ! bandFlags[b]))
                continue;
            sum += difference[b];
            ++count;
        }
        return count > 0 ? (float) (sum / count) : 0.0f;
    };

    int count = 0;
    float offset = meanOver (bandFlags != nullptr, count);
    if (count == 0)
        offset = meanOver (false, count);

    for (int b = 0; b < 31; ++b)
        out[b] = difference[b] - offset;
}

void LiveEQPanel::correct (const std::vector<float>* ref, const std::vector<float>* mic,
                           const TransferFunctionSnapshot& snapshot, bool noSignal)
{
    // Only the page's own playback through the switched-on EQ is corrected:
    // another page's output (EQ cleared) would drive the gains to their limits.
    if (! autoEq || noSignal || ! playing || ! engine.outputEnabled.load() || ! engine.eqEnabled.load())
        return;

    if (transferMode)
    {
        if (! snapshot.valid)
            return;
        // The transfer function is an exponential average: right after a
        // step it still shows mostly the response before it, and stepping on
        // that again overshoots and rings. Results are skipped until the
        // average has turned over.
        if (resultsToSettle > 0)
        {
            --resultsToSettle;
            return;
        }
        if (transferStep (snapshot))
            resultsToSettle = settleResults;
    }
    else if (ref != nullptr && mic != nullptr)
    {
        microphoneStep (*ref, *mic);
    }
}

bool LiveEQPanel::transferStep (const TransferFunctionSnapshot& snapshot)
{
    const auto& magnitude = snapshot.magnitudeDb;
    const int n = (int) magnitude.size();
    if (n == 0)
        return false;
    const double binHz = snapshot.sampleRate * 0.5 / (double) std::max (n - 1, 1);

    float deviation[31];
    bandDeviations (deviation, magnitude, binHz, nullptr);

    const auto& centres = eqBandCentres();
    const auto& coherence = snapshot.coherence;
    bool changed = false;
    for (int b = 0; b < 31; ++b)
    {
        const int k = std::clamp ((int) std::min ((double) centres[(size_t) b] / binHz, 1.0e9), 1, std::max (n - 1, 1));
        const int h = std::max (1, (int) (0.08 * k));
        const int lo = std::max (k - h, 0), hi = std::min (k + h, n - 1);

        double sum = 0.0;
        int count = 0;
        for (int i = lo; i <= hi && i < (int) coherence.size(); ++i)
        {
            sum += coherence[(size_t) i];
            ++count;
        }
        const float meanCoherence = count > 0 ? (float) (sum / count) : 0.0f;

        if (std::abs (deviation[b]) < deadBandDb)
            continue;
        const float weight = std::clamp ((meanCoherence - 0.3f) / 0.4f, 0.0f, 1.0f);
        if (weight <= 0.0f)
            continue;
        const float step = std::clamp (-stepFactor * deviation[b], -maxStepDb, maxStepDb) * weight;
        const float next = stepGain (gains[(size_t) b], step);
        if (next != gains[(size_t) b])
        {
            gains[(size_t) b] = next;
            changed = true;
        }
    }

    if (changed)
    {
        pushGains();
        storeChannelGains();
    }
    return changed;
}

void LiveEQPanel::microphoneStep (const std::vector<float>& ref, const std::vector<float>& mic)
{
    micFrames.push_back (mic);
    referenceFrames.push_back (ref);
    while ((int) micFrames.size() > microphoneFrames)
        micFrames.pop_front();
    while ((int) referenceFrames.size() > microphoneFrames)
        referenceFrames.pop_front();
    if ((int) micFrames.size() < microphoneFrames)
        return;

    const size_t n = mic.size();
    std::vector<float> micMean (n, 0.0f), refMean (n, 0.0f);
    for (auto& frame : micFrames)
        for (size_t k = 0; k < n && k < frame.size(); ++k)
            micMean[k] += frame[k];
    for (auto& frame : referenceFrames)
        for (size_t k = 0; k < n && k < frame.size(); ++k)
            refMean[k] += frame[k];
    for (size_t k = 0; k < n; ++k)
    {
        micMean[k] /= (float) microphoneFrames;
        refMean[k] /= (float) microphoneFrames;
    }
    micFrames.clear();
    referenceFrames.clear();

    const double binHz = engine.sampleRate.load() / (double) engine.referenceAnalyser->getFftSize();
    if (n == 0 || *std::max_element (refMean.begin(), refMean.end()) <= -80.0f)
        return;

    std::vector<float> response (n);
    for (size_t k = 0; k < n; ++k)
        response[k] = micMean[k] - refMean[k];

    const auto& centres = eqBandCentres();
    bool valid[31];
    const bool useFloor = noiseFrames >= 10 && noiseFloorDb.size() == n;
    for (int b = 0; b < 31; ++b)
        valid[b] = ! useFloor
                   || bandLevelDb (micMean, binHz, centres[(size_t) b]) - bandLevelDb (noiseFloorDb, binHz, centres[(size_t) b]) >= 10.0f;

    float deviation[31];
    bandDeviations (deviation, response, binHz, valid);

    bool changed = false;
    for (int b = 0; b < 31; ++b)
    {
        if (! valid[b] || std::abs (deviation[b]) < deadBandDb)
            continue;
        const float step = std::clamp (-stepFactor * deviation[b], -maxStepDb, maxStepDb);
        const float next = stepGain (gains[(size_t) b], step);
        if (next != gains[(size_t) b])
        {
            gains[(size_t) b] = next;
            changed = true;
        }
    }

    if (! changed)
        return;

    const auto before = gains;
    for (int b = 1; b <= 29; ++b)
        if (valid[b])
            gains[(size_t) b] = before[(size_t) b] + 0.15f * ((before[(size_t) b - 1] + before[(size_t) b + 1]) * 0.5f - before[(size_t) b]);
    pushGains();
    storeChannelGains();
}

//==============================================================================
// Layout

void LiveEQPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
    const auto panel = editor->getBounds().toFloat().expanded (6.0f);
    g.setColour (juce::Colour (0xff0d1925));
    g.fillRoundedRectangle (panel, 16.0f);
    g.setColour (juce::Colour (0x99253a4fu));
    g.drawRoundedRectangle (panel.reduced (0.5f), 16.0f, 1.0f);
}

void LiveEQPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const int cw = (W < 13 || H < 13) ? 0 : W - 12;
    const int ch = (W < 13 || H < 13) ? 0 : H - 12;

    // Top row: the play button keeps the right 112 px.
    const int rowH = std::max (0, std::min (ch, 40) - 4);
    playButton.setBounds (W - 106, 2, 100, 36);
    RowCursor row { 0, std::max (0, cw - 112) };
    sourceBox.setBounds (row.take (130, 8, rowH));
    browseButton.setBounds (row.take (28, 8, rowH));
    volumeSlider.setBounds (row.take (120, 8, rowH));
    volumeText.setBounds (row.take (88, 8, rowH));
    {
        // Right-aligned against the play button's space, the selector rightmost.
        const int right = std::max (0, cw - 112);
        const int selectorW = std::max (0, std::min (112, row.left));
        row.left -= selectorW;
        const int labelW = std::max (0, std::min (88, row.left));
        row.left -= labelW;
        delayBox.setBounds (right - selectorW + 8, 8, std::max (0, selectorW - 4), rowH);
        delayLabel.setBounds (right - selectorW - labelW + 8, 8, std::max (0, labelW - 4), rowH);
    }
    smoothingBox.setBounds (row.take (90, 8, rowH));
    barsButton.setBounds (row.take (60, 8, rowH));
    crossoverButton.setBounds (row.take (60, 8, rowH));
    transferButton.setBounds (row.take (90, 8, rowH));
    fileLabel.setBounds (row.x + 8, 8, std::max (0, row.left - 4), rowH);
    fileLabel.setVisible (row.left >= 110);

    // Below the top row.
    int left = ch;
    int y = 6;
    const int top = std::min (left, 40);
    y += top;
    left -= top;
    const int gap = std::min (left, 4);
    y += gap;
    left -= gap;

    if (sourceBox.getSelectedId() == 2)
    {
        const int h = std::min (left, 26);
        positionLabel.setBounds (8, y, 68, h);
        timeLabel.setBounds (cw + 8 - 110, y, 106, h);
        positionSlider.setBounds (80, y, std::max (0, cw - 186), h);
        const int used = std::min (left, 32);
        y += used;
        left -= used;
    }

    const int block = (int) (0.45 * left);
    int chartH = block;
    if (transferMode)
    {
        const int s = std::min (block, 90);
        strip->setBounds (6, y + block - s, cw, s);
        chartH = std::max (0, block - s - std::min (4, block - s));
    }
    chart->setBounds (6, y, cw, chartH);

    // On a low chart the gauge shrinks so that it stays clear of the chart's
    // zoom buttons at the foot of the plot.
    const int side = std::min (std::clamp ((2 * std::min (chartH, cw)) / 5, 110, 190), std::max (0, chartH - 70));
    gauge->setBounds (W - 6 - side - 10, y + 10, side, side);

    y += block;
    left -= block;
    const int above = std::min (left, 6);
    const int buttonY = y + above + 2;
    const int buttonH = std::max (0, std::min (left - 6, 34) - 4);
    RowCursor buttons { 0, cw };
    eqButton.setBounds (buttons.take (88, buttonY, buttonH));
    autoButton.setBounds (buttons.take (96, buttonY, buttonH));
    resetButton.setBounds (buttons.take (76, buttonY, buttonH));
    channelBox.setBounds (buttons.x + 8, buttonY, buttons.left >= 140 ? 136 : std::max (0, buttons.left - 4), buttonH);

    const int editorY = y + 6 + 34 + 2;
    editor->setBounds (6, editorY, cw, std::max (0, 6 + ch - editorY));
}
