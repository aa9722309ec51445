#pragma once
// Programs for tests and benchmarks, got the way the program gets them: from
// a program cache (one without a builder thread builds here, the first time a
// program is asked for, and keeps it).
#include "gl/program_cache.h"

namespace miravel::testing {

inline const ProgramResult& program_from(ProgramCache& cache, const ProgramRequest& request) {
  return *cache.get(request, 0.0, ProgramCache::IfMissing::build_here);
}

}  // namespace miravel::testing
