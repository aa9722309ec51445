#pragma once
// Functions with long vectorised loops are compiled twice, for the baseline
// processor and for one with 256-bit vectors, and the better one is picked
// when the program loads. Contraction into FMA stays off in both (see the
// build flags), so both give the same samples. Lambdas inside such a function
// are not cloned: hot loops belong in the marked function itself.
#define MIRAVEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
