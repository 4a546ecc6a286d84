#include <gtest/gtest.h>

#include "core/AudioEngine.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/AbsolutePeak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

namespace
{
/** Drives the engine's callback the way a device would: two inputs, two
    outputs. With loopback on, input 0 carries the previous block's output 0,
    like a cable from the output to the microphone input. */
struct Rig
{
    AudioEngine& engine;
    FakeAudioDevice device { 48000.0, 512 };
    std::vector<float> in[2], out[2];
    bool loopback = false;
    float loopGain = 1.0f;          // the cable's gain (negative: inverted)
    int loopExtraDelay = 0;         // samples beyond the one-block round trip
    std::vector<float> history;     // every output-0 sample played so far

    explicit Rig (AudioEngine& e) : engine (e)
    {
        engine.audioDeviceAboutToStart (&device);
        resize (512);
    }

    void resize (int n)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].assign ((size_t) n, 0.0f);
            out[ch].assign ((size_t) n, 0.0f);
        }
    }

    void block (int numInputs = 2)
    {
        const int n = (int) out[0].size();
        if (loopback)
        {
            // Input sample t is output sample t − n − extra of the past.
            const auto t0 = (long) history.size();
            for (int i = 0; i < n; ++i)
            {
                const long src = t0 + i - n - loopExtraDelay;
                in[0][(size_t) i] = src >= 0 && src < t0 ? loopGain * history[(size_t) src] : 0.0f;
            }
        }
        const float* inputs[2] = { in[0].data(), in[1].data() };
        float* outputs[2] = { out[0].data(), out[1].data() };
        engine.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, 2, n, juce::AudioIODeviceCallbackContext {});
        if (loopback)
            history.insert (history.end(), out[0].begin(), out[0].end());
    }
};

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Runs blocks until the engine's transfer function publishes, waiting for
    the worker at every frame boundary so no frame is skipped. */
bool runUntilTransferResult (Rig& rig)
{
    auto& tf = *rig.engine.transferFunction;
    const std::uint64_t first = 16384 + 4096, hop = 8192;
    for (int b = 0; b < 4000; ++b)
    {
        rig.block();
        const auto s = tf.samplesSinceReset();
        const int expected = s < first ? 0 : 1 + (int) ((s - first) / hop);
        if (! waitFor ([&] { return tf.framesAveraged() >= expected; }))
            return false;
        if (tf.newResult.load())
            return true;
    }
    return false;
}

double rmsDb (const std::vector<double>& sumAndCount)
{
    return 10.0 * std::log10 (sumAndCount[0] / sumAndCount[1]);
}

juce::File writeWav (const juce::String& name, int channels, double seconds, float left, float right)
{
    // The test process's own fresh home: parallel runs never share the file.
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (name);
    file.deleteFile();
    const int n = (int) (seconds * 48000.0);
    juce::AudioBuffer<float> buffer (channels, n);
    for (int i = 0; i < n; ++i)
    {
        const float s = (float) std::sin (2.0 * M_PI * 440.0 * i / 48000.0);
        buffer.setSample (0, i, left * s);
        if (channels > 1)
            buffer.setSample (1, i, right * s);
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, (unsigned) channels, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, n);
    return file;
}

} // namespace

TEST (AudioEngine, PinkNoiseAtReferenceLevel)
{
    AudioEngine engine;
    Rig rig (engine);
    ASSERT_TRUE (engine.startOutput (1));
    EXPECT_EQ (engine.sampleRate.load(), 48000.0);

    // Skip the filter's settling second, then measure 20 s. The stationary
    // level of the filter for uniform white noise in −1 … 1 (variance 1/3) is
    // −14.25 dB: python3, 10·log10(Σh²/3) over the filter's impulse response.
    std::vector<double> power { 0.0, 0.0 };
    for (int b = 0; b < 21 * 48000 / 512; ++b)
    {
        rig.block();
        ASSERT_EQ (rig.out[0], rig.out[1]);   // the same mono signal on every output
        if (b >= 48000 / 512)
            for (float v : rig.out[0])
            {
                power[0] += (double) v * v;
                power[1] += 1.0;
            }
    }
    EXPECT_NEAR (rmsDb (power), -14.25, 0.3);

    std::vector<float> spectrum;
    EXPECT_TRUE (engine.referenceAnalyser->getLatest (spectrum));

    // A device that delivers more than it announced: the whole block is filled.
    rig.resize (2048);
    rig.block();
    float tailPeak = 0.0f;
    for (int i = 1536; i < 2048; ++i)
        tailPeak = std::max (tailPeak, std::abs (rig.out[0][(size_t) i]));
    EXPECT_GT (tailPeak, 0.01f);
}

