#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Stand-in for a running device with two inputs and two outputs, for
    driving the engine's callback without a sound card: only its rate and
    block size are read. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice (double rate, int block) : juce::AudioIODevice ("fake", "test"), fs (rate), size (block) {}

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return { "in 1", "in 2" }; }
    juce::Array<double> getAvailableSampleRates() override { return { fs }; }
    juce::Array<int> getAvailableBufferSizes() override { return { size }; }
    int getDefaultBufferSize() override { return size; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return size; }
    double getCurrentSampleRate() override { return fs; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    double fs;
    int size;
};

/** A device type whose one device "fake" is a FakeAudioDevice: a device
    manager can open it and then reports a current device with two inputs
    and two outputs, while the test still drives the callbacks by hand. */
class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType() : juce::AudioIODeviceType ("Fake") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "fake" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new FakeAudioDevice (48000.0, 512);
    }

    /** Opens the fake device in manager at 48000 Hz, 512 samples; true when
        the manager then has it as its current device. */
    static bool openIn (juce::AudioDeviceManager& manager)
    {
        manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
        manager.setCurrentAudioDeviceType ("Fake", false);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = "fake";
        setup.sampleRate = 48000.0;
        setup.bufferSize = 512;
        return manager.setAudioDeviceSetup (setup, true).isEmpty() && manager.getCurrentAudioDevice() != nullptr;
    }
};

