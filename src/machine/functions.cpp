// User-function records. Calls and returns are built on these; definitions make them.
#include "machine/functions.h"

#include <cstdio>
#include <vector>

#include "core/errors.h"
#include "machine/switch_table.h"
#include "machine/symtab.h"
#include "core/value_ops.h"

FuncRec* function_record(Symbol* s, int result_class) {
  if (s->type != FUNCTION && s->type != PROCEDURE) {
    // A name the lexer made local while a body is read belongs to the global list.
    s->type = result_class == CLS_VOID ? PROCEDURE : FUNCTION;
    s->u.func = nullptr;
  }
  if (!s->u.func) s->u.func = new FuncRec;
  s->u.func->sym = s;
  s->u.func->result_class = result_class;
  s->type = result_class == CLS_VOID ? PROCEDURE : FUNCTION;
  s->cls = result_class;
  return s->u.func;
}

// The local segment first ... last leaves the local list. The newest marker
// bounds the lookups of a definition being read; when it goes, the one before it
// takes its place.
void remove_local_segment(Symbol* first, Symbol* last) {
  if (!first) return;
  if (last == END_OF_FUNCTION) {
    Symbol* marker = first->prev;
    while (marker && marker != LOCAL_TOPSYM && marker->storage != kMarkerStorage) marker = marker->prev;
    END_OF_FUNCTION = marker == LOCAL_TOPSYM ? nullptr : marker;
  }
  for (Symbol* s = first; s;) {
    Symbol* next = s->next;
    // A function parameter holds the record its declaration made (a call's
    // argument record is restored at return).
    if ((s->type == FUNCTION || s->type == PROCEDURE) && s->u.func && s->u.func->sym == s) delete s->u.func;
    remove_symbol(s);
    if (s == last) break;
    s = next;
  }
}

static void release_defaults(FuncRec* f) {
  for (FuncRec::Default& d : f->defaults) {
    if (is_object_class(d.cls) && d.u.obj && d.type != FUNCTION && d.type != PROCEDURE && g_value_ops[d.cls].release)
      g_value_ops[d.cls].release(d.u.obj);
  }
  f->defaults.clear();
}

// The old body's words are cleared (their space is not reused), its fused
// programs, switch tables, locals and defaults freed, and the record deleted.
void destroy_record(FuncRec* f) {
  if (f->code) {
    release_code(f->code, f->code_end);
    release_switch_tables(f->code, f->code_end);
  }
  release_defaults(f);
  remove_local_segment(f->locals_first, f->locals_last);
  delete f;
}

namespace {
std::vector<FuncRec*> replaced;
}

void defer_destroy_record(FuncRec* f) { replaced.push_back(f); }

void release_replaced_functions() {
  if (replaced.empty() || frame_depth() > 0) return;
  std::vector<FuncRec*> gone;
  gone.swap(replaced);
  for (FuncRec* f : gone) destroy_record(f);
}
