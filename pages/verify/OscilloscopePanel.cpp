/*
 * Shows two input channels as scope traces and can feed a test signal to the outputs. The audio
 * callback pushes the inputs, or the generator's signal where an input is absent, into ring1 and
 * ring2 under ringLock. While capture runs, timerCallback() copies both rings under the same lock,
 * looks for a trigger crossing in channel 1, cuts a window there and passes it to the display and
 * the readout. Controls reach the generator through atomics. Capture and generator start
 * separately but share one callback registration, so either can run alone.
 */
#include "pages/verify/OscilloscopePanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/InputRoute.h"
#include "core/Utf8.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;
// Combo box ids are the table index plus one, as JUCE keeps id 0 for no selection. The handlers
// clamp the id before subtracting one, so id 0 falls back to the first entry. The lengths 6 and 10
// are written out again in the loops and limits below and must change with these tables.
const float voltsTable[] = { 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f };
// Milliseconds per division; a window spans ten divisions, so the last entry asks for 2 s of
// signal.
const float timeTable[] = { 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f };
const char* const waveformNames[] = { "사인파", "사각파", "삼각파", "톱니 상승", "톱니 하강",
                                      "화이트 노이즈", "핑크노이즈", "산", "바다", "화산" };

void fillVoltsBox (juce::ComboBox& box)
{
    for (int i = 0; i < 6; ++i)
        box.addItem (juce::String (voltsTable[i], 2) + " V", i + 1);
    box.setSelectedId (4, juce::dontSendNotification);
}

void makeToggle (juce::TextButton& b, bool on)
{
    b.setClickingTogglesState (true);
    b.setToggleState (on, juce::dontSendNotification);
}
} // namespace

// Below 1 kHz the fraction is cut off, not rounded: 999.9 gives "999Hz", while 1500 gives
// "1.5kHz".
juce::String OscilloscopePanel::frequencyText (double hz)
{
    if (hz >= 1000.0)
        return juce::String (hz / 1000.0, 1) + "kHz";
    return juce::String ((int) hz) + "Hz";
}

// Looks for the newest rising crossing that still has a whole window after it, so it starts at
// size - length and walks back. With 1000 samples and a length of 400 the first candidate is 600,
// whose window ends at sample 999. Returns 0 when the data is hardly longer than the window and -1
// when nothing crosses. length must be at least 1, or the first candidate would lie past the end.
int OscilloscopePanel::findTriggerIndex (const std::vector<float>& a, int length, float triggerLevel)
{
    const int s = (int) a.size() - length;
    if (s <= 1)
        return 0;
    for (int b = s; b >= 1; --b)
        if (a[(size_t) b - 1] < triggerLevel && triggerLevel <= a[(size_t) b])
            return b;
    return -1;
}

