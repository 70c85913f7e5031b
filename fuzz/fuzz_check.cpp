/*
 * Aborts on a failed property, naming it on stderr first.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_target.hpp"

void fuzz_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}
