/*
 * Builds the meter page's controls, lays them out, and starts, stops and calibrates the meter. The
 * control handlers run on the message thread and pass the audio callback its settings through
 * atomics such as weighting, referenceGain and generatorOutput. Starting registers the panel as an
 * audio callback and starts a timer; stopping undoes both and marks the last reading as stale.
 * Combo box ids count from 1, so handlers turn them into indexes by subtracting one. The analyser
 * has to exist before the first start, which the constructor makes itself once the controls are
 * built.
 */
#include "pages/verify/SoundMeterPanel.h"

#include "core/AudioEngine.h"
#include "core/InputRoute.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "widgets/OutputChoice.h"
#include "widgets/NumberEntry.h"
#include "widgets/StoppedReading.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

// Construction, the controls of the meter and the analysis, and the layout.

namespace
{
/** The narrow averaging boxes of the bottom row: a smaller font and less
    room for the arrow, so "0.25Hz/4" fits its 66 px. */
struct CompactBoxLook : public VYRLookAndFeel
{
    juce::Font getComboBoxFont (juce::ComboBox&) override { return juce::Font (12.0f); }

    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override
    {
        // Three pixels are left free before the text and 21 after it for the arrow, so a 66 px box
        // gives the text 42 px. The minimum of 10 keeps the width positive in a box squeezed by a
        // narrow page.
        label.setBounds (3, 0, juce::jmax (10, box.getWidth() - 3 - 21), box.getHeight());
        label.setFont (getComboBoxFont (box));
        label.setMinimumHorizontalScale (0.8f);
    }
};

// The unit follows without a space; parseDbText strips it again, so the text a field shows can be
// edited and read back as it stands.
juce::String dbText (float db) { return juce::String (db, 2) + "dB"; }

/** Lays controls out from left to right in slots: each control sits one pixel
    inside its slot. */
struct SlotRow
{
    // x is the left edge of the next slot and moves with each placement; right is the limit that
    // no slot crosses.
    int x, y, height, right;

    void place (juce::Component* c, int width)
    {
        // A slot is cut to what is left of the row, so once the row is full the remaining controls
        // get width 0 instead of running off the page. From x = 4, a 62 px slot puts its control
        // at 5 with width 60 and moves x to 66.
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
    // An array made with new[] does not give its atomics a dependable start value before C++20, so
    // each one is set to zero. Relaxed order is enough because no audio callback is registered
    // yet.
    for (int i = 0; i < ringSize; ++i)
        ring[(size_t) i].store (0.0f, std::memory_order_relaxed);

    buildCharts();
    buildGeneratorControls();
    buildSourceRowsView();
    buildAveragingBoxes();
    buildCalibrationControls();
    buildOffsetFields();
    buildReadouts();
    buildAnalysisBoxes();
    buildInputBoxes();
    buildRunControls();

    generatorBlock.assign (1024, 0.0f);
    // startMeasurement uses the analyser without a null check, so it has to be made before the
    // start at the end of this constructor.
    analyser = makeTransferFunctionEngine();

    refillInputBoxes();
    rebuildSourceRows();

    // The message may be delivered after the panel has been deleted; the SafePointer is null by
    // then and the layout is skipped.
    juce::Component::SafePointer<SoundMeterPanel> safe (this);
    juce::MessageManager::callAsync ([safe]
    {
        if (safe != nullptr)
        {
            safe->visibleCharts = 3;
            safe->layOut();
        }
    });

    // The meter runs in the background from start-up; without a device it
    // starts as soon as one runs, unless the user stopped it or left the
    // page first.
    notice.onDeviceChange = [this]
    {
        // A start that fails leaves startWithDevice set, so the next device change tries again. A
        // successful start and stopActivity both clear it, which ends the retries.
        if (startWithDevice && ! running && ! generatorOn.load() && engine.activeDevice() != nullptr)
            startMeasurement();
    };
    startMeasurement();
    // This has to follow the attempt: it records whether that attempt failed, and startMeasurement
    // returns early without touching the flag when no microphone is ready.
    startWithDevice = ! running;
}

void SoundMeterPanel::buildCharts()
{
    // The order decides which charts stay when fewer are chosen, because layOut shows the first
    // visibleCharts of them. With one chart, the one created here as Impulse remains.
    charts[0] = std::make_unique<SMChart> (SMChartType::Impulse);
    charts[1] = std::make_unique<SMChart> (SMChartType::Phase);
    charts[2] = std::make_unique<SMChart> (SMChartType::Magnitude);
    for (auto& c : charts)
        addAndMakeVisible (*c);

    chartCountBox.addItem (utf8 ("1개"), 1);
    chartCountBox.addItem (utf8 ("2개"), 2);
    chartCountBox.addItem (utf8 ("3개"), 3);
    chartCountBox.setSelectedId (3, juce::dontSendNotification);
    chartCountBox.onChange = [this]
    {
        // The ids equal the chart counts. An empty selection gives id 0, and the limit turns it
        // into 1, since layOut divides the height by this value.
        visibleCharts = juce::jlimit (1, 3, chartCountBox.getSelectedId());
        layOut();
    };
    addAndMakeVisible (chartCountBox);
}

void SoundMeterPanel::buildGeneratorControls()
{
    generatorToggle.setButtonText (utf8 ("발생기"));
    generatorToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffb8cce0));
    generatorToggle.onClick = [this]
    {
        // Switching on resets the analyser before enabling it, so the comparison begins afresh
        // with the generated signal. Switching off leaves the analyser enabled; stopActivity is
        // what disables it.
        const bool on = generatorToggle.getToggleState();
        generatorOn.store (on, std::memory_order_relaxed);
        if (on && analyser != nullptr)
        {
            analyser->reset();
            analyser->enabled.store (true);
        }
        showGeneratorOutput();
    };
    addAndMakeVisible (generatorToggle);

