#include "pages/level/LRLevelPanel.h"

#include "core/AudioEngine.h"
#include "core/MicCalibration.h"
#include "core/SpectrumAnalyser.h"
#include "widgets/CardBackground.h"
#include "widgets/LevelBar.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>

namespace
{
    juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    struct Group { const char* id; const char* name; juce::uint32 colour; };
    const Group groups[] = {
        { "fl", "앞 왼쪽", 0xff5eead4 },  { "fr", "앞 오른쪽", 0xfffbbf24 },
        { "rl", "뒤 왼쪽", 0xffa78bfa },  { "rr", "뒤 오른쪽", 0xfff87171 },
        { "ce", "센터", 0xff34d399 },     { "sub", "서브우퍼", 0xff60a5fa },
    };


}

LRLevelPanel::LRLevelPanel (AudioEngine& e)
    : engine (e)
{
    spectrum = LevelPageAudio::makeSpectrumChart();
    addAndMakeVisible (*spectrum);

    for (auto& grp : groups)
    {
        GroupRow row;
        row.id = grp.id;
        row.name = text (grp.name);
        row.colour = grp.colour;
        row.playButton = std::make_unique<juce::TextButton> (text ("재생 ") + row.name);
        LevelPageAudio::stylePlayButton (*row.playButton);
        row.saveButton = std::make_unique<juce::TextButton> (text ("저장"));
        row.valueLabel = std::make_unique<juce::Label> (juce::String(), "--");
        row.valueLabel->setColour (juce::Label::textColourId, juce::Colour (grp.colour));
        row.valueLabel->setJustificationType (juce::Justification::centredRight);
        row.valueLabel->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 17.0f, juce::Font::bold));

        const juce::String id (grp.id);
        row.playButton->onClick = [this, id] { togglePlay (id); };
        row.saveButton->onClick = [this, id] { save (id); };
        addAndMakeVisible (*row.playButton);
        addAndMakeVisible (*row.saveButton);
        addAndMakeVisible (*row.valueLabel);
        rows.push_back (std::move (row));
    }

    micButton.setButtonText (text ("마이크 시작"));
    styleRunToggle (micButton);
    micButton.onClick = [this] { toggleMicrophone(); };
    addAndMakeVisible (micButton);

    LevelPageAudio::fillOutputBox (outputBox);
    outputBox.onChange = [this]
    {
        const int out = LevelPageAudio::outputForBoxId (outputBox.getSelectedId());
        audio.outputIndex = out;
        const int playing = audio.playingRow.load();
        if (playing >= 0 && playing < (int) rows.size())
            rows[(size_t) playing].outputIndex = out;
    };
    addAndMakeVisible (outputBox);

    clearButton.setButtonText (text ("지우기"));
    clearButton.onClick = [this] { clearLevels(); };
    addAndMakeVisible (clearButton);
}

LRLevelPanel::~LRLevelPanel()
{
    stopActivity();
}

int LRLevelPanel::findRow (const juce::String& id) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id)
            return (int) i;
    return -1;
}

void LRLevelPanel::toggleMicrophone()
{
    if (micRunning)
        stopActivity();
    else
        startMicrophone();
}

void LRLevelPanel::startMicrophone()
{
    if (micRunning)
        return;
    engine.deviceManager.addAudioCallback (this);
    micRunning = true;
    micButton.setButtonText (text ("마이크 중지"));
    micButton.setToggleState (true, juce::dontSendNotification);
    startTimer (100);
}

void LRLevelPanel::stopActivity()
{
    if (! micRunning)
        return;

    micRunning = false;
    audio.playing = false;
    audio.playingRow = -1;
    for (auto& r : rows)
        r.playButton->setToggleState (false, juce::dontSendNotification);
    updateRowButtons();
    micButton.setButtonText (text ("마이크 시작"));
    micButton.setToggleState (false, juce::dontSendNotification);
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
}

void LRLevelPanel::togglePlay (const juce::String& id)
{
    const int row = findRow (id);
    if (row < 0)
        return;

    if (audio.playing.load() && audio.playingRow.load() == row)
    {
        audio.playing = false;
        audio.playingRow = -1;
        for (auto& r : rows)
            r.playButton->setToggleState (false, juce::dontSendNotification);
        updateRowButtons();
        repaint();
        return;
    }

    // The group's output is in place before the noise starts, so no block
    // goes to the output of the group played before.
    const int out = rows[(size_t) row].outputIndex;
    audio.outputIndex = out;
    audio.playingRow = row;
    audio.playing = true;
    outputBox.setSelectedId (LevelPageAudio::boxIdForOutput (out), juce::dontSendNotification);
    for (auto& r : rows)
        r.playButton->setToggleState (r.id == id, juce::dontSendNotification);
    if (! micRunning)
        startMicrophone();
    updateRowButtons();
}

void LRLevelPanel::updateRowButtons()
{
    const int k = audio.playing.load() ? audio.playingRow.load() : -1;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& b = *rows[i].playButton;
        if ((int) i == k)
        {
            b.setButtonText (text ("중지 ") + rows[i].name);
            LevelPageAudio::styleStopButton (b);
        }
        else
        {
            b.setButtonText (text ("재생 ") + rows[i].name);
            LevelPageAudio::stylePlayButton (b);
        }
        b.repaint();
    }
}

