#pragma once

#include "session/PdfWriter.h"

#include <juce_events/juce_events.h>

#include <functional>

/** Paints a PDF's pages on the message thread (their fonts are the ones the
    window paints with), one page to a timer's call so that the window goes
    on between pages, its input included; then hands the painted pages to
    done, the last thing it does: done may destroy the job. Destroying it
    before stops the painting; done is then never called. Message thread
    only. */
class PdfPaintingJob : private juce::Timer
{
public:
    using Painter = std::function<void (juce::Graphics&, int)>;

    PdfPaintingJob (int pageCount, float width, float height, Painter painter, std::function<void (PdfPages)> done);
    ~PdfPaintingJob() override;

private:
    void timerCallback() override;

    PdfPages painted;
    int pageCount = 0;
    Painter painter;
    std::function<void (PdfPages)> onDone;

    JUCE_DECLARE_NON_COPYABLE (PdfPaintingJob)
};
