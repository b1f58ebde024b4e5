// Shared by the builtin handler families: argument tests, result setters and
// the handler declarations that the builtin table (registry.cpp) refers to.
//
// Handler contract: handler(nargs, args, result) returns 0 when it stored a
// result (procedures get no result cell), -1 when the count or the classes of
// the arguments do not suit; the call instruction turns -1 into "Not
// appropriate arguments". Handlers never release their arguments.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "core/symbol.h"

// The builtin Symbol whose handler is running (set by the call instructions),
// so that shared handlers can name the builtin in their messages.
extern Symbol* g_builtin_current;

// Raises "Not available in this version" naming the running builtin: for the
// builtins (or argument forms) whose work belongs to modules not built yet.
[[noreturn]] void bi_not_available();

// Class code of a value argument; 0 for a function or procedure name, so that
// a `Func Real f` passed by name never passes a class test for Real.
inline int bi_class(const Symbol* s) { return (s->type == VAR || s->type == CONST) ? s->cls : 0; }
inline bool bi_is_number(const Symbol* s) {
  int c = bi_class(s);
  return c == CLS_INTEGER || c == CLS_REAL;
}
inline bool bi_is_int(const Symbol* s) { return bi_class(s) == CLS_INTEGER; }
inline bool bi_is_string(const Symbol* s) { return bi_class(s) == CLS_STRING && s->u.obj; }
inline bool bi_is_matrix(const Symbol* s) { return is_matrix_class(bi_class(s)) && s->u.obj; }
inline bool bi_is_complex(const Symbol* s) { return bi_class(s) == CLS_COMPLEX && s->u.obj; }
inline double bi_number(const Symbol* s) { return s->cls == CLS_INTEGER ? s->u.i : s->u.d; }
inline const char* bi_text(const Symbol* s) {
  const auto* k = static_cast<const kxString*>(s->u.obj);
  return k && k->text ? k->text : "";
}
inline Symbol* bi_arg(StackCell* args, int i) { return args[i].sym; }

inline int bi_put_int(StackCell* r, int32_t v) {
  r->sym->cls = CLS_INTEGER;
  r->sym->u.i = v;
  return 0;
}
inline int bi_put_real(StackCell* r, double v) {
  r->sym->cls = CLS_REAL;
  r->sym->u.d = v;
  return 0;
}
inline int bi_put_complex(StackCell* r, Complex* c) {
  r->sym->cls = CLS_COMPLEX;
  r->sym->u.comp = c;
  return 0;
}
inline int bi_put_string(StackCell* r, kxString* s) {
  r->sym->cls = CLS_STRING;
  r->sym->u.str = s;
  return 0;
}
inline int bi_put_matrix(StackCell* r, int cls, Matrix* m) {
  r->sym->cls = cls;
  r->sym->u.mat = m;
  return 0;
}
inline int bi_put_list(StackCell* r, List* l) {
  r->sym->cls = CLS_LIST;
  r->sym->u.list = l;
  return 0;
}
// A List of the records as values of class cls (Matrix or Array); the records
// themselves are released once copied in.
List* bi_matrix_list(std::initializer_list<Matrix*> parts, int cls = CLS_MATRIX);
inline bool bi_is_list(const Symbol* s) { return bi_class(s) == CLS_LIST && s->u.obj; }

