// List builtins: makelist, appendlist, typeof. The builtins that return
// several results as a List live with their families (size, sort, maximum,
// lu, qr, ...).
#include <vector>

#include "builtins/bi_common.h"
#include "classes/list.h"

namespace {
// A value that a list can hold: a variable or constant of a class 1 ... 10
// (function names and undefined values are not).
bool storable(const Symbol* s) {
  int c = bi_class(s);
  if (c < CLS_STRING || c > CLS_LIST) return false;
  return c == CLS_INTEGER || c == CLS_REAL || s->u.obj != nullptr;
}

// Integer arguments from `first` on, or false when one is not an Integer.
bool integers(int n, StackCell* a, int first, std::vector<int>* out) {
  for (int k = first; k < n; ++k) {
    if (!bi_is_int(a[k].sym)) return false;
    out->push_back(a[k].sym->u.i);
  }
  return true;
}
}  // namespace

// makelist(n1, ..., nk): nested lists of depth k, n1 elements at the outer
// level, Integer zeros innermost. Every count must be >= 0 and those after
// the first > 0. With no count at all the depth is 0, which the list module
// reports ("Depth must be positive").
int bi_makelist(int n, StackCell* a, StackCell* r) {
  std::vector<int> lengths;
  if (!integers(n, a, 0, &lengths)) return -1;
  for (size_t k = 0; k < lengths.size(); ++k)
    if (lengths[k] < 0 || (k > 0 && lengths[k] == 0)) return -1;
  return bi_put_list(r, ListMakeList2(n, lengths.data()));
}

// appendlist(L, x): L's own list grows by a copy of x; the result is a copy of
// the grown list. Appending a list to itself appends its value before the
// call (the list does not contain its own new, still empty, last slot).
int bi_appendlist(int n, StackCell* a, StackCell* r) {
  if (n != 2 || !bi_is_list(a[0].sym) || !storable(a[1].sym)) return -1;
  List* l = a[0].sym->u.list;
  Symbol* x = a[1].sym;
  if (x->cls == CLS_LIST && x->u.list == l) {
    SymbolValue before{};
    before.list = ListDup(l);
    ListAppend(l, CLS_LIST, &before);
    ListUndef(before.list);
  } else {
    ListAppend(l, x->cls, &x->u);
  }
  a[0].sym->modified = 1;  // changed in place, as an element assignment would (-checkarg)
  return bi_put_list(r, ListDup(l));
}

// typeof(L): the List of its element class codes (301 for undefined ones);
// typeof(L, i, j, ...): the Integer class code of the nested element at that
// path.
int bi_typeof(int n, StackCell* a, StackCell* r) {
  if (n < 1 || !bi_is_list(a[0].sym)) return -1;
  List* l = a[0].sym->u.list;
  if (n == 1) return bi_put_list(r, ListGetClasses(l));
  std::vector<int> path;
  if (!integers(n, a, 1, &path)) return -1;
  if (path.size() == 1) return bi_put_int(r, ListGetClass(l, path[0]));
  return bi_put_int(r, ListGetDeepClass2(l, static_cast<int>(path.size()), path.data()));
}
