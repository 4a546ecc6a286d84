#pragma once

#include "session/PdfVector.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <vector>

/** Paints pageCount pages of width × height points through painter (called
    once per page, in order, before anything is written) and writes them as
    one PDF 1.4 file with vector content: a shared resource dictionary, one
    compressed content stream per page, one form per distinct glyph outline,
    JPEG pictures. The file is built in memory and written through a
    temporary file; on failure sets error and returns false, leaving an
    existing file as it was. */
bool writePdf (int pageCount, float width, float height,
               const std::function<void (juce::Graphics&, int)>& painter,
               const juce::File& file, juce::String& error);

/** Pages painted and not yet written: what writePdf paints before it
    writes anything. */
struct PdfPages
{
    PdfVector::Resources resources;
    std::vector<std::string> pages;   // each page's content stream
    float width = 0.0f, height = 0.0f;
};

/** Paints pageCount pages as writePdf does, on the calling thread (the
    painter's fonts are the framework's, shared with the message thread's
    painting: paint there). */
PdfPages paintPdfPages (int pageCount, float width, float height,
                        const std::function<void (juce::Graphics&, int)>& painter);

/** Paints page `page` into painted (made by paintPdfPages with no pages,
    or holding the pages before it), on the calling thread. */
void paintPdfPage (PdfPages& painted, int page, const std::function<void (juce::Graphics&, int)>& painter);

/** Encodes the painted pages' pictures and writes the file as writePdf
    does; touches nothing but the pages and the file, so it may run on any
    thread. No pages: fails with writePdf's text. */
bool writePdfPages (PdfPages painted, const juce::File& file, juce::String& error);

/** The text's bytes as a zlib stream (deflate level 9, 15-bit window). */
juce::MemoryBlock deflateBlock (const std::string& text);

namespace PdfVector
{
/** The file being assembled and the offset of every object written so far. */
struct FileImage
{
    juce::MemoryOutputStream out { 256 };
    std::vector<juce::int64> offsets;   // by object number − 1
};

/** Records the object's offset and writes "N 0 obj\n". */
void beginObject (FileImage& file, int objectNumber);

/** "<< dictionary /Length n >>\nstream\n", the bytes, "\nendstream\nendobj\n". */
void writeStreamObject (FileImage& file, const juce::String& dictionary, const void* data, size_t size);
} // namespace PdfVector