    generatorCaption.setText ("0dB", juce::dontSendNotification);
    generatorCaption.setColour (juce::Label::textColourId, juce::Colour (0xff3d5978));
    generatorCaption.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (generatorCaption);

    OutputChoice::fill (outputBox);
    outputBox.setTooltip (OutputChoice::tooltip());
    outputBox.onChange = [this]
    {
        // The new output is stored first, because showGeneratorOutput checks the stored value to
        // decide whether a refusal has to be shown or taken back.
        generatorOutput.store (OutputChoice::outputForId (outputBox.getSelectedId()));
        showGeneratorOutput();
    };
    addAndMakeVisible (outputBox);
}

void SoundMeterPanel::buildSourceRowsView()
{
    rowsContent.setSize (162, 400);
    // The false keeps ownership with the panel: rowsContent is a member, so the viewport must not
    // delete it.
    rowsViewport.setViewedComponent (&rowsContent, false);
    rowsViewport.setScrollBarsShown (true, false);
    addAndMakeVisible (rowsViewport);
}

void SoundMeterPanel::buildAveragingBoxes()
{
    compactLook = std::make_unique<CompactBoxLook>();
    averagingModeBox.setLookAndFeel (compactLook.get());
    averagingAmountBox.setLookAndFeel (compactLook.get());
    averagingModeBox.addItem ("LPF", 1);
    averagingModeBox.addItem ("FIFO", 2);
    averagingModeBox.addItem (utf8 ("끔"), 3);
    averagingModeBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (averagingModeBox);

    const char* amounts[] = { "0.25Hz/4", "0.5Hz/8", "1Hz/16", "FIFO 32", "FIFO 64", "FIFO 100" };
    // Ids start at 1 because a JUCE combo box uses 0 for "nothing selected".
    for (int i = 0; i < 6; ++i)
        averagingAmountBox.addItem (amounts[i], i + 1);
    averagingAmountBox.setSelectedId (1, juce::dontSendNotification);
    addAndMakeVisible (averagingAmountBox);
}

void SoundMeterPanel::buildCalibrationControls()
{
    calibrateButton.setButtonText (utf8 ("보정..."));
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
        // Ids 1, 2 and 3 become 0 (Z), 1 (A) and 2 (C). No selection (id 0) falls back to Z, and
        // an id above 3 to C, so the stored value stays a valid index into the three filters.
        weighting.store (id >= 1 && id <= 3 ? id - 1 : (id > 3 ? 2 : 0));
    };
    weightingBox.setSelectedId (2, juce::dontSendNotification);
    // The selection above was made without a notification, so the handler is called by hand to
    // bring the atomic in line with the box.
    weightingBox.onChange();
    addAndMakeVisible (weightingBox);
}

