// The code store and the stack machine.
#pragma once
#include <cstdint>

#include "core/symbol.h"

using Inst = void (*)();

// One word of the code store: an instruction routine or an inline operand.
// The zero word is STOP.
union CodeWord {
  Inst inst;
  Symbol* sym;
  CodeWord* pos;
  intptr_t n;
  void* ptr;
};

// The instruction set: X(name, inline operand words). Every instruction routine
// is declared here once; the table below is built from the same list.
#define KIVO_INSTRUCTIONS(X)                                                                      \
  /* values and statements */                                                                      \
  X(push_symbol, 1) X(display_expression, 0) X(assign_ans, 0) X(push_s, 0) X(scalar_run, 1)         \
  /* control */                                                                                    \
  X(if_exec, 3) X(while_exec, 2) X(do_exec, 3) X(for_exec, 4) X(switch_exec, 2)                    \
  X(break_exec, 0) X(continue_exec, 0)                                                             \
  /* calls */                                                                                      \
  X(call, 2) X(return_value, 0) X(return_void, 0)                                                  \
  X(builtin_function_call, 2) X(builtin_procedure_call, 2)                                         \
  X(class_trans, 0) X(class_trans2, 0)                                                             \
  /* operators */                                                                                  \
  X(add, 0) X(add_elem, 0) X(subtract, 0) X(subtract_elem, 0) X(multiply, 0) X(multiply_elem, 0)   \
  X(divide, 0) X(divide_elem, 0) X(left_divide, 0) X(left_divide_elem, 0) X(power, 0)              \
  X(power_elem, 0) X(inverse, 0) X(inverse_elem, 0) X(transpose, 0) X(conj_transpose, 0)           \
  X(negate, 0) X(logical_not, 0) X(logical_not_elem, 0) X(gt, 0) X(ge, 0) X(lt, 0) X(le, 0)        \
  X(gt_elem, 0) X(ge_elem, 0) X(lt_elem, 0) X(le_elem, 0) X(eq, 0) X(ne, 0) X(eq_elem, 0)          \
  X(ne_elem, 0) X(and_test, 1) X(logical_and, 0) X(or_test, 1) X(logical_or, 0)                    \
  X(logical_and_elem, 0) X(logical_or_elem, 0) X(pre_increment, 0) X(pre_decrement, 0)             \
  X(post_increment, 0) X(post_decrement, 0)                                                        \
  /* literals */                                                                                   \
  X(matrix_row, 1) X(matrix_series, 1) X(matrix_rows, 1) X(list_literal, 1)                        \
  X(make_complex, 0) X(make_complex_real, 0) X(make_complex_imag, 0)                               \
  /* subscripts */                                                                                 \
  X(subscript_1, 0) X(subscript_range, 1) X(subscript_2, 0) X(subscript_range_col, 1)              \
  X(subscript_row_range, 1) X(subscript_range_range, 2) X(subscript_row_all, 0)                    \
  X(subscript_range_all, 1) X(subscript_all_col, 0) X(subscript_all_range, 1)                      \
  X(block_subscript_s_s, 0) X(block_subscript_r_s, 1) X(block_subscript_s_r, 1)                    \
  X(block_subscript_r_r, 2) X(block_subscript_s_all, 0) X(block_subscript_r_all, 1)                \
  X(block_subscript_all_s, 0) X(block_subscript_all_r, 1)                                          \
  X(poly_coefficient, 0) X(string_subscript, 0) X(string_range, 1)                                 \
  X(list_subscript, 1) X(list_element, 1) X(list_range, 1)                                         \
  /* assignment */                                                                                 \
  X(assign, 0) X(assign_1, 0) X(assign_range, 1) X(assign_2, 0) X(assign_range_col, 1)             \
  X(assign_row_range, 1) X(assign_range_range, 2) X(assign_row_all, 0) X(assign_range_all, 1)      \
  X(assign_all_col, 0) X(assign_all_range, 1)                                                      \
  X(block_assign_s_s, 0) X(block_assign_r_s, 1) X(block_assign_s_r, 1) X(block_assign_r_r, 2)      \
  X(block_assign_s_all, 0) X(block_assign_r_all, 1) X(block_assign_all_s, 0)                       \
  X(block_assign_all_r, 1)                                                                         \
  X(assign_poly_coefficient, 0) X(assign_string, 0) X(assign_string_range, 1)                      \
  X(assign_list, 1) X(assign_list_range, 1) X(assign_multiple, 1)                                  \
  /* commands */                                                                                   \
  X(exit_interpreter, 1) X(pause_execution, 1) X(list_who, 0) X(list_whos, 1) X(list_which, 1)     \
  X(list_what, 0) X(clear_symbols, 1) X(edit_values, 1) X(print_values, 1) X(read_values, 1)       \
  X(print_to_file, 1) X(read_from_file, 1) X(print_text, 0) X(read_text, 0) X(load_files, 1)       \
  X(save_values, 1) X(show_help, 1)

