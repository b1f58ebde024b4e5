/*
 * Driver hooks start null, until the driver sets them at start-up.
 */
#include "machine/scripts.h"

std::string (*g_find_script)(const std::string& name, const std::string& hint, const char* extension) = nullptr;
void (*g_run_file_inline)(const std::string& path) = nullptr;
Symbol* (*g_eval_string)(const char* text) = nullptr;
