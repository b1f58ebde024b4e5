// The List instructions (literals, subscripts, element and range assignment,
// unpacking) and the List cells of the operator tables.
#include <cmath>
#include <cstring>
#include <vector>

#include "machine/value_display.h"
#include "classes/datafile.h"
#include "classes/list.h"
#include "classes/matrix.h"
#include "core/options.h"
#include "core/errors.h"
#include "operators/operand.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "operators/dispatch.h"
#include "grammar.tab.h"

namespace {

// Wraps a List in an unnamed CLS_LIST symbol created by install.
Symbol* list_symbol(List* l) {
  SymbolValue u{};
  u.list = l;
  return install("", CLS_LIST, u);
}

Symbol* array_symbol(Matrix* m) {
  SymbolValue u{};
  u.mat = m;
  return install("", CLS_ARRAY, u);
}

bool is_callable(const Symbol* s) {
  return s->type == FUNCTION || s->type == PROCEDURE || s->type == BUILTIN_FUNC || s->type == BUILTIN_PROC;
}

void check_operand(Symbol* s) {
  if (s->type == UNDEF) err_undefined_variable(s);
  if (s->type == UNSET) err_used_before_set(s);
}

// A value that may be stored in a list.
void check_element_value(Symbol* s) {
  // Callables are refused with their own message before the set checks. After those, a class
  // keyword or any class outside CLS_STRING..CLS_LIST is refused.
  if (is_callable(s)) execerror_symbols("Function can not be an element of list", s);
  check_operand(s);
  if (s->type == CLASSNAME || s->cls < CLS_STRING || s->cls > CLS_LIST)
    err_not_appropriate_class(s);
}

// The List operand of a subscript or element assignment.
List* list_of(Symbol* l) {
  if (l->type == UNDEF) err_undefined_variable(l);
  // An UNSET symbol is reported as used before set only when it is a List slot with no list yet.
  // Any other non-list operand reports "Not list".
  if (l->type == UNSET && l->cls == CLS_LIST && l->u.list == nullptr)
    err_used_before_set(l);
  if (l->cls != CLS_LIST || l->u.list == nullptr) execerror_symbols("Not list", l);
  return l->u.list;
}

// Pops `n` operands; result in source order.
OperandList pop_n(long n) {
  // Operands were pushed left to right, so they are popped into slots n-1 down to 0. For example,
  // pushes a, b, c give c into v[2], b into v[1] and a into v[0].
  OperandList v(static_cast<size_t>(n));
  for (long k = n - 1; k >= 0; --k) v[static_cast<size_t>(k)] = pop();
  return v;
}

void release_all(const OperandList& v) {
  for (Symbol* s : v) release_operand(s);
}

// Subscript operands turned into position vectors. Integers become 1 x 1
// matrices, masks the positions of their ones; Index operands are used as
// they are. The converted matrices are released with the holder.
class Positions {
 public:
  // Releases only matrices built by from(). The matrices of Index operands are borrowed and stay
  // with their symbols.
  ~Positions() {
    for (Matrix* m : owned_) MatUndef(m);
  }
  Matrix* from(Symbol* s) {
    // An integer becomes a 1x1 position vector. For example, 3 gives [3].
    if (s->cls == CLS_INTEGER) {
      Matrix* m = MatDef("", 1, 1);
      m->real[0] = s->u.i;
      owned_.push_back(m);
      return m;
    }
    if (s->cls == CLS_INDEX) return s->u.mat;
    // Any other class, in practice an Array, is read as a 0/1 mask.
    return mask(s->u.mat);
  }

