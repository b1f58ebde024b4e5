/*
 * Packs matrix records into a new List, in the order given, each as a value of one class.
 */
#include "builtins/bi_common.h"

#include "classes/list.h"

List* bi_matrix_list(std::initializer_list<Matrix*> parts, int cls) {
  List* l = ListDef("", static_cast<int>(parts.size()));
  // List positions count from 1, so the first part becomes element 1.
  int i = 1;
  for (Matrix* m : parts) {
    SymbolValue v{};
    v.mat = m;
    ListSetObject(l, i++, cls, &v);
    MatUndef(m);
  }
  return l;
}
