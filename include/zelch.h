/*
 * zelch: string-manipulation primitives with a plain C interface.
 *
 * Every function works on caller memory: counted byte strings are a pointer
 * and a signed 32-bit length, results are written through caller pointers,
 * and every outcome is reported as a ZelResult (0 success, negative error,
 * positive warning). The library never allocates and keeps no state.
 */
#ifndef ZELCH_H
#define ZELCH_H

#include <stdint.h>

#if defined(ZELCH_STATIC)
#  define ZELCH_API
#elif defined(_WIN32)
#  if defined(ZELCH_BUILDING)
#    define ZELCH_API __declspec(dllexport)
#  else
#    define ZELCH_API __declspec(dllimport)
#  endif
#else
#  define ZELCH_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZelResult;

enum {
    zelOk = 0,
    zelWrnSpansTruncated = 12,
    zelWrnSplitIncomplete = 26,
    zelWrnPartTruncated = 27,
    zelErrSize = -6,
    zelErrBadArg = -7,
    zelErrNullPtr = -8,
    zelErrLength = -119,
    zelErrRegExpEscape = -183,
    zelErrRegExpBracket = -184,
    zelErrRegExpBackRef = -185,
    zelErrRegExpStructure = -186,
    zelErrRegExpQuantifier = -187,
    zelErrRegExpNotInit = -189,
    zelErrRegExpOption = -190
};

typedef struct ZelVersionInfo {
    int32_t versionMajor;
    int32_t versionMinor;
    int32_t versionUpdate;
    int32_t revision;
    char cpuCode[4];
    const char* libraryName;
    const char* versionText;
    const char* buildDate;
} ZelVersionInfo;

/* One match record: (NULL, -1) for a group that did not take part. */
typedef struct ZelMatchSpan {
    const uint8_t* data;
    int32_t length;
} ZelMatchSpan;

/* Option letters of zelsRegExpInit and the bits they set. */
#define ZELCH_OPT_DOTALL     1  /* "s" */
#define ZELCH_OPT_MULTILINE  2  /* "m" */
#define ZELCH_OPT_CASELESS   4  /* "i" */
#define ZELCH_OPT_EXTENDED   8  /* "x" */
#define ZELCH_OPT_GLOBAL     16 /* "g" */

/* Opaque objects built in caller memory, sized by their size queries. */
typedef struct ZelRegexProgram ZelRegexProgram;
typedef struct ZelReplaceTemplate ZelReplaceTemplate;

/* Version */
ZELCH_API const ZelVersionInfo* zelchGetLibVersion(void);

/* Search */
ZELCH_API ZelResult zelsFind_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                int32_t needleLen, int32_t* outIndex);
ZELCH_API ZelResult zelsFindRev_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                   int32_t needleLen, int32_t* outIndex);
ZELCH_API ZelResult zelsFind_Z_8u(const uint8_t* srcZ, const uint8_t* needleZ, int32_t* outIndex);
ZELCH_API ZelResult zelsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex);
ZELCH_API ZelResult zelsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex);
ZELCH_API ZelResult zelsFindC_Z_8u(const uint8_t* srcZ, uint8_t ch, int32_t* outIndex);
ZELCH_API ZelResult zelsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                    int32_t setLen, int32_t* outIndex);
ZELCH_API ZelResult zelsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                       int32_t setLen, int32_t* outIndex);

/* Comparison: the result is the difference of the first differing bytes. */
ZELCH_API ZelResult zelsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                   int32_t* outResult);
ZELCH_API ZelResult zelsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2,
                                                  int32_t len, int32_t* outResult);
ZELCH_API ZelResult zelsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                 int32_t* outResult);

/* Editing and joining */
ZELCH_API ZelResult zelsInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert,
                                  int32_t insertLen, uint8_t* dst, int32_t startIndex);
ZELCH_API ZelResult zelsInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst,
                                    int32_t* srcDstLen, int32_t startIndex);
ZELCH_API ZelResult zelsRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst,
                                  int32_t startIndex, int32_t removeLen);
