// Declaration statements: classes for variables, prototypes for functions.
#pragma once
#include <vector>

#include "core/symbol.h"

struct DeclItem {
  Symbol* name;
  bool prototype;
  bool ellipsis;
};

enum { DECL_ORDINARY = 0, DECL_EXTERN = 1, DECL_STATIC = 2 };

void declare_items(int class_token, const std::vector<DeclItem>& items, int storage, Symbol* require_file);
// The declared empty value of a class keyword: element kind from Co/Po/Ra prefixes.
SymbolValue empty_value(int class_token, bool defined, const char* name);
