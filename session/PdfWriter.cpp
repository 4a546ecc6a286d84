/*
 * Records drawing callbacks as page content streams and assembles them, with the glyph forms,
 * pictures and opacities they share, into one PDF in memory. Painting comes first: paintPdfPage
 * runs the callback on a Context and appends one stream to PdfPages. writePdfPages then encodes
 * the pictures, writes objects whose numbers are worked out in advance, and ends with a
 * cross-reference table built from the offsets that beginObject recorded.
 */
#include "session/PdfWriter.h"

#include "core/AtomicFile.h"
#include "core/Utf8.h"

#include <algorithm>

namespace
{
juce::String num (double value) { return juce::String (PdfVector::formatNumber (value)); }
} // namespace

// The compressor lives in an inner scope so that the zlib stream is complete, end marker and
// checksum included, before the block is copied out.
juce::MemoryBlock deflateBlock (const std::string& text)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zip (compressed, 9, 15);
        zip.write (text.data(), text.size());
        zip.flush();
    }
    return compressed.getMemoryBlock();
}

namespace PdfVector
{
// Call this right before writing the object's body: the xref entry must point at the object number
// itself, so the position is taken first. Numbers start at 1.
void beginObject (FileImage& file, int objectNumber)
{
    if (file.offsets.size() < (size_t) objectNumber)
        file.offsets.resize ((size_t) objectNumber, 0);
    file.offsets[(size_t) objectNumber - 1] = file.out.getPosition();
    file.out << juce::String (objectNumber) << " 0 obj\n";
}

// The dictionary comes without angle brackets or /Length. The length counts the data alone, not
// the newline before endstream. Needs a preceding beginObject.
void writeStreamObject (FileImage& file, const juce::String& dictionary, const void* data, size_t size)
{
    file.out << "<< " << dictionary << " /Length " << juce::String ((juce::int64) size) << " >>\nstream\n";
    file.out.write (data, size);
    file.out << "\nendstream\nendobj\n";
}
} // namespace PdfVector

// A pageCount of 0 gives a set without pages but with its size and encodeLater filled in, ready
// for single paintPdfPage calls.
PdfPages paintPdfPages (int pageCount, float width, float height,
                        const std::function<void (juce::Graphics&, int)>& painter)
{
    PdfPages painted;
    painted.resources.encodeLater = true;
    painted.width = width;
    painted.height = height;
    for (int k = 0; k < pageCount; ++k)
        paintPdfPage (painted, k, painter);
    return painted;
}

// The stream is appended whatever the value of page, which only goes to the painter, so calls must
// come in page order. Without a painter the page is blank.
void paintPdfPage (PdfPages& painted, int page, const std::function<void (juce::Graphics&, int)>& painter)
{
    std::string body;
    {
        PdfVector::Context context (painted.resources, body, { 0.0f, 0.0f, painted.width, painted.height });
        juce::Graphics g (context);
        if (painter)
            painter (g, page);
    }
    // The matrix maps (x, y) to (x, height - y): on a page 842 high, y = 100 from the top becomes
    // 742 from the bottom.
    painted.pages.push_back ("1 0 0 -1 0 " + PdfVector::formatNumber (painted.height) + " cm\n" + body);
}

bool writePdf (int pageCount, float width, float height,
               const std::function<void (juce::Graphics&, int)>& painter,
               const juce::File& file, juce::String& error)
{
    if (pageCount < 1)
    {
        error = utf8 ("PDF로 만들 페이지가 없습니다.");
        return false;
    }
    return writePdfPages (paintPdfPages (pageCount, width, height, painter), file, error);
}

