// Helpers shared by the operator, subscript and assignment instructions:
// result Symbols and the reading of scalar operands.
#pragma once
#include <vector>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "core/errors.h"
#include "machine/symtab.h"

// A new anonymous VAR Symbol holding a temporary record of class `cls`.
inline Symbol* new_object(int cls, void* obj) {
  SymbolValue u{};
  u.obj = obj;
  return new_value(cls, u);
}
inline Symbol* new_matrix(int cls, Matrix* m) { return new_object(cls, m); }
inline Symbol* new_complex(ComplexValue c) { return new_object(CLS_COMPLEX, CompDef("", c.re, c.im)); }
inline Symbol* new_string(kxString* s) { return new_object(CLS_STRING, s); }

inline bool is_number(const Symbol* s) { return s->cls == CLS_INTEGER || s->cls == CLS_REAL; }
inline double real_of(const Symbol* s) { return s->cls == CLS_INTEGER ? s->u.i : s->u.d; }
// Integer, Real or Complex as a complex value.
inline ComplexValue complex_of(const Symbol* s) {
  if (s->cls == CLS_COMPLEX) return CV(s->u.comp->re, s->u.comp->im);
  return CV(real_of(s), 0.0);
}

inline void require_set(const Symbol* s) {
  if (s->type == UNSET) err_used_before_set(s);
}

// Operands of subscripts and element stores that do not suit, each text raised
// by one routine (the Symbols are described as execerror_symbols describes them).
[[noreturn]] inline void err_argument_not_integer(const Symbol* s1, const Symbol* s2 = nullptr) {
  execerror_symbols("Argument must be integer", s1, s2);
}
// An operand that is neither an Integer, an Index nor an Array.
[[noreturn]] inline void err_argument_not_position(const Symbol* s1, const Symbol* s2 = nullptr) {
  execerror_symbols("Argument must be integer, index or array", s1, s2);
}
[[noreturn]] inline void err_argument_not_integer_or_index(const Symbol* s1, const Symbol* s2 = nullptr) {
  execerror_symbols("Argument must be integer or index", s1, s2);
}
// A range operand of a subscript or a sub-assignment that is not a range.
[[noreturn]] inline void err_incorrect_range(const Symbol* s) { execerror_symbols("Incorrect range", s); }
// The target of an element store is not a named variable.
[[noreturn]] inline void err_symbol_not_variable(const Symbol* s) { execerror_symbols("Symbol must be variable", s); }

// The operands an instruction popped, in push order. Up to 16 live inline, so
// literals and subscripts in a loop do not allocate; longer lists use the heap.
class OperandList {
 public:
  explicit OperandList(size_t n) : size_(n) {
    if (n > kInline) heap_.resize(n);
  }
  Symbol*& operator[](size_t k) { return data()[k]; }
  Symbol* operator[](size_t k) const { return data()[k]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Symbol** begin() { return data(); }
  Symbol** end() { return data() + size_; }
  Symbol* const* begin() const { return data(); }
  Symbol* const* end() const { return data() + size_; }
  Symbol*& back() { return data()[size_ - 1]; }
  Symbol*& front() { return data()[0]; }

 private:
  static constexpr size_t kInline = 16;
  Symbol** data() { return size_ > kInline ? heap_.data() : inline_; }
  Symbol* const* data() const { return size_ > kInline ? heap_.data() : inline_; }
  size_t size_;
  Symbol* inline_[kInline] = {};
  std::vector<Symbol*> heap_;
};