OscilloscopePanel::OscilloscopePanel (AudioEngine& e)
    : engine (e),
      run (startButton, utf8 ("시작"), utf8 ("중지"), [this] { startCapture(); }, [this] { stopActivity(); }),
      noise (juce::Random::getSystemRandom().nextInt64()), callback (e.deviceManager, *this), notice (e, &readoutLabel, juce::String())
{
    makeToggle (ch1Button, true);
    makeToggle (ch2Button, true);
    makeToggle (mathButton, false);
    ch1Button.onClick = [this] { display->channel1Visible = ch1Button.getToggleState(); display->repaint(); };
    ch2Button.onClick = [this] { display->channel2Visible = ch2Button.getToggleState(); display->repaint(); };
    mathButton.onClick = [this] { display->mathOn = mathButton.getToggleState(); display->repaint(); };

    mathBox.addItem ("CH1-CH2", 1);
    mathBox.addItem ("CH1+CH2", 2);
    mathBox.addItem ("CH1xCH2", 3);
    mathBox.setSelectedId (1, juce::dontSendNotification);
    mathBox.onChange = [this] { display->mathOperation = mathBox.getSelectedId() - 1; };

    fillVoltsBox (ch1VoltsBox);
    fillVoltsBox (ch2VoltsBox);
    ch1VoltsBox.onChange = [this] { display->channel1VoltsPerDiv = voltsTable[juce::jlimit (1, 6, ch1VoltsBox.getSelectedId()) - 1]; display->repaint(); };
    ch2VoltsBox.onChange = [this] { display->channel2VoltsPerDiv = voltsTable[juce::jlimit (1, 6, ch2VoltsBox.getSelectedId()) - 1]; display->repaint(); };

    for (auto* s : { &ch1Offset, &ch2Offset })
    {
        s->setSliderStyle (juce::Slider::LinearVertical);
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s->setRange (-2.0, 2.0, 0.01);
        s->setValue (0.0, juce::dontSendNotification);
    }
    ch1Offset.onValueChange = [this] { display->channel1Offset = (float) ch1Offset.getValue(); display->repaint(); };
    ch2Offset.onValueChange = [this] { display->channel2Offset = (float) ch2Offset.getValue(); display->repaint(); };

    for (int i = 0; i < 10; ++i)
    {
        const float t = timeTable[i];
        timeBox.addItem ((t < 1.0f ? juce::String ((int) std::round (t * 1000.0f)) + " us" : juce::String ((int) t) + " ms") + "/div", i + 1);
    }
    // Set without a notification, so the handler does not run and timeIndex and timePerDivision
    // keep their initial values; those have to agree with id 6, 10 ms.
    timeBox.setSelectedId (6, juce::dontSendNotification);
    timeBox.onChange = [this] {
        timeIndex = juce::jlimit (0, 9, timeBox.getSelectedId() - 1);
        timePerDivision = timeTable[timeIndex];
    };
    // With ids one above the index, id timeIndex is the entry before the current one and timeIndex
    // + 2 the one after: from index 5 (10 ms) these select 5 ms and 20 ms. The synchronous
    // notification lets the box's handler update timeIndex before the next click.
    slowerButton.onClick = [this] {
        if (timeIndex > 0)
            timeBox.setSelectedId (timeIndex, juce::sendNotificationSync);
    };
    fasterButton.onClick = [this] {
        if (timeIndex <= 8)
            timeBox.setSelectedId (timeIndex + 2, juce::sendNotificationSync);
    };

    triggerModeBox.addItem ("AUTO", 1);
    triggerModeBox.addItem ("NORMAL", 2);
    triggerModeBox.addItem ("SINGLE", 3);
    triggerModeBox.setSelectedId (1, juce::dontSendNotification);
    // A change of mode also rearms SINGLE, which otherwise ignores further frames once it has
    // shown one.
    triggerModeBox.onChange = [this] {
        triggerMode = juce::jlimit (0, 2, triggerModeBox.getSelectedId() - 1);
        singleTaken = false;
    };

    triggerSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    triggerSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    triggerSlider.setRange (-1.0, 1.0, 0.01);
    triggerSlider.setValue (0.0, juce::dontSendNotification);
    triggerSlider.onValueChange = [this] {
        triggerLevel = (float) triggerSlider.getValue();
        display->triggerLevel = triggerLevel;
        display->repaint();
        triggerLabel.setText ("T:" + juce::String (triggerLevel, 2), juce::dontSendNotification);
    };
    triggerLabel.setText ("T:0.00", juce::dontSendNotification);
    triggerLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::caution));

    makeToggle (cursorButton, false);
    makeToggle (persistenceButton, false);
    cursorButton.onClick = [this] { display->cursorsOn = cursorButton.getToggleState(); display->repaint(); };
    persistenceButton.onClick = [this] { display->setPersistence (persistenceButton.getToggleState()); };
    snapButton.onClick = [this] { takeSnapshot(); };
    clearSnapButton.onClick = [this] { clearSnapshots(); };

    for (int i = 0; i < 10; ++i)
        waveformBox.addItem (utf8 (waveformNames[i]), i + 1);
    waveformBox.setSelectedId (1, juce::dontSendNotification);
    // Entry i of waveformNames selects case i of the switch in generateBlock(), so the two orders
    // belong together. Relaxed order is enough because the setting is a value on its own and
    // publishes no other data.
    waveformBox.onChange = [this] { waveform.store (waveformBox.getSelectedId() - 1, std::memory_order_relaxed); };

    frequencySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    frequencySlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    frequencySlider.setRange (20.0, 20000.0, 1.0);
    // Puts 1 kHz at the middle of the slider: (1000 - 20) / (20000 - 20) is about 0.049, and this
    // exponent, about 0.23, raises it to 0.5. Without the skew 1 kHz would sit at 5 % of the
    // travel.
    frequencySlider.setSkewFactor (std::log (0.5) / std::log (980.0 / 19980.0));
    frequencySlider.setValue (1000.0, juce::dontSendNotification);
    frequencySlider.onValueChange = [this] {
        frequency.store ((float) frequencySlider.getValue(), std::memory_order_relaxed);
        frequencyLabel.setText (frequencyText (frequencySlider.getValue()), juce::dontSendNotification);
    };
    frequencyLabel.setText ("1000 Hz", juce::dontSendNotification);
    frequencyLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    NumberEntry::attach (frequencyLabel, frequencySlider, 0, nullptr);

    makeToggle (vibratoButton, false);
    vibratoButton.onClick = [this] { vibratoOn.store (vibratoButton.getToggleState(), std::memory_order_relaxed); };
    makeToggle (generatorButton, false);
    generatorButton.onClick = [this] { switchGenerator (generatorButton.getToggleState()); };

    readoutLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    readoutLabel.setFont (juce::Font (9.5f));

    // A starting size, replaced by audioDeviceAboutToStart() once the device's block size is
    // known.
    generatorBlock.assign (128, 0.0f);

    // The handlers above use display, which is created only here. The initial values before this
    // point are therefore set with dontSendNotification; a notification sent earlier would reach a
    // null pointer.
    display = std::make_unique<ScopeDisplay>();
    display->onTimeStep = [this] (float k) { stepTimeBase (k < 1.0f ? -1 : 1); };
    display->onScaleStep = [this] (float k) { stepScales (k < 1.0f ? -1 : 1); };
    // Goes through the slider so that its handler remains the one place that updates the trigger
    // level, the display and the label. The slider also limits the value to -1..1 and snaps it to
    // steps of 0.01.
    display->onTriggerLevel = [this] (float v) { triggerSlider.setValue (v, juce::sendNotificationSync); };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &ch1Button, &ch2Button, &mathButton, &mathBox, &ch1VoltsBox, &ch2VoltsBox, &ch1Offset, &ch2Offset, &timeBox,
             &slowerButton, &fasterButton, &triggerModeBox, &triggerSlider, &triggerLabel, &cursorButton, &persistenceButton,
             &snapButton, &clearSnapButton, &startButton, &waveformBox, &frequencySlider, &frequencyLabel, &vibratoButton,
             &generatorButton, &readoutLabel, display.get() })
        addAndMakeVisible (c);
}