void LRLevelPanel::save (const juce::String& id)
{
    const int row = findRow (id);
    if (row < 0)
        return;
    rows[(size_t) row].savedDb = rows[(size_t) row].liveDb;
    rows[(size_t) row].saved = true;
    repaint();
}

void LRLevelPanel::clearLevels()
{
    for (auto& r : rows)
    {
        r.saved = false;
        r.savedDb = -120.0f;
        r.liveDb = -120.0f;
        r.valueLabel->setText ("--", juce::dontSendNotification);
    }
    repaint();
}

float LRLevelPanel::displayedLevel (int i) const
{
    if (i < 0 || i >= (int) rows.size())
        return -120.0f;
    const auto& r = rows[(size_t) i];
    if (audio.playing.load() && audio.playingRow.load() == i)
        return r.liveDb;
    return r.saved ? r.savedDb : r.liveDb;
}

juce::String LRLevelPanel::savedLine (int i) const
{
    if (i < 0 || i >= (int) rows.size() || ! rows[(size_t) i].saved)
        return {};
    const int out = rows[(size_t) i].outputIndex;
    return text ("저장됨  출력 ") + (out < 0 ? text ("전체") : juce::String (out + 1));
}

//==============================================================================
void LRLevelPanel::timerCallback()
{
    const int playingRow = audio.playingRow.load();
    if (playingRow >= 0 && playingRow < (int) rows.size())
        rows[(size_t) playingRow].liveDb = audio.levelDb();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const float shown = displayedLevel ((int) i);
        rows[i].valueLabel->setText (shown <= -119.0f ? juce::String ("--") : juce::String (shown, 1) + " dB",
                                     juce::dontSendNotification);
    }

    LevelPageAudio::showMicSpectrum (engine, *spectrum, audio.sampleRate);

    repaint();
}

void LRLevelPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    audio.prepare (device);
}

void LRLevelPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                     float* const* outputs, int numOutputs, int numSamples,
                                                     const juce::AudioIODeviceCallbackContext&)
{
    audio.process (inputs, numInputs, outputs, numOutputs, numSamples, engine.micInputChannel.load());
}

//==============================================================================
int LRLevelPanel::cardTop (int pageHeight, int row)
{
    const int ah = std::max (0, pageHeight - 24);
    const int top = std::min (ah, 58);
    const int rest = ah - top;
    const int s = std::min (rest, std::max (200, (int) (0.46 * rest)));
    return 12 + top + s + std::min (16, rest - s) + 58 * row;
}

juce::Rectangle<int> LRLevelPanel::barArea (int row) const
{
    const int w = getWidth();
    const int x = 24 + std::min (std::max (0, w - 48), 192);
    const int right = w - 24 - (96 + 162);
    return { x, cardTop (getHeight(), row) + 8, std::max (0, right - x), 34 };
}

void LRLevelPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff07101a));
    const int w = getWidth();

    for (size_t idx = 0; idx < rows.size(); ++idx)
    {
        const int i = (int) idx;
        const int t = cardTop (getHeight(), i);
        drawCardBackground (g, juce::Rectangle<float> (12.0f, (float) t, (float) std::max (0, w - 24), 50.0f), 12.0f);
        drawLevelBar (g, barArea (i).toFloat(), displayedLevel (i), juce::Colour (rows[idx].colour), 18.0f, true, 0x59);

        const auto line = savedLine (i);
        if (line.isNotEmpty())
        {
            const auto lb = rows[idx].valueLabel->getBounds();
            g.setColour (juce::Colour (0xff3ddc97));
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.5f, juce::Font::plain));
            g.drawText (line, juce::Rectangle<int> (lb.getX(), lb.getBottom(), lb.getWidth(), 16),
                        juce::Justification::centredRight, false);
        }
    }
}

void LRLevelPanel::resized()
{
    auto area = getLocalBounds().reduced (12);
    const int w = getWidth();
    auto top = area.removeFromTop (std::min (58, area.getHeight())).withHeight (std::min (46, area.getHeight()));
    micButton.setBounds (top.removeFromLeft (std::min (120, top.getWidth())));
    top.removeFromLeft (std::min (8, top.getWidth()));
    clearButton.setBounds (top.removeFromLeft (std::min (96, top.getWidth())));
    top.removeFromLeft (std::min (8, top.getWidth()));
    outputBox.setBounds (top.removeFromLeft (std::min (120, top.getWidth())));

    const int r = area.getHeight();
    spectrum->setBounds (area.removeFromTop (std::min (r, std::max (200, (int) (0.46 * r)))));

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int y = cardTop (getHeight(), (int) i) + 8;
        rows[i].playButton->setBounds (24, y, std::min (std::max (0, w - 48), 180), 34);
        const int saveW = std::min (84, std::max (0, w - 48));
        rows[i].saveButton->setBounds (w - 24 - saveW, y, saveW, 34);
        const int gap = std::min (12, std::max (0, w - 24 - saveW - 24));
        const int labelRight = w - 24 - saveW - gap;
        const int labelW = std::min (150, std::max (0, labelRight - 24));
        rows[i].valueLabel->setBounds (labelRight - labelW, y, labelW, 20);
    }
}
