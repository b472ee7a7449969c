// Decimal rounding of a magnitude for the fixed-column edits (called by putF,
// putE and putG). Rounding is to the nearest value of the printed precision,
// halves away from zero, as the exact binary value decides it.
//
// roundDecimals and roundSignificant scale the binary value m x 2^q by a power
// of ten in 128-bit integers, exactly, and read the kept digits and the side of
// the half from the product; a value whose product does not fit takes the exact
// decimal expansion, as roundDecimalsExact and roundSignificantExact always do.
// Both ways give the same number for every value (the tests compare them over
// ties, their neighbours and millions of random floats and doubles).
#pragma once

// A rounded magnitude 0.d1 d2 .. dn x 10^e; n = 0 is zero (e then says nothing).
// To d decimals, a rounding that carried into a new leading digit may keep one
// trailing 0 more than the exact way keeps: the number, and every field written
// from it, is the same.
struct Rounded {
  char d[128];
  int n = 0;
  int e = 0;
  bool too_wide = false;  // more than 100 digits down to the last decimal: the edit writes stars
};

// Finite a >= 0 rounded to d >= 0 decimals.
Rounded roundDecimals(double a, int d);
// Finite a >= 0 rounded to 1 <= d <= 60 significant digits (0 gives d zeros).
Rounded roundSignificant(double a, int d);

// The same from the 60 leading digits of the exact expansion.
Rounded roundDecimalsExact(double a, int d);
Rounded roundSignificantExact(double a, int d);
