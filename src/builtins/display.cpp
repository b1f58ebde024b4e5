// Statement display and the print command's output.
#include "builtins/display.h"

#include <string>

#include "classes/datafile.h"
#include "classes/scalar.h"
#include "core/options.h"
#include "core/errors.h"
#include "core/value_ops.h"