void SoundMeterPanel::buildOffsetFields()
{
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
        // One click opens the editor, and losing focus keeps the typed text instead of discarding
        // it, so clicking elsewhere also runs onTextChange.
        field.setEditable (true, false, false);
        addAndMakeVisible (field);
    };
    styleField (magnitudeMinus, magnitudeField, magnitudePlus);
    styleField (referenceMinus, referenceField, referencePlus);
    magnitudeMinus.onClick = [this] { setMagnitudeOffset (magnitudeOffset - 0.5f); };
    magnitudePlus.onClick = [this] { setMagnitudeOffset (magnitudeOffset + 0.5f); };
    magnitudeField.onTextChange = [this]
    {
        // Text that cannot be read sets the present offset again. That changes no value but writes
        // the old number back over the bad text. The setter writes without a notification, so this
        // handler does not call itself.
        if (auto v = parseDbText (magnitudeField.getText()))
            setMagnitudeOffset (*v);
        else
            setMagnitudeOffset (magnitudeOffset);
    };
    referenceMinus.onClick = [this] { setReferenceGain (referenceGainDb - 0.5f); };
    referencePlus.onClick = [this] { setReferenceGain (referenceGainDb + 0.5f); };
    referenceField.onTextChange = [this]
    {
        // Handled like the magnitude field: unreadable text is replaced by the gain still in
        // force.
        if (auto v = parseDbText (referenceField.getText()))
            setReferenceGain (*v);
        else
            setReferenceGain (referenceGainDb);
    };
}

void SoundMeterPanel::buildReadouts()
{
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
}

void SoundMeterPanel::buildAnalysisBoxes()
{
    // Ids 1 to 5 stand for the powers 12 to 16, so the id 3 selected below is "Power:14".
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
    // Here id 3, the starting choice, is "ppo:12"; id 1 switches the smoothing off.
    for (int i = 0; i < 4; ++i)
        smoothingBox.addItem (smoothings[i], i + 1);
    smoothingBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (smoothingBox);
}

void SoundMeterPanel::buildInputBoxes()
{
    measurementInputBox.onChange = [this]
    {
        const int id = measurementInputBox.getSelectedId();
        // Rejects id 0 (nothing selected) and ids beyond the list, which would index outside
        // measurementInputs.
        if (id < 1 || id > (int) measurementInputs.size())
            return;
        // The id is a position in the list, not a channel number, because inactive inputs are left
        // out. With entries for channels 0 and 2, id 2 reads index 1 and gives channel 2.
        const int channel = measurementInputs[(size_t) id - 1];
        // The engine takes the channel for the current run, while ReferenceLevels holds it for
        // saving; both have to be set or the next start would use another input.
        engine.micInputChannel.store (channel);
        auto& levels = ReferenceLevels::instance();
        levels.micInputChannel.store (channel);
        // The channel stays in use for this run; the user learns that it
        // will not be there at the next start (a box needs a screen).
        if (! levels.save() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    utf8 (ReferenceLevels::notSavedText), {}, {}, this);
    };
    referenceInputBox.onChange = [this]
    {
        // Works by list position as above, but the choice lives only in this panel's atomic and is
        // not saved with the reference levels.
        const int id = referenceInputBox.getSelectedId();
        if (id >= 1 && id <= (int) referenceInputs.size())
            referenceInput.store (referenceInputs[(size_t) id - 1]);
    };
    addAndMakeVisible (measurementInputBox);
    addAndMakeVisible (referenceInputBox);

    referenceToggle.setButtonText (utf8 ("기준: 끔"));
    referenceToggle.onClick = [this]
    {
        // The atomic, not the button, holds the state: it is inverted first, and the button's text
        // and toggle state are then set from it.
        const bool on = ! loopbackReference.load();
        loopbackReference.store (on);
        referenceToggle.setButtonText (utf8 (on ? "기준: 켬" : "기준: 끔"));
        referenceToggle.setToggleState (on, juce::dontSendNotification);
    };
    addAndMakeVisible (referenceToggle);
}

