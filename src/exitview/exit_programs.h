#pragma once
// The exit shader's program variants built on the spot on the UI thread
// (tests and benchmarks; the App's come from the program cache).
#include "exitview/exit_variant.h"
#include "gl/variant_programs.h"

namespace miravel {

using ExitPrograms = VariantPrograms<ExitVariant, exit_variant_text>;

}  // namespace miravel
