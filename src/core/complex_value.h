// One complex number by value: the element of complex matrices and of the
// numerical kernels, which take complex matrix storage as is.
#pragma once

struct ComplexValue {
  double re;
  double im;
};
static_assert(sizeof(ComplexValue) == 16, "ComplexValue must be two packed doubles");
