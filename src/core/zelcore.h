// The two functions the library takes from the core library libzelcore.
// They are resolved at load time and may be interposed (LD_PRELOAD, or a
// test program that defines them), so they are always called through the
// dynamic linker and never cached.
#ifndef ZELCH_CORE_ZELCORE_H
#define ZELCH_CORE_ZELCORE_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(ZELCORE_BUILDING)
#    define ZELCORE_API __declspec(dllexport)
#  else
     // Plain declarations: the import library's thunks resolve them, and a
     // test program may define them itself instead.
#    define ZELCORE_API
#  endif
#else
#  define ZELCORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The feature mask the library asks for: the SSE4.2 string-compare
// instructions (explicit-length compares yielding an index or a mask).
#define ZELCORE_FEATURE_SSE42_STRING 0x80u

// Non-zero when the processor has every feature of the mask.
ZELCORE_API int32_t ownGetFeature(uint64_t featureMask);

// 0 and *sizeBytes = the size of the largest cache in bytes, or a non-zero
// status when no size is known (then *sizeBytes is not written).
ZELCORE_API int32_t zelGetMaxCacheSizeB(int32_t* sizeBytes);

#ifdef __cplusplus
}
#endif

#endif
