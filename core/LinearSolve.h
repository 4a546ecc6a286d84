#pragma once

#include <cstddef>
#include <vector>

/** Solves the n x n system a x = b (a row by row, n = b.size()) by Gaussian
    elimination with partial pivoting, for the small least-squares fits of
    the analyses. False, x untouched, when a pivot's magnitude is not over
    `smallestPivot` (the system is near singular) or the solution is not
    finite. */
bool solveByElimination (std::vector<double> a, std::vector<double> b, double smallestPivot, std::vector<double>& x);
