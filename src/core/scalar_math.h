// Integer and Real arithmetic shared by the operator table and the fused scalar
// code. Integers are 32-bit two's complement: sums, differences and products wrap.
#pragma once
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/symbol.h"

namespace scalar_math {

inline int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline bool truth(int cls, SymbolValue u) { return cls == CLS_INTEGER ? u.i != 0 : (u.d != 0.0 && !std::isnan(u.d)); }

// Truncation toward zero of a double into an Integer; out of range gives INT_MIN (the x86 result).
inline int32_t truncate_to_int(double v) {
  if (std::isnan(v) || v >= 2147483648.0 || v < -2147483648.0) return INT_MIN;
  return static_cast<int32_t>(v);
}

inline double real_power(double base, double exponent) {
  if (base == 0.0 && (exponent == 0.0 || std::isnan(exponent))) return 1.0;
  return std::pow(base, exponent);
}

}  // namespace scalar_math