TEST (AudioEngine, MicrophoneIsMeteredWhetherOrNotTheOutputRuns)
{
    AudioEngine engine;
    Rig rig (engine);
    engine.acquireTransferFunction();
    std::fill (rig.in[0].begin(), rig.in[0].end(), 0.1f);
    std::fill (rig.in[1].begin(), rig.in[1].end(), -0.6f);

    // Output off: outputs cleared, only the microphone side runs.
    std::fill (rig.out[0].begin(), rig.out[0].end(), 9.0f);
    std::fill (rig.out[1].begin(), rig.out[1].end(), 9.0f);
    for (int b = 0; b < 32; ++b)
        rig.block();
    EXPECT_EQ (absolutePeak (rig.out[0]), 0.0f);
    EXPECT_EQ (absolutePeak (rig.out[1]), 0.0f);
    EXPECT_FLOAT_EQ (engine.inputPeak.exchange (0.0f), 0.1f);
    std::vector<float> spectrum;
    EXPECT_TRUE (engine.micAnalyser->getLatest (spectrum));
    EXPECT_FALSE (engine.referenceAnalyser->getLatest (spectrum));
    EXPECT_EQ (engine.transferFunction->samplesSinceReset(), 0u);

    // The microphone is a device input, found among the switched-on ones
    // (the block carries those only); one that is switched off or missing
    // records nothing, never another input.
    const struct { int channel, inputs; std::uint64_t on; float peak; } cases[] = {
        { 1, 2, InputRoute::allInputs, 0.6f }, { 7, 2, InputRoute::allInputs, 0.0f },
        { -3, 2, InputRoute::allInputs, 0.0f }, { 1, 1, InputRoute::allInputs, 0.0f },
        { 0, 0, InputRoute::allInputs, 0.0f },
        { 1, 2, 0b110, 0.1f }, { 2, 2, 0b110, 0.6f }, { 0, 2, 0b110, 0.0f }, { 3, 2, 0b110, 0.0f },
    };
    const auto switchedOn = engine.activeInputs.load();
    for (const auto& c : cases)
    {
        engine.micInputChannel = c.channel;
        engine.activeInputs = c.on;
        rig.block (c.inputs);
        EXPECT_FLOAT_EQ (engine.inputPeak.exchange (0.0f), c.peak) << c.channel << " of " << c.inputs << " on " << c.on;
    }
    engine.activeInputs = switchedOn;

    // Output on with gain 0: silent outputs, the reference analyser sees silence.
    engine.micInputChannel = 0;
    engine.gain = 0.0f;
    ASSERT_TRUE (engine.startOutput (1));
    for (int b = 0; b < 32; ++b)
        rig.block();
    EXPECT_EQ (absolutePeak (rig.out[0]), 0.0f);
    ASSERT_TRUE (engine.referenceAnalyser->getLatest (spectrum));
    EXPECT_FLOAT_EQ (spectrum[100], -200.0f);
    EXPECT_EQ (engine.transferFunction->samplesSinceReset(), 32u * 512u);

    engine.stopOutput();
    EXPECT_FALSE (engine.outputEnabled.load());
}

