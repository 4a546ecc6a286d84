#pragma once

#include "core/AudioEngine.h"
#include "core/Utf8.h"
#include "pages/level/LevelPageAudio.h"
#include "widgets/DeviceNotice.h"
#include "widgets/MicSpectrumChart.h"
#include "widgets/OutputChoice.h"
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
    bool hasReading = false;     // liveDb was measured while this row played
    bool saved = false;
    std::unique_ptr<juce::TextButton> playButton, saveButton;
};

/** What the two level pages (level matching, left/right level) share: the
    microphone button, the output box, the "지우기" button and the microphone
    chart, the rows with one playing at a time, and the audio callback.

    The callback is registered with the engine's device manager exactly while
    the microphone runs; it hands every block to LevelPageAudio. Without a
    device the microphone does not start, and a microphone that gets no
    input for a second stops; the status line beside the top controls says
    why, and why a save was refused.

    Row derives from LevelPageRow. A page gives the text of its play buttons
    and what its timer shows, and may act before a row starts to play or
    after another output is chosen, and widen what a repaint covers. The
    page's own destructor calls stopActivity(), while the texts of its play
    buttons are still its own. */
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

        // The microphone starts right here, not through a posted click that
        // could cross a click of the user's; without it nothing plays.
        if (! micRunning && ! startMicrophone())
        {
            for (auto& r : rows)
                r.playButton->setToggleState (false, juce::dontSendNotification);
            updateRowButtons();
            return;
        }

        takeDownSaveRefusal();
        rowStarting (row);
        audio.playingRow = row;
        audio.playing = true;
        restartMeter();
        for (auto& r : rows)
            r.playButton->setToggleState (r.id == id, juce::dontSendNotification);
        updateRowButtons();
    }

    /** Keeps row id's live level as its saved one. Only a level measured
        while the row played counts: a row that never played, one whose
        meter has not read the new sound yet or one that heard silence is
        refused with a word on the status line and keeps what it had. */
    bool save (const juce::String& id)
    {
        const int row = findRow (id);
        if (row < 0)
            return false;
        auto& r = rows[(size_t) row];
        if (! r.hasReading || ! (r.liveDb > silentDb))
        {
            statusLabel.setText (saveRefusedText(), juce::dontSendNotification);
            return false;
        }

        takeDownSaveRefusal();
        r.savedDb = r.liveDb;
        r.saved = true;
        repaintPage();
        return true;
    }

    /** What the status line says when a save finds no level. */
    static juce::String saveRefusedText()
    {
        return utf8 ("저장할 레벨이 없습니다 — 재생해서 레벨이 표시된 뒤 저장하세요.");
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

    bool deviceInterrupted (const juce::String& reason) override
    {
        return this->stopForDevice (micRunning, notice, reason);
    }

    void timerCallback() override
    {
        if (audio.inputWatchdog.expired())
        {
            stopActivity();
            notice.show (DeviceNotice::noInputText());
            repaintPage();
            return;
        }

        const int playingRow = audio.playingRow.load();
        if (playingRow >= 0 && playingRow < (int) rows.size() && audio.meterReady())
        {
            auto& r = rows[(size_t) playingRow];
            r.liveDb = audio.levelDb();
            r.hasReading = true;
        }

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

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (VYRLookAndFeel::windowColour)); }

    std::unique_ptr<SpectrumDisplay> spectrum;
    std::vector<Row> rows;
    juce::TextButton micButton, clearButton;
    juce::ComboBox outputBox;
    juce::Label statusLabel;           // why the microphone stopped or a save was refused
    bool micRunning = false;
    LevelPageAudio audio;              // noise, meter, output choice, playing row

    /** A level at or below this is silence: shown "--", never saved. */
    static constexpr float silentDb = -119.0f;

protected:
    /** Makes the microphone chart and shows it first. */
    explicit LevelPage (AudioEngine& e)
        : engine (e), notice (e, &statusLabel, juce::String())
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

    /** Runs when output (−1 all) was chosen in the output box and is stored,
        before the meter starts afresh. */
    virtual void outputChosen (int /*output*/) {}

    virtual void repaintPage() { repaint(); }

    /** Sets up and shows, in this order, the microphone button, the output
        box, the "지우기" button and the status line; the page sets the
        button's onClick. A choice in the box is stored for the noise, told
        to outputChosen() and starts the meter afresh. */
    void addTopControls()
    {
        micButton.setButtonText (utf8 ("마이크 시작"));
        styleRunToggle (micButton);
        micButton.onClick = [this] { toggleMicrophone(); };
        addAndMakeVisible (micButton);

        LevelPageAudio::fillOutputBox (outputBox);
        outputBox.onChange = [this]
        {
            const int out = OutputChoice::outputForId (outputBox.getSelectedId());
            audio.outputIndex = out;
            outputChosen (out);
            restartMeter();
        };
        addAndMakeVisible (outputBox);

        clearButton.setButtonText (utf8 ("지우기"));
        addAndMakeVisible (clearButton);

        statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        statusLabel.setFont (juce::Font (14.0f));
        statusLabel.setMinimumHorizontalScale (0.8f);
        addAndMakeVisible (statusLabel);
    }

    /** Gives row, whose id and name are set, its play button (the play
        text and colours) and its "저장" button, sends their clicks to
        togglePlay() and save(), and shows both on parent. */
    void addRowButtons (Row& row, juce::Component& parent)
    {
        row.playButton = std::make_unique<juce::TextButton> (playButtonText (row, false));
        LevelPageAudio::stylePlayButton (*row.playButton);
        row.saveButton = std::make_unique<juce::TextButton> (utf8 ("저장"));

        const juce::String id (row.id);
        row.playButton->onClick = [this, id] { togglePlay (id); };
        row.saveButton->onClick = [this, id] { save (id); };
        parent.addAndMakeVisible (*row.playButton);
        parent.addAndMakeVisible (*row.saveButton);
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

    /** Registers the callback and starts the timer; without a device the
        microphone stays off (its button too) and the status line names
        what is missing. Returns whether the microphone runs. */
    bool startMicrophone()
    {
        if (micRunning)
            return true;
        if (! notice.deviceReady())
        {
            micButton.setToggleState (false, juce::dontSendNotification);
            return false;
        }
        engine.deviceManager.addAudioCallback (this);
        audio.inputWatchdog.armStream();
        micRunning = true;
        micButton.setButtonText (utf8 ("마이크 중지"));
        micButton.setToggleState (true, juce::dontSendNotification);
        startTimer (100);
        return true;
    }

    /** The save refusal goes once there may be something to save. */
    void takeDownSaveRefusal()
    {
        if (statusLabel.getText() == saveRefusedText())
            statusLabel.setText ({}, juce::dontSendNotification);
    }

    /** What the microphone hears changes (another row, another output): the
        meter starts afresh and the playing row reads no level until the
        meter has one of the new sound, so a quick save cannot store a mix. */
    void restartMeter()
    {
        audio.restartMeter();
        const int row = audio.playingRow.load();
        if (audio.playing.load() && row >= 0 && row < (int) rows.size())
        {
            rows[(size_t) row].liveDb = -120.0f;
            rows[(size_t) row].hasReading = false;
        }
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
    DeviceNotice notice;               // on statusLabel, blank when it goes

private:
    JUCE_DECLARE_NON_COPYABLE (LevelPage)
};
