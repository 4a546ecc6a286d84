#pragma once

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "pages/level/LevelPageAudio.h"
#include "widgets/MicSpectrumChart.h"
#include "widgets/PanelActivity.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** What every row of a level page holds: its channel, the live and the
    saved microphone level, and its play and save buttons. */
struct LevelPageRow
{
    juce::String id, name;
    juce::uint32 colour = 0;
    float liveDb = -120.0f, savedDb = -120.0f;
    bool saved = false;
    std::unique_ptr<juce::TextButton> playButton, saveButton;
};

/** What the two level pages (level matching, left/right level) share: the
    microphone button, the output box, the "지우기" button and the microphone
    chart, the rows with one playing at a time, and the audio callback.

    The callback is registered with the engine's device manager exactly while
    the microphone runs; it hands every block to LevelPageAudio. Row derives
    from LevelPageRow. A page gives the text of its play buttons and what its
    timer shows, and may act before a row starts to play and widen what a
    repaint covers. The page's own destructor calls stopActivity(), while the
    texts of its play buttons are still its own. */
template <typename Row>
class LevelPage : public juce::Component,
                  public juce::Timer,
                  public juce::AudioIODeviceCallback,
                  public PanelActivity
{
public:
    void toggleMicrophone()
    {
        if (micRunning)
            stopActivity();
        else
            startMicrophone();
    }

    /** Plays row id, or stops it when it plays; the microphone starts with
        the first row played. */
    void togglePlay (const juce::String& id)
    {
        const int row = findRow (id);
        if (row < 0)
            return;

        if (audio.playing.load() && audio.playingRow.load() == row)
        {
            stopPlayback();
            repaintPage();
            return;
        }

        rowStarting (row);
        audio.playingRow = row;
        audio.playing = true;
        restartMeter();
        for (auto& r : rows)
            r.playButton->setToggleState (r.id == id, juce::dontSendNotification);
        // The microphone starts right here, not through a posted click that
        // could cross a click of the user's.
        if (! micRunning)
            startMicrophone();
        updateRowButtons();
    }

    /** Keeps row id's live level as its saved one. */
    void save (const juce::String& id)
    {
        for (auto& r : rows)
            if (r.id == id)
            {
                r.savedDb = r.liveDb;
                r.saved = true;
            }
        repaintPage();
    }

    void stopActivity() override
    {
        if (! micRunning)
            return;

        micRunning = false;
        stopPlayback();
        micButton.setButtonText (utf8 ("마이크 시작"));
        micButton.setToggleState (false, juce::dontSendNotification);
        engine.deviceManager.removeAudioCallback (this);
        stopTimer();
    }

    // No status line of its own: the status bar says why.
    bool deviceInterrupted (const juce::String& reason) override
    {
        return this->stopForDevice (micRunning, nullptr, reason);
    }

    void timerCallback() override
    {
        const int playingRow = audio.playingRow.load();
        if (playingRow >= 0 && playingRow < (int) rows.size() && audio.meterReady())
            rows[(size_t) playingRow].liveDb = audio.levelDb();

        showLevels();
        LevelPageAudio::showMicSpectrum (engine, *spectrum, audio.sampleRate);
        repaintPage();
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        audio.process (inputs, numInputs, outputs, numOutputs, numSamples, engine.micInputChannel.load());
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { audio.prepare (device); }
    void audioDeviceStopped() override {}

    std::unique_ptr<SpectrumDisplay> spectrum;
    std::vector<Row> rows;
    juce::TextButton micButton, clearButton;
    juce::ComboBox outputBox;
    bool micRunning = false;
    LevelPageAudio audio;              // noise, meter, output choice, playing row

protected:
    /** Makes the microphone chart and shows it first. */
    explicit LevelPage (AudioEngine& e)
        : engine (e)
    {
        spectrum = MicSpectrumChart::make();
        addAndMakeVisible (*spectrum);
    }

    /** The text of row's play button while it plays or not. */
    virtual juce::String playButtonText (const Row& row, bool playing) const = 0;

    /** Shows the levels of the rows; the timer calls it after the playing
        row's live level is taken. */
    virtual void showLevels() = 0;

    /** Runs before row starts to play, while nothing plays yet. */
    virtual void rowStarting (int /*row*/) {}

    virtual void repaintPage() { repaint(); }

    /** Sets up and shows, in this order, the microphone button, the output
        box and the "지우기" button; the page sets the box's onChange and the
        button's onClick. */
    void addTopControls()
    {
        micButton.setButtonText (utf8 ("마이크 시작"));
        styleRunToggle (micButton);
        micButton.onClick = [this] { toggleMicrophone(); };
        addAndMakeVisible (micButton);

        LevelPageAudio::fillOutputBox (outputBox);
        addAndMakeVisible (outputBox);

        clearButton.setButtonText (utf8 ("지우기"));
        addAndMakeVisible (clearButton);
    }

    /** Lays the microphone button, the "지우기" button and the output box
        out from the left of top; returns what is left of it. */
    juce::Rectangle<int> layOutTopControls (juce::Rectangle<int> top)
    {
        micButton.setBounds (top.removeFromLeft (std::min (120, top.getWidth())));
        top.removeFromLeft (std::min (8, top.getWidth()));
        clearButton.setBounds (top.removeFromLeft (std::min (96, top.getWidth())));
        top.removeFromLeft (std::min (8, top.getWidth()));
        outputBox.setBounds (top.removeFromLeft (std::min (120, top.getWidth())));
        return top;
    }

    int findRow (const juce::String& id) const
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return (int) i;
        return -1;
    }

    void startMicrophone()
    {
        if (micRunning)
            return;
        engine.deviceManager.addAudioCallback (this);
        micRunning = true;
        micButton.setButtonText (utf8 ("마이크 중지"));
        micButton.setToggleState (true, juce::dontSendNotification);
        startTimer (100);
    }

    /** What the microphone hears changes (another row, another output): the
        meter starts afresh and the playing row reads no level until the
        meter has one of the new sound, so a quick save cannot store a mix. */
    void restartMeter()
    {
        audio.restartMeter();
        const int row = audio.playingRow.load();
        if (audio.playing.load() && row >= 0 && row < (int) rows.size())
            rows[(size_t) row].liveDb = -120.0f;
    }

    /** Ends playback: no row plays and every play button is off. */
    void stopPlayback()
    {
        audio.playing = false;
        audio.playingRow = -1;
        for (auto& r : rows)
            r.playButton->setToggleState (false, juce::dontSendNotification);
        updateRowButtons();
    }

    /** Gives the playing row's button its stop text and colours, every
        other its play text and colours. */
    void updateRowButtons()
    {
        const int k = audio.playing.load() ? audio.playingRow.load() : -1;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            auto& b = *rows[i].playButton;
            const bool playing = (int) i == k;
            b.setButtonText (playButtonText (rows[i], playing));
            if (playing)
                LevelPageAudio::styleStopButton (b);
            else
                LevelPageAudio::stylePlayButton (b);
            b.repaint();
        }
    }

    AudioEngine& engine;

private:
    JUCE_DECLARE_NON_COPYABLE (LevelPage)
};
