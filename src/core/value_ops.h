// Per-class operations on the objects that Symbols refer to. Each class module
// fills its row at initialisation; the symbol table and the machine only go
// through this table, so they need not know the record layouts.
#pragma once
#include "core/symbol.h"

struct ValueOps {
  void (*release)(void* obj);                       // drop the object (the class's Undef)
  void* (*copy)(const void* obj, const char* name); // a fresh temporary copy carrying the name
  void (*set_name)(void* obj, const char* name);    // rename the object
  void (*hold)(void* obj);                           // set the held flag of a variable's value
  void* (*empty)(int element_kind, bool defined, const char* name); // declared empty value
  void* (*from_text)(const char* text);              // String: a record holding the text
  const char* (*text)(const void* obj);              // String: its text
  void (*parts)(const void* obj, double* re, double* im);  // Complex: its parts
};

// Indexed by class code 1 ... 10; rows of classes not built in are null.
extern ValueOps g_value_ops[11];

inline bool is_object_class(int cls) {
  return cls == CLS_STRING || (cls >= CLS_COMPLEX && cls <= CLS_LIST);
}
