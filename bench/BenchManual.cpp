#include <benchmark/benchmark.h>

#include "help/ManualPanel.h"
#include "widgets/VYRLookAndFeel.h"

// The manual lays its chapter out again on every paint: one renderContent of
// the longest chapter at a content width of 1084 (text 1040), measuring and
// then drawing, with page pictures in the cache; budget 8 ms. Argument 0
// draws the whole chapter, 1 what a 780 px high viewport shows of it (a real
// paint is clipped to the viewport).
static void BM_ManualRenderLongestChapter (benchmark::State& state)
{
    VYRLookAndFeel lnf;
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    ManualPanel panel;
    panel.panelShotProvider = [] (const juce::String&, int w, int h, const juce::StringArray& texts)
    {
        ManualPanel::PanelShot shot;
        shot.image = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics (shot.image).fillAll (juce::Colour (0xff07101a));
        for (int i = 0; i < texts.size(); ++i)
            shot.buttonBounds[texts[i]] = { 40 + 190 * i, 60, 170, 40 };
        return shot;
    };
    panel.setSize (1380, 820);

    constexpr int width = 1084;
    int longest = 0, longestHeight = 0;
    for (int i = 0; i < (int) panel.chapters.size(); ++i)
    {
        panel.selectChapter (i);
        if (const int h = panel.renderContent (nullptr, width); h > longestHeight)
            longest = i, longestHeight = h;
    }
    panel.selectChapter (longest);
    state.SetLabel (panel.chapters[(size_t) longest].title.toStdString());

    juce::Image image (juce::Image::ARGB, width, longestHeight, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (state.range (0) == 1)
            g.reduceClipRegion (0, longestHeight / 3, width, 780);
        benchmark::DoNotOptimize (panel.renderContent (nullptr, width));
        benchmark::DoNotOptimize (panel.renderContent (&g, width));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    state.counters["rt_fraction"] = benchmark::Counter ((double) state.iterations() * 0.008,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ManualRenderLongestChapter)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
