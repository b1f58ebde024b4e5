// Types shared by the dense numerical kernels: the complex element layout, the
// work-array capacity, the machine epsilon, and the status codes that kernels
// return instead of reporting (the matrix wrappers turn a status into the
// report, with the text from KernelStatusText).
#pragma once

#include <cmath>
#include <cstddef>

// One complex matrix element: the same 16-byte (re, im) layout as ComplexValue
// and std::complex<double>, so complex matrix storage can be handed over as is.
struct CplxElem {
    double re, im;
};
static_assert(sizeof(CplxElem) == 2 * sizeof(double), "CplxElem must be a bare (re, im) pair");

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
