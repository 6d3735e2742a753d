#pragma once
// TUBEFORGE_VECTOR_CLONES: a per-sample routine built twice, for any x86-64 and for processors with AVX2, the
// loader picking the one the machine runs. The AVX2 build takes the three-operand instruction forms and the wider
// vectors; it enables no fused multiply-add, so every operation rounds as in the plain build and both give the same
// numbers to the bit. Elsewhere (another architecture, another compiler) the routine is built once.

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && defined(__linux__)
#define TUBEFORGE_VECTOR_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define TUBEFORGE_VECTOR_CLONES
#endif
