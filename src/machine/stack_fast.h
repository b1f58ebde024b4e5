// Inline forms of the value-stack operations for the instruction bodies that run
// once per operator or operand. push() and pop() stay the checked reference: at
// the stack's limits these hand over to them, so overflow and underflow end the
// run exactly as before.
#pragma once
#include "machine/machine.h"
#include "machine/symtab.h"

inline Symbol* pop_fast() { return stackp > stack ? (--stackp)->sym : pop(); }

inline void push_fast(Symbol* s) {
  if (stackp < stack + kStackSize)
    (stackp++)->sym = s;
  else
    push(s);
}

// release_operand: an operand that is anonymous or UNDEF goes back to the pool.
inline void release_operand_fast(Symbol* s) {
  if (s->name.empty() || s->type == UNDEF) release_symbol(s);
}
