#pragma once

#include "core/AudioEngine.h"
#include "core/NoiseMargin.h"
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
#include <optional>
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

    A row's level counts once the meter has measured a whole window of that
    row's own sound (LevelPageAudio::meterReady). A save pressed on the
    playing row before that waits for its reading rather than being lost:
    the status line says so, and the timer saves the row as soon as the
    reading is there. Should the row stop playing first, the status line
    says that it was not saved.

    While the microphone runs and nothing plays, the page learns the level
    of the car's noise and shows it on the noise line above the rows. A
    reading that does not stand clear of that noise (standingOverNoise) is
    shown as such in its row and is not saved; without a noise level a save
    goes through as it is, and the first such save of a microphone run says
    that it was not compared.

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

        // A save still waiting for the row that played goes, and says so,
        // before another row's sound reaches the meter.
        dropWaitingSave();
        takeDownSaveRefusal();
        rowStarting (row);
        // On an output the device does not have, or has switched off, the
        // row would play nothing: it does not start, and the status line
        // says why.
        if (refuseOutput (row))
            return;
        refusedRowId.clear();
        audio.playingRow = row;
        audio.playing = true;
        restartMeter();
        for (auto& r : rows)
            r.playButton->setToggleState (r.id == id, juce::dontSendNotification);
        updateRowButtons();
        showNoiseLine();
    }

    /** Keeps row id's live level as its saved one; true when it was saved.
        Only a level measured while the row played counts. On the playing
        row before its reading is there the save waits (saveWaitingText):
        false for now, and the timer saves the row once it has the reading.
        A row that never played, one that heard silence or one that stands
        less than clearOfNoiseDb over the learnt noise is refused with a word
        on the status line and keeps what it had. */
    bool save (const juce::String& id)
    {
        const int row = findRow (id);
        if (row < 0)
            return false;
        if (plays (row) && ! rows[(size_t) row].hasReading)
        {
            waitingSaveId = id;
            statusLabel.setText (saveWaitingText(), juce::dontSendNotification);
            return false;
        }
        return saveReading (row);
    }

    /** The row whose save waits for its reading; empty when none waits. */
    const juce::String& getWaitingSave() const noexcept { return waitingSaveId; }

    /** What the status line says while a save waits for the row's reading. */
    static juce::String saveWaitingText()
    {
        return utf8 ("레벨을 다 재면 저장합니다 — 재생을 멈추지 말고 잠시 기다리세요.");
    }

    /** What the status line says when the row whose save waited stopped
        playing before its reading was there. */
    static juce::String saveDroppedText (const juce::String& rowName)
    {
        return rowName + utf8 (": 저장하지 못했습니다 — 레벨을 다 재기 전에 재생이 멈췄습니다.");
    }

    /** What the status line says when a save finds no level. */
    static juce::String saveRefusedText()
    {
        return utf8 ("저장할 레벨이 없습니다 — 재생해서 레벨이 표시된 뒤 저장하세요.");
    }

    /** What a row whose reading stands near the noise shows, and what the
        status line says when its save is refused. */
    static juce::String nearNoiseText()
    {
        return utf8 ("소음에 가까움 — 재생 레벨을 높이거나 조용한 곳에서 측정하세요");
    }

    /** What the status line says, once per microphone run, when a level is
        saved before the noise was learnt. */
    static juce::String savedWithoutNoiseText()
    {
        return utf8 ("배경 소음을 아직 재지 않아 소음과 비교하지 않고 저장했습니다.");
    }

    /** The noise line: the learnt noise level, or why there is none. */
    juce::String noiseLineText() const
    {
        if (noiseDb.has_value())
            return *noiseDb <= silentDb
                       ? utf8 ("배경 소음 -119 dBFS 이하")
                       : utf8 ("배경 소음 ") + juce::String (*noiseDb, 1) + utf8 (" dBFS — 이보다 ")
                             + juce::String ((int) clearOfNoiseDb) + utf8 (" dB 이상 높은 레벨만 저장됩니다");
        if (micRunning && ! audio.playing.load())
            return utf8 ("배경 소음 재는 중 — 재생 없이 잠시 기다리세요");
        return utf8 ("배경 소음 모름 — 재생 없이 마이크를 잠시 켜 두면 잽니다");
    }

    /** Whether row i shows its live reading as standing near the noise: it
        has a reading that is not clear of the learnt noise, and that reading
        is what the row is about (the row is not saved, or it plays). */
    bool showsNearNoise (int i) const
    {
        if (i < 0 || i >= (int) rows.size())
            return false;
        const auto& r = rows[(size_t) i];
        return r.hasReading && (! r.saved || plays (i))
               && standingOverNoise (r.liveDb, noiseDb) == NoiseStanding::nearNoise;
    }

    /** Whether row i holds a saved level that does not stand clear of the
        noise learnt since (saved before the noise was known, or the car
        grew louder): no good save, whatever it read when it was made. */
    bool savedNearNoise (int i) const
    {
        if (i < 0 || i >= (int) rows.size())
            return false;
        const auto& r = rows[(size_t) i];
        return r.saved && standingOverNoise (r.savedDb, noiseDb) == NoiseStanding::nearNoise;
    }

    /** What a saved row that stands near the noise shows in place of
        "저장됨". */
    static juce::String savedNearNoiseText() { return utf8 ("소음에 가까움"); }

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

        noiseDb = audio.noiseDb();
        saveWhenReadingIsThere();
        showNoiseLine();
        showLevels();
        LevelPageAudio::showMicSpectrum (engine, *spectrum, audio.sampleRate);
        repaintPage();
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                           float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        audio.process (inputs, numInputs, outputs, numOutputs, numSamples, engine.micInputChannel.load(),
                       engine.outputEnabled.load(), engine.activeOutputs.load(), engine.activeInputs.load());
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { audio.prepare (device); }
    void audioDeviceStopped() override {}

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (VYRLookAndFeel::windowColour)); }

    std::unique_ptr<SpectrumDisplay> spectrum;
    std::vector<Row> rows;
    juce::TextButton micButton, clearButton;
    juce::ComboBox outputBox;
    juce::Label statusLabel;           // why the microphone stopped or a save was refused
    juce::Label noiseLabel;            // the noise line above the rows
    bool micRunning = false;
    LevelPageAudio audio;              // noise, meter, output choice, playing row
    std::optional<float> noiseDb;      // the car's noise as the timer last took it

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
            if (audio.playing.load())
                refuseOutput (audio.playingRow.load());
            else if (outputRow() >= 0)
                sayOutputProblem();   // the refused row's new output: the word on its old one goes
        };
        addAndMakeVisible (outputBox);

        clearButton.setButtonText (utf8 ("지우기"));
        addAndMakeVisible (clearButton);

        statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        statusLabel.setFont (juce::Font (14.0f));
        statusLabel.setMinimumHorizontalScale (0.8f);
        addAndMakeVisible (statusLabel);

        noiseLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
        noiseLabel.setFont (juce::Font (13.0f));
        noiseLabel.setMinimumHorizontalScale (0.8f);
        noiseLabel.setBorderSize ({ 0, 2, 0, 2 });
        showNoiseLine();
        addAndMakeVisible (noiseLabel);
    }

    /** Height of the noise line above the rows. */
    static constexpr int noiseLineHeight = 18;

    /** Draws, in place of row's level bar in area, that its reading stands
        near the noise. */
    static void drawNearNoise (juce::Graphics& g, juce::Rectangle<int> area)
    {
        g.setColour (juce::Colour (VYRLookAndFeel::caution));
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawFittedText (nearNoiseText(), area, juce::Justification::centredLeft, 2, 0.85f);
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
        if (! notice.micReady())
        {
            micButton.setToggleState (false, juce::dontSendNotification);
            return false;
        }
        // A new run learns its own noise (the device is prepared again).
        noiseDb.reset();
        noNoiseSaveTold = false;
        engine.deviceManager.addAudioCallback (this);
        audio.inputWatchdog.armStream();
        micRunning = true;
        micButton.setButtonText (utf8 ("마이크 중지"));
        micButton.setToggleState (true, juce::dontSendNotification);
        showNoiseLine();
        startTimer (100);
        return true;
    }

    /** A save refusal goes once there may be something to save, and the
        word that a save waits once it no longer does; so does the word on
        an output that could not play. */
    void takeDownSaveRefusal()
    {
        const auto text = statusLabel.getText();
        if (text == saveRefusedText() || text == nearNoiseText() || text == saveWaitingText()
            || (text.isNotEmpty() && text == outputRefusal))
            statusLabel.setText ({}, juce::dontSendNotification);
        outputRefusal.clear();
    }

    /** When the chosen output cannot play on the device (OutputRoute), stops
        the row that plays, says why on the status line, keeps `row` (the
        row that plays or was to play) as the one the output box speaks for
        (outputRow) and returns true. */
    bool refuseOutput (int row)
    {
        if (engine.outputProblem (audio.outputIndex.load()).isEmpty())
            return false;
        stopPlayback();
        sayOutputProblem();
        if (row >= 0 && row < (int) rows.size())
            refusedRowId = rows[(size_t) row].id;
        repaintPage();
        return true;
    }

    /** Says on the status line why the chosen output cannot play, in place
        of an earlier word on an output; takes that word down when it can.
        True when it cannot. */
    bool sayOutputProblem()
    {
        const auto problem = engine.outputProblem (audio.outputIndex.load());
        if (outputRefusal.isNotEmpty() && statusLabel.getText() == outputRefusal)
            statusLabel.setText ({}, juce::dontSendNotification);
        outputRefusal = problem;
        if (problem.isEmpty())
            return false;
        statusLabel.setText (problem, juce::dontSendNotification);
        return true;
    }

    /** The row the output box speaks for: the one that plays, else the one
        that was stopped, or not started, because its output could not play
        (until a row plays again); −1 for none. */
    int outputRow() const
    {
        if (audio.playing.load())
            return audio.playingRow.load();
        return refusedRowId.isEmpty() ? -1 : findRow (refusedRowId);
    }

    bool plays (int row) const noexcept
    {
        return audio.playing.load() && audio.playingRow.load() == row;
    }

    /** Saves row's reading, or refuses with a word on the status line. */
    bool saveReading (int row)
    {
        auto& r = rows[(size_t) row];
        if (! r.hasReading || ! (r.liveDb > silentDb))
        {
            statusLabel.setText (saveRefusedText(), juce::dontSendNotification);
            return false;
        }

        const auto standing = standingOverNoise (r.liveDb, noiseDb);
        if (standing == NoiseStanding::nearNoise)
        {
            statusLabel.setText (nearNoiseText(), juce::dontSendNotification);
            return false;
        }

        takeDownSaveRefusal();
        if (standing == NoiseStanding::noiseUnknown && ! noNoiseSaveTold)
        {
            statusLabel.setText (savedWithoutNoiseText(), juce::dontSendNotification);
            noNoiseSaveTold = true;
        }
        r.savedDb = r.liveDb;
        r.saved = true;
        repaintPage();
        return true;
    }

    /** The timer's part of a save that waits: made once the playing row has
        its reading. */
    void saveWhenReadingIsThere()
    {
        if (waitingSaveId.isEmpty())
            return;
        const int row = findRow (waitingSaveId);
        if (! plays (row))
        {
            dropWaitingSave();   // every stop drops it first; kept as a guard
            return;
        }
        if (rows[(size_t) row].hasReading)
        {
            waitingSaveId.clear();
            saveReading (row);
        }
    }

    /** The save that waits for the playing row is dropped because the row
        stops playing (or another starts): the status line names the row. */
    void dropWaitingSave()
    {
        if (waitingSaveId.isEmpty())
            return;
        const int row = findRow (waitingSaveId);
        waitingSaveId.clear();
        statusLabel.setText (saveDroppedText (row >= 0 ? rows[(size_t) row].name : juce::String()),
                             juce::dontSendNotification);
    }

    /** "지우기" also takes back a save that waits: the user asked for no
        saved level, later than for that one. */
    void forgetWaitingSave()
    {
        waitingSaveId.clear();
        if (statusLabel.getText() == saveWaitingText())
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

    /** Ends playback: no row plays and every play button is off; a save
        that waited for the row is dropped and said so. */
    void stopPlayback()
    {
        dropWaitingSave();
        audio.playing = false;
        audio.playingRow = -1;
        for (auto& r : rows)
            r.playButton->setToggleState (false, juce::dontSendNotification);
        updateRowButtons();
        showNoiseLine();
    }

    void showNoiseLine() { noiseLabel.setText (noiseLineText(), juce::dontSendNotification); }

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
    bool noNoiseSaveTold = false;      // this microphone run said a save was not compared
    juce::String waitingSaveId;        // the playing row whose save waits for its reading
    juce::String outputRefusal;        // the status line's word on an output that could not play
    juce::String refusedRowId;         // the row stopped, or not started, because its output could not play

private:
    JUCE_DECLARE_NON_COPYABLE (LevelPage)
};