void SoundMeterPanel::buildRunControls()
{
    saveButton.setButtonText (utf8 ("저장"));
    saveButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0d2a40));
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff4fc3f7));
    saveButton.onClick = [this] { saveTrace(); };
    addAndMakeVisible (saveButton);

    startButton.setButtonText (utf8 ("시작"));
    stylePrimaryButton (startButton);
    // One button does both jobs, and running decides which. After a start that was refused,
    // running is still false, so the next click tries again.
    startButton.onClick = [this]
    {
        if (running)
            stopActivity();
        else
            startMeasurement();
    };
    addAndMakeVisible (startButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (0xffb8cce0));
    statusLabel.setFont (juce::Font (12.0f));
    statusLabel.setMinimumHorizontalScale (0.8f);
    addAndMakeVisible (statusLabel);
}

SoundMeterPanel::~SoundMeterPanel()
{
    // The audio callback and the timer must be gone before any member is destroyed, since both
    // work on this object.
    stopActivity();
    // compactLook is declared after the boxes and so is destroyed before them; they have to let go
    // of it first, or they would point to a deleted look.
    averagingModeBox.setLookAndFeel (nullptr);
    averagingAmountBox.setLookAndFeel (nullptr);
    // Likewise, rowsContent is destroyed before rowsViewport, so the viewport is detached from it
    // here.
    rowsViewport.setViewedComponent (nullptr, false);
}

// Remembers the message it wrote in outputRefusal and erases the status line only while that same
// text is still showing. A message put there by something else in the meantime stays.
void SoundMeterPanel::showGeneratorOutput()
{
    // The generator on an output the device does not have, or has switched
    // off, plays nothing: the status line says why until it can play.
    const auto problem = generatorOn.load() ? engine.outputProblem (generatorOutput.load()) : juce::String();
    if (problem.isNotEmpty())
        statusLabel.setText (problem, juce::dontSendNotification);
    else if (outputRefusal.isNotEmpty() && statusLabel.getText() == outputRefusal)
        statusLabel.setText ({}, juce::dontSendNotification);
    outputRefusal = problem;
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
    // Returning here changes nothing, so running stays false and a pending startWithDevice stays
    // set.
    if (! notice.micReady())
        return;
    startWithDevice = false;
    // Clears the line only if it still holds the dated text of the stopped reading; other messages
    // are left alone.
    if (readingStale && statusLabel.getText() == StoppedReading::text (lastReadingAt))
        statusLabel.setText ({}, juce::dontSendNotification);

    // The averages of the previous run are dropped while no callback or timer is running, so old
    // spectra do not mix into the new ones.
    lowPassState.clear();
    fifoHistory.clear();

    // The settings are read, changed and written back so that only the sample rate differs.
    auto settings = analyser->getSettings();
    settings.sampleRate = sampleRate.load();
    analyser->setSettings (settings);
    analyser->reset();
    analyser->enabled.store (true);

    // Must be cleared before the callback is added. The device may deliver a block at once, and
    // clearing afterwards would wipe out the mark that input has arrived.
    inputArrived.store (false);
    engine.deviceManager.addAudioCallback (this);
    inputWatchdog.armStream();
    running = true;
    startButton.setButtonText (utf8 ("중지"));
    styleStopButton (startButton);
    // Every 66 ms is about 15 ticks a second.
    startTimer (66);
}

// May be called when the meter is already stopped, as the destructor does: the callback is removed
// and the reading marked stale only if it was running. A pending start is cancelled in either
// case, so a device that appears later does not restart a meter the user stopped.
void SoundMeterPanel::stopActivity()
{
    startWithDevice = false;
    stopTimer();
    if (analyser != nullptr)
        analyser->enabled.store (false);
    // Kept because running is cleared before the stale reading is dealt with below.
    const bool wasRunning = running;
    if (running)
        engine.deviceManager.removeAudioCallback (this);
    running = false;
    startButton.setButtonText (utf8 ("시작"));
    stylePrimaryButton (startButton);

    // The last level stays, grey and dated: it is not the car's sound now.
    if (wasRunning && lastReadingAt != juce::Time())
    {
        readingStale = true;
        levelLabel.setColour (juce::Label::textColourId, juce::Colour (StoppedReading::colour));
        // Writes only into an empty line, so a message that already explains why the meter stopped
        // is not replaced by the date.
        if (statusLabel.getText().isEmpty())
            statusLabel.setText (StoppedReading::text (lastReadingAt), juce::dontSendNotification);
    }
}

