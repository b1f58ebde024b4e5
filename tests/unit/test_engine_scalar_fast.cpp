// The inline case of the operator instructions against the operator table: for
// every Integer and Real pair it takes, the class and the bits of the value must
// be the table cell's; the pairs it leaves must be those whose cell raises an
// error (Integer division by zero) or that it does not compute at all.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "driver/init.h"
#include "core/errors.h"
#include "machine/symtab.h"
#include "operators/dispatch.h"
#include "core/scalar_fast.h"

namespace {
// Builds a scalar Symbol with the union zeroed first. Integer class truncates v to int32_t, so
// INT_MIN and INT_MAX stay exact. Every other class stores v as a double.
Symbol make(int cls, double v, int type) {
  Symbol s;
  s.cls = cls;
  s.type = type;
  s.u = SymbolValue{};
  if (cls == CLS_INTEGER) s.u.i = static_cast<int32_t>(v);
  else s.u.d = v;
  return s;
}

// Compares raw bits, so a NaN counts as equal to itself and -0.0 differs from 0.0. Plain == would
// get both of these wrong.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

TEST(EngineScalarFast, AgreesWithTheOperatorTable) {
  interpreter_init();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // INT_MAX and INT_MIN probe overflow at both ends. 65536 squared does not fit in int32.
  const double ints[] = {0, 1, -1, 7, -7, 2, INT_MAX, INT_MIN, 65536};
  const double reals[] = {0.0, -0.0, 2.5, -3.75, nan, INFINITY, 1e300};
  const BinaryOp ops[] = {OP_ADD, OP_ADD_ELEM, OP_SUB, OP_SUB_ELEM, OP_MUL, OP_DIV, OP_GT, OP_GE,
                          OP_LT,  OP_LE,       OP_EQ,  OP_NE,       OP_AND, OP_OR,  OP_POW, OP_LDIV};
  struct Operand { int cls; double v; };
  std::vector<Operand> operands;
  for (double v : ints) operands.push_back({CLS_INTEGER, v});
  for (double v : reals) operands.push_back({CLS_REAL, v});
  for (BinaryOp op : ops) {
    for (const Operand& x : operands) {
      for (const Operand& y : operands) {
        // The left operand is tried both as VAR and as CONST. The right operand is always VAR.
        for (int type : {VAR, CONST}) {
          Symbol a = make(x.cls, x.v, type), b = make(y.cls, y.v, VAR);
          int cls = 0;
          SymbolValue u{};
          const bool fast = scalar_fast::binary(op, &a, &b, &cls, &u);
          // The reference result is the operator table's cell for the two classes, and every pair
          // must have one.
          BinaryCase cell = g_binary[op].cases[a.cls][b.cls];
          ASSERT_NE(cell, nullptr);
          Symbol* r = nullptr;
          testing::internal::CaptureStderr();
          try {
            // A cell that reports an error throws KivoJump after printing, which leaves r null.
            r = cell(&a, &b);
          } catch (const KivoJump&) {
          }
          const std::string err = testing::internal::GetCapturedStderr();
          SCOPED_TRACE(testing::Message() << "op " << op << " " << x.cls << ":" << x.v << " " << y.cls << ":" << y.v);
          // A null result means the table raised. The inline case must have declined, and the only
          // error allowed is a zero division.
          if (!r) {
            EXPECT_FALSE(fast) << "the table raised: " << err;
            EXPECT_NE(err.find("Zero division"), std::string::npos);
            continue;
          }
          if (fast) {
            EXPECT_EQ(cls, r->cls);
            if (cls == CLS_INTEGER) EXPECT_EQ(u.i, r->u.i);
            else EXPECT_TRUE(same_bits(u.d, r->u.d)) << u.d << " vs " << r->u.d;
          } else {
            // Only OP_POW and OP_LDIV may be declined when the table succeeds.
            EXPECT_TRUE(op == OP_POW || op == OP_LDIV) << "left to the table without need";
          }
          release_symbol(r);
        }
      }
    }
  }
}

TEST(EngineScalarFast, LeavesUnsetUndefinedAndOtherClasses) {
  Symbol a = make(CLS_INTEGER, 3, VAR), b = make(CLS_REAL, 2.0, VAR);
  int cls;
  SymbolValue u{};
  // UNSET, UNDEF and CLASSNAME symbols are declined on either side of the operator.
  for (int type : {UNSET, UNDEF, CLASSNAME}) {
    Symbol c = make(CLS_INTEGER, 3, type);
    EXPECT_FALSE(scalar_fast::binary(OP_ADD, &c, &b, &cls, &u));
    EXPECT_FALSE(scalar_fast::binary(OP_ADD, &a, &c, &cls, &u));
  }
  // A complex operand is declined even when the other side is an Integer.
  Symbol m = make(CLS_COMPLEX, 0, VAR);
  EXPECT_FALSE(scalar_fast::binary(OP_ADD, &a, &m, &cls, &u));
}
