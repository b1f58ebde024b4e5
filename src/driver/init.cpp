#include "driver/init.h"

#include <cstdio>

#include "driver/keywords.h"
#include "driver/lexer.h"
#include "driver/options.h"
#include "machine/machine.h"
#include "machine/symtab.h"

void classes_init();
void builtins_install();

void interpreter_init() {
  static bool done = false;
  if (done) return;
  done = true;
  install_constants_epsilon();
  if (g_opt.verbose) fputs("Class Library Initialization ...\n", stderr);
  classes_init();
  if (g_opt.verbose) fputs("Interpreter Initialization ...\n", stderr);
  code_init(g_opt.program_size);
  symtab_init();
  install_keywords();
  install_constants();
  builtins_install();
  lexer_empty_buffer();
}
