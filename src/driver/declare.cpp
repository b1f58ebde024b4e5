/*
 * Turns a parsed declaration list into Symbol states. The whole list is checked for unsuitable
 * classes and duplicate names before any Symbol changes. Each item then gets either a function
 * record (prototypes) or a class and an empty value built through its class's g_value_ops row.
 * Outside a definition, and for extern inside one, the global Symbol is used. Inside a definition,
 * items become locals of the segment being built: static ones defined at once, arguments defined
 * but empty, others left UNSET.
 */
#include "driver/declare.h"
#include "driver/definitions.h"

#include <cstring>

#include "driver/definitions.h"
#include "driver/lexer.h"
#include "core/errors.h"
#include "machine/functions.h"
#include "machine/symtab.h"
#include "core/value_ops.h"
#include "grammar.tab.h"

std::string string_constant_text(const Symbol* s);

// Returns 0 for a token that names no class; callers turn that into an error. For example
// K_POARRAY gives CLS_ARRAY and K_CORATIONAL gives CLS_RATIONAL.
int class_of_keyword(int token) {
  switch (token) {
    case K_STRING: return CLS_STRING;
    case K_INTEGER: return CLS_INTEGER;
    case K_REAL: return CLS_REAL;
    case K_COMPLEX: return CLS_COMPLEX;
    case K_LIST: return CLS_LIST;
    case K_INDEX: return CLS_INDEX;
    case K_VOID: return CLS_VOID;
    case K_POLYNOMIAL: case K_COPOLYNOMIAL: return CLS_POLYNOMIAL;
    case K_RATIONAL: case K_CORATIONAL: return CLS_RATIONAL;
    case K_MATRIX: case K_COMATRIX: case K_POMATRIX: case K_RAMATRIX: return CLS_MATRIX;
    case K_ARRAY: case K_COARRAY: case K_POARRAY: case K_RAARRAY: return CLS_ARRAY;
    default: return 0;
  }
}

// Element kind of the matrix record named by a keyword: 0 real, 1 complex, 2 polynomial, 4 rational.
static int element_kind(int token) {
  switch (token) {
    case K_COMATRIX: case K_COARRAY: return 1;
    case K_POMATRIX: case K_POARRAY: return 2;
    case K_RAMATRIX: case K_RAARRAY: return 4;
    case K_COPOLYNOMIAL: case K_CORATIONAL: return 1;
    default: return 0;
  }
}

// Integer gives 0 and Real 0.0. Object classes go through their row and are held at once. Any
// other class, Void included, gets the zero-filled union.
SymbolValue empty_value(int class_token, bool defined, const char* name) {
  SymbolValue v{};
  int cls = class_of_keyword(class_token);
  if (cls == CLS_INTEGER) {
    v.i = 0;
  } else if (cls == CLS_REAL) {
    v.d = 0.0;
  } else if (is_object_class(cls)) {
    // A class whose row has no empty function, List among them when its row is unfilled, raises an
    // error instead of storing a null object.
    if (!g_value_ops[cls].empty) {
      std::string text = std::string(class_name(cls)) + " values are not available yet";
      execerror(text.c_str(), name);
    }
    v.obj = g_value_ops[cls].empty(element_kind(class_token), defined, name);
    if (g_value_ops[cls].hold) g_value_ops[cls].hold(v.obj);
  }
  return v;
}

// Inside a body the lexer gives a name that has no global value a local
// placeholder; `extern` means the global record of that name.
static Symbol* extern_global(Symbol* s) {
  // Anything but an UNDEF placeholder of the current local segment is returned unchanged.
  if (s->type != UNDEF || !in_local_segment(s)) return s;
  std::string text = s->name;
  Symbol* global = lookup_global(text.c_str());
  if (!global) {
    const int was_local = install_local;
    // install_local is cleared only for this install, so the new record goes into the global
    // table.
    install_local = 0;
    global = install(text.c_str(), UNDEF, SymbolValue{});
    install_local = was_local;
  }
  release_symbol(s);
  return global;
}

