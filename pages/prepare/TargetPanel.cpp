/*
 * Builds a target response in dB on a fixed logarithmic grid from 20 Hz to 20 kHz and shows it on
 * a chart. A change of the curve choice, the tilt or a user band runs updateCurve, which rewrites
 * curve in place and hands it to the preview; onApply gets the same two vectors when the apply
 * button is pressed. frequencies and curve share one index and one length, set in the constructor.
 * A new choice also runs resized, because the band editor is shown for the user curve alone.
 */
#include "pages/prepare/TargetPanel.h"

#include "core/EngineFilters.h"
#include "core/Utf8.h"
#include "widgets/EQ31Display.h"
#include "widgets/NumberEntry.h"
#include "widgets/SpectrumDisplay.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>

namespace
{
// Shape shared by ids 1 and 4. The pieces meet at their limits: 2 dB at 60 Hz, 0 dB from 200 to
// 2000 Hz, -3 dB at 10 kHz, then down to -9 dB at 20 kHz. At 20 Hz the first piece gives 2 + 3 ·
// log10 (3) = 3.43 dB.
float harmanInCar (float f)
{
    if (f < 60.0f)     return 2.0f + 3.0f * std::log10 (60.0f / f);
    if (f < 200.0f)    return 2.0f * (1.0f - (f - 60.0f) / 140.0f);
    if (f < 2000.0f)   return 0.0f;
    if (f < 10000.0f)  return -3.0f * (f - 2000.0f) / 8000.0f;
    return -3.0f - 6.0f * (f - 10000.0f) / 10000.0f;
}
} // namespace

TargetPanel::TargetPanel (AudioEngine& e)
    : engine (e)
{
    juce::ignoreUnused (engine);
    frequencies = makeFrequencyGrid();
    curve.assign (frequencies.size(), 0.0f);

    // The id, not the position in the menu, picks the formula in curveShape: id 8 stands second
    // here. A changed id therefore changes the curve behind the name.
    const std::pair<int, const char*> items[] = {
        { 1, "Harman In-Car (기본)" }, { 8, "Harman In-Car 2015" }, { 2, "Harman In-Car 2018" },
        { 3, "평탄" }, { 9, "하우스 커브 (-1dB/oct)" }, { 4, "저음 강조 (+3dB)" },
        { 10, "V자 (스마일)" }, { 5, "Bruel & Kjaer (1974)" }, { 6, "확산음장 (IEC 60318-4)" },
        { 7, "X Curve (ISO 2969)" }, { 11, "사용자 지정 (편집 가능)" } };
    for (auto& [id, text] : items)
        curveChoice.addItem (utf8 (text), id);
    curveChoice.setSelectedId (1, juce::dontSendNotification);
    curveChoice.onChange = [this] { updateCurve(); resized(); };
    addAndMakeVisible (curveChoice);

    tiltSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    tiltSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    tiltSlider.setRange (-3.0, 3.0, 0.1);
    tiltSlider.setValue (0.0, juce::dontSendNotification);
    tiltSlider.onValueChange = [this]
    {
        tiltLabel.setText (utf8 ("기울기: ") + juce::String (tiltSlider.getValue(), 1) + " dB/oct", juce::dontSendNotification);
        updateCurve();
    };
    addAndMakeVisible (tiltSlider);

    tiltLabel.setText (utf8 ("기울기: 0.0 dB/oct"), juce::dontSendNotification);
    tiltLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::secondaryText));
    NumberEntry::attach (tiltLabel, tiltSlider, 1, nullptr);
    addAndMakeVisible (tiltLabel);

    applyButton.setButtonText (utf8 ("곡선 적용"));
    applyButton.onClick = [this]
    {
        // The arguments are the panel's own vectors, and the next updateCurve overwrites curve in
        // place; a receiver that keeps the data needs its own copy.
        if (onApply)
            onApply (frequencies, curve);
        statusLabel.setText (utf8 ("RTA와 EQ에 목표 곡선을 적용했습니다"), juce::dontSendNotification);
    };
    addAndMakeVisible (applyButton);

    statusLabel.setColour (juce::Label::textColourId, juce::Colour (VYRLookAndFeel::accent));
    addAndMakeVisible (statusLabel);

    userEditor = std::make_unique<EQ31Display> (31, 15.0f);
    userEditor->onBandChanged = [this] (int, float) { updateCurve(); };
    addChildComponent (*userEditor);

    resetButton.setButtonText (utf8 ("초기화"));
    resetButton.onClick = [this]
    {
        userEditor->resetGains();
        userEditor->repaint();
        updateCurve();
    };
    addChildComponent (resetButton);

    preview = std::make_unique<SpectrumDisplay>();
    preview->sampleRate = 48000.0;
    preview->setFftSize (16384);
    preview->setDbRange (-20.0f, 20.0f);
    addAndMakeVisible (*preview);

    // Last, because updateCurve reads the choice and the tilt and writes to the preview, which
    // must exist by now.
    updateCurve();
}

