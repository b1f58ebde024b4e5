// What repeated evaluations and redefinitions leave behind: a string evaluated
// in a loop gives back the Symbols and switch tables its code made, and a
// redefined function gives back its old locals, so none of them grows with the
// number of repetitions.
#include <gtest/gtest.h>

#include <string>

#include "driver/init.h"
#include "core/errors.h"
#include "machine/machine.h"
#include "machine/switch_table.h"
#include "machine/symtab.h"
#include "driver/eval.h"

namespace {
size_t list_length(const Symbol* head) {
  size_t n = 0;
  for (const Symbol* s = head->next; s; s = s->next) ++n;
  return n;
}

struct Counts {
  size_t globals, locals, switches;
  bool operator==(const Counts&) const = default;
};

Counts counts() { return {list_length(TOPSYM), list_length(LOCAL_TOPSYM), switch_tables_held()}; }

// One statement of the run loop.
void run(const std::string& text) {
  Symbol* r = nullptr;
  ASSERT_NO_THROW(r = eval_string(text.c_str())) << text;
  release_symbol(r);
  machine_reset();
}

std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.globals << " global Symbols, " << c.locals << " local Symbols, " << c.switches
             << " switch tables";
}
}  // namespace

TEST(CallsLeftovers, RepeatedWorkLeavesNothingBehind) {
  interpreter_init();
  // Each text is run once to warm up, then with n and with 4n repetitions: the
  // counts after both runs must agree. The loops run inside a call, where no
  // loop end releases anything for them.
  struct Case {
    const char* what;
    const char* setup;
    const char* repeat;  // %d: the number of repetitions
  };
  const Case cases[] = {
      {"evaluations of loops and switches",
       "Func Integer spin(n) Integer n; { Integer i; for (i = 0; i < n; i++) {"
       " eval(\"for (k = 0; k < 2; k++) { y = k + 0.5; }\");"
       " eval(\"j = 3; while (j > 0) { j--; }\");"
       " eval(\"do { q = 1.5; } while (0);\");"
       " eval(\"switch (i - 2 * (i / 2)) { case 1: z = 2; default: z = 3; }\"); }"
       " return 0; }",
       "spin(%d);"},
      {"redefinitions of functions with locals and switches",
       "Integer victim(); Func Integer redefine(n) Integer n; { Integer i; for (i = 0; i < n; i++) {"
       " eval(\"Func Integer victim(k) Integer k; { String s; Matrix m; s = \\\"t\\\"; m = [1, 2];"
       " switch (k) { case 1: return 1; default: return 2; } }\");"
       " victim(i); } return 0; }",
       "redefine(%d);"},
      {"switches at the top level of an evaluation",
       "",
       "for (i = 0; i < %d; i++) { switch (i) { case 1: w = 1; } eval(\"switch (1) { default: w = 2; }\"); }"},
  };
  for (const Case& c : cases) {
    if (*c.setup) run(c.setup);
    char text[600];
    snprintf(text, sizeof text, c.repeat, 3);
    run(text);
    snprintf(text, sizeof text, c.repeat, 25);
    run(text);
    const Counts after_few = counts();
    snprintf(text, sizeof text, c.repeat, 100);
    run(text);
    EXPECT_EQ(after_few, counts()) << c.what;
  }
}
