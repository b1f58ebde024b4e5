/*
 * Holds the single global option set that the command line fills.
 */
#include "driver/options.h"

Options g_opt;