// Every handler of the table. One line per handler; the names, kinds and the
// pairing with handlers live in the table alone.
#define BI_HANDLERS(X)                                                                              \
  /* bi_math.cpp */                                                                                 \
  X(sin) X(cos) X(tan) X(asin) X(acos) X(atan) X(sinh) X(cosh) X(tanh) X(asinh) X(acosh) X(atanh)  \
  X(log10) X(exp) X(log) X(sqrt) X(atan2) X(rem) X(pow) X(ceil) X(floor) X(fix) X(round)           \
  X(round2z) X(abs) X(arg) X(sgn) X(fact) X(isnan) X(isinf) X(isfinite) X(isreal) X(iscomplex)     \
  X(Re) X(Im) X(conj) X(trans) X(conjtrans) X(bit_and) X(bit_or) X(bit_xor) X(bit_comp)            \
  X(bit_lshift) X(bit_rshift) X(max) X(min)                                                         \
  /* bi_reduce.cpp */                                                                               \
  X(sum) X(sum_row) X(sum_col) X(prod) X(prod_row) X(prod_col) X(mean) X(mean_row) X(mean_col)    \
  X(std) X(std_row) X(std_col) X(max_row) X(max_col) X(min_row) X(min_col) X(all) X(all_row)      \
  X(all_col) X(any) X(any_row) X(any_col) X(cumsum) X(cumsum_row) X(cumsum_col) X(cumprod)        \
  X(cumprod_row) X(cumprod_col) X(frobnorm_row) X(frobnorm_col) X(infnorm) X(trace) X(find)       \
  X(vectorprod) X(maximum) X(maximum_row) X(maximum_col) X(minimum) X(minimum_row) X(minimum_col)  \
  /* bi_linear.cpp */                                                                               \
  X(inv) X(det) X(frobnorm) X(lu) X(lu_p) X(qr) X(qr_p)                                           \
  /* bi_files.cpp */                                                                                \
  X(fopen) X(fclose) X(pclose) X(feof) X(fgets) X(gets) X(fprintf) X(fread) X(fwrite) X(popen)     \
  X(system) X(access) X(chdir) X(mkdir) X(rmdir) X(remove) X(rename) X(window_find) X(scanf)      \
  X(sscanf) X(fscanf)                                                                               \
  /* bi_sockets.cpp */                                                                              \
  X(socket_open) X(socket_close) X(socket_bind) X(socket_listen) X(socket_accept)                  \
  X(socket_connect) X(socket_shutdown) X(socket_puts) X(socket_gets) X(socket_sendto)              \
  X(socket_recvfrom) X(socket_read) X(socket_write)                                                 \
  /* bi_fft.cpp */                                                                                  \
  X(fft) X(fft_row) X(fft_col) X(ifft) X(ifft_row) X(ifft_col)                                     \
  /* bi_ode.cpp */                                                                                  \
  X(Ode) X(OdeAuto) X(Ode45) X(Ode45Auto) X(OdeHybrid) X(OdeHybridAuto) X(Ode45Hybrid)             \
  X(Ode45HybridAuto) X(OdeStop) X(OdeXY) X(rngkut4) X(rkf45)                                        \
  /* bi_svd.cpp */                                                                                  \
  X(svd) X(sing) X(singval) X(singleftvec) X(singrightvec) X(maxsing) X(minsing) X(rank) X(norm)   \
  X(kernel) X(pseudoinv)                                                                            \
  /* bi_eigen.cpp */                                                                                \
  X(balance) X(hess) X(schur) X(eig) X(eigval) X(eigvec) X(eigen) X(qz)                             \
  /* bi_construct.cpp */                                                                            \
  X(Z) X(I) X(ONE) X(rand) X(randn) X(Rows) X(Cols) X(length) X(fliplr) X(flipud) X(shiftLeft)     \
  X(shiftRight) X(shiftUp) X(shiftDown) X(rotateLeft) X(rotateRight) X(rotateUp) X(rotateDown)     \
  X(vec2diag) X(diag2vec) X(diag) X(reshape) X(size) X(sort) X(sort_row) X(sort_col)               \
  /* bi_lists.cpp */                                                                                \
  X(makelist) X(appendlist) X(typeof)                                                               \
  /* bi_strings.cpp */                                                                              \
  X(sprintf) X(printf) X(int2str) X(strchr) X(strrchr) X(getenv) X(putenv) X(warning) X(error)    \
  /* bi_system.cpp */                                                                               \
  X(eval) X(exist) X(machine_endian) X(version) X(not_available)                                  \
  /* bi_console.cpp */                                                                              \
  X(menu) X(getch) X(kbhit) X(kbhit_init) X(kbhit_term) X(gotoxy) X(bell) X(fpu_round_near)        \
  X(fpu_round_up) X(fpu_round_down) X(fpu_round_zero)                                               \
  /* bi_poly.cpp */                                                                                 \
  X(roots) X(zeros) X(poles) X(degree) X(derivative) X(integral) X(lower) X(higher) X(Nu) X(De)   \
  /* bi_realtime.cpp */                                                                             \
  X(rtSetTask) X(rtSetClock) X(rtStart) X(rtStop) X(rtStartRehearsal) X(rtStopRehearsal)           \
  X(rtSetBreak) X(rtIsRunning) X(rtIsOnLine) X(rtIsTimeOut) X(rtIsRehearsal) X(settimer)            \
  X(gettimer) X(clock) X(Inportb) X(Inport) X(Outportb) X(Outport)

#define BI_DECLARE_HANDLER(name) int bi_##name(int nargs, StackCell* args, StackCell* result);
BI_HANDLERS(BI_DECLARE_HANDLER)
#undef BI_DECLARE_HANDLER

// The Polynomial and Rational forms of Re, Im and conj (and conj of a
// polynomial or rational matrix), and eval(f, x) of a Polynomial, Rational or
// polynomial or rational matrix f (bi_poly.cpp); -1 when x or f is of none of
// these classes.
enum BiPolyPart { BI_POLY_RE, BI_POLY_IM, BI_POLY_CONJ };
int bi_poly_part(BiPolyPart part, Symbol* x, StackCell* result);
int bi_poly_eval(Symbol* f, Symbol* x, StackCell* result);

// Element conjugates of a matrix record (a real matrix is copied); the matrix
// form of `conj`. Defined with the matrix arithmetic (operators/matrix_conj.cpp).
Matrix* MatConj(const Matrix* m);

// The text sprintf makes of a format and its values (String, Integer or Real);
// false when a value does not suit (the builtin then declines). Used by
// sprintf and printf, and by fprintf when files exist.
bool bi_format(const char* format, int nvalues, StackCell* values, std::string* out, int* used);

// Read access to the builtin table (entries before its empty terminator).
int builtin_table_size();
const char* builtin_table_name(int k);
int builtin_table_kind(int k);
