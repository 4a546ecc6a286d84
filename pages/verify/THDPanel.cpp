/*
 * Plays a sine or a two-tone mix and captures the microphone into a ring, from which a half-second
 * block is analysed on each timer tick. start() clears the capture and registers the audio
 * callback; the callback keeps the outputs silent until timerCallback has taken the first half
 * second as background and cleared recordingBackground. After that, THD blocks go through a
 * running HarmonicAverage and resultOf, while IMD blocks are each analysed alone by analyseIMD.
 * Both end as a THDResult for the bars and the readout. The ring and its counters are shared under
 * captureLock; mode, frequencies, level and rate cross between the threads as atomics.
 */
#include "pages/verify/THDPanel.h"

#include "core/AudioEngine.h"
#include "core/BlockPieces.h"
#include "core/Fft.h"
#include "core/FftOrder.h"
#include "core/ToneInNoise.h"
#include "core/Utf8.h"
#include "widgets/NumberEntry.h"
#include "widgets/VYRLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** Hann-windowed magnitude spectrum of a block, scaled by 2/n (n the block
    length, not the transform length), N/2 + 1 values. */
struct BlockSpectrum
{
    // An empty mag marks a spectrum that was not computed, from an empty block or a rate that is
    // not positive. The two queries below test for it before they index a band.
    std::vector<float> mag;
    double binWidth = 1.0;
    int half = 0;

    BlockSpectrum (const std::vector<float>& block, double sampleRate)
    {
        // The negated comparison also turns away a NaN rate, which a plain "<= 0" would let
        // through.
        const auto n = block.size();
        if (n == 0 || ! (sampleRate > 0.0))
            return;

        const int order = fftOrderFor (n);
        Fft fft (order);
        const int N = fft.getSize();
        // The transform works in place and leaves interleaved real and imaginary parts. The
        // magnitude loop reads up to index N + 1, so N floats would be too few. Whatever lies past
        // the block stays zero as padding.
        std::vector<float> buf ((size_t) N * 2, 0.0f);
        for (size_t i = 0; i < n; ++i)
        {
            // The window is periodic over n: weight 0 at i = 0 and 1 at i = n / 2. A sample that
            // is not finite becomes 0, because a single NaN would otherwise spread into all the
            // bins.
            const float w = 0.5f * (1.0f - std::cos (twoPi * (float) i / (float) n));
            buf[i] = std::isfinite (block[i]) ? block[i] * w : 0.0f;
        }
        fft.performRealOnlyForwardTransform (buf.data());

        half = N / 2;
        mag.resize ((size_t) half + 1);
        // With this scale a full-scale sine centred on a bin peaks at 0.5, since the Hann window's
        // mean is one half. The figures are ratios of two such amplitudes, so the factor cancels.
        for (int k = 0; k <= half; ++k)
            mag[(size_t) k] = std::hypot (buf[(size_t) (2 * k)], buf[(size_t) (2 * k + 1)]) * 2.0f / (float) n;
        binWidth = (double) (float) sampleRate / (double) N;
    }

    /** The bins lo … hi of the band of f (centre ± max(2, ⌈0.005·f / bin⌉)). */
    std::pair<int, int> band (double f) const
    {
        // With a 32768-point transform at 48 kHz a bin is about 1.465 Hz. For f = 1000 the centre
        // is bin 683 and the half width ⌈3.41⌉ = 4, giving 679 … 687. The lower clamp to 1 keeps
        // the DC bin out of low bands.
        const auto k = (int) std::round (f / binWidth);
        const int w = std::max (2, (int) std::ceil (0.005 * f / binWidth));
        return { std::max (1, k - w), std::min (k + w, half) };
    }

    /** Whether the tone at f stands clearly above the noise around it and
        clear of what its band holds in the background's spectrum (empty:
        none) (ToneInNoise::standsOut on its band). */
    bool toneStandsOut (double f, const BlockSpectrum& background) const
    {
        // band() casts f / bin to int, which is undefined for NaN or infinity, so such a frequency
        // has to be turned away first.
        if (mag.empty() || ! std::isfinite (f))
            return false;
        const auto [lo, hi] = band (f);
        return ToneInNoise::standsOut (mag, background.mag, lo, hi);
    }

