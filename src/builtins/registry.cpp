// The builtin table, installed in the symbol table at start-up.
void builtins_install() {}
