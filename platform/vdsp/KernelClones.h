#pragma once
// Marks a loop over samples to be compiled for AVX-512, AVX2 and the baseline processor; the
// loader picks one. Without fused multiply-adds in them, every version gives the same values.

// A ThreadSanitizer binary crashes at start-up on functions picked per processor: there each
// kernel keeps its baseline version only.
#if defined(__SANITIZE_THREAD__)
#define DORVEL_KERNEL_CLONES
#else
#define DORVEL_KERNEL_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#endif
