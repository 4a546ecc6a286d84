/*
 * Runs the live audio path: a block is made from pink noise or a looped file, scaled, passed
 * through equaliser, crossover and delay, and copied to the outputs, while the microphone is
 * metered and compared with the generated signal. The message thread steers this through atomics
 * and through filter sections replaced under a lock, which the device callback picks up block by
 * block. Before blocks arrive, audioDeviceAboutToStart sizes the buffers and redesigns the filters
 * for the device's rate. When the device stops or fails, the output goes off at once and
 * deviceStopped follows on the message thread; a lost device is then searched for every second
 * until one runs again.
 */
#include "core/AudioEngine.h"

#include "core/ReferenceLevels.h"
#include "core/TextInput.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Source of the white values behind the pink noise. Only the audio thread
    draws from it; it is created by the first engine, not on the audio thread. */
juce::Random& pinkWhiteRandom()
{
    static juce::Random random;
    return random;
}
} // namespace

AudioEngine::AudioEngine()
{
    // The returned reference is dropped: the call is there to construct the function-local static
    // now, so the audio callback later meets an object that already exists.
    pinkWhiteRandom();

    referenceAnalyser = std::make_unique<SpectrumAnalyser> (16384, 0.0f);
    micAnalyser = std::make_unique<SpectrumAnalyser> (16384, 0.0f);

    transferFunction = makeTransferFunctionEngine();
    transferFunction->fftOrder = 14;
    transferFunction->averaging = 0.85f;
    transferFunction->minFrames = 20;
    transferFunction->impulsePreMs = 5.0f;
    transferFunction->impulsePostMs = 150.0f;
    transferFunction->window = 0;

    formatManager.registerBasicFormats();
    readerThread.startThread();
}

AudioEngine::~AudioEngine()
{
    // The order matters: shutdown() first ends the callbacks that pull from the transport, then
    // the transport lets go of the source, then the source is destroyed. The reader thread stops
    // last because the transport's read-ahead runs on it.
    shutdown();
    transport.setSource (nullptr);
    readerSource.reset();
    readerThread.stopThread (2000);
}

//==============================================================================
void AudioEngine::initialiseDevice()
{
    // The error text is deliberately ignored: without a device the engine
    // stays silent and the status bar reads the missing device from
    // deviceManager.getCurrentAudioDevice().
    deviceManager.initialise (2, 2, nullptr, true);

    // The channel number must be in place before switchOnMicInput() reads it. Any restart that
    // call causes happens before the engine is registered as a callback, so it is not reported as
    // an interruption.
    micInputChannel.store (ReferenceLevels::instance().micInputChannel.load());
    switchOnMicInput();
    deviceManager.addAudioCallback (this);
    deviceInitialised = true;
}

// deviceFailed outlasts the error that set it: a device that still claims to be open and playing
// counts as none until lookForLostDevice() or reopenDevice() clears the flag for a new attempt.
juce::AudioIODevice* AudioEngine::activeDevice()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || ! device->isPlaying() || deviceFailed.load())
        return nullptr;
    return device;
}

juce::String AudioEngine::vanishedText (const juce::String& deviceName)
{
    if (deviceName.isEmpty())
        return utf8 ("오디오 장치가 끊어져 멈췄습니다");
    return utf8 ("오디오 장치(") + deviceName + utf8 (")가 끊어져 멈췄습니다");
}

juce::String AudioEngine::restartedText()
{
    return utf8 ("오디오 장치가 다시 시작되어 멈췄습니다");
}

juce::String AudioEngine::missingText (const juce::String& deviceName)
{
    if (deviceName.isEmpty())
        return utf8 ("오디오 장치가 연결되어 있지 않습니다 — 장치 연결을 확인하세요.");
    return utf8 ("오디오 장치(") + deviceName
         + utf8 (")가 연결되어 있지 않습니다 — 장치 연결을 확인하세요.");
}

// Closing makes the device call audioDeviceStopped(). The flag is up for just that time, so the
// engine's own close does not come back through deviceWatch as a lost device, while later stops
// are noticed again.
void AudioEngine::closeDevice()
{
    closingDevice.store (true);
    deviceManager.closeAudioDevice();
    closingDevice.store (false);
}

