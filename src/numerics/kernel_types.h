// Types shared by the dense numerical kernels: the complex element layout, the
// work-array capacity, the machine epsilon, and the status codes that kernels
// return instead of reporting (the matrix wrappers turn a status into the
// report, with the text from KernelStatusText).
#pragma once

#include <cmath>
#include <cstddef>

#include "core/complex_value.h"

// One complex matrix element: the value type of complex matrices itself.
using CplxElem = ComplexValue;

// Capacity of the fixed work arrays every kernel keeps in its own frame, so that
// it can run inside the real-time task without touching the heap. An operand
// whose tested dimension exceeds it is refused with KERNEL_TOO_LARGE.
inline constexpr int KERNEL_WORK_MAX = 1024;

// The language's EPS: 2^-52. Scales default tolerances; the smallest pivot the
// inverse will divide by after a "Singular: result may be inaccurate" warning.
inline constexpr double KERNEL_EPS = 0x1p-52;

// Outcome of a kernel or a shape/class check. The numeric values are internal.
enum KernelStatus : int {
    KERNEL_OK = 0,
    KERNEL_TOO_LARGE,            // tested dimension exceeds KERNEL_WORK_MAX
    KERNEL_NOT_SQUARE,
    KERNEL_ROW_MISMATCH,         // A and B of A \ B differ in row count
    KERNEL_ZERO_SIZE,
    KERNEL_SINGULAR,             // square solve: a diagonal element of U below tolerance
    KERNEL_SINGULAR_INACCURATE,  // inverse: pivot not above tolerance (an error only in a strict call)
    KERNEL_ZERO_DIVISION,        // complex division by (0, 0)
    KERNEL_NOT_REAL_NOR_COMPLEX,
    KERNEL_NOT_REAL,
    KERNEL_NOT_COMPLEX,
    KERNEL_NOT_POLYNOMIAL,
    KERNEL_NOT_RATIONAL,
    KERNEL_NO_CONVERGENCE,       // an eigenvalue iteration exhausted its budget
    KERNEL_STATUS_COUNT
};

struct KernelStatusEntry {
    KernelStatus status;
    const char* text;
};

// The one table of message texts for the kernel statuses; reporters print
// these verbatim. Indexed by status (checked below).
inline constexpr KernelStatusEntry KERNEL_STATUS_TABLE[] = {
    {KERNEL_OK, ""},
    {KERNEL_TOO_LARGE, "Matrix is too large for real-time"},
    {KERNEL_NOT_SQUARE, "Not a square matrix"},
    {KERNEL_ROW_MISMATCH, "Row number is not same"},
    {KERNEL_ZERO_SIZE, "Zero-size matrix"},
    {KERNEL_SINGULAR, "Singular"},
    {KERNEL_SINGULAR_INACCURATE, "Singular: result may be inaccurate"},
    {KERNEL_ZERO_DIVISION, "Zero division"},
    {KERNEL_NOT_REAL_NOR_COMPLEX, "Not a real nor complex matrix"},
    {KERNEL_NOT_REAL, "Not a real matrix"},
    {KERNEL_NOT_COMPLEX, "Not a complex matrix"},
    {KERNEL_NOT_POLYNOMIAL, "Not a polynomial matrix"},
    {KERNEL_NOT_RATIONAL, "Not a rational matrix"},
    {KERNEL_NO_CONVERGENCE, "Solution will not converge"},
};

constexpr bool KernelStatusTableInOrder() {
    if (sizeof(KERNEL_STATUS_TABLE) / sizeof(KERNEL_STATUS_TABLE[0]) != KERNEL_STATUS_COUNT) return false;
    for (int i = 0; i < KERNEL_STATUS_COUNT; ++i)
        if (KERNEL_STATUS_TABLE[i].status != i) return false;
    return true;
}
static_assert(KernelStatusTableInOrder(), "KERNEL_STATUS_TABLE must list every status once, in order");

constexpr const char* KernelStatusText(KernelStatus s) {
    return (s >= 0 && s < KERNEL_STATUS_COUNT) ? KERNEL_STATUS_TABLE[s].text : "";
}

// Complex element arithmetic used inside the kernels.

// Magnitude as the kernels compare it: sqrt(re^2 + im^2), not hypot, so pivot
// choices match the system's arithmetic exactly.
inline double CplxAbs(CplxElem a) { return std::sqrt(a.re * a.re + a.im * a.im); }

inline bool CplxIsZero(CplxElem a) { return a.re == 0.0 && a.im == 0.0; }

inline CplxElem CplxMul(CplxElem a, CplxElem b) {
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}