 private:
  Matrix* mask(const Matrix* a) {
    if (a->cls != MAT_REAL) {
      MatFail(ObjContext("MATRIX(%s(%dx%d))", ObjName(a->name), a->rows, a->cols), "MatIndexOneElem()",
              MAT_MSG_NOT_REAL, a);
    }
    // The first pass validates each element and counts the ones. The second pass fills 1-based
    // storage positions. For example, the mask [0 1 1 0] gives [2 3], and an all-zero mask gives a
    // 1x0 vector.
    long n = MatCount(a), ones = 0;
    for (long k = 0; k < n; ++k) {
      if (a->real[k] != 0.0 && a->real[k] != 1.0) {
        MatFail(ObjContext("%s(%dx%d)", ObjName(a->name), a->rows, a->cols), "MatIndexOneElem()",
                "Element of index-array must be 0 or 1", a);
      }
      if (a->real[k] == 1.0) ++ones;
    }
    Matrix* m = MatDef("", 1, static_cast<int>(ones));
    owned_.push_back(m);
    long j = 0;
    for (long k = 0; k < n; ++k)
      if (a->real[k] == 1.0) m->real[j++] = static_cast<double>(k + 1);
    return m;
  }
  std::vector<Matrix*> owned_;
};

bool is_position_operand(const Symbol* s) {
  return s->cls == CLS_INTEGER || s->cls == CLS_INDEX || s->cls == CLS_ARRAY;
}

void check_set_all(const OperandList& v) {
  for (Symbol* s : v) check_operand(s);
}

// Element kind named by a class keyword, tested after an element was read.
void warn_element_kind(int token, int cls, SymbolValue v) {
  // The element has already been read, so a kind mismatch only warns. The element's matrix kind is
  // compared with what the keyword token names.
  if (!is_matrix_class(cls)) return;  // polynomial kinds are checked by their module
  int kind = v.mat->cls;
  const char* message = nullptr;
  switch (token) {
    case K_COMATRIX: if (kind != MAT_COMPLEX) message = "Not a Complex Matrix"; break;
    case K_POMATRIX: if (!MatIsPolyClass(kind)) message = "Not a Polynomial Matrix"; break;
    case K_RAMATRIX: if (!MatIsRatClass(kind)) message = "Not a Rational Matrix"; break;
    case K_COARRAY: if (kind != MAT_COMPLEX) message = "Not a Complex Array"; break;
    case K_POARRAY: if (!MatIsPolyClass(kind)) message = "Not a Polynomial Array"; break;
    case K_RAARRAY: if (!MatIsRatClass(kind)) message = "Not a Rational Array"; break;
    default: break;
  }
  if (message) warning(message, "");
}

int keyword_class(const Symbol* k) {
  // A non-keyword operand or K_UNDEF means no class was requested. A keyword naming a class
  // outside the storable range is treated the same way.
  if (k->type != CLASSNAME) return CLS_UNKNOWN;
  if (k->cls == K_UNDEF) return CLS_UNKNOWN;
  int cls = class_of_keyword(k->cls);
  return (cls >= CLS_STRING && cls <= CLS_LIST) ? cls : CLS_UNKNOWN;
}

// The value stored into a list element range is not a List.
[[noreturn]] void RefuseNonList(const Symbol* value) { execerror_symbols("Expression must be list", value); }

int integer_part(Symbol* s) {
  check_operand(s);
  if (s->cls != CLS_INTEGER) err_argument_not_integer(s);
  return s->u.i;
}

// Target of an element assignment: a List variable.
List* target_list(Symbol* l) {
  // The target must be a named VAR or UNSET symbol. An unset List target with a null list reports
  // "Not list".
  if ((l->type != VAR && l->type != UNSET) || l->name.empty()) err_symbol_not_variable(l);
  if (l->cls != CLS_LIST || l->u.list == nullptr) execerror_symbols("Not list", l);
  return l->u.list;
}

void finish_assignment(Symbol* target, Symbol* value, const OperandList& subs) {
  // An UNSET target becomes VAR here. The target itself is pushed as the value of the assignment
  // expression.
  target->type = VAR;
  target->modified = 1;
  release_all(subs);
  release_operand(value);
  push(target);
}

}  // namespace