// Runs from deviceWatch, some time after the device callback, so it judges by the state it finds
// now: a running device means a restart, a device that is present but inactive means a loss, and
// no device at all means it was closed elsewhere. Triggers that pile up before it runs are merged
// into one call.
void AudioEngine::deviceStopped()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    juce::String reason;

    if (device != nullptr && activeDevice() != nullptr)
    {
        // Stopped and started again from outside the engine: whatever ran
        // through it was cut.
        reason = restartedText();
    }
    else if (device != nullptr)
    {
        // Gone under the program (an audio server or client that left, or a
        // failure): dropped here, and looked for until it comes back. When
        // only one side of it left (the capture side's client, say), that
        // side is the one named.
        lostDeviceName = device->getName();
        // Name, type and setup have to be read before closeDevice(), which destroys the object
        // that device points to.
        lostDeviceType = device->getTypeName();
        lostSetup = deviceManager.getAudioDeviceSetup();
        outputEnabled.store (false);
        transport.stop();
        closeDevice();
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        {
            // The fresh scan shows which side is still there. With the input gone and the output
            // present, the two flags differ and the input's name is reported; when both sides are
            // gone or both are listed, the device's own name stays.
            type->scanForDevices();
            const bool inputThere = type->getDeviceNames (true).contains (lostSetup.inputDeviceName);
            const bool outputThere = type->getDeviceNames (false).contains (lostSetup.outputDeviceName);
            if (inputThere != outputThere)
                lostDeviceName = inputThere ? lostSetup.outputDeviceName : lostSetup.inputDeviceName;
        }
        returnWatch.startTimer (1000);
        reason = vanishedText (lostDeviceName);
    }
    else
    {
        reason = vanishedText ({});
    }

    // Called last, so a listener that asks for missingDeviceText() or calls ensureDevice() already
    // finds the lost device recorded.
    if (onInterrupted != nullptr)
        onInterrupted (reason);
}

void AudioEngine::switchOnMicInput()
{
    // A device opens with its first two inputs; the microphone stays on the
    // input it was plugged into. As on the device page, at most two inputs
    // are on: the lowest other one gives way.
    auto* device = deviceManager.getCurrentAudioDevice();
    const int mic = micInputChannel.load();
    // Numbers from 64 up are refused because activeInputs holds one bit per input in 64 bits.
    if (device == nullptr || mic < 0 || mic >= 64 || mic >= device->getInputChannelNames().size())
        return;
    auto on = device->getActiveInputChannels();
    if (on[mic])
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    // Example: inputs 0 and 1 are on and the microphone is on input 3. Bit 0, the lowest, is
    // cleared and bit 3 set, which leaves 1 and 3.
    if (on.countNumberOfSetBits() >= 2)
        on.clearBit (on.findNextSetBit (0));
    on.setBit (mic);
    // With the default flag left on, the device manager would choose the inputs itself and ignore
    // inputChannels.
    setup.useDefaultInputChannels = false;
    setup.inputChannels = on;
    deviceManager.setAudioDeviceSetup (setup, true);
}

void AudioEngine::lookForLostDevice()
{
    // A device may have come up by another way since the last tick; any running device ends the
    // search.
    if (activeDevice() != nullptr)
    {
        deviceBack();
        return;
    }

    const auto& setup = lostSetup;
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() != lostDeviceType)
            continue;

        type->scanForDevices();
        // An empty name means that side was not in use, so it does not hold up the search. With
        // output "A" and no input, finding "A" is enough.
        const bool outputBack = setup.outputDeviceName.isEmpty() || type->getDeviceNames (false).contains (setup.outputDeviceName);
        const bool inputBack = setup.inputDeviceName.isEmpty() || type->getDeviceNames (true).contains (setup.inputDeviceName);
        // Returning without deviceBack() leaves the timer running, so the next tick scans again.
        if (! outputBack || ! inputBack)
            return;

        // The same device under the same name: opened as it was.
        closingDevice.store (true);
        // Cleared before opening, since activeDevice() would otherwise go on returning nullptr
        // even after a successful open.
        deviceFailed.store (false);
        if (deviceManager.getCurrentAudioDeviceType() != lostDeviceType)
            deviceManager.setCurrentAudioDeviceType (lostDeviceType, false);
        deviceManager.setAudioDeviceSetup (lostSetup, false);
        closingDevice.store (false);
        if (activeDevice() != nullptr)
            deviceBack();
        return;
    }
}

// Ends the lost state: with the name empty, missingDeviceText() falls back to the general
// sentence. lostSetup may keep its old content, as it is read only while a device is lost.
void AudioEngine::deviceBack()
{
    lostDeviceName.clear();
    lostDeviceType.clear();
    returnWatch.stopTimer();
}

