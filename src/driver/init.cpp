/*
 * Brings up the interpreter once. It first hands the driver's services to the lower layers through
 * hook pointers. It then builds the class tables, the code store and the symbol table, and
 * installs keywords, constants and builtins into that table in that order. It ends by leaving the
 * lexer's buffer empty, so the first read starts on fresh input.
 */
#include "driver/init.h"

#include <cstdio>

#include "driver/eval.h"
#include "driver/exit.h"
#include "driver/keywords.h"
#include "driver/lexer.h"
#include "core/options.h"
#include "driver/run.h"
#include "machine/exit.h"
#include "machine/machine.h"
#include "machine/scripts.h"
#include "machine/signals.h"
#include "machine/symtab.h"

void classes_init();
void builtins_install();

namespace {
// Counts as terminal when no input name is set or the input is standard input. This differs from
// the lexer's own test, which also excludes string evaluation.
bool reading_terminal() { return lex.input_name.empty() || lex.input == stdin; }

// The services of the driver that the layers below call.
void install_driver_hooks() {
  g_find_script = find_script;
  g_run_file_inline = run_file_inline;
  g_eval_string = eval_string;
  g_exit_scripts = run_exit_scripts;
  g_reading_terminal = reading_terminal;
}
}  // namespace

void interpreter_init() {
  // Later calls return at once, so a second call never installs anything twice.
  static bool done = false;
  if (done) return;
  done = true;
  install_driver_hooks();
  install_constants_epsilon();
  if (g_opt.verbose) fputs("Class Library Initialization ...\n", stderr);
  classes_init();
  if (g_opt.verbose) fputs("Interpreter Initialization ...\n", stderr);
  code_init(g_opt.program_size);
  // The symbol table is set up before the keyword, constant and builtin installs that add entries
  // to it.
  symtab_init();
  install_keywords();
  install_constants();
  builtins_install();
  lexer_empty_buffer();
}