// Defined here, where EQ31Display and SpectrumDisplay are complete types; the header only declares
// them, and unique_ptr needs the full type to delete its object.
TargetPanel::~TargetPanel() = default;

std::vector<float> TargetPanel::makeFrequencyGrid()
{
    // Both ends are included, hence 301 points for 300 steps. A step multiplies by 1000^(1/300),
    // about 1.023, which makes roughly 30 points an octave; i = 100 gives 200 Hz.
    std::vector<float> grid (301);
    for (int i = 0; i <= 300; ++i)
        grid[(size_t) i] = 20.0f * std::pow (1000.0f, (float) i / 300.0f);
    return grid;
}

// Expects F positive and ascending. Below the first and above the last point the end gains hold.
// With 0 dB at 1000 Hz and 6 dB at 4000 Hz, 2000 Hz lies halfway in log frequency and gives 3 dB.
float TargetPanel::userShape (const std::vector<float>& F, const std::vector<float>& G, float f)
{
    const size_t n = std::min (F.size(), G.size());
    if (n == 0)
        return 0.0f;
    if (f <= F[0])
        return G[0];
    if (f >= F[n - 1])
        return G[n - 1];

    // Finds the first point at or above f. The range checks above leave f between two points, so j
    // - 1 and j both exist.
    size_t j = 1;
    while (j < n - 1 && f > F[j])
        ++j;
    const float d = std::log (F[j]) - std::log (F[j - 1]);
    // Two points at the same frequency would divide by zero; t = 0 takes the gain of point j - 1
    // instead.
    const float t = d > 1.0e-6f ? (std::log (f) - std::log (F[j - 1])) / d : 0.0f;
    return G[j - 1] + (G[j] - G[j - 1]) * t;
}

