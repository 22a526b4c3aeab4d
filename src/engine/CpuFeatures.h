#pragma once

// Chosen once at load; the kernels with an AVX2 form pick it by this. Plain dispatch rather
// than an ifunc: a resolver runs during relocation, before a sanitizer's runtime is up.
inline const bool cpuHasAvx2 = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
