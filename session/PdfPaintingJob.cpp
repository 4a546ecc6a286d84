/*
 * Takes the number of pages already in painted as the index of the next one, so the job moves on
 * only as painted.pages grows.
 */
#include "session/PdfPaintingJob.h"

PdfPaintingJob::PdfPaintingJob (int count, float width, float height, Painter p, std::function<void (PdfPages)> done)
    : pageCount (count), painter (std::move (p)), onDone (std::move (done))
{
    // drawImage then only stores the pictures; encodePictures has to run before their JPEG data
    // exists.
    painted.resources.encodeLater = true;
    painted.width = width;
    painted.height = height;
    startTimer (1);
}

PdfPaintingJob::~PdfPaintingJob()
{
    stopTimer();
}

void PdfPaintingJob::timerCallback()
{
    stopTimer();
    const int page = (int) painted.pages.size();
    if (page < pageCount)
        paintPdfPage (painted, page, painter);

    if ((int) painted.pages.size() < pageCount)
        return startTimer (1);

    // The last thing done here: done may destroy this job.
    auto done = std::move (onDone);
    if (done)
        done (std::move (painted));
}
