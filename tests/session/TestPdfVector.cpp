/*
 * Draws through a PdfVector::Context, directly or through juce::Graphics, and compares the PDF
 * operators it writes with expected text. Each Page collects operators in its own string, while
 * the Resources passed to it gather the opacities, glyph forms and pictures that the operators
 * name, such as /A50, /G0 or /I0. Several Pages on one Resources act as pages of one file, so
 * later blocks see what earlier ones registered. The expected strings also fix operator order and
 * path direction.
 */
#include <gtest/gtest.h>

#include "session/PdfVector.h"
#include "widgets/VYRLookAndFeel.h"

#include <cmath>
#include <limits>

using PdfVector::formatNumber;

namespace
{
/** One page's context on its own resources, with a Graphics on top. */
struct Page
{
    explicit Page (PdfVector::Resources& r) : context (r, text, { 0.0f, 0.0f, 595.0f, 842.0f }), g (context) {}

    // Declared before context, which writes into it, and context before g, which draws through it:
    // members are initialised in this order.
    std::string text;
    PdfVector::Context context;
    juce::Graphics g;
};

int count (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}
} // namespace

TEST (PdfVector, NumbersAndPaths)
{
    // Three decimals with trailing zeros cut: 12.3456 gives 12.346 and 0.1999999 gives 0.2. A
    // value that rounds to zero loses its minus sign. NaN and infinities become 0 and large
    // numbers are written in full, since PDF has no notation for non-finite values or exponents.
    const std::pair<double, const char*> cases[] = {
        { 842.0, "842" }, { 0.5, "0.5" }, { 12.3456, "12.346" }, { -3.25, "-3.25" }, { -0.0004, "0" },
        { 0.001, "0.001" }, { 0.0, "0" }, { -0.0, "0" }, { 100.0, "100" }, { 1.0e7, "10000000" },
        { 0.1999999, "0.2" }, { std::nan (""), "0" }, { std::numeric_limits<double>::infinity(), "0" },
        { -std::numeric_limits<double>::infinity(), "0" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (formatNumber (value), text) << value;

    // A quadratic segment becomes one cubic with its control points two
    // thirds of the way to the quadratic's control point.
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    // From (0,0) by (30,60) to (90,0): the first control point is 2/3 · (30,60) = (20,40), the
    // second (90,0) + 2/3 · (−60,60) = (50,40). The shift by (1,2) makes them 21 42 and 51 42.
    p.quadraticTo (30.0f, 60.0f, 90.0f, 0.0f);
    p.lineTo (90.0f, 30.0f);
    p.closeSubPath();
    p.lineTo (3.0f, 3.0f);   // continues from the closed sub-path's start
    std::string out;
    PdfVector::appendPath (out, p, juce::AffineTransform::translation (1.0f, 2.0f));
    EXPECT_EQ (out, "1 2 m\n21 42 51 42 91 2 c\n91 32 l\nh\n4 5 l\n");
}

TEST (PdfVector, ColoursOpacityAndStates)
{
    PdfVector::Resources r;
    {
        Page page (r);
        page.g.setColour (juce::Colour (0x00ff0000));
        page.g.fillRect (10, 10, 20, 20);
        EXPECT_EQ (page.text, "");   // invisible: not even a colour

        // Alpha 0x80 is 128 of 255, about 50.2 %, and is named by the whole percent: A50. The
        // invisible fill above registered nothing, so 50 stands alone in the set.
        page.g.setColour (juce::Colour (0x80000000));
        page.g.fillRect (10, 10, 20, 20);
        EXPECT_EQ (page.text, "0 0 0 rg /A50 gs\n10 30 m\n10 10 l\n30 10 l\n30 30 l\nh\nf\n");
        EXPECT_EQ (r.alphas, std::set<int> { 50 });
    }
    {
        Page page (r);
        const juce::Colour red (0xffff0000), blue (0xff0000ff);
        // A gradient is written as one flat colour, the mix halfway between its two ends.
        page.g.setGradientFill (juce::ColourGradient (red, 0.0f, 0.0f, blue, 100.0f, 0.0f, false));
        page.g.fillRect (0, 0, 100, 10);
        const auto mid = red.interpolatedWith (blue, 0.5f);
        EXPECT_EQ (page.text.substr (0, page.text.find ('\n')),
                   formatNumber (mid.getRed() / 255.0) + " 0 " + formatNumber (mid.getBlue() / 255.0) + " rg /A100 gs");
    }
    {
        Page page (r);
        // A restore without a matching save writes nothing, here and at the third restore below; a
        // surplus Q would unbalance the page's stack of graphics states.
        page.context.restoreState();
        EXPECT_EQ (page.text, "");
        page.context.saveState();
        page.context.restoreState();
        page.context.restoreState();
        EXPECT_EQ (page.text, "q\nQ\n");

        // A transparency layer multiplies the opacity of what follows.
        page.text.clear();
        page.context.setFill (juce::Colour (0xff1d1d1f));
        // The layer is bracketed by q and Q, and its 0.5 turns the opaque fill into /A50.
        page.context.beginTransparencyLayer (0.5f);
        page.context.fillRect (juce::Rectangle<float> (1.0f, 1.0f, 1.0f, 1.0f));
        page.context.endTransparencyLayer();
        EXPECT_EQ (page.text, "q\n0.114 0.114 0.122 rg /A50 gs\n1 2 m\n1 1 l\n2 1 l\n2 2 l\nh\nf\nQ\n");
    }
}

TEST (PdfVector, TransformsAndClipping)
{
    PdfVector::Resources r;
    Page page (r);
    auto& c = page.context;

    // Together the two steps map x to 2x + 10 and y to 2y + 20. Seen from inside, the page starts
    // at (−5, −10) and measures 297.5 × 421, widened to whole units: 298.
    c.setOrigin ({ 10, 20 });
    c.addTransform (juce::AffineTransform::scale (2.0f));
    EXPECT_FLOAT_EQ (c.getPhysicalPixelScaleFactor(), 2.0f);
    EXPECT_EQ (c.getClipBounds(), juce::Rectangle<int> (-5, -10, 298, 421));

    // A clip outside the visible area is still written and leaves nothing.
    page.text.clear();
    EXPECT_FALSE (c.clipToRectangle ({ 1000, 1000, 5, 5 }));
    EXPECT_EQ (page.text, "2010 2030 m\n2010 2020 l\n2020 2020 l\n2020 2030 l\nh\nW n\n");
    EXPECT_TRUE (c.isClipEmpty());
    EXPECT_TRUE (c.getClipBounds().isEmpty());
    EXPECT_FALSE (c.clipRegionIntersects ({ 0, 0, 10, 10 }));
    c.restoreState();

    Page second (r);
    auto& d = second.context;
    EXPECT_TRUE (d.clipToRectangle ({ 100, 100, 200, 100 }));
    EXPECT_TRUE (d.clipRegionIntersects ({ 299, 199, 5, 5 }));
    EXPECT_FALSE (d.clipRegionIntersects ({ 300, 100, 5, 5 }));   // touching is not overlapping
    second.text.clear();
    // The clip so far and the hole go into one path with the even-odd rule: a point in the hole
    // lies inside both rectangles and drops out. The hole touches no edge, so the bounds stay as
    // they were.
    d.excludeClipRectangle ({ 150, 120, 10, 10 });
    EXPECT_EQ (second.text, "100 100 m\n300 100 l\n300 200 l\n100 200 l\nh\n"
                            "150 130 m\n150 120 l\n160 120 l\n160 130 l\nh\nW* n\n");
    EXPECT_EQ (d.getClipBounds(), juce::Rectangle<int> (100, 100, 200, 100));

    // An even-odd path clips with W*, a non-zero one with W.
    juce::Path ring;
    ring.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
    ring.setUsingNonZeroWinding (false);
    second.text.clear();
    d.clipToPath (ring, {});
    EXPECT_NE (second.text.find ("W* n\n"), std::string::npos);
}

TEST (PdfVector, GlyphsArePlacedAsSharedForms)
{
    VYRLookAndFeel lnf;   // the Korean default sans
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    PdfVector::Resources r;
    const juce::Font font (9.0f);
    const int a = (int) 'A', blank = (int) ' ', han = 0xD55C;   // 한
    {
        Page page (r);
        page.context.setFont (font);
        page.context.drawGlyph (a, juce::AffineTransform::translation (46.0f, 60.0f));
        // The blank sets the colour but places no form. It still takes entry 1, which makes 한 G2
        // below.
        page.context.drawGlyph (blank, juce::AffineTransform::translation (52.0f, 60.0f));
        EXPECT_EQ (page.text, "0 0 0 rg /A100 gs\nq 9 0 0 9 46 60 cm /G0 Do Q\n0 0 0 rg /A100 gs\n");
    }
    {
        Page page (r);   // a later page of the same file
        // A form is stored at height 1 and scaled when placed, so half the width turns 9 0 0 9
        // into 4.5 0 0 9 and A needs no second form. The y of 110 is 10 + 100.
        page.context.setFont (font.withHorizontalScale (0.5f));
        page.context.addTransform (juce::AffineTransform::translation (0.0f, 100.0f));
        page.context.drawGlyph (a, juce::AffineTransform::translation (10.0f, 10.0f));
        page.context.drawGlyph (han, juce::AffineTransform::translation (20.0f, 10.0f));
        EXPECT_EQ (count (page.text, "/G0 Do"), 1);
        EXPECT_NE (page.text.find ("q 4.5 0 0 9 10 110 cm /G0 Do Q\n"), std::string::npos);
        EXPECT_NE (page.text.find ("/G2 Do"), std::string::npos);
    }
    ASSERT_EQ (r.glyphs.size(), 3u);   // A, blank, 한
    EXPECT_FALSE (r.glyphs[0].content.empty());
    EXPECT_TRUE (r.glyphs[1].content.empty());
    EXPECT_GT (count (r.glyphs[2].content, " c\n") + count (r.glyphs[2].content, " l\n"), 10);   // a real Hangul outline
    EXPECT_EQ (r.glyphs[2].content.back(), '\n');
    EXPECT_GT (r.glyphs[2].bounds.getWidth(), 0.3f);

    // lnf must not be destroyed while it is still the default, so the default goes back first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (PdfVector, PicturesAreEmbeddedOnEveryDraw)
{
    PdfVector::Resources r;
    Page page (r);
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    image.clear (image.getBounds(), juce::Colours::orange);

    page.g.setOpacity (0.25f);
    // A PDF picture fills a unit square with y pointing up, so on this y-down page its height is
    // −20 and its origin the lower edge, 7 + 20 = 27. The null image further down leaves no entry
    // and no text.
    page.g.drawImageAt (image, 5, 7);
    page.g.drawImageAt (image, 5, 7);
    page.g.drawImageAt (juce::Image(), 5, 7);

    ASSERT_EQ (r.images.size(), 2u);
    EXPECT_EQ (r.images[0].width, 40);
    EXPECT_EQ (r.images[0].height, 20);
    EXPECT_EQ ((unsigned char) r.images[0].data[0], 0xFF);   // JPEG start of image
    EXPECT_EQ ((unsigned char) r.images[0].data[1], 0xD8);
    EXPECT_EQ (page.text, "q\n/A25 gs\n40 0 0 -20 5 27 cm /I0 Do\nQ\n"
                          "q\n/A25 gs\n40 0 0 -20 5 27 cm /I1 Do\nQ\n");
}