bool AudioEngine::reopenDevice()
{
    // The device lists are read again: an audio server started since the
    // last scan has devices now. The device that vanished is preferred.
    closeDevice();
    for (auto* type : deviceManager.getAvailableDeviceTypes())
        type->scanForDevices();

    deviceFailed.store (false);
    closingDevice.store (true);
    // Success is judged by activeDevice() below and not by the returned error text. On failure the
    // lost name and the search timer stay as they were.
    deviceManager.initialise (2, 2, nullptr, true, lostDeviceName);
    switchOnMicInput();
    closingDevice.store (false);
    if (activeDevice() == nullptr)
        return false;
    deviceBack();
    return true;
}

bool AudioEngine::ensureDevice()
{
    if (activeDevice() != nullptr)
        return true;
    return deviceInitialised && reopenDevice();
}

void AudioEngine::shutdown()
{
    // The timer goes first so that no tick can reopen the device. closingDevice is left raised,
    // which keeps the stops caused here from being reported, and the final cancel drops an update
    // triggered earlier.
    returnWatch.stopTimer();

    closingDevice.store (true);
    deviceManager.removeAudioCallback (this);
    deviceManager.closeAudioDevice();
    deviceWatch.cancelPendingUpdate();
}

bool AudioEngine::startOutput (int newMode)
{
    if (newMode == 2 && ! fileLoaded.load())
        return false;

    // Before initialiseDevice() has run, this check is skipped and the output can be switched on
    // without a device.
    if (deviceInitialised && ! ensureDevice())
    {
        outputEnabled.store (false);
        return false;
    }

    mode.store (newMode);
    referenceAnalyser->reset();
    micAnalyser->reset();

    if (newMode == 2)
    {
        seekSec.store (-1.0);
        transport.start();
    }

    // Raised last: when the output was off, the first block that sees it on also sees the new mode
    // and a transport already started.
    outputEnabled.store (true);
    return true;
}

void AudioEngine::stopOutput()
{
    outputEnabled.store (false);
    transport.stop();
}

void AudioEngine::acquireTransferFunction()
{
    // Only the step from 0 to 1 resets, so a second user joins the running measurement without
    // wiping it.
    if (tfUsers++ == 0)
    {
        transferFunction->reset();
        transferFunction->enabled.store (true);
    }
}

void AudioEngine::releaseTransferFunction()
{
    // A count allowed to fall to -1 would make the next acquire miss the 0 it tests for and leave
    // the transfer function disabled.
    if (tfUsers <= 0)
        return;
    if (--tfUsers == 0)
        transferFunction->enabled.store (false);
}

bool AudioEngine::loadFile (const juce::File& file)
{
    // A named pipe would hold the program until something writes to it.
    if (! TextInput::isRegularFile (file))
        return false;

    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr)
        return false;

    // Read now because reader.release() below hands the reader to the source and leaves this
    // pointer null.
    const double fileRate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const auto length = reader->lengthInSamples;

    auto source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    source->setLooping (true);

    transport.stop();
    // Up to 32768 samples are read ahead, about 0.74 s at 44100 Hz. Passing fileRate lets the
    // transport resample the file to the device's rate.
    transport.setSource (source.get(), 32768, &readerThread, fileRate, channels);
    readerSource = std::move (source);   // the old source goes only after the transport let go of it
    fileLoaded.store (true);

    loadedFileName = file.getFileName();
    // A file with six channels is stored as 2, so the callback mixes only its first two.
    fileChannels.store (juce::jlimit (1, 2, channels));
    fileLengthSec.store (fileRate > 0.0 ? (double) length / fileRate : 0.0);
    positionSec.store (0.0);
    seekSec.store (-1.0);
    return true;
}

//==============================================================================
void AudioEngine::setGraphicEqGains (const GraphicEqGains& gains)
{
    std::lock_guard<std::mutex> lock (eqLock);
    eqGains = gains;
    updateGraphicEq();
}

// Does not lock by itself: both callers already hold eqLock, and a std::mutex must not be locked
// twice by one thread. Only coefficients are copied, so the filter memory survives.
void AudioEngine::updateGraphicEq()
{
    const double rate = sampleRate.load();
    const auto& centres = eqBandCentres();
    for (int i = 0; i < 31; ++i)
        eqFilters[i].copyCoefficientsFrom (designPeaking (centres[(size_t) i], eqGains[(size_t) i], equaliserQ, rate));
}

