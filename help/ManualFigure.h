#pragma once

#include <juce_graphics/juce_graphics.h>

/** The eight explanatory figures that the manual and the AUTO guide draw.
    Each is painted with vector operations into whatever rectangle the caller
    gives; the caller draws the caption under it. The painters set colour and
    font as they go and do not restore them. Message thread. */
using ManualFigure = int;

namespace ManualFigures
{
constexpr ManualFigure signalPath = 0;
constexpr ManualFigure workOrder = 1;
constexpr ManualFigure micPosition = 2;
constexpr ManualFigure inputLevel = 3;
constexpr ManualFigure beforeAfter = 4;
constexpr ManualFigure crossoverOverlap = 5;
constexpr ManualFigure delayFromDistance = 6;
constexpr ManualFigure nearField = 7;
constexpr int count = 8;
} // namespace ManualFigures

/** Paints the figure into the area; a value outside 0 … 7 paints nothing. */
void drawManualFigure (juce::Graphics& g, int figure, juce::Rectangle<int> area);

/** The height the figure wants at a width (the width counts as 520 … 1100);
    200 for a value outside 0 … 7. */
int manualFigureHeight (int figure, int width);

/** The caption drawn under the figure; empty outside 0 … 7. */
juce::String manualFigureCaption (int figure);

// The painters, one per figure.
void paintSignalPathFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintWorkOrderFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintMicPositionFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintInputLevelFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintNearFieldFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintBeforeAfterFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintCrossoverFigure (juce::Graphics& g, juce::Rectangle<int> area);
void paintDelayFigure (juce::Graphics& g, juce::Rectangle<int> area);

// Helpers shared by the painters.

/** The default (Korean) sans at a height; style 0 plain, 1 bold. */
juce::Font figureFont (float height, int styleFlags);

/** The figure's rounded background and outline. */
void drawFigureFrame (juce::Graphics& g, juce::Rectangle<int> area);

/** Plain text fitted into the box, at most two lines (explicit line breaks
    keep their lines). */
void drawFigureText (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& text,
                     juce::Colour colour, juce::Justification justification, float fontHeight);

/** A tinted rounded box with a bold title and, when given, a subtitle under it. */
void drawFigureBox (juce::Graphics& g, juce::Rectangle<float> box, const juce::String& title,
                    juce::Colour colour, const juce::String& subtitle, float fontHeight);

/** A line with a filled head of fixed size at `to`. */
void drawFigureArrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to,
                      juce::Colour colour, float thickness);