TEST (AudioEngine, EqualiserAndCrossoverHeardThroughALoopback)
{
    // Output cable back into the microphone input; the engine's own transfer
    // function compares what it played with what came back. Expected levels:
    // scipy.signal.freqz of the same sections designed in double precision
    // (+6.0, +1.003, +1.160 dB for the band; −6.02 dB for the crossover).
    // The crossover corner sits on a steep slope where the windowed estimate
    // scatters more, hence its wider tolerance (still far from −3 dB).
    struct Case { int band; float bandGain; float hpHz; double hz; double expectedDb, tolerance; };
    const Case cases[] = {
        { 15, 6.0f, 0.0f, 630.0, 6.0, 0.1 },
        { 15, 6.0f, 0.0f, 300.0, 1.003, 0.1 },
        { 15, 6.0f, 0.0f, 1250.0, 1.160, 0.1 },
        { 15, 6.0f, 0.0f, 20.0, 0.0, 0.1 },
        { 0, 0.0f, 80.0f, 80.0, -6.02, 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hz << " Hz");
        AudioEngine engine;
        Rig rig (engine);
        rig.loopback = true;

        GraphicEqGains gains {};
        gains[(size_t) c.band] = c.bandGain;
        engine.setGraphicEqGains (gains);
        engine.eqEnabled = true;
        engine.setCrossover (c.hpHz, 24, 0, 0.0f, 24, 0, {});
        engine.crossoverEnabled = c.hpHz > 0.0f;

        ASSERT_TRUE (engine.startOutput (1));
        engine.acquireTransferFunction();
        ASSERT_TRUE (runUntilTransferResult (rig));

        const auto snap = engine.transferFunction->getSnapshot();
        ASSERT_TRUE (snap.valid);
        EXPECT_NEAR (snap.delayMs, 512 * 1000.0 / 48000.0, 0.01);   // one block round trip
        // Interpolate between the two bins around the frequency (log level).
        const double pos = c.hz * 16384.0 / 48000.0;
        const auto k = (size_t) pos;
        const double frac = pos - (double) k;
        const double level = (1.0 - frac) * snap.magnitudeDb[k] + frac * snap.magnitudeDb[k + 1];
        EXPECT_NEAR (level, c.expectedDb, c.tolerance);
        EXPECT_GT (snap.coherence[k], 0.95f);
    }
}

TEST (AudioEngine, LoopDelayAndPolarityOfInvertedAndAttenuatedPaths)
{
    // Pink noise through a cable of known delay and gain, ten fresh
    // measurements each: the delay must come out to the sample and the phase
    // at 0° or 180° whatever the sign. A search for the largest signed
    // correlation picks a random side lobe when the path is inverted.
    struct Case { float gain; int extra; };
    const Case cases[] = { { 1.0f, 0 }, { -0.5f, 0 }, { -1.0f, 300 }, { -0.5f, 700 } };
    for (const auto& c : cases)
    {
        AudioEngine engine;
        Rig rig (engine);
        rig.loopback = true;
        rig.loopGain = c.gain;
        rig.loopExtraDelay = c.extra;
        engine.transferFunction->minFrames = 3;
        ASSERT_TRUE (engine.startOutput (1));
        engine.acquireTransferFunction();

        for (int run = 0; run < 10; ++run)
        {
            SCOPED_TRACE (testing::Message() << "gain " << c.gain << ", extra " << c.extra << ", run " << run);
            engine.transferFunction->reset();
            ASSERT_TRUE (runUntilTransferResult (rig));
            const auto snap = engine.transferFunction->getSnapshot();
            const int expected = 512 + c.extra;
            EXPECT_NEAR (snap.delayMs * 48000.0 / 1000.0, expected, 1.0);

            const double wanted = c.gain < 0.0f ? 180.0 : 0.0;
            for (double hz = 200.0; hz <= 10000.0; hz *= 1.25)
            {
                const auto k = (size_t) std::lround (hz * 16384.0 / 48000.0);
                const double off = std::abs (std::remainder ((double) snap.phaseDeg[k] - wanted, 360.0));
                EXPECT_LT (off, 5.0) << hz << " Hz";
                EXPECT_GE (snap.coherence[k], 0.99f) << hz << " Hz";
            }
        }
    }
}