    /** The band of f with the background's power taken out, and whether it
        stands clear of the background (ToneInNoise::overBackground). */
    ToneInNoise::BandOverBackground amplitude (double f, const BlockSpectrum& background) const
    {
        if (mag.empty() || ! std::isfinite (f))
            return {};
        const auto [lo, hi] = band (f);
        return ToneInNoise::overBackground (mag, background.mag, lo, hi);
    }
};

/** A product of amplitude a; one under the noise is recorded as 0. */
THDProduct makeProduct (int order, double f, double a, double reference, bool underNoise)
{
    if (underNoise)
        a = 0.0;
    THDProduct p;
    p.order = order;
    p.frequencyHz = (float) f;
    p.amplitude = (float) a;
    // The 1e-12 keeps the logarithm finite: a product of 0 reads -240 dB. For a = 0.001 against a
    // reference of 0.1 the level is -40 dB and the percentage 1. The division needs a reference
    // above zero, which analyseIMD checks before it gets here.
    p.levelDb = (float) (20.0 * std::log10 (a / reference + 1e-12));
    p.percent = (float) (a / reference * 100.0);
    p.underNoise = underNoise;
    return p;
}

/** A background for a block of blockLength samples: none (empty), or as
    long as the block, so that their spectra share bins and scale. */
bool usableBackground (const std::vector<float>& background, size_t blockLength)
{
    return background.empty() || background.size() == blockLength;
}
} // namespace

THDResult THDPanel::resultOf (const ThdReading& reading)
{
    THDResult result;
    result.reading = reading;
    // Without a figure the products stay empty and hasReference false, but the reading is already
    // stored, so readoutText can still say why there is none.
    if (! reading.hasFigure())
        return result;

    result.hasReference = true;
    for (const auto& h : reading.harmonics)
    {
        THDProduct p;
        p.order = h.order;
        p.frequencyHz = (float) h.hz;
        p.percent = (float) h.percent;
        // The reading gives percentages, so the amplitude is worked back from the reference: 0.5 %
        // of a reference of 0.2 is 0.001, at about -46 dB. This is the reverse of makeProduct,
        // which starts from the amplitude.
        p.amplitude = (float) (h.percent / 100.0 * reading.reference);
        p.levelDb = (float) (20.0 * std::log10 (h.percent / 100.0 + 1e-12));
        p.underNoise = ! h.counted;
        result.products.push_back (p);
    }
    result.totalPercent = (float) reading.percent;
    return result;
}

// An average over a single block, so a one-off analysis passes through the same judgement and the
// same conversion as the page's running one.
THDResult THDPanel::analyseTHD (const std::vector<float>& block, float f1Hz, double rate, const std::vector<float>& background)
{
    HarmonicAverage average (f1Hz, rate, background);
    average.add (block);
    return resultOf (average.reading());
}