OscilloscopePanel::~OscilloscopePanel()
{
    stopActivity();
    // stopActivity() returns early when nothing runs, so the registration is dropped here in
    // either case, before the members the callback uses are destroyed.
    callback.set (false);
}

void OscilloscopePanel::resized()
{
    auto area = getLocalBounds().reduced (4);
    // Rows take their height from the top of area, so the calls below run in screen order.
    // removeFromLeft() gives no more than what is left of the row: the middle row adds up to 742
    // px, and with the 4 px margins a panel narrower than 750 px squeezes its last controls.
    auto layRow = [&area] (std::initializer_list<std::pair<juce::Component*, int>> row) {
        auto r = area.removeFromTop (36);
        for (const auto& [c, width] : row)
            c->setBounds (r.removeFromLeft (width).reduced (2));
    };
    layRow ({ { &ch1Button, 52 }, { &ch1VoltsBox, 80 }, { &ch2Button, 52 }, { &ch2VoltsBox, 80 }, { &mathButton, 60 }, { &mathBox, 100 } });
    layRow ({ { &slowerButton, 28 }, { &timeBox, 100 }, { &fasterButton, 28 }, { &triggerModeBox, 88 }, { &triggerSlider, 100 },
              { &triggerLabel, 56 }, { &cursorButton, 68 }, { &persistenceButton, 68 }, { &snapButton, 58 },
              { &clearSnapButton, 72 }, { &startButton, 76 } });
    layRow ({ { &waveformBox, 110 }, { &frequencySlider, 150 }, { &frequencyLabel, 68 }, { &vibratoButton, 76 }, { &generatorButton, 84 } });
    area.removeFromTop (2);
    // The offset sliders come off first and span the full remaining height; the readout then lies
    // between them and the display gets what is left.
    ch1Offset.setBounds (area.removeFromLeft (20));
    ch2Offset.setBounds (area.removeFromRight (20));
    readoutLabel.setBounds (area.removeFromBottom (18));
    display->setBounds (area);
}

void OscilloscopePanel::startCapture()
{
    if (! notice.deviceReady())
    {
        // Sets the run button back to its stopped state when the start is refused.
        run.setRunning (false);
        return;
    }
    // The running state has to be set before updateAudioCallback(), which reads it to decide on
    // the registration. The watchdog is armed before that too, so the first block already counts.
    run.setRunning (true);
    inputWatchdog.armStream();
    updateAudioCallback();
    startTimer (25);
}