bool SoundMeterPanel::deviceInterrupted (const juce::String& reason)
{
    // The meter runs from start-up for the guided mode's noise reading: a
    // device started again reaches it as before (it is prepared again), a
    // device gone stops it.
    return stopForDevice (running && engine.activeDevice() == nullptr, notice, reason);
}

// Both checks are needed. startMeasurement clears inputArrived but not the ring, so samples of an
// earlier run could still give a level; a block that did arrive may hold nothing but silence.
bool SoundMeterPanel::calibrate()
{
    const float raw = ringRmsDb();
    if (! inputArrived.load() || raw < silenceThresholdDb)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                utf8 ("보정할 수 없습니다 — 마이크 입력 신호가 없습니다."), {}, {}, this);
        return false;
    }

    // raw is the level without any offset, so repeated calibrations do not add up. With raw = -20
    // dB the offset becomes 114, and the reading is -20 + 114 = 94 dB.
    levelOffset = calibratorDb - raw;
    magnitudeOffset = levelOffset;
    magnitudeField.setText (dbText (magnitudeOffset), juce::dontSendNotification);
    // Reads the level at once, so the calibrated value does not wait for the next timer tick.
    readLevel();
    return true;
}

// Applies no limit: parseDbText bounds typed values, but the buttons and a calibration can take
// the offset beyond 40 dB, as the 114 dB example above does.
void SoundMeterPanel::setMagnitudeOffset (float db)
{
    magnitudeOffset = db;
    magnitudeField.setText (dbText (db), juce::dontSendNotification);
}

void SoundMeterPanel::setReferenceGain (float db)
{
    // The limit sits here because the buttons add 0.5 dB without checking: 39.8 + 0.5 stops at 40.
    referenceGainDb = juce::jlimit (-40.0f, 40.0f, db);
    // The audio thread gets the linear factor, so it does not have to work out the power itself: 0
    // dB gives 1, -6 dB about 0.5, and the limits of -40 and 40 dB give 0.01 and 100.
    referenceGain.store (referenceGainDb <= -100.0f ? 0.0f : std::pow (10.0f, referenceGainDb / 20.0f),
                         std::memory_order_relaxed);
    referenceField.setText (dbText (referenceGainDb), juce::dontSendNotification);
}

std::optional<float> SoundMeterPanel::parseDbText (const juce::String& typed)
{
    // The field shows its unit; it may stay at the end of the typed text.
    auto text = typed.trim();
    // "-3.5dB" becomes "-3.5" in any letter case, and text without the unit passes through
    // unchanged.
    if (text.endsWithIgnoreCase ("dB"))
        text = text.dropLastCharacters (2);

    if (auto v = NumberEntry::parse (text, -40.0, 40.0))
        return (float) *v;
    return std::nullopt;
}

