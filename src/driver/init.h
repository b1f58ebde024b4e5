// Initialisation of the class libraries and the interpreter core.
#pragma once

// Class tables, code store, symbol table with keywords, constants and builtins,
// the lexer's buffer. Runs once; start-up options must already be read.
void interpreter_init();