// A click has already flipped the button by the time this runs, so a refused start must also set
// the toggle back. Switching off during a capture leaves the callback registered, and it then
// writes silence to the outputs.
void OscilloscopePanel::switchGenerator (bool on)
{
    if (on && ! notice.deviceReady())
        on = false;
    generatorOn.store (on, std::memory_order_relaxed);
    generatorButton.setToggleState (on, juce::dontSendNotification);
    generatorButton.setButtonText (on ? utf8 ("발생기: 켬") : utf8 ("발생기: 끔"));
    updateAudioCallback();
}

// Call after changing either the run state or generatorOn: the registration is derived from both,
// and stopping one must not cut off the other.
void OscilloscopePanel::updateAudioCallback()
{
    callback.set (run.isRunning() || generatorOn.load());
}

// Ends capture and generator together; the run control's stop action comes here as well, so it
// silences the generator too. Both states are cleared before updateAudioCallback(), which would
// otherwise keep the callback registered. When idle it returns at once and leaves the display's
// history alone.
void OscilloscopePanel::stopActivity()
{
    if (! run.isRunning() && ! generatorOn.load())
        return;
    generatorOn.store (false);
    generatorButton.setToggleState (false, juce::dontSendNotification);
    generatorButton.setButtonText (utf8 ("발생기: 끔"));
    run.setRunning (false);
    stopTimer();
    updateAudioCallback();
    display->clearHistory();
}

bool OscilloscopePanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (run.isRunning() || generatorOn.load(), notice, reason);
}

// Sizes the buffers for the device's rate and block before blocks arrive, so the audio thread
// finds them ready. Without a usable device it assumes 48 kHz and 512 samples.
void OscilloscopePanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    const int block = device != nullptr ? device->getCurrentBufferSizeSamples() : 512;
    sampleRate.store (rate);
    generatorBlock.assign ((size_t) (2 * std::max (64, block)), 0.0f);
    for (int c = 0; c < 2; ++c)
        inputOff[c].store (InputRoute::isSwitchedOff (c, device));

    std::lock_guard<std::mutex> guard (ringLock);
    // Four seconds of signal, twice the longest window of 10 x 200 ms, which leaves the trigger
    // search up to 2 s to look back through. At 48 kHz that is 192000 samples against a window of
    // 96000. The copies get room for a full ring here, so filling them later need not allocate.
    const auto capacity = (size_t) std::max (4.0 * rate, 48000.0);
    ring1.reset (capacity);
    ring2.reset (capacity);
    copy1.reserve (capacity);
    copy2.reserve (capacity);
}

