// Assignment of whole values to variables.
#include "classes/complex.h"
#include "classes/matrix.h"
#include "classes/kxstring.h"
#include "classes/list.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/stack_fast.h"
#include "machine/symtab.h"
#include "core/value_ops.h"


namespace {

// Set when the assignment under way went through MatAssign, whose own sweep
// leaves nothing for assign's.
bool matrix_table_swept = false;

// MatAssign: a temporary source gives its storage to the variable's record and
// is then swept with the other temporaries, so the Symbol lets go of it.
void assign_matrix(Symbol* var, Symbol* value) {
  const bool swept = value->u.mat->flag == OBJ_TEMPORARY;
  MatAssign(var->u.mat, value->u.mat);
  matrix_table_swept = true;
  if (swept) {
    value->u = SymbolValue{};
    value->type = UNDEF;
  }
}

// The same pattern for Strings, Complex numbers and Lists: the variable keeps
// its record (and its name buffer), so a loop of assignments allocates nothing.
bool assign_in_place(Symbol* var, Symbol* value) {
  int32_t source_flag;
  switch (value->cls) {
    case CLS_STRING:
      source_flag = value->u.str->flag;
      kxStringAssign(var->u.str, value->u.str);
      break;
    case CLS_COMPLEX:
      source_flag = value->u.comp->flag;
      CompAssign(var->u.comp, value->u.comp);
      break;
    case CLS_LIST:
      source_flag = value->u.list->flag;
      ListAssign(var->u.list, value->u.list);
      break;
    default:
      return false;
  }
  if (source_flag == OBJ_TEMPORARY) {  // swept with the other temporaries
    value->u = SymbolValue{};
    value->type = UNDEF;
  }
  return true;
}

// Inside a function a variable keeps its class: a value of another class is
// converted when it widens (Integer into Real or Complex, Real into Complex, a
// matrix class into another matrix class) and refused otherwise.
bool convert_in_function(Symbol* var, Symbol* value) {
  const int to = var->cls, from = value->cls;
  if (to == from || var->type == UNDEF || to < 1 || to > 10) return false;
  if (to == CLS_REAL && from == CLS_INTEGER) {
    var->u.d = value->u.i;
  } else if (to == CLS_COMPLEX && (from == CLS_INTEGER || from == CLS_REAL)) {
    Complex* c = var->u.comp;
    c->re = from == CLS_INTEGER ? value->u.i : value->u.d;
    c->im = 0.0;
  } else if (is_matrix_class(to) && is_matrix_class(from)) {
    assign_matrix(var, value);
  } else {
    execerror_symbols("Confliction of class in assignment", var, value);
  }
  return true;
}

// The variable takes the value: a temporary's storage is taken over, anything
// else is copied; a matrix variable keeps its record (MatAssign).
void take_value(Symbol* var, Symbol* value) {
  const bool var_object = (var->type == VAR || var->type == UNSET) && is_object_class(var->cls) && var->u.obj;
  if (value->cls == CLS_INTEGER || value->cls == CLS_REAL) {
    if (var_object) release_value(var);
    var->u = value->u;
  } else if (var_object && is_matrix_class(var->cls) && is_matrix_class(value->cls)) {
    assign_matrix(var, value);
  } else if (var_object && var->cls == value->cls && assign_in_place(var, value)) {
    // the variable's own record took the value
  } else if (is_object_class(value->cls)) {
    const ValueOps& ops = g_value_ops[value->cls];
    if (value->name.empty() && value->type == VAR) {
      if (var_object && var->u.obj != value->u.obj) release_value(var);
      var->u = value->u;
      value->u = SymbolValue{};
      value->type = UNDEF;
    } else {
      SymbolValue copy = copy_value(value);
      if (var_object) release_value(var);
      var->u = copy;
    }
    if (ops.set_name) ops.set_name(var->u.obj, var->name.c_str());
    if (ops.hold) ops.hold(var->u.obj);
  } else {
    execerror_symbols("Assignment non-variable", value);
  }
  var->cls = value->cls;
}

}  // namespace

/* assign: pops the variable, then the value; the variable takes the value and is pushed.
   The temporaries of the statement are swept afterwards. */
void assign() {
  Symbol* var = pop_fast();
  Symbol* value = pop_fast();
  if (value->type == UNDEF) err_undefined_variable(value);
  if (value->type == UNSET) err_used_before_set(value);
  if (value->type != VAR && value->type != CONST) execerror_symbols("Not suitable class", value);
  if ((var->type != UNDEF && var->type != VAR && var->type != UNSET) || var->name.empty())
    execerror_symbols("Assignment to nonvariable", var);
  matrix_table_swept = false;
  if (var != value) {
    if (g_call_depth == 0 || !convert_in_function(var, value)) take_value(var, value);
    release_operand_fast(value);
  }
  var->type = VAR;
  var->modified = 1;
  if (!matrix_table_swept) SweepTemporaries();
  push_fast(var);
}