TEST (AudioEngine, MusicFilePlaybackSeekAndBitIdenticalFlatEqualiser)
{
    AudioEngine engine;
    Rig rig (engine);
    EXPECT_FALSE (engine.startOutput (2));   // no file yet
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_FALSE (engine.loadFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("none.wav")));

    // Stereo 440 Hz, left 0.4 and right 0.2 in phase: plays as (L + R)/2 = 0.3.
    const auto stereo = writeWav ("vyr-engine-stereo.wav", 2, 14.0, 0.4f, 0.2f);
    ASSERT_TRUE (engine.loadFile (stereo));
    EXPECT_EQ (engine.loadedFileName, juce::String ("vyr-engine-stereo.wav"));
    EXPECT_EQ (engine.fileChannels.load(), 2);
    EXPECT_NEAR (engine.fileLengthSec.load(), 14.0, 1e-9);
    EXPECT_FALSE (engine.outputEnabled.load());   // loading does not start anything

    engine.seekSec = 3.0;                           // a stale request is dropped by the start
    ASSERT_TRUE (engine.startOutput (2));
    EXPECT_EQ (engine.seekSec.load(), -1.0);

    // What the file should sound like: its samples read back and mixed to
    // mono as (L + R) · 0.5.
    std::vector<float> mixdown;
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (stereo));
        juce::AudioBuffer<float> data (2, 48000);
        reader->read (&data, 0, 48000, 0, true, true);
        for (int i = 0; i < 48000; ++i)
            mixdown.push_back ((data.getSample (0, i) + data.getSample (1, i)) * 0.5f);
    }

    /** Plays from the file start: a seek block, a pause for the read-ahead
        to refill, then 8 blocks whose samples are returned. */
    auto playFromStart = [&] {
        engine.seekSec = 0.0;
        rig.block();
        EXPECT_EQ (engine.seekSec.load(), -1.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        std::vector<float> played;
        for (int b = 0; b < 8; ++b)
        {
            rig.block();
            played.insert (played.end(), rig.out[0].begin(), rig.out[0].end());
        }
        return played;
    };

    /** True when the last half of what was played is, bit for bit, a
        contiguous stretch of the file's mixdown. */
    auto isExactStretchOfFile = [&] (const std::vector<float>& played) {
        const size_t from = played.size() / 2;
        for (size_t offset = 0; offset + played.size() < mixdown.size(); ++offset)
            if (std::equal (played.begin() + (long) from, played.end(), mixdown.begin() + (long) (offset + from)))
                return true;
        return false;
    };

    const auto plain = playFromStart();
    EXPECT_NEAR (absolutePeak (plain), 0.3f, 0.005f);
    EXPECT_TRUE (isExactStretchOfFile (plain));
    EXPECT_NEAR (engine.positionSec.load(), 8.5 * 512 / 48000.0, 0.6 * 512 / 48000.0);

    // A flat equaliser (every band within ±0.05 dB) leaves the signal
    // bit-identical; one active band changes it.
    GraphicEqGains flat {};
    flat[3] = 0.04f;
    flat[20] = -0.049f;
    engine.setGraphicEqGains (flat);
    engine.eqEnabled = true;
    EXPECT_TRUE (isExactStretchOfFile (playFromStart()));

    GraphicEqGains boosted {};
    boosted[15] = 6.0f;
    engine.setGraphicEqGains (boosted);
    EXPECT_FALSE (isExactStretchOfFile (playFromStart()));
    engine.eqEnabled = false;

    // Seek to 12.5 s: applied in the next block, the request then reads −1.
    engine.seekSec = 12.5;
    rig.block();
    EXPECT_EQ (engine.seekSec.load(), -1.0);
    EXPECT_NEAR (engine.positionSec.load(), 12.5, 0.011);

    // A mono file plays at its own level.
    const auto mono = writeWav ("vyr-engine-mono.wav", 1, 2.0, 0.4f, 0.0f);
    ASSERT_TRUE (engine.loadFile (mono));
    EXPECT_EQ (engine.fileChannels.load(), 1);
    EXPECT_TRUE (engine.outputEnabled.load());    // loading keeps output and mode
    EXPECT_EQ (engine.mode.load(), 2);
    ASSERT_TRUE (engine.startOutput (2));
    EXPECT_NEAR (absolutePeak (playFromStart()), 0.4f, 0.005f);

    // A file that cannot be read leaves the playing one as it was.
    const auto broken = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("vyr-engine-broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("RIFF....WAVEnot really audio"));
    EXPECT_FALSE (engine.loadFile (broken));
    EXPECT_FALSE (engine.loadFile (broken.getSiblingFile ("vyr-engine-missing.flac")));
    {
        // A named pipe is refused at once: its reader would wait for a
        // writer, and the page with it.
        NamedPipe pipe (broken.getSiblingFile ("vyr-engine-pipe.wav"));
        ASSERT_TRUE (pipe.made);
        bool loaded = true;
        EXPECT_TRUE (pipe.endsWithin (5000, [&] { loaded = engine.loadFile (pipe.file); }));
        EXPECT_FALSE (loaded);
    }
    EXPECT_EQ (engine.loadedFileName, juce::String ("vyr-engine-mono.wav"));
    EXPECT_EQ (engine.fileChannels.load(), 1);
    EXPECT_NEAR (engine.fileLengthSec.load(), 2.0, 1e-9);
    EXPECT_TRUE (engine.outputEnabled.load());
    EXPECT_NEAR (absolutePeak (playFromStart()), 0.4f, 0.005f);
    broken.deleteFile();

    engine.stopOutput();
    stereo.deleteFile();
    mono.deleteFile();
}

TEST (AudioEngine, UnusableFilterSettingsNeverReachTheOutputs)
{
    // Gains and crossover values as a damaged session file can hand them
    // over: infinite, NaN or too large for float. The bands they concern are
    // left out; the signal stays finite and audible, the usable band works.
    AudioEngine engine;
    Rig rig (engine);

    GraphicEqGains gains {};
    gains[5] = std::numeric_limits<float>::infinity();
    gains[10] = std::numeric_limits<float>::quiet_NaN();
    gains[12] = 1.0e30f;
    gains[15] = 6.0f;
    engine.setGraphicEqGains (gains);
    engine.eqEnabled = true;
    engine.setCrossover (std::numeric_limits<float>::quiet_NaN(), 24, 0,
                         std::numeric_limits<float>::infinity(), 24, 0,
                         { PeqBand { std::numeric_limits<float>::quiet_NaN(), 3.0f, 1.0f },
                           PeqBand { 1000.0f, std::numeric_limits<float>::infinity(), 1.0f } });
    engine.crossoverEnabled = true;
    ASSERT_TRUE (engine.startOutput (1));

    for (int b = 0; b < 20; ++b)
    {
        rig.block();
        for (int ch = 0; ch < 2; ++ch)
            for (float v : rig.out[ch])
                ASSERT_TRUE (std::isfinite (v));
    }
    EXPECT_GT (absolutePeak (rig.out[0]), 0.05f);
}

TEST (AudioEngine, TransferFunctionUsers)
{
    AudioEngine engine;
    engine.releaseTransferFunction();
    EXPECT_EQ (engine.tfUsers, 0);
    engine.acquireTransferFunction();
    engine.acquireTransferFunction();
    EXPECT_TRUE (engine.transferFunction->enabled.load());
    engine.releaseTransferFunction();
    EXPECT_TRUE (engine.transferFunction->enabled.load());
    engine.releaseTransferFunction();
    engine.releaseTransferFunction();
    EXPECT_EQ (engine.tfUsers, 0);
    EXPECT_FALSE (engine.transferFunction->enabled.load());
    EXPECT_EQ (engine.transferFunction->averaging.load(), 0.85f);
}

TEST (AudioEngine, WithoutAnyDeviceTheEngineStaysSilent)
{
    // No sound card and no audio server reachable: a server name nobody runs.
    const auto server = "vyr-absent-" + juce::String (juce::Time::getHighResolutionTicks());
    setenv ("JACK_DEFAULT_SERVER", server.toRawUTF8(), 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);

    AudioEngine engine;
    engine.initialiseDevice();
    EXPECT_EQ (engine.deviceManager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (engine.sampleRate.load(), 48000.0);
    EXPECT_EQ (engine.micInputChannel.load(), 0);
    EXPECT_FALSE (engine.startOutput (1));        // still no device: nothing plays, and it says so
    EXPECT_FALSE (engine.outputEnabled.load());
    EXPECT_EQ (engine.activeDevice(), nullptr);
    std::vector<float> spectrum;
    EXPECT_FALSE (engine.micAnalyser->getLatest (spectrum));
    EXPECT_EQ (engine.inputPeak.load(), 0.0f);

    engine.shutdown();
    engine.shutdown();                             // a second call is harmless
}

TEST (AudioEngine, AnOutputNumberIsTheDevicesOwnWhateverOutputsAreSwitchedOff)
{
    // A device of four outputs hands its callbacks only those switched on,
    // packed: with output 3 off, a block's third channel is output 4.
    AudioEngine engine;
    ASSERT_TRUE (FakeAudioDeviceType::openIn (engine.deviceManager, 4));
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    for (int k : { 0, 1, 3 })
        setup.outputChannels.setBit (k);
    ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    auto* device = engine.deviceManager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    engine.audioDeviceAboutToStart (device);

    float a = 0, b = 0, c = 0;
    float* block[] = { &a, &b, &c };
    struct Case { int output; float* buffer; const char* problem; };
    const Case cases[] = {
        { 0, &a, "" },
        { 1, &b, "" },
        { 2, nullptr, "출력 3이 꺼져 있습니다 — 장치 페이지에서 켜세요." },
        { 3, &c, "" },
        { 4, nullptr, "장치에 출력 5번이 없습니다 — 출력 선택을 확인하세요." },
        { 63, nullptr, "장치에 출력 64번이 없습니다 — 출력 선택을 확인하세요." },
        { -1, nullptr, "" },   // all outputs: each page copies to every channel itself
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.output);
        EXPECT_EQ (engine.outputBuffer (block, 3, k.output), k.buffer);
        EXPECT_EQ (engine.outputProblem (k.output), juce::String::fromUTF8 (k.problem));
    }
    // A block shorter than the device's outputs has no channel past its end.
    EXPECT_EQ (engine.outputBuffer (block, 2, 3), nullptr);
    // The sentence's particle follows the number as it is read (4 사, 10 십).
    EXPECT_EQ (OutputRoute::switchedOffText (3), juce::String::fromUTF8 ("출력 4가 꺼져 있습니다 — 장치 페이지에서 켜세요."));
    EXPECT_EQ (OutputRoute::switchedOffText (9), juce::String::fromUTF8 ("출력 10이 꺼져 있습니다 — 장치 페이지에서 켜세요."));

    // All four on: every output is its own channel, as before any change.
    setup.outputChannels.setRange (0, 4, true);
    ASSERT_TRUE (engine.deviceManager.setAudioDeviceSetup (setup, true).isEmpty());
    engine.audioDeviceAboutToStart (engine.deviceManager.getCurrentAudioDevice());
    float d = 0;
    float* all[] = { &a, &b, &c, &d };
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (engine.outputBuffer (all, 4, k), all[k]);
        EXPECT_TRUE (engine.outputProblem (k).isEmpty());
    }

    // No device: nothing to blame (the pages name the missing device).
    engine.deviceManager.closeAudioDevice();
    EXPECT_TRUE (engine.outputProblem (2).isEmpty());
}
