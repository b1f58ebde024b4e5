// Initialisation of the value classes and of the operator tables.
#include "operators/dispatch.h"

void classes_init() { register_scalar_operators(); }

void sweep_temporaries_hook() {}
