#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AudioEngine;

/** The page "delay_calc": channel delays from distances to the listening
    position and the cabin temperature, copied as CSV for the processor. */
class DelayCalcPanel : public juce::Component
{
public:
    struct Row
    {
        juce::String id;
        juce::String name;
        float distanceCm = 0.0f;
        float delayMs = 0.0f;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::Label> nameLabel;
        std::unique_ptr<juce::Label> valueLabel;
    };

    explicit DelayCalcPanel (AudioEngine& engine);
    ~DelayCalcPanel() override;

    /** Rebuilds the distance rows and the reference choice from the catalogue,
        keeping distances and the reference by channel id. */
    void refreshChannels();

    /** Recomputes every row's delay and the texts. */
    void compute();

    /** Puts the table on the clipboard as CSV. */
    void copyToClipboard();

    /** The CSV text copyToClipboard puts on the clipboard. */
    juce::String csvText() const;

    /** Speed of sound in metres per millisecond at the given temperature. */
    static float speedOfSound (float celsius);

    /** A CSV field: quoted (doubled quotes inside) when it holds a comma, a
        quote or a line break, else unchanged. */
    static juce::String csvField (const juce::String& text);

    juce::StringArray getRowIds() const;

    // Children, reachable for tests and the shell.
    juce::Slider& getTemperatureSlider() noexcept { return temperatureSlider; }
    juce::Label& getTemperatureLabel() noexcept { return temperatureLabel; }
    juce::Label& getSpeedLabel() noexcept { return speedLabel; }
    juce::ComboBox& getReferenceBox() noexcept { return referenceBox; }
    juce::TextButton& getComputeButton() noexcept { return computeButton; }
    juce::TextButton& getCopyButton() noexcept { return copyButton; }
    std::vector<Row>& getRows() noexcept { return rows; }
    /** The rows scroll here when the page is too short for all of them. */
    juce::Viewport& getRowsViewport() noexcept { return rowsViewport; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void temperatureChanged();
    juce::String speedText (float v) const;

    AudioEngine& engine;
    juce::Slider temperatureSlider;
    juce::Label temperatureLabel;
    juce::Label speedLabel;
    juce::ComboBox referenceBox;
    juce::TextButton computeButton;
    juce::TextButton copyButton;
    std::vector<Row> rows;
    juce::Component rowList;
    juce::Viewport rowsViewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayCalcPanel)
};