inline CplxElem CplxSub(CplxElem a, CplxElem b) { return {a.re - b.re, a.im - b.im}; }

// a / b by Smith's method. Returns false, leaving *q alone, when b is (0, 0):
// the caller turns that into KERNEL_ZERO_DIVISION.
inline bool CplxDiv(CplxElem a, CplxElem b, CplxElem* q) {
    const double c = b.re, d = b.im;
    if (std::fabs(c) + std::fabs(d) == 0.0) return false;
    if (std::fabs(c) <= std::fabs(d)) {
        const double r = c / d, t = c * r + d;
        *q = {(a.re * r + a.im) / t, (a.im * r - a.re) / t};
    } else {
        const double r = d / c, t = d * r + c;
        *q = {(a.re + a.im * r) / t, (a.im - a.re * r) / t};
    }
    return true;
}

// Arithmetic policies the kernel templates are instantiated with: real
// elements, complex elements, and complex storage known to be real (computed
// in real arithmetic on re with im kept at +0, so that it matches the real
// kernels bit for bit, as the wrappers require for such operands).
namespace kernel_ops {

// Div returns false only for a complex division by (0, 0).
struct RealOps {
    using T = double;
    static double Abs(T a) { return std::fabs(a); }
    static double Abs2(T a) { return a * a; }
    static bool IsZero(T a) { return a == 0.0; }
    static T Conj(T a) { return a; }
    static T Scale(T a, double s) { return a * s; }
    // sign(x1) of a Householder vector: -1 for x1 <= 0.
    static T HouseSign(T x1) { return x1 > 0.0 ? 1.0 : -1.0; }
    static T Mul(T a, T b) { return a * b; }
    static T Add(T a, T b) { return a + b; }
    static T Sub(T a, T b) { return a - b; }
    static T Neg(T a) { return -a; }
    static bool Div(T a, T b, T* q) { *q = a / b; return true; }
    static T One() { return 1.0; }
    static T Zero() { return 0.0; }
    // Stand-in for a pivot below EPS after the singular warning: EPS with the
    // pivot's sign, + for a zero pivot.
    static T TinyPivot(T p) { return p >= 0.0 ? KERNEL_EPS : -KERNEL_EPS; }
};

struct ComplexOps {
    using T = CplxElem;
    static double Abs(T a) { return CplxAbs(a); }
    static double Abs2(T a) { return a.re * a.re + a.im * a.im; }
    static bool IsZero(T a) { return CplxIsZero(a); }
    static T Conj(T a) { return {a.re, -a.im}; }
    static T Scale(T a, double s) { return {a.re * s, a.im * s}; }
    // The unit-modulus phase of x1, -1 for x1 = 0: the real rule extended so that
    // x1 + sign(x1)*nu never cancels.
    static T HouseSign(T x1) {
        const double r = CplxAbs(x1);
        return r == 0.0 ? T{-1.0, 0.0} : T{x1.re / r, x1.im / r};
    }
    static T Mul(T a, T b) { return CplxMul(a, b); }
    static T Add(T a, T b) { return {a.re + b.re, a.im + b.im}; }
    static T Sub(T a, T b) { return CplxSub(a, b); }
    static T Neg(T a) { return {-a.re, -a.im}; }
    static bool Div(T a, T b, T* q) { return CplxDiv(a, b, q); }
    static T One() { return {1.0, 0.0}; }
    static T Zero() { return {0.0, 0.0}; }
    static T TinyPivot(T) { return {KERNEL_EPS, 0.0}; }
};

// Complex storage known to be real: real arithmetic on re, im kept at +0.
struct RealInComplexOps {
    using T = CplxElem;
    static double Abs(T a) { return std::fabs(a.re); }
    static double Abs2(T a) { return a.re * a.re; }
    static bool IsZero(T a) { return a.re == 0.0; }
    static T Conj(T a) { return a; }
    static T Scale(T a, double s) { return {a.re * s, 0.0}; }
    static T HouseSign(T x1) { return {RealOps::HouseSign(x1.re), 0.0}; }
    static T Mul(T a, T b) { return {a.re * b.re, 0.0}; }
    static T Add(T a, T b) { return {a.re + b.re, 0.0}; }
    static T Sub(T a, T b) { return {a.re - b.re, 0.0}; }
    static T Neg(T a) { return {-a.re, 0.0}; }
    static bool Div(T a, T b, T* q) { *q = {a.re / b.re, 0.0}; return true; }
    static T One() { return {1.0, 0.0}; }
    static T Zero() { return {0.0, 0.0}; }
    static T TinyPivot(T p) { return {RealOps::TinyPivot(p.re), 0.0}; }
};

}  // namespace kernel_ops