/* list_literal n: pops n values, pushes a List of copies of them. */
void list_literal() {
  long n = (pc++)->n;
  OperandList values = pop_n(n);
  // Every element is checked before ListDef, so a bad element fails before any list is built.
  // Element k is stored at 1-based position k+1.
  for (Symbol* s : values) check_element_value(s);
  List* l = ListDef("", static_cast<int>(n));
  for (long k = 0; k < n; ++k) ListSetObject(l, static_cast<int>(k) + 1, values[k]->cls, &values[k]->u);
  release_all(values);
  push(list_symbol(l));
}

/* list_subscript n: L, n subscripts; pushes the selected sub-list. */
void list_subscript() {
  long n = (pc++)->n;
  OperandList subs = pop_n(n);
  Symbol* base = pop();
  List* l = list_of(base);
  // This runs after list_of, so a non-list base reports "Not list" before any missing-argument
  // error.
  if (n == 0) execerror_symbols("Arguments are required", base);
  check_set_all(subs);
  Positions positions;
  List* result = nullptr;
  if (n == 1) {
    Symbol* x = subs[0];
    // A single integer subscript needs a class keyword, which is the list_element form, so it is
    // refused here.
    if (x->cls == CLS_INTEGER) execerror_symbols("Second argument (type) is required", base, x);
    if (x->cls != CLS_INDEX && x->cls != CLS_ARRAY) execerror_symbols("Argument must be index or array", base, x);
    result = ListGetSubElements(l, positions.from(x));
  } else {
    // Each subscript gives a position vector for one nesting level. Positions owns the vectors it
    // converted until this function returns.
    std::vector<Matrix*> indexes;
    for (Symbol* x : subs) {
      if (!is_position_operand(x)) err_argument_not_position(base, x);
      indexes.push_back(positions.from(x));
    }
    result = ListGetDeepSubElement2(l, static_cast<int>(n), indexes.data());
  }
  release_all(subs);
  release_operand(base);
  push(list_symbol(result));
}

/* list_element n: L, n positions, a class keyword; pushes the element. */
void list_element() {
  long n = (pc++)->n;
  // The class keyword was pushed last, so it is popped first, before the positions and the base.
  Symbol* keyword = pop();
  OperandList subs = pop_n(n);
  Symbol* base = pop();
  List* l = list_of(base);
  if (n == 0) execerror_symbols("Argument is required", base);
  std::vector<int> path;
  for (Symbol* x : subs) path.push_back(integer_part(x));
  int requested = keyword_class(keyword);
  int depth = static_cast<int>(n);
  SymbolValue v = ListGetDeepElement2(l, depth, path.data(), requested);
  int actual = ListGetDeepClass2(l, depth, path.data());
  warn_element_kind(keyword->cls, actual, v);
  // The result takes the keyword's class when one was given, and otherwise the element's actual
  // class.
  int cls = requested == CLS_UNKNOWN ? actual : requested;
  release_all(subs);
  release_operand(base);
  push(install("", cls, v));
}

/* list_range n: L, n range parts (0 for L(:)); pushes the selected sub-list. */
void list_range() {
  long n = (pc++)->n;
  OperandList parts = pop_n(n);
  Symbol* base = pop();
  List* l = list_of(base);
  // All parts are already off the stack, so the error leaves no operand behind.
  if (n > 3) execerror_symbols("Incorrect range of list", base);
  std::vector<int> p;
  for (Symbol* x : parts) p.push_back(integer_part(x));
  List* result = nullptr;
  switch (n) {
    case 0: result = ListDup(l); break;
    // One part means from p[0] to the end with step 1.
    case 1: result = ListGetSubElements2(l, p[0], l->length, 1); break;
    // Two parts step by +1 or -1 by direction. For example, L(5:2) selects 5, 4, 3, 2.
    case 2: result = ListGetSubElements2(l, p[0], p[1], p[0] <= p[1] ? 1 : -1); break;
    default: result = ListGetSubElements2(l, p[0], p[1], p[2]); break;
  }
  release_all(parts);
  release_operand(base);
  push(list_symbol(result));
}

