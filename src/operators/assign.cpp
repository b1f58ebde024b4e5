// Assignment of whole values to variables.
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/symtab.h"
#include "machine/value_ops.h"

void sweep_temporaries_hook();

/* assign: pops the variable, then the value; the variable takes the value and is pushed. */
void assign() {
  Symbol* var = pop();
  Symbol* value = pop();
  if (value->type == UNDEF) execerror_name("Undefined variable", value);
  if (value->type == UNSET) execerror_symbols("Variable may be used before set", value);
  if (var->type == CONST || var->type == CLASSNAME || var->type == FUNCTION || var->type == PROCEDURE ||
      var->type == BUILTIN_FUNC || var->type == BUILTIN_PROC || var->name.empty())
    execerror_symbols("Not a variable", var);
  if (var != value) {
    const bool old_object = (var->type == VAR || var->type == UNSET) && is_object_class(var->cls);
    if (value->cls == CLS_INTEGER || value->cls == CLS_REAL) {
      if (old_object) release_value(var);
      var->u = value->u;
    } else if (is_object_class(value->cls)) {
      const ValueOps& ops = g_value_ops[value->cls];
      if (value->name.empty() && value->type == VAR) {
        // A temporary's object is taken over, not copied.
        if (old_object && var->u.obj != value->u.obj) release_value(var);
        var->u = value->u;
        value->u = SymbolValue{};
        value->type = UNDEF;
      } else {
        SymbolValue copy = copy_value(value);
        if (old_object) release_value(var);
        var->u = copy;
      }
      if (ops.set_name) ops.set_name(var->u.obj, var->name.c_str());
      if (ops.hold) ops.hold(var->u.obj);
    } else {
      execerror_symbols("Not appropriate class", value);
    }
    var->cls = value->cls;
    var->type = VAR;
    release_operand(value);
  }
  sweep_temporaries_hook();
  push(var);
}