#define KIVO_DECLARE_INSTRUCTION(name, operands) void name();
KIVO_INSTRUCTIONS(KIVO_DECLARE_INSTRUCTION)
#undef KIVO_DECLARE_INSTRUCTION

// Operand words of the instructions that jump, counted from the word after the
// instruction. The compiler writes every position when it emits the code, so no
// instruction looks for the end of a piece of code at run time.
enum IfOperand { kIfThen, kIfElse, kIfNext };                 // condition follows
enum WhileOperand { kWhileBody, kWhileNext };                 // condition follows
enum DoOperand { kDoBody, kDoNext, kDoLoop };                 // body follows
enum ForOperand { kForBody, kForNext, kForCond, kForStep };   // init follows
enum SwitchOperand { kSwitchTable, kSwitchNext };             // condition follows
enum ShortCircuitOperand { kShortCircuitEnd };                // the closing logical_and/logical_or

struct InstructionInfo {
  const char* name;
  Inst routine;
  int operands;
};
// Looks an instruction routine up in the table (null for an operand word).
const InstructionInfo* instruction_info(Inst routine);

// Code store.
constexpr int kDefaultProgramSize = 262144;
extern CodeWord* prog;          // the store
extern CodeWord* progp;         // next free position
extern CodeWord* pc;            // program counter
extern CodeWord* progbase;      // statement-area start
extern CodeWord* saved_progbase;  // left by eval_string, restored at the next reset

void code_init(int requested_size);
// True when `words` more words fit in the store.
bool code_has_room(int words);
// Just past the store's last word.
CodeWord* code_store_end();
CodeWord* code_inst(Inst inst);
CodeWord* code_sym(Symbol* s);
CodeWord* code_int(intptr_t n);
CodeWord* code_pos(CodeWord* p);

// Value stack.
constexpr int kStackSize = 1024;
extern StackCell stack[kStackSize];
extern StackCell* stackp;
// First cell of the innermost call's own values (the bottom outside calls): the
// cells below belong to the callers, whose objects the call's marks shield.
extern StackCell* stack_floor;
void push(Symbol* s);
Symbol* pop();

// Why the machine loops are being left: a `break`, a `continue` or a return
// stops every loop of `execute` up to the construct that handles it.
enum class Unwind : uint8_t { None, Break, Continue, Return };
extern Unwind unwind;

// Code that will not run again: its words back to STOP, and the fused programs
// its `scalar_run` words own deleted with them.
void release_code(CodeWord* from, CodeWord* to);
void machine_reset();
// After a statement ran from start: its code released and the store's end back
// to the statement-area start.
void clear_statement_code(CodeWord* start);
void machine_error_reset();
void execute(CodeWord* p);

// Releases an operand the instruction popped when it is anonymous or UNDEF.
void release_operand(Symbol* s);

