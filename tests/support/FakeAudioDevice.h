#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

/** Stand-in for a running device with two inputs and two outputs (or as
    many outputs as asked for), for driving the engine's callback without a
    sound card: only its rate, block size and active channels are read. The
    outputs a device manager opens it with are its active ones (all of them
    before it is opened). When asked to, it tells the callback it starts
    with that it starts and, when stopped, that it stopped, as a real device
    does (the device manager then tells its callbacks and its listeners). It
    calls no audio callback by itself: a test hands its blocks on through
    deliver(), and may have the device drop one as a real device does when
    it misses its deadline: the callback never sees that block, the outputs
    stay silent and the device's xrun count goes up, at once or, as a JACK
    server's notice does, only some blocks after the gap. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (double rate, int block, int outputs = 2, bool announceStart = false)
        : juce::AudioIODevice ("fake", "test"), fs (rate), size (block), outputCount (juce::jmax (1, outputs)),
          announcesStart (announceStart)
    {
        activeOutputs.setRange (0, outputCount, true);
    }

    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int k = 1; k <= outputCount; ++k)
            names.add ("out " + juce::String (k));
        return names;
    }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { fs }; }
    juce::Array<int> getAvailableBufferSizes() override { return { size }; }
    int getDefaultBufferSize() override { return size; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        activeOutputs.setRange (outputCount, juce::jmax (0, activeOutputs.getHighestBit() + 1 - outputCount), false);
        return {};
    }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (announcesStart && callback != nullptr)
        {
            callback->audioDeviceAboutToStart (this);
            started = callback;
        }
    }
    void stop() override
    {
        if (auto* callback = std::exchange (started, nullptr))
            callback->audioDeviceStopped();
    }
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return fs; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
    int getXRunCount() const noexcept override { return xruns.load(); }

    /** The next block handed to deliver() is lost. The xrun is counted
        with the loss, or once `countAfter` more blocks were delivered (the
        count moves after the callback saw the last of them). */
    void dropNextBlock (int countAfter = 0) noexcept
    {
        blocksToDrop.fetch_add (1);
        countDelay.store (std::max (0, countAfter));
    }

    /** Hands one block to callback as the device's audio thread would, or
        drops it when a dropout is due (outputs cleared, xrun counted now or
        later). True when the callback saw it. */
    bool deliver (juce::AudioIODeviceCallback& callback, const float* const* inputs, int numInputs,
                  float* const* outputs, int numOutputs, int numSamples)
    {
        if (blocksToDrop.load() > 0)
        {
            blocksToDrop.fetch_sub (1);
            for (int c = 0; c < numOutputs; ++c)
                if (outputs[c] != nullptr)
                    juce::FloatVectorOperations::clear (outputs[c], numSamples);
            if (const int after = countDelay.exchange (0); after > 0)
                lateXruns.push_back (after);
            else
                xruns.fetch_add (1);
            return false;
        }
        callback.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, {});
        for (auto& due : lateXruns)
            if (--due == 0)
                xruns.fetch_add (1);
        lateXruns.erase (std::remove (lateXruns.begin(), lateXruns.end(), 0), lateXruns.end());
        return true;
    }

private:
    double fs;
    int size, outputCount;
    bool announcesStart;
    juce::BigInteger activeOutputs;
    juce::AudioIODeviceCallback* started = nullptr;
    std::atomic<int> xruns { 0 }, blocksToDrop { 0 }, countDelay { 0 };
    std::vector<int> lateXruns;   // blocks still to deliver before each late xrun is counted
};

/** A test's run of blocks into a callback: through the fake device when there
    is one, which then loses block dropAt of the run and counts it
    countAfter blocks later (see dropNextBlock), or else straight to the
    callback. */
struct BlockRun
{
    FakeAudioDevice* device = nullptr;
    int dropAt = -1, countAfter = 0;

    void deliver (juce::AudioIODeviceCallback& callback, int block, const float* const* inputs, int numInputs,
                  float* const* outputs, int numOutputs, int numSamples) const
    {
        if (device == nullptr)
        {
            callback.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, {});
            return;
        }
        if (block == dropAt)
            device->dropNextBlock (countAfter);
        device->deliver (callback, inputs, numInputs, outputs, numOutputs, numSamples);
    }
};

/** A device type whose one device "fake" is a FakeAudioDevice (two outputs,
    or as many as given): a device manager can open it and then reports a
    current device with two inputs and its outputs, while the test still
    drives the callbacks by hand. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeAudioDeviceType (int outputs = 2, bool announceStart = false)
        : juce::AudioIODeviceType ("Fake"), outputCount (outputs), announcesStart (announceStart) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new FakeAudioDevice (48000.0, 512, outputCount, announcesStart);
    }

    /** Opens the fake device in manager at 48000 Hz, 512 samples, with two
        of its outputs active; true when the manager then has it as its
        current device. */
    static bool openIn (juce::AudioDeviceManager& manager, int outputs = 2, bool announceStart = false)
    {
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType> (outputs, announceStart));
        return reopenIn (manager);
    }

    /** Opens the fake device again in a manager it was opened in before
        (after the manager closed it). */
    static bool reopenIn (juce::AudioDeviceManager& manager)
    {
        manager.setCurrentAudioDeviceType ("Fake", false);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = "fake";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 512;
        return manager.setAudioDeviceSetup (setup, true).isEmpty() && manager.getCurrentAudioDevice() != nullptr;
    }

    /** Makes the first `count` outputs of manager's open device its active
        ones, as the device page does; true when the device then has them. */
    static bool activateOutputs (juce::AudioDeviceManager& manager, int count)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.useDefaultOutputChannels = false;
        setup.outputChannels.clear();
        setup.outputChannels.setRange (0, count, true);
        if (manager.setAudioDeviceSetup (setup, true).isNotEmpty())
            return false;
        auto* device = manager.getCurrentAudioDevice();
        return device != nullptr && device->getActiveOutputChannels().countNumberOfSetBits() == count;
    }

private:
    int outputCount;
    bool announcesStart;
};