/* assign_list n: L, n subscripts, value; stores into L and pushes L. */
void assign_list() {
  long n = (pc++)->n;
  Symbol* value = pop();
  OperandList subs = pop_n(n);
  Symbol* target = pop();
  if (n == 0) execerror_symbols("Argument are required", target);
  check_set_all(subs);
  check_element_value(value);
  List* l = target_list(target);
  Positions positions;
  bool all_integers = true;
  // Only the multi-subscript path uses this. All-integer subscripts form a nested element path,
  // while any non-integer switches to position vectors.
  for (Symbol* x : subs) all_integers = all_integers && x->cls == CLS_INTEGER;
  if (n == 1) {
    Symbol* x = subs[0];
    if (x->cls == CLS_INTEGER) {
      ListSetObject(l, x->u.i, value->cls, &value->u);
    } else if (x->cls == CLS_INDEX || x->cls == CLS_ARRAY) {
      // A position-vector target needs a List value. A single integer target takes any storable
      // value.
      if (value->cls != CLS_LIST) RefuseNonList(value);
      ListSetSubElements(l, positions.from(x), value->u.list);
    } else {
      err_argument_not_integer_or_index(target, x);
    }
  } else if (all_integers) {
    std::vector<int> path;
    for (Symbol* x : subs) path.push_back(x->u.i);
    ListSetDeepObject2(l, static_cast<int>(n), path.data(), value->cls, &value->u);
  } else {
    std::vector<Matrix*> indexes;
    for (Symbol* x : subs) {
      if (!is_position_operand(x)) err_argument_not_position(target, x);
      indexes.push_back(positions.from(x));
    }
    if (value->cls != CLS_LIST) RefuseNonList(value);
    ListSetDeepSubElement2(l, static_cast<int>(n), indexes.data(), value->u.list);
  }
  finish_assignment(target, value, subs);
}

/* assign_list_range n: L, n range parts (0 for L(:)), value; pushes L. */
void assign_list_range() {
  long n = (pc++)->n;
  Symbol* value = pop();
  OperandList parts = pop_n(n);
  Symbol* target = pop();
  // Only the set checks run here, not check_element_value. The value must be a List for every
  // range form.
  check_operand(value);
  List* l = target_list(target);
  if (n > 3) execerror_symbols("Incorrect range of list", target);
  std::vector<int> p;
  for (Symbol* x : parts) p.push_back(integer_part(x));
  if (value->cls != CLS_LIST) RefuseNonList(value);
  List* src = value->u.list;
  switch (n) {
    // Zero parts cover the whole list, positions 1 to length with step 1.
    case 0: ListSetSubElements2(l, 1, l->length, 1, src); break;
    // A single part goes to ListPut at p[0], not to the range setter.
    case 1: ListPut(l, p[0], src); break;
    case 2: ListSetSubElements2(l, p[0], p[1], p[0] <= p[1] ? 1 : -1, src); break;
    default: ListSetSubElements2(l, p[0], p[1], p[2], src); break;
  }
  finish_assignment(target, value, parts);
}

