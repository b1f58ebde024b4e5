// The sweep's reach: it stops at a floor behind which no temporary lies, frees a
// dropped nesting in one go, finds the caller's temporaries again once a mark is
// taken away, and spares the temporaries an enclosing evaluation still holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "classes/list.h"
#include "classes/objtable.h"

namespace {

// A record of the shape every table class has; `child` stands for a nested
// record it owns (a list's list element), dropped when it is released.
struct Rec {
  char* name = nullptr;
  int16_t flag = OBJ_TEMPORARY;
  Rec* prev = nullptr;
  Rec* next = nullptr;
  Rec* child = nullptr;
};

struct TestTable {
  ObjTable<Rec> table;
  Rec head;
  std::vector<Rec*> owned;
  std::vector<Rec*> released;  // in release order
  TestTable() {
    head.flag = OBJ_MARK;
    table.head = table.tail = &head;
  }
  Rec* Add(int flag) {
    Rec* r = new Rec;
    owned.push_back(r);
    table.Link(r);
    r->flag = static_cast<int16_t>(flag);
    return r;
  }
  void Sweep() {
    table.Sweep([this](Rec* r) {
      table.Unlink(r);
      released.push_back(r);
      if (r->child) table.Drop(r->child);
    });
  }
  ~TestTable() {
    for (Rec* r : owned) delete r;
  }
};

std::vector<const void*> g_test_pins;
const char g_test_cells[1] = {};
const char* g_test_top = g_test_cells;  // a non-empty range: the pins are asked for
void test_pins(std::vector<const void*>& pins) { pins = g_test_pins; }

}  // namespace

TEST(SweepFloor, HeldRecordsAlreadyWalkedAreNotWalkedAgain) {
  TestTable t;
  Rec* held1 = t.Add(OBJ_VAR_LIST);
  Rec* held2 = t.Add(OBJ_VAR_LIST);
  Rec* temp = t.Add(OBJ_TEMPORARY);
  t.Sweep();
  ASSERT_EQ(t.released, std::vector<Rec*>{temp});
  EXPECT_EQ(t.table.floor, held2);
  // Behind the floor the walk does not look: a flag changed there in place is not
  // seen (no owner does that; they Drop), which shows the walk stopped.
  held1->flag = OBJ_TEMPORARY;
  Rec* later = t.Add(OBJ_TEMPORARY);
  t.Sweep();
  EXPECT_EQ(t.released, (std::vector<Rec*>{temp, later}));
  // Dropped properly, the record is in reach again.
  t.table.Drop(held1);
  EXPECT_EQ(t.table.tail, held1);
  t.Sweep();
  EXPECT_EQ(t.released, (std::vector<Rec*>{temp, later, held1}));
  EXPECT_EQ(t.table.floor, held2);
}

TEST(SweepFloor, OneSweepFreesAWholeDroppedNesting) {
  // Copies link the outer record first, so each nested record lies nearer the tail
  // than its owner: a walk toward the head passes it before the owner drops it.
  for (int depth : {1, 2, 50}) {
    TestTable t;
    Rec* var = t.Add(OBJ_VAR_LIST);
    std::vector<Rec*> chain;
    for (int k = 0; k < depth; ++k) {
      Rec* r = t.Add(OBJ_HELD_BY_LIST_LIST);
      (k == 0 ? var : chain.back())->child = r;
      chain.push_back(r);
    }
    t.Sweep();
    ASSERT_TRUE(t.released.empty());
    t.table.Drop(chain.front());  // the variable lets go of the nesting
    t.Sweep();
    EXPECT_EQ(t.released, chain) << "depth " << depth;
    EXPECT_EQ(t.table.tail, var) << "depth " << depth;
  }
}

TEST(SweepFloor, TakingAMarkAwayBringsTheCallersTemporariesBack) {
  TestTable t;
  Rec* held = t.Add(OBJ_VAR_LIST);
  Rec* callers = t.Add(OBJ_TEMPORARY);
  Rec* mark = t.table.PushMark([&] { return t.Add(OBJ_MARK); });
  Rec* inside = t.Add(OBJ_TEMPORARY);
  t.Sweep();
  ASSERT_EQ(t.released, std::vector<Rec*>{inside});
  ASSERT_EQ(t.table.floor, mark);
  t.table.UnmarkFrom(mark);
  ASSERT_TRUE(t.table.ReleaseMark(mark));
  t.Sweep();
  EXPECT_EQ(t.released, (std::vector<Rec*>{inside, callers}));
  EXPECT_EQ(t.table.floor, held);
}

TEST(SweepPins, APinnedTemporaryStaysAndIsFreedOnceLetGo) {
  ObjPinSource previous = ObjSetPinSource(ObjPinSource{test_pins, nullptr, &g_test_top});
  TestTable t;
  Rec* pinned = t.Add(OBJ_TEMPORARY);
  Rec* free1 = t.Add(OBJ_TEMPORARY);
  g_test_pins = {pinned};
  t.Sweep();
  EXPECT_EQ(t.released, std::vector<Rec*>{free1});
  Rec* free2 = t.Add(OBJ_TEMPORARY);
  t.Sweep();  // the floor did not pass the pinned record
  EXPECT_EQ(t.released, (std::vector<Rec*>{free1, free2}));
  g_test_pins.clear();
  t.Sweep();
  EXPECT_EQ(t.released, (std::vector<Rec*>{free1, free2, pinned}));
  ObjSetPinSource(previous);
}

TEST(ListSweep, ADroppedNestedListGoesWithTheNextSweepWhateverItsPlace) {
  ListInit();
  // L = {{{...{1}...}}} held by a variable, built as list literals build it.
  List* v = ListDef("L", 1);
  v->flag = OBJ_VAR_LIST;
  SymbolValue one{};
  one.i = 1;
  ListSetObject(v, 1, CLS_INTEGER, &one);
  for (int k = 0; k < 40; ++k) {
    List* wrap = ListDef("", 1);
    SymbolValue inner{};
    inner.list = v;
    ListSetObject(wrap, 1, CLS_LIST, &inner);
    ListAssign(v, wrap);  // sweeps: the old contents go
  }
  SweepTemporaries();
  std::vector<List*> nested;
  for (List* l = v; l->classes[0] == CLS_LIST;) {
    l = ListGetElementP(l, 1, CLS_LIST)->list;
    nested.push_back(l);
  }
  ASSERT_EQ(nested.size(), 40u);
  for (List* l : nested) ASSERT_NE(l->prev, nullptr);
  SymbolValue zero{};
  ListSetObject(v, 1, CLS_INTEGER, &zero);  // drops the whole nesting
  SweepTemporaries();
  for (size_t k = 0; k < nested.size(); ++k) EXPECT_EQ(nested[k]->prev, nullptr) << "level " << k + 1;
  ListUndef(v);
}
