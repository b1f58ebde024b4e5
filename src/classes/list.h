// Lists: ordered sequences of values of any class, nested lists included.
// A list owns its elements: storing a value stores a copy, reading an element
// gives a copy. Records live in the table TOPLIST, recycled by length.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "classes/objtable.h"
#include "core/symbol.h"

// Invariants: `classes` and `elements` have `length` entries (none when the
// length is 0); every element record is owned by exactly one slot and carries
// the held flag of its class (String 2, Complex 2, Polynomial 4, Rational 3,
// matrices 3, List 3); an undefined element has class CLS_UNKNOWN (301).
struct List {
  char* name = nullptr;
  int16_t flag = OBJ_TEMPORARY;
  int32_t length = 0;
  int16_t* classes = nullptr;
  SymbolValue* elements = nullptr;  // Integer in .i, Real in .d, records in .obj
  List* prev = nullptr;
  List* next = nullptr;
};

extern ObjTable<List> ListTable;
extern List* TOPLIST;  // head sentinel: length 0, named "TOPLIST"
extern int LIST_LENGTH_MAX;

// Polynomial and Rational elements are compared through these; the polynomial
// module installs them. While missing, comparing such elements reports
// "Incorrect class".
struct ListElementHooks {
  int (*poly_equal)(const Polynomial* a, const Polynomial* b) = nullptr;
  int (*rat_equal)(const Rational* a, const Rational* b) = nullptr;
};
extern ListElementHooks g_list_element_hooks;

// ---- table ------------------------------------------------------------------
void ListInit();
void ListLink(List* l);
List* ListPoolGet(int length);
void ListPoolPut(List* l);
void ListUndef(List* l);
void ListDestroy(List* l);
void ListSweep();
void ListUnmarkFrom(List* l);
void ListUndefFrom(List* l);

// Reporter: "\n<message> in \"<name> (<n> element(s))\"[ and ...] in <function>.\n";
// with a non-empty context: "\n<context> : <message>  in <function>.\n".
void ListError(const char* function, const char* message, const List* first, const List* second, bool jump,
               const ObjContext& context = ObjContext());
[[noreturn]] void ListFail(const char* function, const char* message, const List* first = nullptr,
                           const List* second = nullptr);
[[noreturn]] void ListFail(const ObjContext& context, const char* function, const char* message,
                           const List* first = nullptr, const List* second = nullptr);
std::string ListErrorText(const char* function, const char* message, const List* first, const List* second,
                          const ObjContext& context = ObjContext());
// "%s" with the list's name, or "{...}" for an unnamed list (context texts).
std::string ListCtxName(const List* l);

// Class names used in messages: 1 "String" ... 10 "List", 263 "void Func",
// 312 "Buitin-Func", 313 "Buitin-Proc", anything else "Undefined".
const char* ListClassName(int code);

// ---- construction -------------------------------------------------------------
List* ListDef(const char* name, int n);  // n undefined elements
List* ListDefLike(const List* l);
List* ListDup(const List* l);

struct ListItem {
  int cls;
  SymbolValue value;
};
inline ListItem ListItemInt(int32_t v) { SymbolValue u{}; u.i = v; return {CLS_INTEGER, u}; }
inline ListItem ListItemReal(double v) { SymbolValue u{}; u.d = v; return {CLS_REAL, u}; }
inline ListItem ListItemObj(int cls, const void* obj) { SymbolValue u{}; u.obj = const_cast<void*>(obj); return {cls, u}; }
// An unnamed list whose element k is a copy of item k; a class outside 1 ... 10
// raises "Incorrect class" in "ListElementsDef()".
List* ListElementsDef(std::initializer_list<ListItem> items);

// ---- elements (1-based) ----------------------------------------------------------
// Store a copy of the value as element i (class 301 makes it undefined).
void ListSetObject(List* l, int i, int cls, const SymbolValue* value);
void ListSetElement(List* l, int i, int cls, SymbolValue value);
// Store the record itself (no copy) and give it its held flag.
void ListAdoptElement(List* l, int i, int cls, SymbolValue value);
// A fresh unnamed temporary copy of element i (Integer and Real by value).
// cls 301 accepts any defined element; a matrix class accepts any matrix class.
SymbolValue ListGetElement(const List* l, int i, int cls);
// The element's slot itself.
SymbolValue* ListGetElementP(List* l, int i, int cls);
int ListGetClass(const List* l, int i);
List* ListGetClasses(const List* l);  // typeof(L): the class codes as Integers
void ListAppend(List* l, int cls, const SymbolValue* value);
void ListResize(List* l, int n);  // grows only; new elements undefined
void ListElementRelease(List* l, int i);

// ---- nested access (paths of `depth` 1-based positions) -------------------------------
List* ListGetDeepListP(List* l, int depth, const int* path);
SymbolValue ListGetDeepElement2(List* l, int depth, const int* path, int cls);
void ListSetDeepObject2(List* l, int depth, const int* path, int cls, const SymbolValue* value);
int ListGetDeepClass2(List* l, int depth, const int* path);
int ListGetDeepLength2(List* l, int depth, const int* path);

// ---- ranges and index vectors ------------------------------------------------------
List* ListCut(const List* l, int from, int to);
void ListPut(List* dst, int at, const List* src);
List* ListGetSubElements(const List* l, const Matrix* index);
void ListSetSubElements(List* l, const Matrix* index, const List* src);
List* ListGetSubElements2(const List* l, int from, int to, int step);
void ListSetSubElements2(List* l, int from, int to, int step, const List* src);
List* ListGetDeepSubElement2(List* l, int depth, Matrix* const* indexes);
void ListSetDeepSubElement2(List* l, int depth, Matrix* const* indexes, const List* src);

// ---- whole lists ---------------------------------------------------------------------
void ListCopy(List* dst, const List* src);
void ListCopyAll(List* dst, const List* src);
void ListMove(List* dst, List* src);
void ListSwap(List* a, List* b);
void ListAssign(List* dst, List* src);
List* ListAdd(const List* a, const List* b);
List* ListMul(const List* l, int n);
List* ListMakeList2(int depth, const int* lengths);

// ---- comparisons (element-wise forms give a 1 x n real matrix of 0 and 1) -------------
int ListIsElemEqual(const List* a, const List* b, int i);
int ListIsEqual(const List* a, const List* b);
int ListIsNotEqual(const List* a, const List* b);
// op: "==", "!=", ">", ">=", "<", "<=", "||", "&&".
Matrix* ListCompareElem(const List* a, const List* b, const char* op);
Matrix* ListCompareElem2(const List* l, int cls, SymbolValue value, const char* op);
Matrix* ListNotElem(const List* l);
Matrix* ListClassEqual(const List* l, int code);
Matrix* ListClassNotEqual(const List* l, int code);

// ---- display ---------------------------------------------------------------------------
// "ans = {...}\n" or "<name> = {...}\n".
void ListPrint(const List* l, FILE* fp = stdout);
// The element texts of the display, "{" ... "}" (recursive).
std::string ListDisplayText(const List* l);