ZELCH_API ZelResult zelsRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t startIndex,
                                    int32_t removeLen);
ZELCH_API ZelResult zelsConcat_8u(const uint8_t* src1, int32_t src1Len, const uint8_t* src2,
                                  int32_t src2Len, uint8_t* dst);
ZELCH_API ZelResult zelsConcat_8u_D2L(const uint8_t* const* srcList, const int32_t* srcLenList,
                                      int32_t numSrc, uint8_t* dst);
ZELCH_API ZelResult zelsConcatC_8u_D2L(const uint8_t* const* srcList, const int32_t* srcLenList,
                                       int32_t numSrc, uint8_t delim, uint8_t* dst);
ZELCH_API ZelResult zelsSplitC_8u_D2L(const uint8_t* src, int32_t srcLen, uint8_t delim,
                                      uint8_t** dstList, int32_t* dstLenList, int32_t* numDst);
ZELCH_API ZelResult zelsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal,
                                    uint8_t newVal);

/* Trimming */
ZELCH_API ZelResult zelsTrimC_8u(const uint8_t* src, int32_t srcLen, uint8_t ch, uint8_t* dst,
                                 int32_t* outDstLen);
ZELCH_API ZelResult zelsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch);
ZELCH_API ZelResult zelsTrimCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet,
                                    int32_t trimSetLen, uint8_t* dst, int32_t* outDstLen);
ZELCH_API ZelResult zelsTrimStartCAny_8u(const uint8_t* src, int32_t srcLen,
                                         const uint8_t* trimSet, int32_t trimSetLen, uint8_t* dst,
                                         int32_t* outDstLen);
ZELCH_API ZelResult zelsTrimEndCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet,
                                       int32_t trimSetLen, uint8_t* dst, int32_t* outDstLen);

/* Latin case conversion (the 26 letters only) */
ZELCH_API ZelResult zelsUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
ZELCH_API ZelResult zelsLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
ZELCH_API ZelResult zelsUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len);
ZELCH_API ZelResult zelsLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len);

/* Hashing */
ZELCH_API ZelResult zelsHash_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHash_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash);

/* UTF-8 / UTF-16 conversion, streaming: the in/out lengths return what was
 * consumed and written, so a caller can resume where a call stopped. */
ZELCH_API ZelResult zelsConvertUTF_8u16u(const uint8_t* src, int32_t* inOutSrcLen, uint16_t* dst,
                                         int32_t* inOutDstLen, int32_t byteSwap);
ZELCH_API ZelResult zelsConvertUTF_16u8u(const uint16_t* src, int32_t* inOutSrcLen, uint8_t* dst,
                                         int32_t* inOutDstLen, int32_t byteSwap);

/* Regular expressions */
ZELCH_API ZelResult zelsRegExpGetSize(const char* pattern, int32_t* outSize);
ZELCH_API ZelResult zelsRegExpInit(const char* pattern, const char* options,
                                   ZelRegexProgram* program, int32_t* errOffset);
ZELCH_API ZelResult zelsRegExpSetMatchLimit(int32_t limit, ZelRegexProgram* program);
ZELCH_API ZelResult zelsRegExpSetFormat(int32_t format, ZelRegexProgram* program);
ZELCH_API ZelResult zelsRegExpFind_8u(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program,
                                      ZelMatchSpan* spans, int32_t* numSpans);
ZELCH_API ZelResult zelsRegExpReplaceGetSize(const char* templateText, int32_t* outSize);
ZELCH_API ZelResult zelsRegExpReplaceInit(const char* templateText, ZelReplaceTemplate* tmpl);
ZELCH_API ZelResult zelsRegExpReplace_8u(const uint8_t* src, int32_t* pSrcLen, uint8_t* dst,
                                         int32_t* pDstLen, ZelMatchSpan* spans, int32_t* numSpans,
                                         ZelRegexProgram* program, ZelReplaceTemplate* tmpl);

#ifdef __cplusplus
}
#endif

#endif /* ZELCH_H */
