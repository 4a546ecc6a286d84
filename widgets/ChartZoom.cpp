/*
 * Turns clicks on four small buttons into calls of onZoomX and onZoomY, which do the actual
 * zooming. attachTo() records the choice of axes that layoutButtons() reads later, so it comes
 * before the first layout.
 */
#include "widgets/ChartZoom.h"

ChartZoom::ChartZoom() = default;

ChartZoom::~ChartZoom()
{
    // The buttons leave their host when they are destroyed; drop the
    // callbacks first so that nothing can reach a half-destroyed chart.
    for (auto* b : { &xPlus, &xMinus, &yPlus, &yMinus })
        b->onClick = nullptr;
    onZoomX = nullptr;
    onZoomY = nullptr;
}

void ChartZoom::attachTo (juce::Component& host, Axes axesToUse)
{
    axes = axesToUse;

    for (auto* b : { &yPlus, &yMinus, &xPlus, &xMinus })
    {
        if (axes == X && (b == &yPlus || b == &yMinus))
            continue;

        b->getProperties().set ("cornerRadius", 4.0);
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0x30ffffff));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffb8cce0));
        b->setVisible (true);
        host.addAndMakeVisible (*b);
    }

    // The callbacks are looked up at the click, so they may be set or replaced after this call.
    xPlus.onClick = [this] { if (onZoomX) onZoomX (zoomInFactor); };
    xMinus.onClick = [this] { if (onZoomX) onZoomX (zoomOutFactor); };
    yPlus.onClick = [this] { if (onZoomY) onZoomY (zoomInFactor); };
    yMinus.onClick = [this] { if (onZoomY) onZoomY (zoomOutFactor); };
}

void ChartZoom::layoutButtons (juce::Rectangle<int> plot)
{
    const int right = plot.getRight();
    const int bottom = plot.getBottom();

    // With the plot's right edge at 400, "X+" spans 356 to 376 and "X-" 378 to 398.
    xPlus.setBounds (right - 44, bottom - 18, 20, 16);
    xMinus.setBounds (right - 22, bottom - 18, 20, 16);

    if (axes == XY)
    {
        yPlus.setBounds (plot.getX() + 2, plot.getY() + 2, 20, 16);
        yMinus.setBounds (plot.getX() + 24, plot.getY() + 2, 20, 16);
    }
}