void AudioEngine::setCrossover (float hpfHz, int hpfSlope, int hpfType,
                                float lpfHz, int lpfSlope, int lpfType,
                                const std::vector<PeqBand>& peqs)
{
    // The settings are kept as given, not just the designed sections, because
    // audioDeviceAboutToStart() designs them again when the rate changes.
    crossover.hpfHz = hpfHz;
    crossover.hpfSlope = hpfSlope;
    crossover.hpfType = hpfType;
    crossover.lpfHz = lpfHz;
    crossover.lpfSlope = lpfSlope;
    crossover.lpfType = lpfType;
    crossover.peqs = peqs;

    const double rate = sampleRate.load();
    const auto hp = designCrossoverCascade (hpfHz, hpfSlope, hpfType, true, rate);
    const auto lp = designCrossoverCascade (lpfHz, lpfSlope, lpfType, false, rate);

    // Built outside the lock so the audio thread never waits for an allocation.
    std::vector<Biquad> peq;
    peq.reserve (peqs.size());
    for (const auto& band : peqs)
        peq.push_back (designPeaking (band.hz, band.gainDb, std::max (band.q, 0.05f), rate));

    {
        std::lock_guard<std::mutex> lock (crossoverLock);
        for (int i = 0; i < 4; ++i)
        {
            hpFilters[i] = hp.sections[(size_t) i];
            lpFilters[i] = lp.sections[(size_t) i];
        }
        hpCount = hp.count;
        lpCount = lp.count;
        // After the swap the old sections sit in peq, which was declared outside this scope, so
        // their memory is freed once the lock is released.
        peqFilters.swap (peq);
    }
}

