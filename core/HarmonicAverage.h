#pragma once

#include <juce_core/juce_core.h>

#include <complex>
#include <vector>

/** What the total harmonic distortion of a steady tone is, as far as the
    car's noise lets it be told. Every text that shows such a THD comes from
    here (ThdReading::text). */
struct ThdReading
{
    enum class Kind
    {
        noTone,         // nothing of the tone above the background: nothing reaches the microphone
        toneTooClose,   // a tone is there, but too close to the hum or noise at its frequency to measure against
        figure,         // the THD, known to within about ±15 %
        range,          // the THD lies between lowPercent and highPercent (more averaging narrows it)
        bound,          // no harmonic stands out of the noise: the THD is below highPercent
        onHum           // a harmonic that matters lies on a partial of the car's hum: no THD can be told
    };

    struct Harmonic
    {
        int order = 0;
        double hz = 0.0;
        double percent = 0.0;       // the estimate (0 when it does not count)
        double highPercent = 0.0;   // what it may be at most
        bool counted = false;       // stands out of the noise and clear of any hum partial at its frequency
        double humHz = 0.0;         // the hum's partial at its frequency (0: none)
    };

    Kind kind = Kind::figure;
    double percent = 0.0;       // from the harmonics that count
    double lowPercent = 0.0, highPercent = 0.0;
    std::vector<Harmonic> harmonics;
    int underNoise = 0;         // harmonics that do not count
    int humOrder = 0;           // onHum: the harmonic
    double humHz = 0.0;         // onHum: the hum's partial under it; toneTooClose: the hum at the tone (0: broadband noise)
    int blocks = 0;             // blocks averaged
    double reference = 0.0;     // the tone's amplitude (0 without one)

    bool hasFigure() const noexcept { return kind != Kind::noTone && kind != Kind::toneTooClose; }

    /** The first part of the line: "THD = 1.234%", "THD = 0.050% 미만",
        "THD = 2.80 ~ 3.60%", "THD = 측정 불가", "THD = -". */
    juce::String headline() const;

    /** The whole readout line: the headline, then the figure in dB or the
        reason, then how many harmonics lie under the noise. */
    juce::String text() const;

    /** What to say in place of bars when there is no reference. */
    juce::String reason() const;
};

/** The harmonics 2 … 10 of a tone at f1 over successive blocks of the
    microphone, judged against the noise.

    Each block gives, at the tone and at each harmonic, the Hann-weighted
    amplitude at exactly that frequency; the harmonics are turned into the
    tone's phase, so that a steady distortion adds up from block to block
    while random noise (road rumble) averages away: after K blocks its power
    in the estimate is 1/K of one block's. The noise a harmonic's estimate
    holds is measured on the bins around it (their median on either side,
    followed along the slope of the spectrum), and the margin a harmonic must
    clear is a multiple of that noise's own spread, not a fixed ratio.

    Hum is steady: it does not average away. The background (the microphone
    with nothing played, as long as a block) shows where its partials lie; a
    harmonic on one counts only where it stands 17 dB over it.

    Pure computation; any one thread. */
class HarmonicAverage
{
public:
    /** A background of another length than the blocks is no reference: every
        reading is noTone. Empty: none; the noise around the tone alone
        decides whether there is a tone, and with no record of the car's
        noise nothing is judged under it: each harmonic's band (±0.5 % of its
        frequency, at least 2 bins) counts whole against the tone's band, the
        noise in it included, and the reading is that figure. */
    HarmonicAverage (double f1, double sampleRate, std::vector<float> background);

    /** Adds a block. A block of another length than the first, empty, or
        with a non-finite sample is left out. Beyond maxBlocks the oldest
        blocks fade (each new block weighs 1 / maxBlocks). Where a block
        alone holds the tone and the one before did not, or the other way
        round (the outputs connected or cut), the average starts anew. */
    void add (const std::vector<float>& block);

    int blocks() const noexcept { return count; }
    double frequency() const noexcept { return f1; }

    /** The one judgement of the THD from the blocks so far. */
    ThdReading reading() const;

    static constexpr int maxBlocks = 120;

    /** How far (in powers of the noise in the estimate) a harmonic must
        stand above the averaged noise to count: noise alone reaches it with
        a chance of e^-12 (6 in a million). */
    static constexpr double clearOfNoise = 12.0;

    /** Standard deviations of a counted harmonic's estimate allowed either
        side of a figure; a figure is shown only when the total is known to
        within figureTolerance. */
    static constexpr double spread = 2.0;
    static constexpr double figureTolerance = 0.15;

private:
    struct Line { double amplitude = 0.0, hz = 0.0; };

    double f1 = 0.0, rate = 0.0;
    std::vector<float> background;
    bool backgroundUsable = true;
    size_t length = 0;
    int fftOrder = 0;
    double binHz = 1.0;
    std::vector<double> window;       // the periodic Hann window of a block

    double weight = 0.0;              // sum of the blocks' weights (count, fading past maxBlocks)
    int count = 0;
    bool toneInLast = false;          // the last block alone held the tone
    std::vector<double> power;        // weighted sum of the blocks' power spectra (2/n scaled)
    double fundamentalPower = 0.0;    // weighted sum of |c1|²
    std::vector<std::complex<double>> turned;   // per order 2 … 10: weighted sum of c_h turned into the tone's phase
    std::vector<double> backgroundPower;
    std::vector<float> magnitude;     // root of `power`, for the tone's judgement

    std::vector<Line> lines;          // per order 1 … 10: the hum partial the background holds there

    int harmonicCount() const;
    std::pair<int, int> band (double f) const;
    void spectrum (const std::vector<float>& x, std::vector<double>& p);
    void setUp (size_t n);
};