// Gives the shape before the tilt. The limits are tested in ascending order, so a return relies on
// the earlier tests having failed. An unknown id is flat, and updateCurve sends id 11 to userShape
// instead.
float TargetPanel::curveShape (int id, float f)
{
    switch (id)
    {
        case 1: return harmanInCar (f);
        case 2:
            if (f < 100.0f)   return 2.5f + 2.5f * std::log10 (100.0f / f);
            if (f < 300.0f)   return 2.5f * (1.0f - (f - 100.0f) / 200.0f);
            if (f < 2000.0f)  return 0.0f;
            if (f < 12000.0f) return -4.0f * (f - 2000.0f) / 10000.0f;
            return -4.0f - 8.0f * (f - 12000.0f) / 8000.0f;
        case 3: return 0.0f;
        case 4: return harmanInCar (f);
        case 5:
            if (f < 100.0f)   return 3.0f;
            if (f < 1000.0f)  return 3.0f * (1.0f - (f - 100.0f) / 900.0f);
            if (f < 3000.0f)  return 0.0f;
            return -10.0f * (f - 3000.0f) / 17000.0f;
        case 6:
            if (f < 1000.0f)  return 0.0f;
            if (f < 3000.0f)  return 7.0f * (f - 1000.0f) / 2000.0f;
            if (f < 8000.0f)  return 7.0f - 7.0f * (f - 3000.0f) / 5000.0f;
            return -3.0f * std::log2 (f / 8000.0f);
        case 7:
            return f <= 2000.0f ? 0.0f : -3.0f * std::log2 (f / 2000.0f);
        case 8:
            if (f < 80.0f)    return 2.0f + 2.0f * std::log10 (80.0f / f);
            if (f < 250.0f)   return 2.0f * (1.0f - (f - 80.0f) / 170.0f);
            if (f < 2000.0f)  return 0.0f;
            return -2.0f * std::log2 (f / 2000.0f);
        case 9:
            return f <= 500.0f ? 0.0f : -std::log2 (f / 500.0f);
        case 10:
            if (f < 150.0f)   return 5.0f + 5.0f * std::log10 (150.0f / f);
            if (f < 800.0f)   return 5.0f * (1.0f - (f - 150.0f) / 650.0f);
            if (f < 3000.0f)  return -2.0f * (f - 800.0f) / 2200.0f;
            if (f < 8000.0f)  return 5.0f * (f - 3000.0f) / 5000.0f - 2.0f;
            return 3.0f + 2.0f * std::log2 (f / 8000.0f);
        default: return 0.0f;
    }
}

void TargetPanel::updateCurve()
{
    const int id = curveChoice.getSelectedId();
    // Without a valid choice the last curve stays and is shown again.
    if (id >= 1 && id <= 11)
    {
        const float c = (float) tiltSlider.getValue();
        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            const float f = frequencies[i];
            const float shape = id == 11 ? userShape (userEditor->freqs, userEditor->gains, f) : curveShape (id, f);
            // The tilt pivots at 1 kHz, where the logarithm is 0: at -1 dB/oct, 500 Hz gains 1 dB
            // and 4 kHz loses 2 dB.
            float dB = shape + c * std::log2 (f / 1000.0f);
            // The extra bass of id 4 grows from 0 dB at 200 Hz by 3 dB per octave downwards:
            // without tilt, 100 Hz gets 1.43 + 3 = 4.43 dB.
            if (id == 4 && f < 200.0f)
                dB += 3.0f * std::log2 (200.0f / f);
            curve[i] = dB;
        }
    }
    preview->setTarget (frequencies, curve);
}

void TargetPanel::getTarget (std::vector<float>& freqs, std::vector<float>& dB) const
{
    if (&freqs != &frequencies)
        freqs = frequencies;
    if (&dB != &curve)
        dB = curve;
}

void TargetPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (VYRLookAndFeel::windowColour));
}

void TargetPanel::resized()
{
    auto area = getLocalBounds().reduced (6);
    auto top = area.removeFromTop (38);
    curveChoice.setBounds (top.removeFromLeft (200).reduced (2));
    tiltSlider.setBounds (top.removeFromLeft (140).reduced (2));
    tiltLabel.setBounds (top.removeFromLeft (120).reduced (2));
    applyButton.setBounds (top.removeFromLeft (110).reduced (2));
    statusLabel.setBounds (top.reduced (2));

    area.removeFromTop (4);
    const bool user = curveChoice.getSelectedId() == 11;
    userEditor->setVisible (user);
    resetButton.setVisible (user);
    if (user)
    {
        // The editor block takes 190 px or whatever is left, 24 px of it for the reset button; the
        // chart gets the remainder.
        auto band = area.removeFromTop (std::min (190, area.getHeight()));
        resetButton.setBounds (band.getX(), band.getY(), 80, 22);
        resetButton.setBounds (resetButton.getBounds().reduced (2));
        band.removeFromTop (24);
        userEditor->setBounds (band);
        area.removeFromTop (4);
    }
    preview->setBounds (area);
}