void declare_items(int class_token, const std::vector<DeclItem>& items, int storage, Symbol* require_file) {
  // These checks and the duplicate scan run before any Symbol is changed, so a rejected list
  // leaves no partial declarations.
  if (defining_arguments && storage == DECL_EXTERN) execerror("'extern' is used in argument definition", "");
  if (defining_arguments && storage == DECL_STATIC) execerror("'static' is used in argument definition", "");
  int cls = class_of_keyword(class_token);
  if (cls == 0) execerror("Not suitable class", "");
  for (size_t i = 0; i < items.size(); ++i) {
    const DeclItem& item = items[i];
    if (cls == CLS_VOID && !item.prototype) execerror_symbols("Void is a class only for functions", item.name);
    for (size_t j = 0; j < i; ++j) {
      // Comparing the text as well as the pointer also catches two distinct records of one name,
      // so for example `Integer a, a` fails.
      if (items[j].name == item.name || items[j].name->name == item.name->name)
        execerror_symbols("Redeclaration variables", item.name);
    }
  }
  for (const DeclItem& item : items) {
    Symbol* s = item.name;
    if (item.prototype) {
      // A prototype conflicts only with an existing record whose known result class differs or
      // whose ellipsis differs; a result class of CLS_UNKNOWN accepts any class.
      if ((s->type == FUNCTION || s->type == PROCEDURE) && s->u.func &&
          ((s->u.func->result_class != CLS_UNKNOWN && s->u.func->result_class != cls) ||
           s->u.func->varargs != item.ellipsis))
        execerror_symbols("Redeclaration of function", s);
      if (s->type == BUILTIN_FUNC || s->type == BUILTIN_PROC) {
        // Inside a definition a builtin prototype is skipped without error.
        if (!in_definition) execerror_symbols("Builtin function is redefined", s);
        continue;
      }
      // Anonymous Symbols are exempt, since only named variables can clash with a function.
      if ((s->type == VAR || s->type == CONST || s->type == UNSET) && !s->name.empty())
        execerror_symbols("Variable was redefined as function", s);
      FuncRec* f = function_record(s, cls);
      if (require_file) f->file = string_constant_text(require_file);
      if (item.ellipsis) f->varargs = true;
      continue;
    }
    if ((s->type == FUNCTION || s->type == PROCEDURE) && !in_definition)
      execerror_symbols("User function is redefined", s);
    if ((s->type == BUILTIN_FUNC || s->type == BUILTIN_PROC) && !in_definition)
      execerror_symbols("Builtin function is redefined", s);
    const bool global = !in_definition || storage == DECL_EXTERN;
    if (global) {
      if (in_definition) s = extern_global(s);
      if (s->type == VAR || s->type == CONST || s->type == UNSET) {
        // Redeclaring a global with its own class leaves its value alone; only a different class
        // is an error.
        if (s->cls != cls) execerror_symbols("Redeclaration of variable", s);
        continue;
      }
      SymbolValue v = empty_value(class_token, true, s->name.c_str());
      s->u = v;
      s->type = VAR;
      s->cls = cls;
      continue;
    }
    // A local of the function being defined; a global of the same name is hidden by a new local.
    if (!in_local_segment(s)) {
      // A Symbol outside the local segment is a global; a new local of the same name is installed
      // in its place.
      s = install(s->name.c_str(), UNDEF, SymbolValue{});
    } else if (!defining_arguments && (s->type == VAR || s->type == UNSET) && !is_parameter(s)) {
      execerror_symbols("Redeclaration of variable", s);
    }
    if (storage == DECL_STATIC) {
      s->u = empty_value(class_token, true, s->name.c_str());
      s->type = VAR;
      s->storage = 1;
    } else if (defining_arguments) {
      s->u = empty_value(class_token, false, s->name.c_str());
      s->type = VAR;
    } else {
      s->u = empty_value(class_token, false, s->name.c_str());
      s->type = UNSET;
    }
    s->cls = cls;
  }
}
