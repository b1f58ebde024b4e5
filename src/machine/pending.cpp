// Instructions whose classes or commands are not built yet: each refuses to run
// with an error that names it, so compiled code never reaches a missing routine.
#include "machine/errors.h"
#include "machine/machine.h"

#define KIVO_PENDING_INSTRUCTIONS(X)                                                                  \
  X(builtin_function_call) X(builtin_procedure_call)           \
  X(class_trans) X(class_trans2) X(matrix_row) X(matrix_series) X(matrix_rows) X(list_literal)         \
  X(make_complex) X(make_complex_real) X(make_complex_imag) X(subscript_1) X(subscript_range)          \
  X(subscript_2) X(subscript_range_col) X(subscript_row_range) X(subscript_range_range)                \
  X(subscript_row_all) X(subscript_range_all) X(subscript_all_col) X(subscript_all_range)              \
  X(block_subscript_s_s) X(block_subscript_r_s) X(block_subscript_s_r) X(block_subscript_r_r)          \
  X(block_subscript_s_all) X(block_subscript_r_all) X(block_subscript_all_s) X(block_subscript_all_r)  \
  X(poly_coefficient) X(string_subscript) X(string_range) X(list_subscript) X(list_element)            \
  X(list_range) X(assign_1) X(assign_range) X(assign_2) X(assign_range_col) X(assign_row_range)        \
  X(assign_range_range) X(assign_row_all) X(assign_range_all) X(assign_all_col) X(assign_all_range)    \
  X(block_assign_s_s) X(block_assign_r_s) X(block_assign_s_r) X(block_assign_r_r)                      \
  X(block_assign_s_all) X(block_assign_r_all) X(block_assign_all_s) X(block_assign_all_r)              \
  X(assign_poly_coefficient) X(assign_string) X(assign_string_range) X(assign_list)                    \
  X(assign_list_range) X(assign_multiple) X(pause_execution) X(list_who) X(list_whos) X(list_which)     \
  X(list_what) X(clear_symbols) X(edit_values) X(print_values) X(read_values) X(print_to_file)          \
  X(read_from_file) X(print_text) X(read_text) X(load_files) X(save_values) X(show_help)

// Weak: the module that builds an instruction defines it, and that definition wins.
#define KIVO_PENDING_BODY(name) \
  __attribute__((weak)) void name() { execerror("Not available in this version", #name); }
KIVO_PENDING_INSTRUCTIONS(KIVO_PENDING_BODY)
#undef KIVO_PENDING_BODY