THDResult THDPanel::analyseIMD (const std::vector<float>& block, float f1Hz, float f2Hz, double rate,
                                const std::vector<float>& background)
{
    THDResult result;
    // Bins are compared one to one, so a background of another length cannot be used. The default
    // result returned here has no reference and no products.
    if (! usableBackground (background, block.size()))
        return result;
    const BlockSpectrum spectrum (block, rate), held (background, rate);
    const double reference = spectrum.amplitude (f1Hz, held).amplitude;
    // Written as a negated ">=" so that a NaN reference is refused too. From here on the reference
    // is at least 1e-9, and dividing by it is defined.
    if (! (reference >= 1e-9) || ! spectrum.toneStandsOut (f1Hz, held))
        return result;

    result.hasReference = true;
    const auto carrier = spectrum.band (f1Hz);
    const auto lowTone = spectrum.band (f2Hz);
    // Bands are inclusive bin ranges, so sharing one end bin already counts as overlap. At f1 =
    // 10000 Hz a band reaches at least 50 Hz to either side; with f2 = 60 Hz the first sidebands
    // therefore run into the carrier's band and are left out.
    auto overlapsATone = [&] (double f) {
        const auto b = spectrum.band (f);
        auto overlap = [&b] (std::pair<int, int> o) { return b.first <= o.second && o.first <= b.second; };
        return overlap (carrier) || overlap (lowTone);
    };

    double sumSquares = 0.0;
    for (int k = 1; k <= 4; ++k)
    {
        // For f1 = 1000 and f2 = 60 the pairs run from 1060 / 940 Hz at k = 1 to 1240 / 760 Hz at
        // k = 4.
        const double upper = (double) f1Hz + k * (double) f2Hz;
        const double lower = (double) f1Hz - k * (double) f2Hz;

        // Each sideband that is measured counts where it stands clear of the
        // background; the pair is under the noise when none of it does.
        int measured = 0, clear = 0;
        double power = 0.0;
        auto take = [&] (double f, bool measure) {
            if (! measure)
                return;
            ++measured;
            const auto a = spectrum.amplitude (f, held);
            if (a.clear)
            {
                ++clear;
                // The two sidebands add as powers: amplitudes of 0.003 and 0.004 make a pair of
                // 0.005.
                power += a.amplitude * a.amplitude;
            }
        };
        // The upper sideband has to lie below half the sample rate. The lower one has to lie above
        // 20 Hz, which also drops negative differences: f1 = 1000 with f2 = 500 gives -500 Hz at k
        // = 3. At k = 1 the same setting puts it on the low tone itself, and the overlap test
        // drops it.
        take (upper, upper < rate * 0.5 && ! overlapsATone (upper));
        take (lower, lower > 20.0 && ! overlapsATone (lower));

        const double p = std::sqrt (power);
        // A pair with no measured sideband is recorded as 0 without the under-noise mark, so the
        // readout does not count it among the excluded ones. The product is still added, which
        // keeps four entries in order of k.
        result.products.push_back (makeProduct (k, upper, p, reference, measured > 0 && clear == 0));
        sumSquares += p * p;
    }
    result.totalPercent = (float) (std::sqrt (sumSquares) / reference * 100.0);
    return result;
}

juce::String THDPanel::readoutText (const THDResult& result, bool imd)
{
    if (! imd)
    {
        // A result made by hand carries a figure: its total.
        auto reading = result.reading;
        // A default reading has the kind "figure", so a THD result without a reference would
        // otherwise print a total that was never measured.
        if (! result.hasReference && reading.hasFigure())
            reading.kind = ThdReading::Kind::noTone;
        if (reading.kind == ThdReading::Kind::figure)
        {
            // The total and the count come from the result itself. One from resultOf already holds
            // the reading's percentage, while a result filled in by hand carries its value nowhere
            // else.
            reading.percent = result.totalPercent;
            reading.underNoise = (int) std::count_if (result.products.begin(), result.products.end(),
                                                      [] (const THDProduct& p) { return p.underNoise; });
        }
        return reading.text();
    }

    const juce::String head = "IMD(SMPTE) = ";
    if (! result.hasReference)
        return head + utf8 ("-  |  신호가 없습니다 — 출력 연결을 확인하세요");
    // The dB value is the same ratio again: 1 % reads -40.0 dB. A total of 0 stops at -240.0 dB
    // instead of minus infinity.
    auto text = head + juce::String (result.totalPercent, 3) + "%  |  "
                + juce::String (20.0 * std::log10 (result.totalPercent / 100.0 + 1e-12), 1) + " dB";
    const auto under = std::count_if (result.products.begin(), result.products.end(), [] (const THDProduct& p) { return p.underNoise; });
    if (under > 0)
        text << utf8 ("  |  잡음 이하 ") << (int) under << utf8 ("개 제외");
    return text;
}

float THDPanel::levelForId (int id) noexcept
{
    // Linear peaks, each step about half the one before. The clamp covers id 0, which a ComboBox
    // returns with nothing selected: it gives 0.5.
    static const float levels[] = { 0.5f, 0.25f, 0.125f, 0.063f };
    return levels[juce::jlimit (1, 4, id) - 1];
}

