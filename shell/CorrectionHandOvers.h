#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class Pages;

/** Corrections: the target curve handed to every page that judges against
    it; what the EQ recommendation and the per-unit target hand the live EQ;
    the crossover's bands and response handed to the pages that use them. */
class CorrectionHandOvers
{
public:
    /** showPage brings a page up by its id (after fixes are applied, the
        live EQ shows them). */
    CorrectionHandOvers (Pages& pages, std::function<void (const juce::String&)> showPage);

private:
    void wireTarget();
    void wireEqualiser();
    void wireCrossover();

    Pages& pages;
    std::function<void (const juce::String&)> showPage;

    JUCE_DECLARE_NON_COPYABLE (CorrectionHandOvers)
};
