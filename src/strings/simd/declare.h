// Declares a family's variants once for every level: the declarations go
// into namespaces zel::sse2, zel::avx2 and zel::avx512, where simd/levels.h
// compiles the definitions; ZEL_DECLARE_VARIANTS adds zel::scalar, the
// reference with the same functions; ZEL_DECLARE_FAMILY adds the selected
// functions in zel itself. Used inside namespace zel.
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

// The selected functions in namespace zel (they run the level's variant)
// and their variants, declared from one list.
#define ZEL_DECLARE_FAMILY(...) \
    __VA_ARGS__                 \
    ZEL_DECLARE_VARIANTS(__VA_ARGS__)

#endif
