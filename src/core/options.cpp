/*
 * The one shared Options instance; its fields start at the header's defaults.
 */
#include "core/options.h"

Options g_opt;
