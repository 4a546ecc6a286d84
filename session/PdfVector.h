#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>
#include <string>
#include <vector>

/** Recording PDF content through JUCE's drawing interface.

    A PdfVector::Context is a LowLevelGraphicsContext: a juce::Graphics built
    on it turns every drawing call into PDF content operators appended to one
    page's text, in page space (top-left origin, y down, one unit per point at
    72 dpi; the writer flips it into PDF space). Shapes are written already
    transformed, each distinct glyph outline becomes one shared form object,
    pictures are embedded as JPEG, and every opacity in use gets a
    transparency state. The Resources collect forms, pictures and opacities
    for the whole file. */
namespace PdfVector
{
struct GlyphForm
{
    std::string content;              // path operators and a fill operator, or empty
    juce::Rectangle<float> bounds;    // outline bounds in glyph units
};

struct JpegImage
{
    juce::Image source;               // until encoded (encodePictures): the picture as painted
    juce::HeapBlock<char> data;
    size_t size = 0;
    int width = 0, height = 0;
};

struct Resources
{
    std::map<juce::String, int> glyphIndex;
    std::vector<GlyphForm> glyphs;
    std::vector<JpegImage> images;
    /** Pictures are kept as painted and encoded by encodePictures (a writer
        that paints on one thread and writes on another), not when drawn. */
    bool encodeLater = false;
    std::set<int> alphas;             // whole percentages 0 … 100
};

/** Encodes the pictures painted so far as JPEG and lets go of them: left
    out of painting, so that it may run on another thread than the painting
    (the pictures are only read). A picture that cannot be encoded stays
    empty. */
void encodePictures (Resources& resources);

/** A number for a content stream: three decimals at most, trailing zeros
    and point dropped, "." whatever the locale; magnitudes below 0.0005 and
    values that are not finite give "0". */
std::string formatNumber (double value);

/** Appends the path's operators (m, l, c, h), every point mapped through
    the transform; quadratic segments become cubic ones. */
void appendPath (std::string& content, const juce::Path& path, const juce::AffineTransform& transform);

class Context final : public juce::LowLevelGraphicsContext
{
public:
    Context (Resources& resources, std::string& content, juce::Rectangle<float> page);
    ~Context() override;

    bool isVectorDevice() const override { return true; }

    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    float getPhysicalPixelScaleFactor() override;

    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}

    bool clipRegionIntersects (const juce::Rectangle<int>&) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;

    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;

    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillRectList (const juce::RectangleList<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawLine (const juce::Line<float>&) override;

    void setFont (const juce::Font&) override;
    const juce::Font& getFont() override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill;
        float opacity = 1.0f;
        juce::Font font;
        juce::Rectangle<float> clip;
    };

private:
    State& current() { return stack.back(); }
    const State& current() const { return stack.back(); }

    void appendPathTransformed (const juce::Path&, const juce::AffineTransform&);
    bool writeFillColour();
    void writeAlpha (float alpha);
    void writeTransform (const juce::AffineTransform&);
    void writeClip (const juce::Path&, const juce::AffineTransform&, bool evenOddAllowed);

    Resources& resources;
    std::string& content;
    std::vector<State> stack;

    JUCE_DECLARE_NON_COPYABLE (Context)
};
} // namespace PdfVector
