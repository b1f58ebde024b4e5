// Random matrices: L'Ecuyer's combined generator with a Bays-Durham shuffle
// (Numerical Recipes ran2) and the polar Box-Muller method for normal samples.
#include <cmath>

#include "classes/matrix.h"
#include "classes/matrix_internal.h"

namespace {
constexpr long IM1 = 2147483563, IM2 = 2147483399;
constexpr long IA1 = 40014, IA2 = 40692;
constexpr long IQ1 = 53668, IQ2 = 52774;
constexpr long IR1 = 12211, IR2 = 3791;
constexpr int NTAB = 32;
constexpr long NDIV = 1 + (IM1 - 1) / NTAB;  // 67108862
constexpr double AM = 4.656613057391769e-10;  // 1 / IM1
constexpr double RNMX = 1.0 - 1.0 / 9007199254740992.0;  // 1 - 2^-53

// Both streams share the shuffle table and the second generator's state; each
// has its own first-generator seed. A seed <= 0 re-initialises on the next draw.
long uniform_seed = -1;
long normal_seed = -1;
long idum2 = 123456789;
long iy = 0;
long iv[NTAB] = {};
bool normal_spare_ready = false;
double normal_spare = 0.0;

// Schrage's method: a * s mod m without overflow.
long Step(long s, long a, long q, long r, long m) {
  long k = s / q;
  s = a * (s - k * q) - k * r;
  if (s < 0) s += m;
  return s;
}

double Ran2(long* idum) {
  if (*idum <= 0) {
    *idum = -(*idum) < 1 ? 1 : -(*idum);
    idum2 = *idum;
    for (int j = NTAB + 7; j >= 0; --j) {  // eight warm-up steps, then the table
      *idum = Step(*idum, IA1, IQ1, IR1, IM1);
      if (j < NTAB) iv[j] = *idum;
    }
    iy = iv[0];
  }
  *idum = Step(*idum, IA1, IQ1, IR1, IM1);
  idum2 = Step(idum2, IA2, IQ2, IR2, IM2);
  int j = static_cast<int>(iy / NDIV);
  iy = iv[j] - idum2;
  iv[j] = *idum;
  if (iy < 1) iy += IM1 - 1;
  double temp = AM * static_cast<double>(iy);
  return temp > RNMX ? RNMX : temp;
}
}  // namespace

double RandUniform() { return Ran2(&uniform_seed); }

double RandNormal() {
  if (normal_spare_ready) {
    normal_spare_ready = false;
    return normal_spare;
  }
  double a, b, r;
  do {
    a = 2.0 * Ran2(&normal_seed) - 1.0;
    b = 2.0 * Ran2(&normal_seed) - 1.0;
    r = a * a + b * b;
  } while (r >= 1.0 || r == 0.0);
  double f = std::sqrt(-2.0 * std::log(r) / r);
  normal_spare = b * f;
  normal_spare_ready = true;
  return a * f;
}

void RandSetSeed(long seed) { uniform_seed = -std::labs(seed); }
long RandGetSeed() { return std::labs(uniform_seed); }
// A new seed also drops the kept second sample, so a seeded sequence repeats.
void RandnSetSeed(long seed) {
  normal_seed = -std::labs(seed);
  normal_spare_ready = false;
}
long RandnGetSeed() { return std::labs(normal_seed); }

Matrix* MatRandDef(int rows, int cols) {
  Matrix* m = MatDefClass("", rows, cols, MAT_REAL, "MatRandDef()");
  for (long k = 0, n = MatCount(m); k < n; ++k) m->real[k] = RandUniform();
  return m;
}

Matrix* MatRandnDef(int rows, int cols) {
  Matrix* m = MatDefClass("", rows, cols, MAT_REAL, "MatRandnDef()");
  for (long k = 0, n = MatCount(m); k < n; ++k) m->real[k] = RandNormal();
  return m;
}
