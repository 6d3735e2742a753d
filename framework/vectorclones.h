#pragma once
// TUBEFORGE_VECTOR_CLONES: a per-sample routine built twice, for any x86-64 and for the x86-64-v3 level (AVX2, FMA,
// BMI2: every x86-64 processor of the last decade), the loader picking the one the machine runs by its feature
// level. The v3 build takes the three-operand instruction forms, the wider vectors and fused multiply-add: a
// product and a sum round once instead of twice, so its numbers differ from the plain build's in the last places,
// and a polynomial or a filter step waits on half as many roundings. Elsewhere (another architecture, another
// compiler) the routine is built once.

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && defined(__linux__)
#define TUBEFORGE_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define TUBEFORGE_VECTOR_CLONES
#endif
