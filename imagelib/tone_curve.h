// Predefined tone curves: natural cubic splines through six knots, evaluated
// into lookup tables, and the small linear solver behind them.
//
// Names: n a matrix's order, a the matrix, b a right-hand side; x and y the
// knots; a, b, c, d also a segment's coefficients and t the position in it.
#pragma once

#include <cstdint>

#include "QvExport.h"

// The driver exports these; the image library carries its own hidden copy.
QV_BEGIN_C

// Crout LU decomposition with implicit partial pivoting of the row-major n x n
// matrix a, in place. index receives the pivot rows; *tinyPivot is set to 1
// when a pivot had to be replaced by 0.00001. 0 when a row is all zeros, else 1.
QV_EXPORT int LUDecomp(double* a, int n, int* index, int* tinyPivot);

// Solves with a matrix decomposed by LUDecomp: b holds the right-hand side on
// entry and the solution on return.
QV_EXPORT void LUSolve(const double* a, int n, const int* index, double* b);

// Five points (x, y) to the five coefficients of the fourth-order polynomial
// through them, highest power first; 0, with coef untouched, when the system
// is singular or a pivot is tiny.
QV_EXPORT int Resolve4thOrderPolynomium(const double* x, const double* y, double* coef);

// The natural cubic spline through five knots (x strictly increasing): four
// segments of four coefficients, as Resolve5thOrderSpline gives five.
QV_EXPORT int Resolve4thOrderSpline(const double* x, const double* y, double* coef);

// The natural cubic spline through six knots: five segments of four
// coefficients each (a, b, c, d of a t^3 + b t^2 + c t + d, t from the
// segment's left knot); 0, with coef untouched, when the knots are not
// strictly increasing (they may come from a file), the system is singular or a
// pivot is tiny. The raw-file plug-in calls it without linking it: the dynamic
// loader binds the name to the driver, which exports it and is always loaded
// before the plug-in (the plug-in links without -z defs for this).
QV_EXPORT int Resolve5thOrderSpline(const double* x, const double* y, double* coef);

// The six knots, in percent, of a predefined curve (2 to 6; any other type is
// the straight line).
QV_EXPORT void NormalizePredefinedLutPoints(int curve, int* x, int* y);

// Fills 2^inBits entries of table with the predefined curve, entries shifted
// down to outBits. inBits is 1 to 16 and not below outBits.
QV_EXPORT void GeneratePredefinedLut(int curve, int inBits, int outBits, uint16_t* table);

QV_END_C
