// The quick paths of the object tables: a sweep that has nothing to release, the
// call marks kept as spares, and the lock taken only under real-time control.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "classes/complex.h"
#include "classes/kxstring.h"
#include "classes/matrix.h"
#include "classes/objtable.h"
#include "system/realtime_flags.h"

namespace {

// A record of the shape every table class has, to watch a table walk by itself.
struct Rec {
  char* name = nullptr;
  int16_t flag = OBJ_TEMPORARY;
  Rec* prev = nullptr;
  Rec* next = nullptr;
};

struct TestTable {
  ObjTable<Rec> table;
  Rec head;
  std::vector<Rec*> released;  // in release order
  TestTable() {
    head.flag = OBJ_MARK;
    table.head = table.tail = &head;
  }
  Rec* Add(int flag) {
    Rec* r = new Rec;
    table.Link(r);
    r->flag = static_cast<int16_t>(flag);
    return r;
  }
  void Sweep() {
    table.Sweep([this](Rec* r) {
      table.Unlink(r);
      released.push_back(r);
    });
  }
  ~TestTable() {
    for (Rec* r = head.next; r;) {
      Rec* next = r->next;
      delete r;
      r = next;
    }
    for (Rec* r : released) delete r;
    for (Rec* r = table.spare_marks; r;) {
      Rec* next = r->next;
      delete r;
      r = next;
    }
  }
};

bool InPool(const Matrix* m) { return m->prev == nullptr; }

}  // namespace

TEST(SweepWalk, ReleasesTemporariesFromTheTailBackToTheNearestMark) {
  struct Case {
    const char* what;
    std::vector<int> flags;        // linked in this order after the head
    std::vector<int> released;     // positions, in release order
  };
  const std::vector<Case> cases = {
      {"empty table", {}, {}},
      {"tail is a mark", {OBJ_TEMPORARY, OBJ_MARK}, {}},
      {"held tail hides temporaries", {OBJ_TEMPORARY, OBJ_VAR_MATRIX, OBJ_TEMPORARY, OBJ_VAR_MATRIX}, {2, 0}},
      {"stops at a mark", {OBJ_TEMPORARY, OBJ_MARK, OBJ_TEMPORARY, OBJ_VAR_LIST, OBJ_TEMPORARY}, {4, 2}},
      {"only temporaries", {OBJ_TEMPORARY, OBJ_TEMPORARY, OBJ_TEMPORARY}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    TestTable t;
    std::vector<Rec*> recs;
    for (int flag : c.flags) recs.push_back(t.Add(flag));
    t.Sweep();
    ASSERT_EQ(t.released.size(), c.released.size()) << c.what;
    for (size_t k = 0; k < c.released.size(); ++k) EXPECT_EQ(t.released[k], recs[c.released[k]]) << c.what;
    // A second sweep finds nothing more.
    size_t before = t.released.size();
    t.Sweep();
    EXPECT_EQ(t.released.size(), before) << c.what;
  }
}

TEST(SpareMarks, AReturnedMarkIsTheNextCallsMark) {
  TestTable t;
  int made = 0;
  auto make = [&] {
    ++made;
    Rec* r = new Rec;
    t.table.Link(r);
    return r;
  };
  Rec* first = t.table.PushMark(make);
  EXPECT_EQ(first->flag, OBJ_MARK);
  EXPECT_EQ(t.table.tail, first);
  Rec* temp = t.Add(OBJ_TEMPORARY);
  t.table.UnmarkFrom(first);
  EXPECT_TRUE(t.table.ReleaseMark(first));
  EXPECT_EQ(first->prev, nullptr);
  EXPECT_EQ(t.table.tail, temp);  // what the call made stays, for the caller's sweep
  EXPECT_FALSE(t.table.ReleaseMark(first));  // not in the table any more
  Rec* second = t.table.PushMark(make);
  EXPECT_EQ(second, first);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(second->flag, OBJ_MARK);
  EXPECT_EQ(second->prev, temp);
  // Rehearsal mode hands out constructed records only.
  t.table.UnmarkFrom(second);
  ASSERT_TRUE(t.table.ReleaseMark(second));
  rt_rehearsal = true;
  Rec* third = t.table.PushMark(make);
  rt_rehearsal = false;
  EXPECT_NE(third, first);
  EXPECT_EQ(made, 2);
}

TEST(SpareMarks, ClassMarksComeBackAndTheSweepsStillStopAtThem) {
  CompInit();
  MatInit();
  kxStringInit();
  void* mark = ObjPushMark(OBJ_MATRIX);
  ASSERT_NE(mark, nullptr);
  ObjUnmarkFrom(OBJ_MATRIX, mark);
  ASSERT_TRUE(ObjReleaseMark(OBJ_MATRIX, mark));
  EXPECT_FALSE(ObjReleaseMark(OBJ_MATRIX, mark));

  Matrix* held = MatDef("held", 1, 2);
  held->flag = OBJ_VAR_MATRIX;
  Matrix* before = MatDef("", 1, 3);
  void* again = ObjPushMark(OBJ_MATRIX);
  EXPECT_EQ(again, mark);
  EXPECT_EQ(static_cast<Matrix*>(again)->flag, OBJ_MARK);
  SweepTemporaries();  // the mark is the tail: nothing goes
  EXPECT_FALSE(InPool(before));
  Matrix* inside = MatDef("", 1, 4);
  Matrix* held_inside = MatDef("", 1, 5);
  held_inside->flag = OBJ_VAR_MATRIX;
  SweepTemporaries();  // behind a held tail, up to the mark
  EXPECT_TRUE(InPool(inside));
  EXPECT_FALSE(InPool(held_inside));
  EXPECT_FALSE(InPool(before));
  ObjUnmarkFrom(OBJ_MATRIX, again);
  ASSERT_TRUE(ObjReleaseMark(OBJ_MATRIX, again));
  SweepTemporaries();
  EXPECT_TRUE(InPool(before));
  EXPECT_FALSE(InPool(held));
  MatTable.Drop(held);
  MatTable.Drop(held_inside);
  SweepTemporaries();
  EXPECT_TRUE(InPool(held));
  EXPECT_TRUE(InPool(held_inside));
}

TEST(ObjLockGuard, TakesTheMutexOnlyUnderRealTimeControl) {
  for (bool running : {false, true}) {
    rt_running = running;
    bool other_thread_got_it = false;
    {
      ObjLock lock(ObjTableMutex());
      std::thread other([&] {
        other_thread_got_it = ObjTableMutex().try_lock();
        if (other_thread_got_it) ObjTableMutex().unlock();
      });
      other.join();
    }
    rt_running = false;
    EXPECT_EQ(other_thread_got_it, !running) << "rt_running " << running;
  }
}