// Runs on the audio thread. phase stays within one cycle and carries over between blocks, so a new
// block or frequency continues the wave without a jump in phase. At 1 kHz and 48 kHz it advances
// about 0.131 rad per sample, 48 samples a cycle.
void OscilloscopePanel::generateBlock (float* out, int numSamples) noexcept
{
    if (out == nullptr || numSamples < 1)
        return;

    const double rate = sampleRate.load (std::memory_order_relaxed);
    for (int i = 0; i < numSamples; ++i)
    {
        float f = frequency.load (std::memory_order_relaxed);
        if (vibratoOn.load (std::memory_order_relaxed))
        {
            // The vibrato phase gains 10 pi a second, which is 5 Hz, and shifts the frequency by
            // 0.5 %: 1000 Hz swings between 995 and 1005 Hz.
            f = f * (1.0f + 0.005f * std::sin (vibratoPhase));
            vibratoPhase = std::fmod (vibratoPhase + (float) (31.415928 / rate), twoPi);
        }
        const float increment = f * twoPi / (float) rate;
        const float phi = phase;
        const float t = phi / twoPi;
        double h = 0.0;

        // Reads the random integer as unsigned and divides by 2^32, giving 0 up to but not
        // including 1; the noise cases stretch that to -1..1.
        auto uniform = [this] { return (double) (juce::uint32) noise.nextInt() / 4294967296.0; };

        switch (waveform.load (std::memory_order_relaxed))
        {
            case 0: h = std::sin (phi); break;
            case 1: h = phi < juce::MathConstants<float>::pi ? 1.0 : -1.0; break;
            // Triangle that starts at its peak: t = 0 gives 1, t = 0.5 gives -1, and it is back at
            // 1 as the cycle closes.
            case 2: h = 2.0 * std::abs (2.0 * t - 1.0) - 1.0; break;
            case 3: h = 1.0 - 2.0 * t; break;
            case 4: h = 2.0 * t - 1.0; break;
            case 5: h = 2.0 * uniform() - 1.0; break;
            case 6: h = pink.next (2.0 * uniform() - 1.0); break;
            case 7:
            {
                static const int harmonics[] = { 1, 2, 3, 5, 7, 11 };
                static const double amplitudes[] = { 0.5, 0.3, 0.2, 0.12, 0.07, 0.04 };
                for (int k = 0; k < 6; ++k)
                {
                    const float nPhi = (float) harmonics[k] * phi;
                    // The phase offset grows in proportion to the harmonic number, so it moves the
                    // sum of the six along the cycle by about 0.99 rad without changing its shape.
                    h += amplitudes[k] * std::sin ((double) nPhi + harmonics[k] * 0.31415 * M_PI);
                }
                h += 0.01 * std::sin (41.3 * (double) phi) + 0.018 * std::sin (23.7 * (double) phi);
                break;
            }
            case 8:
            {
                const double s = std::sin ((double) phi);
                // A sine squared with its sign kept: flatter around zero and narrower at the
                // peaks. The ripple below is added on part of the positive half only; at t = 0.25
                // it lifts the peak from 1 to about 1.2.
                const double base = s >= 0.0 ? s * s : -s * s;
                h = (t > 0.2f && t < 0.45f) ? base + 0.25 * std::sin (8.0 * phi + 0.9424779) : base;
                break;
            }
            case 9:
            {
                // Parts of one cycle: a linear rise to 1 up to t = 0.15, an exponential decay to
                // about 0.011 at 0.9, then a faint rumble. The burst overlaps the end of the rise
                // and the start of the decay.
                const double rise = t < 0.15f ? t / 0.15 : 0.0;
                const double decay = (t >= 0.15f && t < 0.9f) ? std::exp (-4.5 * (t - 0.15) / 0.75) : 0.0;
                const double rumble = t >= 0.9f ? 0.08 * std::sin (11.0 * phi + 1.2) : 0.0;
                const double burst = (t > 0.14f && t < 0.22f) ? 0.35 * std::sin (6.0 * phi) : 0.0;
                // Maps a sum of 0 to -1 and 1.5 to 1, so the envelope's peak of 1 alone lands at
                // about 0.33.
                h = (rise + decay + rumble + burst) / 1.5 * 2.0 - 1.0;
                break;
            }
            default: h = 0.0; break;
        }

        out[i] = (float) h * level.load (std::memory_order_relaxed);
        phase = std::fmod (phase + increment, twoPi);
    }
}

void OscilloscopePanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                          float* const* outputs, int numOutputs, int numSamples,
                                                          const juce::AudioIODeviceCallbackContext&)
{
    // Read once per block, so a switch in the middle cannot split the block between signal and
    // silence.
    const bool generating = generatorOn.load (std::memory_order_relaxed);
    // Channels 1 and 2 are inputs 1 and 2 by the device's numbers, wherever
    // the block has them.
    const float* const in1 = engine.inputBuffer (inputs, numInputs, 0);
    const float* const in2 = engine.inputBuffer (inputs, numInputs, 1);
    const bool off1 = inputOff[0].load (std::memory_order_relaxed);
    const bool off2 = inputOff[1].load (std::memory_order_relaxed);
    // Any input block counts as the device delivering.
    if (numInputs >= 1 && inputs[0] != nullptr)
        inputWatchdog.blockArrived();

    // Held for the whole block, so the timer cannot copy ring1 with a piece that ring2 has yet to
    // receive.
    std::lock_guard<std::mutex> guard (ringLock);
    BlockPieces::fill (generatorBlock, numSamples, [&] (float* piece, int offset, int n) {
        if (generating)
        {
            generateBlock (piece, n);
            BlockPieces::copyToOutputs (outputs, numOutputs, piece, offset, n);
        }
        else
        {
            // A capture without the generator still has to write the outputs, as JUCE does not
            // promise that they arrive cleared.
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    std::fill (outputs[c] + offset, outputs[c] + offset + n, 0.0f);
        }

        // The generator stands in for an input the device does not have,
        // not for one that is switched off.
        if (in1 != nullptr)
            ring1.push (in1 + offset, n);
        else if (generating && ! off1)
            ring1.push (piece, n);

        if (in2 != nullptr)
            ring2.push (in2 + offset, n);
        else if (generating && ! off2)
            ring2.push (piece, n);
    });
}

