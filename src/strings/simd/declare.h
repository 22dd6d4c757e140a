// Declares a family's variants once for every level: the declarations go
// into namespaces zel::sse2, zel::avx2 and zel::avx512, where simd/levels.h
// compiles the definitions; ZEL_DECLARE_VARIANTS adds zel::scalar, the
// reference with the same functions. Used inside namespace zel.
#ifndef ZELCH_STRINGS_SIMD_DECLARE_H
#define ZELCH_STRINGS_SIMD_DECLARE_H

#define ZEL_DECLARE_LEVELS(...)      \
    namespace sse2 {                 \
    __VA_ARGS__                      \
    }                                \
    namespace avx2 {                 \
    __VA_ARGS__                      \
    }                                \
    namespace avx512 {               \
    __VA_ARGS__                      \
    }

#define ZEL_DECLARE_VARIANTS(...) \
    namespace scalar {            \
    __VA_ARGS__                   \
    }                             \
    ZEL_DECLARE_LEVELS(__VA_ARGS__)

#endif