bool writePdfPages (PdfPages painted, const juce::File& file, juce::String& error)
{
    if (painted.pages.empty())
    {
        error = utf8 ("PDF로 만들 페이지가 없습니다.");
        return false;
    }

    auto& resources = painted.resources;
    const auto& pages = painted.pages;
    const float width = painted.width, height = painted.height;
    // Must precede the image objects below, which take their bytes and size from the encoded data.
    PdfVector::encodePictures (resources);

    const int pageCount = (int) pages.size();
    const int n = pageCount;
    const int glyphCount = (int) resources.glyphs.size();
    const int imageCount = (int) resources.images.size();
    // With 2 pages, 3 glyphs and 1 picture, pages are objects 4 and 6, their contents 5 and 7,
    // glyphs 8 to 10, the picture 11, and the count is 3 + 4 + 3 + 1 = 11. References are written
    // before their targets, so these formulas and the loops below must change together.
    const int objectCount = 3 + 2 * n + glyphCount + imageCount;
    auto glyphObject = [&] (int g) { return 4 + 2 * n + g; };
    auto imageObject = [&] (int i) { return 4 + 2 * n + glyphCount + i; };

    PdfVector::FileImage pdf;
    pdf.offsets.reserve ((size_t) objectCount);
    auto& out = pdf.out;

    out << "%PDF-1.4\n";
    const unsigned char binaryMarker[] = { 0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0A };
    out.write (binaryMarker, sizeof (binaryMarker));

    PdfVector::beginObject (pdf, 1);
    out << "<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";

    PdfVector::beginObject (pdf, 2);
    out << "<< /Type /Pages /Count " << juce::String (n) << " /Kids [";
    for (int k = 0; k < n; ++k)
        out << " " << juce::String (4 + 2 * k) << " 0 R";
    out << " ] >>\nendobj\n";

    PdfVector::beginObject (pdf, 3);
    out << "<< /XObject <<";
    for (int g = 0; g < glyphCount; ++g)
        out << " /G" << juce::String (g) << " " << juce::String (glyphObject (g)) << " 0 R";
    for (int i = 0; i < imageCount; ++i)
        out << " /I" << juce::String (i) << " " << juce::String (imageObject (i)) << " 0 R";
    out << " >> /ExtGState <<";
    for (int a : resources.alphas)
        out << " /A" << juce::String (a) << " << /ca " << num (a / 100.0) << " /CA " << num (a / 100.0) << " >>";
    out << " >> >>\nendobj\n";

    for (int k = 0; k < n; ++k)
    {
        PdfVector::beginObject (pdf, 4 + 2 * k);
        out << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << num (width) << " " << num (height) << "]"
            << " /Resources 3 0 R /Contents " << juce::String (5 + 2 * k) << " 0 R >>\nendobj\n";

        PdfVector::beginObject (pdf, 5 + 2 * k);
        const auto packed = deflateBlock (pages[(size_t) k]);
        PdfVector::writeStreamObject (pdf, "/Filter /FlateDecode", packed.getData(), packed.getSize());
    }

    for (int g = 0; g < glyphCount; ++g)
    {
        const auto& form = resources.glyphs[(size_t) g];
        const auto& b = form.bounds;
        // A form is clipped to its BBox, so the 0.01 margin keeps rounding to three decimals from
        // shaving the outline's edge.
        const juce::String box = (b.getWidth() > 0.0f && b.getHeight() > 0.0f)
                                   ? num (b.getX() - 0.01) + " " + num (b.getY() - 0.01) + " "
                                         + num (b.getRight() + 0.01) + " " + num (b.getBottom() + 0.01)
                                   : juce::String ("0 0 1 1");
        PdfVector::beginObject (pdf, glyphObject (g));
        const auto packed = deflateBlock (form.content);
        PdfVector::writeStreamObject (pdf, "/Type /XObject /Subtype /Form /BBox [" + box + "] /Filter /FlateDecode",
                                      packed.getData(), packed.getSize());
    }

    for (int i = 0; i < imageCount; ++i)
    {
        const auto& picture = resources.images[(size_t) i];
        PdfVector::beginObject (pdf, imageObject (i));
        PdfVector::writeStreamObject (pdf, "/Type /XObject /Subtype /Image /Width " + juce::String (picture.width)
                                               + " /Height " + juce::String (picture.height)
                                               + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                                      picture.data.get(), picture.size);
    }

    const auto xref = out.getPosition();
    // Entry 0 heads the free list, so the table and /Size count one more than the objects.
    out << "xref\n0 " << juce::String (objectCount + 1) << "\n0000000000 65535 f \n";
    // The format requires entries of exactly 20 bytes: ten digits, then ten characters including
    // the space before the newline.
    for (int o = 0; o < objectCount; ++o)
        out << juce::String (pdf.offsets[(size_t) o]).paddedLeft ('0', 10) << " 00000 n \n";
    out << "trailer\n<< /Size " << juce::String (objectCount + 1) << " /Root 1 0 R >>\nstartxref\n"
        << juce::String (xref) << "\n%%EOF\n";

    if (! AtomicFile::write (file, out.getData(), out.getDataSize()))
    {
        error = AtomicFile::failureText (file, utf8 ("PDF 파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));
        return false;
    }
    return true;
}
