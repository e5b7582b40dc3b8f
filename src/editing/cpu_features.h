#pragma once

namespace editing {

// Whether this processor runs the AVX2 kernels (files *_avx2.cpp, compiled for that instruction
// set through the target attribute so the rest of the program keeps the baseline).
inline bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

}  // namespace editing