void OscilloscopePanel::timerCallback()
{
    if (run.isRunning() && inputWatchdog.expired())
    {
        stopActivity();
        notice.show (DeviceNotice::noInputText());
        return;
    }

    {
        std::lock_guard<std::mutex> guard (ringLock);
        ring1.copyOrdered (copy1);
        ring2.copyOrdered (copy2);
    }

    // An input switched off on the device page gives its channel nothing;
    // the readout names it.
    const auto off = engine.inputProblem ({ 0, 1 });
    if (off.isNotEmpty() && copy1.empty())
        readoutLabel.setText (off, juce::dontSendNotification);

    // Channel 1 triggers; without it channel 2 runs freely.
    const bool freeRunning = copy1.empty();
    const int n = (int) (freeRunning ? copy2.size() : copy1.size());
    // Milliseconds per division times ten divisions, in samples: 10 ms at 48 kHz gives 4800. While
    // the ring still holds less than that, the window shrinks to what is there.
    const int length = std::min (n, (int) (timePerDivision * 0.001 * sampleRate.load() * 10.0));
    if (length <= 0 || (triggerMode == 2 && singleTaken))
        return;

    int b = freeRunning ? -1 : findTriggerIndex (copy1, length, triggerLevel);
    if (b < 0)
    {
        // No crossing: AUTO and SINGLE run freely; NORMAL keeps the last
        // triggered window, as a scope's NORMAL mode does.
        if (triggerMode == 1 && ! freeRunning)
            return;
        b = n - length;
    }

    const int m = std::min (n - b, length);
    if (m <= 0)
        return;
    // Into the kept frames, whose storage a frame of the same length reuses.
    auto& frame1 = lastFrame1;
    auto& frame2 = lastFrame2;
    frame1.clear();
    if (! freeRunning)
        frame1.assign (copy1.begin() + b, copy1.begin() + b + m);
    frame2.clear();
    // Channel 2 is cut at the same index as channel 1, which keeps the traces aligned when both
    // copies are equally long. If copy2 ends early the frame is shorter, or empty when it ends
    // before b.
    if (b < (int) copy2.size())
        frame2.assign (copy2.begin() + b, copy2.begin() + b + std::min (m, (int) copy2.size() - b));

    display->pushFrames (frame1, frame2);
    if (triggerMode == 2)
        singleTaken = true;

    if (! frame1.empty())
    {
        const auto [lo, hi] = std::minmax_element (frame1.begin(), frame1.end());
        double sum = 0.0;
        for (auto v : frame1)
            sum += (double) v * v;
        // The mean is not removed, so a constant offset counts: a steady 0.5 reads RMS 0.5 with
        // Vpp 0.
        const double rms = std::sqrt (sum / (double) frame1.size());
        readoutLabel.setText ("CH1: Vpp=" + juce::String (*hi - *lo, 3) + "  RMS=" + juce::String (rms, 3) + "  "
                                  + juce::String (timePerDivision, 1) + "ms/div" + (off.isEmpty() ? juce::String() : "  " + off),
                              juce::dontSendNotification);
    }
}

void OscilloscopePanel::stepTimeBase (int step)
{
    const int index = juce::jlimit (0, 9, timeIndex + step);
    // At either end of the table the clamped index equals the current one and the step does
    // nothing.
    if (index != timeIndex)
        timeBox.setSelectedId (index + 1, juce::sendNotificationSync);
}

void OscilloscopePanel::stepScales (int step)
{
    for (auto* box : { &ch1VoltsBox, &ch2VoltsBox })
        box->setSelectedId (juce::jlimit (1, 6, box->getSelectedId() + step), juce::sendNotificationSync);
    display->mathVoltsPerDiv = voltsTable[juce::jlimit (1, 6, ch1VoltsBox.getSelectedId()) - 1];
    display->repaint();
}

void OscilloscopePanel::takeSnapshot()
{
    // Empty before the first frame and while channel 2 runs without channel 1; a snapshot takes
    // channel 1 only.
    if (lastFrame1.empty())
        return;
    static const juce::uint32 colours[] = { 0xfff59e0b, 0xff34d399, 0xfff87171, 0xffc084fc };
    // Keeps the frame's samples apart from lastFrame1, which the timer overwrites. Colours repeat
    // after four, so the fifth snapshot has the first one's.
    snapshots.push_back ({ lastFrame1, colours[snapshotCount % 4] });
    ++snapshotCount;
    display->setSnapshots (snapshots);
}

void OscilloscopePanel::clearSnapshots()
{
    snapshots.clear();
    // Starts the colours over, so the next snapshot gets the first one again.
    snapshotCount = 0;
    display->setSnapshots (snapshots);
    display->repaint();
}