void SoundMeterPanel::refillInputBoxes()
{
    // Both boxes name device inputs as the device page does ("M:3: capture_3");
    // a chosen input that is switched off or missing stays chosen, marked.
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    // Without a device both lists are empty, and each box then holds just its chosen input,
    // without a mark.
    const auto names = device != nullptr ? device->getInputChannelNames() : juce::StringArray();
    const auto active = device != nullptr ? device->getActiveInputChannels() : juce::BigInteger();

    auto fill = [&] (juce::ComboBox& box, std::vector<int>& inputs, const juce::String& prefix, int chosen)
    {
        // A negative channel counts as input 0, so there is a valid entry to select.
        chosen = std::max (0, chosen);
        box.clear (juce::dontSendNotification);
        inputs.clear();
        // getHighestBit is -1 when no input is active, yet the loop still reaches the chosen one,
        // so the list is not empty. With inputs 0 and 1 active and 3 chosen, the entries are 0, 1
        // and 3.
        for (int i = 0; i <= std::max (active.getHighestBit(), chosen); ++i)
            if (active[i] || i == chosen)
                inputs.push_back (i);
        for (size_t k = 0; k < inputs.size(); ++k)
        {
            auto text = prefix + InputRoute::entryText (inputs[k], names);
            // An inactive input that the device still names is marked as switched off; one beyond
            // the device's names is marked as missing.
            if (device != nullptr && ! active[inputs[k]])
                text << (inputs[k] < names.size() ? utf8 (" (꺼짐)") : utf8 (" (없음)"));
            box.addItem (text, (int) k + 1);
        }
        // The search succeeds because the loop above put the chosen input in the list. Selecting
        // it without a notification keeps a refill from running onChange, which would store the
        // channel and save the settings again.
        const auto at = std::find (inputs.begin(), inputs.end(), chosen);
        box.setSelectedId ((int) (at - inputs.begin()) + 1, juce::dontSendNotification);
        // With a single entry there is nothing to choose, so the box is disabled.
        box.setEnabled (inputs.size() > 1);
    };
    fill (measurementInputBox, measurementInputs, "M:", engine.micInputChannel.load());
    fill (referenceInputBox, referenceInputs, "R:", referenceInput.load());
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
        // The device's inputs may have changed while the page was hidden, so the lists are read
        // again each time it is shown.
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

    // The bottom rows take 56 px and the right column 170, or the whole page if it is smaller, so
    // b and a do not go negative. A page of 1000 x 600 leaves 830 x 544 for the charts.
    const int bottomArea = std::min (H, 56);
    const int b = H - bottomArea;
    const int X = std::min (W, 170);
    const int a = W - X;

    for (int k = 0; k < 3; ++k)
    {
        auto& chart = *charts[(size_t) k];
        if (k < visibleCharts)
        {
            // Both edges come from the same formula, so each chart begins where the last one ended
            // and rounding leaves no gap. With b = 544 and three charts the edges are 0, 181, 362
            // and 544.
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
    // At the full column width of 170 this is (int) (0.72 * 162) - 2 = 114 px, which leaves 46 of
    // the 160 px for the caption.
    const int toggleWidth = (int) (0.72 * (X - 8)) - 2;
    generatorToggle.setBounds (cx, 33, toggleWidth, 20);
    generatorCaption.setBounds (cx + toggleWidth, 33, std::max (0, cw - toggleWidth), 20);
    outputBox.setBounds (cx, 57, cw, 20);
    // The list starts below the fixed controls and ends 4 px above the bottom rows; on a low page
    // its height becomes 0 instead of negative.
    rowsViewport.setBounds (a + 4, 84, X - 8, std::max (0, b - 4 - 84));

    // The slots and gaps below add up to 768 px, so the row is complete from a page width of 776.
    // On a narrower page the controls at the end, the drift label first, shrink to nothing.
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

    // Starts 25 px below the first row; with its height of 23 it ends at b + 52, inside the 56 px
    // area.
    SlotRow row2 { 4, b + 4 + 25, 23, W - 4 };
    row2.place (&fftSizeBox, 108);
    row2.place (&windowBox, 96);
    row2.place (&smoothingBox, 92);
    row2.place (&measurementInputBox, 76);
    row2.place (&referenceInputBox, 76);
    row2.place (&referenceToggle, 80);
    // The save button is fixed to the right end and claims its space before the status line,
    // giving up width only when the six controls before it leave less than 62 px.
    const int saveWidth = std::min (std::max (0, row2.right - row2.x), 62);
    saveButton.setBounds (row2.right - saveWidth + 1, row2.y, std::max (0, saveWidth - 2), 23);
    row2.gap (6);
    // The status line fills what lies between the gap and the save button, less 6 px. On a page
    // 1000 px wide its slot starts at 538 and gets 996 - 62 - 6 - 538 = 390 px.
    row2.place (&statusLabel, std::max (0, row2.right - saveWidth - 6 - row2.x));
}