//==============================================================================
void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                    float* const* outputs, int numOutputs,
                                                    int n, const juce::AudioIODeviceCallbackContext&)
{
    if (n <= 0)
        return;

    // 1. Silence unless the output runs.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], n);

    // 2. Microphone: analysed and metered whether or not the output runs.
    const float* mic = micInput (inputs, numInputs);

    if (mic != nullptr)
    {
        micAnalyser->push (mic, n);
        const auto range = juce::FloatVectorOperations::findMinAndMax (mic, n);
        // The peak is the larger magnitude of the two extremes: a block from -0.8 to 0.5 gives
        // 0.8.
        const float m = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        float current = inputPeak.load();
        // Raises the stored peak without a lock. If a reader resets it to 0 in between, the
        // exchange fails, current is reloaded and the comparison is repeated, so this block's peak
        // is not lost.
        while (current < m && ! inputPeak.compare_exchange_weak (current, m))
        {
        }
    }

    // 3. Output off: nothing more.
    if (! outputEnabled.load())
        return;

    // 4. A device may deliver more than it announced.
    if ((int) generated.size() < n)
    {
        // The buffers grow together, and before gen is taken below, because assign() can move the
        // storage.
        generated.assign ((size_t) n, 0.0f);
        outputBlock.assign ((size_t) n, 0.0f);
        fileBlock.setSize (2, n, false, true, false);
    }

    // 5. The live signal.
    float* gen = generated.data();
    juce::FloatVectorOperations::clear (gen, n);
    const int currentMode = mode.load();

    if (currentMode == 1)
    {
        auto& random = pinkWhiteRandom();
        for (int i = 0; i < n; ++i)
            gen[i] = (float) pinkState.next (2.0 * random.nextDouble() - 1.0);
    }
    else if (currentMode == 2 && fileLoaded.load())
    {
        const double rate = transportRate.load();
        // The exchange takes a request exactly once. The transport counts positions at the
        // device's rate, so a seek to 2.5 s at 48000 Hz becomes sample 120000.
        const double seek = seekSec.exchange (-1.0);
        if (seek >= 0.0 && rate > 0.0)
            transport.setNextReadPosition ((juce::int64) (seek * rate));

        juce::AudioSourceChannelInfo info (&fileBlock, 0, n);
        transport.getNextAudioBlock (info);

        int c = fileChannels.load();
        c = c >= 1 ? std::min (c, fileBlock.getNumChannels()) : 1;
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::add (gen, fileBlock.getReadPointer (ch), n);
        // Turns the sum into a mean: stereo samples 0.6 and 0.2 add up to 0.8 and give 0.4.
        juce::FloatVectorOperations::multiply (gen, 1.0f / (float) std::max (c, 1), n);

        positionSec.store (rate > 0.0 ? (double) transport.getNextReadPosition() / rate : 0.0);
    }

    // 6–8. Gain, reference analysis, output copy.
    juce::FloatVectorOperations::multiply (gen, gain.load(), n);
    referenceAnalyser->push (gen, n);
    float* out = outputBlock.data();
    // The stages below work on this copy. gen stays unfiltered and undelayed, as step 13 needs it.
    std::copy (gen, gen + n, out);

    // 9. Graphic equaliser, band by band over the whole block.
    if (eqEnabled.load())
    {
        std::lock_guard<std::mutex> lock (eqLock);
        for (auto& section : eqFilters)
            if (! section.isIdentity())
                section.process (out, n);
    }

    // 10. Crossover preview.
    if (crossoverEnabled.load())
    {
        std::lock_guard<std::mutex> lock (crossoverLock);
        for (int i = 0; i < hpCount; ++i)
            hpFilters[i].process (out, n);
        for (int i = 0; i < lpCount; ++i)
            lpFilters[i].process (out, n);
        for (auto& section : peqFilters)
            if (! section.isIdentity())
                section.process (out, n);
    }

    // 11. Output delay.
    const int delay = delaySamples.load();
    if (delay > 0 && ! delayRing.empty())
    {
        const int size = (int) delayRing.size();
        // The limit is size - 1 because a delay of size would land on the slot just written. With
        // size 5, d 2 and index 1, the sample goes into slot 1 and (1 - 2 + 5) % 5 reads slot 4,
        // written two samples before; adding size keeps the index from going negative.
        const int d = std::min (delay, size - 1);
        for (int i = 0; i < n; ++i)
        {
            delayRing[(size_t) delayIndex] = out[i];
            out[i] = delayRing[(size_t) ((delayIndex - d + size) % size)];
            delayIndex = (delayIndex + 1) % size;
        }
    }

    // 12. The same mono signal on every output.
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            std::copy (out, out + n, outputs[ch]);

    // 13. Transfer function: generated signal against the microphone.
    if (mic != nullptr)
        transferFunction->push (gen, mic, n);
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    if (rate <= 0.0)
        rate = sampleRate.load();
    int block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    if (block <= 0)
        block = 512;

    // Stored ahead of the redesigns below, since updateGraphicEq() and setCrossover() read the
    // rate from here.
    sampleRate.store (rate);
    activeOutputs.store (device != nullptr ? OutputRoute::maskOf (device->getActiveOutputChannels()) : OutputRoute::allOutputs);
    activeInputs.store (device != nullptr ? InputRoute::maskOf (device->getActiveInputChannels()) : InputRoute::allInputs);
    referenceAnalyser->reset();
    micAnalyser->reset();

    transferFunction->sampleRate = rate;
    transferFunction->reset();

    {
        std::lock_guard<std::mutex> lock (eqLock);
        updateGraphicEq();
        // The new coefficients leave the old memory in place, so it is cleared here for the fresh
        // start. The crossover needs no such step because setCrossover() replaces whole sections.
        for (auto& section : eqFilters)
            section.clearState();
    }

    // setCrossover() takes the bands by reference and writes to crossover.peqs, so it is given a
    // copy and not the member it overwrites.
    const auto settings = crossover;
    setCrossover (settings.hpfHz, settings.hpfSlope, settings.hpfType,
                  settings.lpfHz, settings.lpfSlope, settings.lpfType, settings.peqs);

    // Two seconds of samples, 96000 at 48000 Hz, which bounds the delay at 95999 samples.
    delayRing.assign ((size_t) (2.0 * rate), 0.0f);
    delayIndex = 0;
    pinkState.reset();

    generated.assign ((size_t) block, 0.0f);
    outputBlock.assign ((size_t) block, 0.0f);
    fileBlock.setSize (2, block);

    transport.prepareToPlay (block, rate);
    transportRate.store (rate);
}

void AudioEngine::audioDeviceStopped()
{
    // A device that starts again therefore stays silent until startOutput() is called.
    outputEnabled.store (false);
    transport.releaseResources();

    // Also called when the device stops under the program: the message
    // thread looks at it then. Stops the engine makes itself are not news.
    if (! closingDevice.load())
        deviceWatch.triggerAsyncUpdate();
}

void AudioEngine::audioDeviceError (const juce::String&)
{
    // Set before the update is triggered, so that deviceStopped() treats a device still claiming
    // to play as lost and not as restarted.
    deviceFailed.store (true);
    outputEnabled.store (false);
    deviceWatch.triggerAsyncUpdate();
}