/* assign_multiple n: n variables, a List value; assigns element k to variable k. */
void assign_multiple() {
  long n = (pc++)->n;
  Symbol* value = pop();
  OperandList targets = pop_n(n);
  if (value->type == UNDEF) err_undefined_variable(value);
  if (value->type == UNSET) err_used_before_set(value);
  if (value->cls != CLS_LIST || value->u.list == nullptr) execerror_symbols("Not list", value);
  // Fewer variables than elements is allowed, and the extra elements are ignored. For example, {a,
  // b} = {1, 2, 3} sets a to 1 and b to 2.
  if (n > value->u.list->length) execerror_symbols("Too many variables in list", value);
  for (Symbol* x : targets)
    if (x->name.empty()) execerror_symbols("Assignment to nonvariable in list", x);
  // The copy is taken before the value is released, so the elements read below do not depend on
  // the popped operand.
  List* copy = ListDup(value->u.list);
  release_operand(value);
  // The copy is the result; on the stack below the element assignments, their
  // sweeps spare it.
  push(list_symbol(copy));
  for (long k = 0; k < n; ++k) {
    int cls = ListGetClass(copy, static_cast<int>(k) + 1);
    SymbolValue v = ListGetElement(copy, static_cast<int>(k) + 1, cls);
    // Each element is pushed as a fresh symbol with its target on top, which is the stack layout
    // assign() takes. The symbol assign() pushes is dropped by pop(), leaving the copy as the
    // result.
    push(install("", cls, v));
    push(targets[static_cast<size_t>(k)]);
    assign();
    pop();
  }
}

// ---- operator cells -------------------------------------------------------------------------

namespace {

Symbol* list_add(Symbol* a, Symbol* b) { return list_symbol(ListAdd(a->u.list, b->u.list)); }
Symbol* list_mul(Symbol* a, Symbol* b) {
  // The list can be on either side. The other operand's integer is always passed as the second
  // argument.
  if (a->cls == CLS_LIST) return list_symbol(ListMul(a->u.list, b->u.i));
  return list_symbol(ListMul(b->u.list, a->u.i));
}
// Whole-list equality gives an integer symbol. The elementwise forms below give arrays.
Symbol* list_eq(Symbol* a, Symbol* b) { return new_int(ListIsEqual(a->u.list, b->u.list)); }
Symbol* list_ne(Symbol* a, Symbol* b) { return new_int(ListIsNotEqual(a->u.list, b->u.list)); }

// The operator seen from the list's side when the list stands on the right.
const char* mirrored(const char* op) {
  // Swaps the direction so the list can always come first. For example, 3 < L is evaluated as L >
  // 3, and symmetric operators are unchanged.
  if (std::strcmp(op, ">") == 0) return "<";
  if (std::strcmp(op, "<") == 0) return ">";
  if (std::strcmp(op, ">=") == 0) return "<=";
  if (std::strcmp(op, "<=") == 0) return ">=";
  return op;
}

// The template parameter is the address of a pointer constant, so each operator gets its own plain
// function that fits a BinaryCase cell.
template <const char* const* Op>
Symbol* list_compare(Symbol* a, Symbol* b) {
  const char* op = *Op;
  if (a->cls == CLS_LIST && b->cls == CLS_LIST) return array_symbol(ListCompareElem(a->u.list, b->u.list, op));
  if (a->cls == CLS_LIST) return array_symbol(ListCompareElem2(a->u.list, b->cls, b->u, op));
  // Reached only when the right operand is the list, since both-list and left-list cases returned
  // above.
  return array_symbol(ListCompareElem2(b->u.list, a->cls, a->u, mirrored(op)));
}

int keyword_code(const Symbol* k) {
  // Unlike keyword_class, this does not check for CLASSNAME and does not limit the class range.
  if (k->cls == K_UNDEF) return CLS_UNKNOWN;
  return class_of_keyword(k->cls);
}
Symbol* list_class_eq(Symbol* a, Symbol* b) {
  // The operand that is not a class keyword is taken as the list, so the keyword may stand on
  // either side.
  bool left = a->type != CLASSNAME;
  return array_symbol(ListClassEqual((left ? a : b)->u.list, keyword_code(left ? b : a)));
}
Symbol* list_class_ne(Symbol* a, Symbol* b) {
  bool left = a->type != CLASSNAME;
  return array_symbol(ListClassNotEqual((left ? a : b)->u.list, keyword_code(left ? b : a)));
}
Symbol* list_not(Symbol* a) { return array_symbol(ListNotElem(a->u.list)); }

constexpr const char* kEq = "==";
constexpr const char* kNe = "!=";
constexpr const char* kGt = ">";
constexpr const char* kGe = ">=";
constexpr const char* kLt = "<";
constexpr const char* kLe = "<=";
constexpr const char* kAnd = "&&";
constexpr const char* kOr = "||";

constexpr int L = CLS_LIST, I = CLS_INTEGER, R = CLS_REAL;

// List with List, and List with Integer or Real on either side.
void set_elementwise(BinaryOp op, BinaryCase f) {
  // Fills five cells: List with List, List with Integer or Real, and Integer or Real with List.
  // Integer or Real pairs without a list stay empty.
  for (int x : {L, I, R})
    for (int y : {L, I, R})
      if (x == L || y == L) g_binary[op].cases[x][y] = f;
}

// ---- symbol-table row and display -------------------------------------------------------------

void list_release(void* obj) { ListUndef(static_cast<List*>(obj)); }
// The copy takes the given name.
void* list_copy(const void* obj, const char* name) {
  List* l = ListDup(static_cast<const List*>(obj));
  ObjSetName(l, name);
  return l;
}
void list_set_name(void* obj, const char* name) { ObjSetName(static_cast<List*>(obj), name); }
void list_hold(void* obj) { static_cast<List*>(obj)->flag = OBJ_VAR_LIST; }
// Any size and kind arguments are ignored, and an empty list of length 0 is made.
void* list_empty(int, bool, const char* name) { return ListDef(name, 0); }

void list_display(const Symbol* s, FILE* out, bool labelled) {
  const List* l = s->u.list;
  // Unlabelled output is the save text under the symbol's name. Labelled output is "name = ...",
  // with "ans" for an unnamed symbol.
  if (!labelled) {
    fprintf(out, "%s\n", ListSaveText(l, s->name.c_str(), false).c_str());
    return;
  }
  fprintf(out, "%s = %s\n", s->name.empty() ? "ans" : s->name.c_str(), ListDisplayText(l).c_str());
}

}  // namespace

