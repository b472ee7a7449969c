// Elimination without pivoting of the kernel's tridiagonal rows (called by the
// transport kernel for a quantity that asks for it instead of TSYSO).
#pragma once

#include "transport/tsyso.h"

// Solve the same n equations as TSYSO (2 <= n <= TSYSO_MAX_NODES; rows and c
// 1-based) by Gaussian elimination down the rows and back substitution. The
// kernel's rows are column diagonally dominant (what a cell's row loses
// through a face, its neighbour's row gains, and each diagonal also holds the
// cell's water and losses), for which the pivots stay positive and the
// elimination needs no scaling. Returns false, leaving c of no use, where n is
// outside the range or a pivot is not above PIVOT_TINY (a stretch of cells
// without water, flux or loss): TSYSO solves those.
bool thomasSolve(float* c, float d1, float u1, float r1, float lN, float dN, float rN, const TridiagRow* rows, int n,
                 TsysoWork& work);
