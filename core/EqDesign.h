#pragma once

#include "core/GraphicEqGains.h"

#include <array>
#include <vector>

/*  Design of a 31-band graphic-EQ correction from a measured channel response
    and a target curve. The model of the equaliser is the engine's own EQ
    design (designPeaking with equaliserQ at eqBandCentres), so the predicted
    curve is what the engine plays. */

/** Settings of one design, filled by the EQ page. */
struct EqRecommendSettings
{
    int bands = 10;               // most bands the result may use (5, 7, 10, 15 or 31)
    float minCorrectionDb = 1.0f; // smallest gain worth keeping
    float maxCutDb = 6.0f;        // largest cut, a positive number
    float maxBoostDb = 3.0f;      // largest boost
    float lowHz = 40.0f;          // analysis range
    float highHz = 16000.0f;
    double sampleRate = 48000.0;
    /** Boosts only for bands centred within boostFromHz ... boostToHz: the
        band the measured units play (0, or not a number: no limit at that
        end). A unit measured flat still boosts nothing where it is not
        meant to play (a tweeter at 63 Hz). */
    float boostFromHz = 0.0f;
    float boostToHz = 0.0f;
};

/** A narrow dip left alone: filling it with EQ would not work. */
struct EqNotch
{
    float hz = 0.0f;       // frequency of the deepest point
    float depthDb = 0.0f;  // positive depth below the target
    float widthOct = 0.0f; // width in octaves
};

/** Result of a design; a new one (and every unusable input) is all zero. */
struct EqRecommendation
{
    GraphicEqGains gains {};     // multiples of 0.1 dB
    std::vector<EqNotch> notches; // in frequency order
    float levelOffsetDb = 0.0f;   // level of the measured curve above the target (median)
    float bandLowHz = 0.0f;       // the loudspeaker's pass band found in the measurement
    float bandHighHz = 0.0f;
    float errorBeforeDb = 0.0f;   // weighted RMS deviation now ...
    float errorAfterDb = 0.0f;    // ... and predicted with the new gains
    int activeBands = 0;
    bool boostLimited = false;    // some band ended at its boost limit
};

/** Analysis grid of a design: frequencies and a weight per point. */
struct EqGrid
{
    std::vector<double> hz;
    std::vector<double> weight;
};

/** Working state of one least-squares fit. rows[b] is band b's dB response
    at every grid point at its current gain; model is the sum of the rows. */
struct EqFitState
{
    static constexpr int numBands = 31;

    EqGrid grid;
    std::vector<double> desired; // wanted equaliser response per grid point
    double sampleRate = 48000.0;

    std::array<float, numBands> gains {};
    std::array<float, numBands> lower {};
    std::array<float, numBands> upper {};
    std::array<bool, numBands> excluded {};
    std::array<bool, numBands> atLimit {};

    std::array<std::vector<double>, numBands> rows;
    std::vector<double> model;

    /** Recomputes band b's row from its gain. */
    void updateRow (int band);
    /** Recomputes every row and the model. */
    void updateAll();
    /** model = sum of the rows. */
    void updateModel();

    /** Cached angles of the grid for the row evaluation; set by prepare(). */
    std::vector<double> cosW, sinW, cos2W, sin2W;
    /** Sizes rows and model for the grid and caches its angles. */
    void prepare();
};

/** One band's response in dB at hz (0 for |gainDb| < 0.05, a band outside
    0 ... 30, or non-finite or non-positive numbers). */
double graphicEqBandResponseDb (int band, float gainDb, double hz, double sampleRate);

/** The whole equaliser's response in dB at hz. */
double graphicEqResponseDb (const GraphicEqGains& gains, double hz, double sampleRate);

/** sqrt(mean of residual^2) over the grid points of weight > 0; 0 when there are none. */
double eqFitError (const EqGrid& grid, const std::vector<double>& residualDb);

/** Damped Gauss-Newton least-squares fit of the gains within their limits
    (at most 30 iterations). Changes gains, rows, model and the at-limit flags. */
void fitEqGains (EqFitState& state);

/** Designs the correction. previousGains is null, or the 31 gains the car
    already had applied when it was measured. Unusable input (fewer than four
    measured points, mismatched vectors, a NaN or infinite number anywhere)
    gives the all-zero recommendation. */
EqRecommendation designEqRecommendation (const std::vector<float>& measuredHz, const std::vector<float>& measuredDb,
                                         const std::vector<float>& targetHz, const std::vector<float>& targetDb,
                                         const EqRecommendSettings& settings, const float* previousGains);
