/*
 * Builds a spectrum chart preset for the microphone and hands its ownership to the caller.
 */
#include "widgets/MicSpectrumChart.h"

#include "widgets/SpectrumDisplay.h"

std::unique_ptr<SpectrumDisplay> MicSpectrumChart::make()
{
    auto chart = std::make_unique<SpectrumDisplay>();
    chart->sampleRate = 48000.0;
    chart->setFftSize (16384);
    chart->setDbRange (-90.0f, 15.0f);
    return chart;
}
