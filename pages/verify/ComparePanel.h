#pragma once

#include "core/ChannelMeasurement.h"
#include "core/ListLoan.h"
#include "widgets/BackgroundJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SpectrumDisplay;

/** The page "compare": per channel, the response before and after the
    correction against the target (smoothed, level-aligned), the error in dB
    RMS, the delay and whether the polarity changed. It measures nothing: the
    shell's hooks hand it the baseline, the current results and the target,
    and it rebuilds everything each time it is shown. */
class ComparePanel : public juce::Component
{
public:
    /** One measured channel as the page compares it. */
    struct Take
    {
        juce::String id;
        juce::String name;
        juce::uint32 colour = 0xffffffff;
        std::vector<float> magDb;
        double sampleRate = 48000.0;
        float delayMs = 0.0f;
        bool polarityPositive = true;
        DelayCorrection correction;   // the latency delayMs was corrected with
        bool newest = false;          // the result measured last (as the time-alignment page marks it)
        bool switchedOff = false;     // its channel is switched off on the channels page
        bool clipped = false;         // its recording overloaded
    };

    /** One channel's comparison, rebuilt at every refresh. */
    struct Row
    {
        juce::String id, name;
        juce::uint32 colour = 0xffffffff;
        bool hasBefore = false, hasAfter = false;
        float beforeErrorDb = 0.0f, afterErrorDb = 0.0f;
        float beforeDelayMs = 0.0f, afterDelayMs = 0.0f;
        bool beforePolarity = true, afterPolarity = true;
        DelayCorrection beforeCorrection, afterCorrection;
        DelayToAdd beforeAdd, afterAdd;   // each take's entry of delaysToAdd over its own set
        bool switchedOff = false;         // its channel is switched off (as its latest take says)
        std::vector<float> freqs, beforeDb, afterDb;

        /** Both takes exist but their delays were corrected with different
            latencies: they do not compare until the channel is measured again. */
        bool delaysDiffer() const noexcept
        {
            return hasBefore && hasAfter && ! beforeCorrection.matches (afterCorrection);
        }
    };

    ComparePanel();
    ~ComparePanel() override;

    std::function<std::vector<Take>()> beforeProvider;
    std::function<std::vector<Take>()> afterProvider;
    std::function<bool (std::vector<float>& freqs, std::vector<float>& dB)> targetProvider;

    /** "지금 측정을 '보정 전'으로": the current results become the state before
        correction. */
    std::function<void()> onSetBefore;

    /** Both sets of takes without their magnitudes (magDb empty), and those
        magnitudes lent where the time-alignment page keeps them, each loan
        in the order of its takes. */
    struct LentTakes
    {
        std::vector<Take> before, after;
        std::shared_ptr<ListLoan> beforeMagnitudes, afterMagnitudes;
    };

    /** The shell's hand-over; when set, refresh takes it in place of the two
        providers, so that nothing of a large session is copied on the
        message thread. */
    std::function<LentTakes()> lentTakesProvider;

    /** Rebuilds the rows from the hooks. Takes of up to rowsAtOnce values
        in all are compared at once; more (a session near the size limit
        holds tens of channels of half a million bins) on the page's analysis
        thread, the page saying "분석 중…" with its box and button disabled
        until the rows come in. */
    void refresh();
    static constexpr size_t rowsAtOnce = 1u << 19;
    /** The rows are being made on the analysis thread. */
    bool isAnalysing() const noexcept { return analysis.isRunning(); }

    /** The rows of the takes against the target, errors and level alignment
        included (what refresh shows), on any thread; nothing when a loan of
        their magnitudes was withdrawn meanwhile. */
    static std::optional<std::vector<Row>> makeRows (const LentTakes& takes, const std::vector<float>& targetFreqs,
                                                     const std::vector<float>& targetDb);
    void showChannel (int index);

    /** A take's magnitude as a 1/6-octave power average on a 1/48-octave grid
        from 20 Hz to 20 kHz (479 points); empty for 3 values or fewer. */
    static void takeResponse (const Take& take, std::vector<float>& freqs, std::vector<float>& dB);

    const std::vector<Row>& getRows() const noexcept { return rows; }
    SpectrumDisplay& getChart() noexcept { return *chart; }

    /** The two texts of a row's lower line and their colours. The delays
        are written as every page writes an arrival (arrivalText): "--" for
        one that came out too early to be measured, followed by "보정 필요"
        as the time-alignment page says of it. */
    static juce::String errorText (const Row& row);
    /** The row's name as the box and the panel list it (listedChannelName). */
    static juce::String listedName (const Row& row);
    static juce::Colour errorColour (const Row& row);
    static juce::String delayText (const Row& row);
    static juce::Colour delayColour (const Row& row);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    juce::ComboBox channelBox;
    juce::TextButton setBeforeButton;
    juce::Label statusLabel;

private:
    /** The rows made: the box, chart, status and panel show them. */
    void showRows (std::vector<Row> made);

    std::unique_ptr<SpectrumDisplay> chart;
    std::vector<Row> rows;
    std::vector<float> targetFreqs, targetDb;
    BackgroundJob<std::optional<std::vector<Row>>> analysis;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComparePanel)
};
