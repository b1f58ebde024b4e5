// Function definitions: the parser's actions from `Func` to the closing brace.
#include "driver/definitions.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/value_ops.h"
#include "driver/codegen.h"
#include "driver/lexer.h"
#include "machine/functions.h"
#include "machine/machine.h"
#include "machine/symtab.h"

namespace {
Symbol* defining = nullptr;   // the Symbol of the function being defined
FuncRec* defining_record = nullptr;
std::vector<Symbol*> params;
Symbol* segment_before = nullptr;  // local-list tail before the definition began
}  // namespace

bool in_local_segment(const Symbol* s) {
  if (!install_local) return false;
  for (Symbol* p = local_list_tail(); p && p != LOCAL_TOPSYM && p != END_OF_FUNCTION; p = p->prev) {
    if (p == s) return true;
  }
  return false;
}

bool is_parameter(const Symbol* s) {
  for (Symbol* p : params) {
    if (p == s) return true;
  }
  return false;
}

// A redefinition takes the record away from the function's Symbol, which code
// refers to, so callers reach the new body.
static void replace_record(Symbol* s) {
  FuncRec* f = s->u.func;
  s->u.func = nullptr;
  if (frame_depth() > 0) {
    defer_destroy_record(f);
    return;
  }
  // The definition being read began after the old segment's marker.
  for (Symbol* p = f->locals_first; p; p = p->next) {
    if (p == segment_before) {
      segment_before = f->locals_first->prev;
      break;
    }
    if (p == f->locals_last) break;
  }
  destroy_record(f);
}

static void take_defaults(FuncRec* f) {
  f->defaults.clear();
  for (Symbol* s = f->locals_first; s && s != f->locals_last; s = s->next) {
    if (is_local_literal(s)) continue;
    FuncRec::Default d{s->type, s->cls, s->u};
    if (is_object_class(s->cls) && s->u.obj && g_value_ops[s->cls].copy &&
        s->type != FUNCTION && s->type != PROCEDURE) {
      d.u.obj = g_value_ops[s->cls].copy(s->u.obj, s->name.c_str());
      if (g_value_ops[s->cls].hold) g_value_ops[s->cls].hold(d.u.obj);
    }
    f->defaults.push_back(d);
  }
}

void definition_begin() {
  in_definition = 1;
  install_local = 1;
  segment_before = local_list_tail();
  params.clear();
  defining = nullptr;
  defining_record = nullptr;
}

void definition_name(Symbol* name) {
  if (name->type == BUILTIN_FUNC || name->type == BUILTIN_PROC)
    execerror_symbols("Builtin function is redefined", name);
  if (in_local_segment(name)) {
    // The lexer hid a global UNDEF record; the function's Symbol is global.
    std::string text = name->name;
    Symbol* global = lookup_global(text.c_str());
    if (!global) {
      install_local = 0;
      global = install(text.c_str(), UNDEF, SymbolValue{});
      install_local = 1;
    }
    release_symbol(name);
    name = global;
  }
  defining = name;
}

void definition_param(Symbol* name) { params.push_back(name); }

void definition_head(Symbol* class_keyword, long nparams, long ellipsis) {
  for (size_t i = 0; i < params.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (params[j]->name == params[i]->name) execerror_symbols("Redeclaration variables", params[i]);
    }
  }
  int cls = class_of_keyword(class_keyword->cls);
  if (cls == 0) execerror("Incorrect class", "");
  if (lex.input_name.empty() && !lex.reading_eval) {
    fprintf(stderr, "\nFunc %s %s(", cls == CLS_VOID ? "void" : class_name(cls), defining->name.c_str());
    for (size_t i = 0; i < params.size(); ++i) fprintf(stderr, i ? ", %s" : "%s", params[i]->name.c_str());
    fprintf(stderr, ")\n");
  }
  if ((defining->type == FUNCTION || defining->type == PROCEDURE) && defining->u.func && defining->u.func->code)
    replace_record(defining);
  FuncRec* f = function_record(defining, cls);
  f->nparams = static_cast<int>(nparams);
  f->varargs = ellipsis != 0;
  f->file = lex.input_name;
  f->code = nullptr;
  Symbol* nargs = install_int("nargs", CLS_INTEGER, 0);
  f->locals_first = nargs;
  // Parameters follow nargs in the local segment; the records the lexer made are dropped.
  for (Symbol*& p : params) {
    std::string text = p->name;
    if (p->type == UNDEF) release_symbol(p);
    p = install(text.c_str(), UNDEF, SymbolValue{});
  }
  defining_record = f;
  defining_arguments = 1;
}

void definition_end() {
  code_inst(return_void);
  if (defining_record) {
    defining_record->code = progbase;
    defining_record->code_end = progp;
    progbase = progp;
    install_local = 1;
    END_OF_FUNCTION = install("END_OF_FUNCTION", UNDEF, SymbolValue{});
    END_OF_FUNCTION->storage = kMarkerStorage;
    install_local = 0;
    // The marker is linked in the local list so the next segment starts after it.
    defining_record->locals_last = END_OF_FUNCTION;
    take_defaults(defining_record);
  }
  install_local = 0;
  in_definition = 0;
  defining_arguments = 0;
  params.clear();
  defining = nullptr;
  defining_record = nullptr;
  segment_before = nullptr;
}

void definition_abandon() {
  if (defining_record) {
    defining_record->code = nullptr;
    defining_record->locals_first = defining_record->locals_last = nullptr;
  }
  // The partial segment goes: a later definition must not meet its names.
  if (segment_before && segment_before->next) remove_local_segment(segment_before->next, local_list_tail());
  release_code(progbase, progp);
  progp = progbase;
  install_local = 0;
  in_definition = 0;
  defining_arguments = 0;
  params.clear();
  defining = nullptr;
  defining_record = nullptr;
  segment_before = nullptr;
}