THDPanel::THDPanel (AudioEngine& e)
    : engine (e), bars (std::make_unique<THDBarDisplay>()),
      run (startButton, utf8 ("시작"), utf8 ("중지"), [this] { start(); }, [this] { stopActivity(); })
{
    addAndMakeVisible (*bars);

    modeBox.addItem (utf8 ("THD (단일 주파수)"), 1);
    modeBox.addItem (utf8 ("IMD-SMPTE (2 주파수)"), 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    // The old bars belong to the other measurement, so both the summary and the data are emptied
    // at once and the axis names switched. New bars follow from a later timer tick.
    modeBox.onChange = [this] {
        const int m = modeBox.getSelectedId() - 1;
        mode.store (m == 1 ? 1 : 0, std::memory_order_relaxed);
        bars->setSummary ({}, {});
        if (m == 1)
            bars->setData ({}, 0.0f, "IMD", "IM");
        else
            bars->setData ({}, 0.0f, "THD", "H");
    };

    firstSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    firstSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    firstSlider.setRange (20.0, 20000.0, 1.0);
    firstSlider.setSkewFactorFromMidPoint (1000.0);
    // The notification is asynchronous, so it is delivered after the handler below has been
    // assigned. f1 and the label start at the same 1000 Hz.
    firstSlider.setValue (1000.0, juce::sendNotificationAsync);
    firstSlider.onValueChange = [this] {
        f1.store ((float) firstSlider.getValue(), std::memory_order_relaxed);
        firstLabel.setText (juce::String ((int) firstSlider.getValue()) + " Hz", juce::dontSendNotification);
    };

    secondSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    secondSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    secondSlider.setRange (20.0, 1000.0, 1.0);
    secondSlider.setValue (60.0, juce::sendNotificationAsync);
    secondSlider.onValueChange = [this] {
        f2.store ((float) secondSlider.getValue(), std::memory_order_relaxed);
        secondLabel.setText (juce::String ((int) secondSlider.getValue()) + " Hz", juce::dontSendNotification);
    };

    firstLabel.setText ("1000 Hz", juce::dontSendNotification);
    firstLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    secondLabel.setText ("60 Hz", juce::dontSendNotification);
    secondLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::mutedText));
    NumberEntry::attach (firstLabel, firstSlider, 0, nullptr);
    NumberEntry::attach (secondLabel, secondSlider, 0, nullptr);

    readoutLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    readoutLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 10.5f, juce::Font::plain));

    levelBox.addItem ("-6 dBFS", 1);
    levelBox.addItem ("-12 dBFS", 2);
    levelBox.addItem ("-18 dBFS", 3);
    levelBox.addItem ("-24 dBFS", 4);
    // No notification is sent, so level is not stored here. Its initial 0.25 in the header has to
    // match id 2.
    levelBox.setSelectedId (2, juce::dontSendNotification);
    levelBox.onChange = [this] { level.store (levelForId (levelBox.getSelectedId()), std::memory_order_relaxed); };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &modeBox, &firstSlider, &secondSlider, &firstLabel,
                                                                         &secondLabel, &readoutLabel, &levelBox, &startButton })
        addAndMakeVisible (c);
}

THDPanel::~THDPanel()
{
    // The device manager holds a plain pointer to this panel, so the callback has to be removed
    // before the ring and the lock are destroyed.
    stopActivity();
}

