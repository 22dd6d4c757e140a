// Declares a family's variants once for every level: the declarations go
// into namespaces zel::sse2, zel::avx2 and zel::avx512, where simd/levels.h
// compiles the definitions; ZEL_DECLARE_VARIANTS adds zel::scalar, the
// reference with the same functions; ZEL_DECLARE_FAMILY adds the selected
// functions in zel itself. Used inside namespace zel, except
// ZEL_DECLARE_SUBSTRING_FAMILY, which names a whole header's family.
#ifndef ZELCH_STRINGS_SIMD_DECLARE_H
#define ZELCH_STRINGS_SIMD_DECLARE_H

#include <stdint.h>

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

// A substring search family, at file scope: a forward and a reverse scan of
// src[0..srcLen) for needle[0..needleLen), each giving the first / last
// index or -1, in namespace zel with their variants.
#define ZEL_DECLARE_SUBSTRING_FAMILY(forward, reverse)                                                \
    namespace zel {                                                                                  \
    ZEL_DECLARE_FAMILY(int32_t forward(const uint8_t* src, int32_t srcLen, const uint8_t* needle,     \
                                       int32_t needleLen);                                            \
                       int32_t reverse(const uint8_t* src, int32_t srcLen, const uint8_t* needle,     \
                                       int32_t needleLen);)                                           \
    }

#endif