void list_class_init() {
  ListInit();
  DataFileInit();
  // The value-operations row leaves the last three hooks null.
  g_value_ops[CLS_LIST] = {list_release, list_copy, list_set_name, list_hold, list_empty, nullptr, nullptr, nullptr};
  g_display_hooks[CLS_LIST] = list_display;

  g_binary[OP_ADD].cases[L][L] = list_add;
  g_binary[OP_ADD_ELEM].cases[L][L] = list_add;
  g_binary[OP_MUL].cases[L][I] = g_binary[OP_MUL].cases[I][L] = list_mul;
  g_binary[OP_EQ].cases[L][L] = list_eq;
  g_binary[OP_NE].cases[L][L] = list_ne;
  set_elementwise(OP_GT_ELEM, list_compare<&kGt>);
  set_elementwise(OP_GE_ELEM, list_compare<&kGe>);
  set_elementwise(OP_LT_ELEM, list_compare<&kLt>);
  set_elementwise(OP_LE_ELEM, list_compare<&kLe>);
  set_elementwise(OP_EQ_ELEM, list_compare<&kEq>);
  set_elementwise(OP_NE_ELEM, list_compare<&kNe>);
  set_elementwise(OP_AND_ELEM, list_compare<&kAnd>);
  set_elementwise(OP_OR_ELEM, list_compare<&kOr>);
  // Column or row 0 is the slot operand_slot gives a class keyword operand. This lets L == keyword
  // and keyword == L reach list_class_eq.
  g_binary[OP_EQ_ELEM].cases[L][0] = g_binary[OP_EQ_ELEM].cases[0][L] = list_class_eq;
  g_binary[OP_NE_ELEM].cases[L][0] = g_binary[OP_NE_ELEM].cases[0][L] = list_class_ne;
  g_unary[OP_NOT_ELEM].cases[L] = list_not;
}