void THDPanel::resized()
{
    const int W = std::max (0, getWidth() - 12);
    const int H = std::max (0, getHeight() - 12);
    // The controls take up to 72 px at the bottom and the bars get the rest. At a component height
    // of 400, H is 388, the bars are 316 high, and the rows start at y = 324 and 358, each 30
    // high.
    const int s = std::min (H, 72);
    bars->setBounds (6, 6, W, H - s);

    auto layRow = [W] (int y, int height, std::initializer_list<std::pair<juce::Component*, int>> row) {
        int x = 8;
        for (const auto& [c, slot] : row)
        {
            // A negative slot takes whatever width is left; a fixed one is cut to it, so controls
            // shrink to nothing instead of leaving the row. Four pixels of each slot are the gap
            // to the next.
            const int width = slot < 0 ? std::max (0, 8 + W - x) : std::min (slot, std::max (0, 8 + W - x));
            c->setBounds (x, y, std::max (0, width - 4), std::max (0, height));
            x += width;
        }
    };

    const int y1 = H - s + 8;
    layRow (y1, std::min (s, 34) - 4, { { &startButton, 80 }, { &modeBox, 160 }, { &levelBox, 100 } });
    const int y2 = y1 + std::min (s, 34);
    layRow (y2, std::min (s - std::min (s, 34), 34) - 4,
            { { &firstSlider, 160 }, { &firstLabel, 70 }, { &secondSlider, 120 }, { &secondLabel, 70 }, { &readoutLabel, -1 } });
}

void THDPanel::start()
{
    if (! notice.micReady())
    {
        run.setRunning (false);
        return;
    }
    {
        // The lock has to be released before addAudioCallback. With a device open, JUCE calls
        // audioDeviceAboutToStart from there, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard (captureLock);
        filled = 0;
        recordingBackground.store (true);
    }
    engine.deviceManager.addAudioCallback (this);
    inputWatchdog.armStream();
    run.setRunning (true);
    bars->setState (THDBarDisplay::State::measuring);
    startTimer (500);
}

void THDPanel::stopActivity()
{
    // Makes repeated calls do nothing, such as the destructor's after the user has already
    // stopped.
    if (! run.isRunning())
        return;
    run.setRunning (false);
    engine.deviceManager.removeAudioCallback (this);
    stopTimer();
    bars->setState (THDBarDisplay::State::idle);
}

bool THDPanel::deviceInterrupted (const juce::String& reason)
{
    return stopForDevice (run.isRunning(), notice, reason);
}

void THDPanel::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const double rate = device != nullptr && device->getCurrentSampleRate() > 0.0 ? device->getCurrentSampleRate() : 48000.0;
    sampleRate.store (rate);
    std::lock_guard<std::mutex> guard (captureLock);
    // Two seconds, 96000 samples at 48 kHz, leave ample room for the half second the timer copies.
    // The ring is refilled with zeros and filled reset, because older samples were taken at what
    // may be another rate.
    ring.assign ((size_t) std::max (1, (int) (2.0 * rate)), 0.0f);
    writePos = 0;
    filled = 0;
    // What the microphone holds before anything plays, at this rate.
    recordingBackground.store (true);
}

void THDPanel::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs,
                                                 float* const* outputs, int numOutputs, int numSamples,
                                                 const juce::AudioIODeviceCallbackContext&)
{
    const int m = mode.load (std::memory_order_relaxed);
    const float a = level.load (std::memory_order_relaxed);
    const float rate = (float) sampleRate.load();
    const float inc1 = twoPi * f1.load (std::memory_order_relaxed) / rate;
    const float inc2 = twoPi * f2.load (std::memory_order_relaxed) / rate;

    BlockPieces::clearOutputs (outputs, numOutputs, numSamples);

    // Silence while the background is recorded.
    const int playing = recordingBackground.load() ? 0 : numSamples;
    for (int i = 0; i < playing; ++i)
    {
        // The low tone (phase2) is four times as strong as the high one. Dividing by 1.25 keeps
        // the sum's peak within a: at a = 0.25 they get 0.2 and 0.05.
        const float v = m == 1 ? (0.25f * std::sin (phase1) + std::sin (phase2)) / 1.25f * a
                               : std::sin (phase1) * a;
        for (int c = 0; c < numOutputs; ++c)
            if (outputs[c] != nullptr)
                outputs[c][i] = v;
        // Wrapping keeps the phase small; a float that kept growing would lose the precision the
        // increment needs.
        phase1 = std::fmod (phase1 + inc1, twoPi);
        phase2 = std::fmod (phase2 + inc2, twoPi);
    }

    const float* in = engine.micInput (inputs, numInputs);
    // Leaves before blockArrived, so a callback without microphone input does not count as input
    // for the watchdog that timerCallback asks.
    if (in == nullptr)
        return;
    inputWatchdog.blockArrived();

    std::lock_guard<std::mutex> guard (captureLock);
    const int size = (int) ring.size();
    if (size == 0)
        return;
    for (int i = 0; i < numSamples; ++i)
    {
        // writePos is the next slot to write, so the newest sample lies just before it. filled
        // stops at the ring's size and tells the timer how much of it is from the current capture.
        ring[(size_t) writePos] = in[i];
        if (++writePos >= size)
            writePos = 0;
    }
    filled = std::min (filled + numSamples, size);
}

