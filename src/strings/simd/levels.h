// Compiles the variant section of a family file once per level. A family
// file reads: includes and the reference; then
//     #define ZEL_SIMD_FAMILY "strings/<family>.cpp"
//     #include "strings/simd/levels.h"
// then its variant section inside #if defined(ZEL_SIMD_PASS), and last the
// selection and exports. This header includes the family file again three
// times with ZEL_SIMD_PASS defined, so that only the variant section is
// compiled, in namespace zel::sse2, zel::avx2 and zel::avx512, each in its
// target region and with Vec naming the level's widest vector traits
// (simd/simd.h). The variant code is written once over Vec; a branch on
// Vec::W, or #if on ZEL_SIMD_MASKED (the masked loads only V512 has) and
// ZEL_SIMD_WIDTH (16, 32, 64) for code that only some levels can compile,
// picks what differs between levels. simd/per_level.h, included in every
// pass before the family, holds the vocabulary's templates that must be
// compiled inside the level's region.
//
// No include guard: included once by every family file.
#if !defined(ZEL_SIMD_FAMILY)
#error "define ZEL_SIMD_FAMILY before including strings/simd/levels.h"
#endif

#define ZEL_SIMD_PASS 1

namespace zel::sse2 {
using namespace zel::simd;
using Vec = simd::V128;
#define ZEL_SIMD_MASKED 0
#define ZEL_SIMD_WIDTH 16
#include "strings/simd/per_level.h"
#include ZEL_SIMD_FAMILY
} // namespace zel::sse2

ZEL_TARGET_AVX2_BEGIN
namespace zel::avx2 {
using namespace zel::simd;
using Vec = simd::V256;
#undef ZEL_SIMD_WIDTH
#define ZEL_SIMD_WIDTH 32
#include "strings/simd/per_level.h"
#include ZEL_SIMD_FAMILY
} // namespace zel::avx2
ZEL_TARGET_END

ZEL_TARGET_AVX512_BEGIN
namespace zel::avx512 {
using namespace zel::simd;
using Vec = simd::V512;
#undef ZEL_SIMD_MASKED
#define ZEL_SIMD_MASKED 1
#undef ZEL_SIMD_WIDTH
#define ZEL_SIMD_WIDTH 64
#include "strings/simd/per_level.h"
#include ZEL_SIMD_FAMILY
} // namespace zel::avx512
ZEL_TARGET_END

#undef ZEL_SIMD_PASS
#undef ZEL_SIMD_MASKED
#undef ZEL_SIMD_WIDTH
#undef ZEL_SIMD_FAMILY
