#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Typeface choice for the whole program.
//
// JUCE on Linux has no per-glyph font fallback: a face without Hangul draws
// boxes, and NanumGothic (the face with Hangul we rely on) lacks a few symbols
// such as ✦, ✓ and −. Fonts maps every font a component asks for onto a
// typeface that draws Korean and falls back, glyph by glyph, to DejaVu for
// whatever the Korean face lacks:
//   default sans, "NanumGothic" and faces not installed  → NanumGothic (+ DejaVu Sans)
//   "Consolas" and the default monospace                  → NanumGothicCoding (+ DejaVu Sans Mono)
//   the default serif                                     → NanumMyeongjo (+ DejaVu Serif)
//   any other installed face                              → that face (+ DejaVu Sans)
//
// JUCE resolves every font through the *default* look-and-feel, so
// Fonts::installDefault() must run once before the first text is measured or
// drawn (VYRLookAndFeel's constructor calls it as well). Every look-and-feel
// of the program routes getTypefaceForFont to Fonts::typefaceFor and calls
// Fonts::applyTo on itself.
class Fonts
{
public:
    static constexpr const char* sansName = "NanumGothic";
    static constexpr const char* monoName = "NanumGothicCoding";

    // The typeface to use for a font; never null.
    static juce::Typeface::Ptr typefaceFor (const juce::Font& font);

    // Sets the default sans-serif typeface name on a look-and-feel.
    static void applyTo (juce::LookAndFeel& lookAndFeel);

    // Makes a plain LookAndFeel_V4 that uses typefaceFor the process-wide
    // default look-and-feel and clears the typeface cache. Needs the JUCE GUI
    // to be initialised; safe to call more than once.
    static void installDefault();

    // True when the typeface chosen for the font draws the character with a
    // real glyph (through the Korean face or its fallback).
    static bool canDraw (const juce::Font& font, juce::juce_wchar character);

private:
    Fonts() = delete;
};