void THDPanel::timerCallback()
{
    if (run.isRunning() && inputWatchdog.expired())
    {
        stopActivity();
        notice.show (DeviceNotice::noInputText());
        return;
    }

    const double rate = sampleRate.load();
    const int n = (int) (rate * 0.5);
    std::vector<float> block;
    bool tookBackground = false;
    {
        std::lock_guard<std::mutex> guard (captureLock);
        const int size = (int) ring.size();
        // Too little captured yet: the recording goes on and the next tick tries again.
        if (n <= 0 || filled < n || size < n)
            return;
        block.resize ((size_t) n);
        // Steps back n samples from the write position; adding size keeps the remainder from going
        // negative. With writePos = 1000, n = 24000 and size = 96000 the copy starts at 73000,
        // wraps at the end and finishes at 999.
        int pos = (writePos - n + size) % size;
        for (int i = 0; i < n; ++i)
        {
            block[(size_t) i] = ring[(size_t) pos];
            if (++pos >= size)
                pos = 0;
        }

        // Half a second with the outputs silent: the background. The tone
        // starts with the next block, and what is analysed from now on was
        // recorded from then on.
        if (recordingBackground.load())
        {
            background = std::move (block);
            // Under the same lock as the copy, so no sample can slip in between. The next block
            // then needs a full half second captured after this point.
            filled = 0;
            recordingBackground.store (false);
            tookBackground = true;
        }
    }
    if (tookBackground)
    {
        // The average starts with the first block after it: that block was
        // recorded from the tone's start on, whose onset (the loop's
        // latency) falls where the block's window is near zero.
        average = std::make_unique<HarmonicAverage> ((double) f1.load(), rate, background);
        averageLevel = level.load();
        averageRate = rate;
        return;
    }

    const bool imd = mode.load() == 1;
    THDResult result;
    // Sidebands are not averaged: each tick judges its own block against the stored background.
    if (imd)
    {
        result = analyseIMD (block, f1.load(), f2.load(), rate, background);
    }
    else
    {
        // The harmonics average over the blocks while the tone stays the
        // same; a new background starts anew, and so does a change of
        // frequency or level, leaving out the first block: it may hold
        // both tones.
        const float f = f1.load(), a = level.load();
        // Exact comparison works here, since unchanged controls give back the very same stored
        // values. On a change the display keeps its last figures until the next tick.
        if (average == nullptr || average->frequency() != (double) f || averageLevel != a || averageRate != rate)
        {
            average = std::make_unique<HarmonicAverage> ((double) f, rate, background);
            averageLevel = a;
            averageRate = rate;
            return;
        }
        average->add (block);
        result = resultOf (average->reading());
    }
    bars->setData (result.products, result.totalPercent, imd ? "IMD" : "THD", imd ? "IM" : "H");
    // analyseIMD leaves the reading at its default, so its headline and reason would say nothing
    // about the sidebands; empty strings are passed instead.
    bars->setSummary (imd ? juce::String() : result.reading.headline(), imd ? juce::String() : result.reading.reason());
    bars->setState (result.hasReference ? THDBarDisplay::State::measuring : THDBarDisplay::State::noSignal);
    readoutLabel.setText (readoutText (result, imd), juce::dontSendNotification);
}
