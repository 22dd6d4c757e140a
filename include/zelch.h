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

/* The version of this header, equal to the version record of the library
 * it comes with; ZELCH_VERSION orders versions as one number
 * (major * 10000 + minor * 100 + patch, so 9.0.2 is 90002). */
#define ZELCH_VERSION_MAJOR 9
#define ZELCH_VERSION_MINOR 0
#define ZELCH_VERSION_PATCH 2
#define ZELCH_VERSION       (ZELCH_VERSION_MAJOR * 10000 + ZELCH_VERSION_MINOR * 100 + ZELCH_VERSION_PATCH)

/* A short English text for a status, for messages: constant, never NULL
 * ("unknown status" for a value that is not a ZelResult code). Defined
 * here, so it is no export of the library. */
static inline const char* zelchStatusText(ZelResult status) {
    switch (status) {
    case zelOk: return "success";
    case zelWrnSpansTruncated: return "more match records than the array holds";
    case zelWrnSplitIncomplete: return "text left over after the last part buffer";
    case zelWrnPartTruncated: return "a part was cut to its buffer's capacity";
    case zelErrSize: return "count or size below 1";
    case zelErrBadArg: return "argument outside its allowed values";
    case zelErrNullPtr: return "null pointer";
    case zelErrLength: return "negative length or range outside the string";
    case zelErrRegExpEscape: return "malformed escape in the pattern";
    case zelErrRegExpBracket: return "malformed bracket expression in the pattern";
    case zelErrRegExpBackRef: return "reference to a group that cannot exist";
    case zelErrRegExpStructure: return "malformed group structure in the pattern";
    case zelErrRegExpQuantifier: return "misplaced or malformed quantifier in the pattern";
    case zelErrRegExpNotInit: return "regular expression not compiled";
    case zelErrRegExpOption: return "unknown option letter";
    default: return "unknown status";
    }
}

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

/*
 * Common rules. Arguments are checked in classes, and the first class that
 * fails gives the status, before anything is written: null pointers
 * (zelErrNullPtr), then negative lengths and ranges outside a string
 * (zelErrLength), then counts below 1 (zelErrSize), then values
 * (zelErrBadArg and the regular-expression statuses). Only the list
 * functions, the pattern compiler and zelsRegExpReplace_8u write anything
 * on error, as their comments say. Indexes and lengths count elements
 * (bytes or 16-bit units).
 */

/* Version */

/* The library's version record: constant data, the same address on every
 * call. Never fails. */
ZELCH_API const ZelVersionInfo* zelchGetLibVersion(void);

/* Search */

/* Index of the first (zelsFind_8u) or last (zelsFindRev_8u) occurrence of
 * needle[0..needleLen) in src[0..srcLen), -1 when there is none; an empty
 * text or needle gives -1. zelErrNullPtr for src, needle or outIndex, then
 * zelErrLength for a negative srcLen or needleLen. */
ZELCH_API ZelResult zelsFind_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                int32_t needleLen, int32_t* outIndex);
ZELCH_API ZelResult zelsFindRev_8u(const uint8_t* src, int32_t srcLen, const uint8_t* needle,
                                   int32_t needleLen, int32_t* outIndex);
/* zelsFind_8u on zero-terminated strings (the terminators excluded): an
 * empty needle gives -1. zelErrNullPtr for any null pointer. */
ZELCH_API ZelResult zelsFind_Z_8u(const uint8_t* srcZ, const uint8_t* needleZ, int32_t* outIndex);
/* Index of the first (FindC) or last (FindRevC) byte equal to ch in
 * src[0..len), -1 when there is none. zelErrNullPtr for src or outIndex,
 * then zelErrLength for a negative len. */
ZELCH_API ZelResult zelsFindC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex);
ZELCH_API ZelResult zelsFindRevC_8u(const uint8_t* src, int32_t len, uint8_t ch, int32_t* outIndex);
/* zelsFindC_8u on a zero-terminated string; ch == 0 finds the terminator,
 * so the result is the string's length. zelErrNullPtr for a null pointer. */
ZELCH_API ZelResult zelsFindC_Z_8u(const uint8_t* srcZ, uint8_t ch, int32_t* outIndex);
/* Index of the first (FindCAny) or last (FindRevCAny) byte of src[0..len)
 * that equals any byte of set[0..setLen), -1 when there is none; an empty
 * set gives -1. zelErrNullPtr for src, set or outIndex (also with setLen
 * 0), then zelErrLength for a negative len or setLen. */
ZELCH_API ZelResult zelsFindCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                    int32_t setLen, int32_t* outIndex);
ZELCH_API ZelResult zelsFindRevCAny_8u(const uint8_t* src, int32_t len, const uint8_t* set,
                                       int32_t setLen, int32_t* outIndex);

/* Comparison: the result is the difference of the first differing bytes. */

/* Three-way comparison of src1[0..len) and src2[0..len): *outResult is 0
 * when they are equal, else src1[k] - src2[k] at the first differing index
 * k, as int32_t byte values (so its sign orders the strings as unsigned
 * bytes). The IgnoreCaseLatin variant folds 'A'..'Z' to 'a'..'z' first and
 * returns the difference of the folded bytes. zelErrNullPtr for any null
 * pointer, then zelErrLength for a negative len. */
ZELCH_API ZelResult zelsCompare_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                   int32_t* outResult);
ZELCH_API ZelResult zelsCompareIgnoreCaseLatin_8u(const uint8_t* src1, const uint8_t* src2,
                                                  int32_t len, int32_t* outResult);
/* *outResult is 1 when src1[0..len) and src2[0..len) are equal, else 0.
 * Same checks as zelsCompare_8u. */
ZELCH_API ZelResult zelsEqual_8u(const uint8_t* src1, const uint8_t* src2, int32_t len,
                                 int32_t* outResult);

/* Editing and joining */

/* Writes src[0..startIndex), insert[0..insertLen), then the rest of src to
 * dst, which holds srcLen + insertLen bytes and may be src itself.
 * zelErrNullPtr for src, insert or dst; then zelErrLength for a negative
 * srcLen, insertLen or startIndex, or startIndex > srcLen. */
ZELCH_API ZelResult zelsInsert_8u(const uint8_t* src, int32_t srcLen, const uint8_t* insert,
                                  int32_t insertLen, uint8_t* dst, int32_t startIndex);
/* In place: inserts insert[0..insertLen) at startIndex of srcDst, whose
 * length *srcDstLen grows by insertLen (the buffer must have the room).
 * zelErrNullPtr, then zelErrLength for a negative insertLen, *srcDstLen or
 * startIndex, startIndex > *srcDstLen, or a new length above INT32_MAX. */
ZELCH_API ZelResult zelsInsert_8u_I(const uint8_t* insert, int32_t insertLen, uint8_t* srcDst,
                                    int32_t* srcDstLen, int32_t startIndex);
/* Writes src without src[startIndex..startIndex + removeLen) to dst
 * (srcLen - removeLen bytes). zelErrNullPtr for src or dst, then
 * zelErrLength for a negative removeLen or startIndex, or a range that does
 * not lie inside src (a negative srcLen holds no range). */
ZELCH_API ZelResult zelsRemove_8u(const uint8_t* src, int32_t srcLen, uint8_t* dst,
                                  int32_t startIndex, int32_t removeLen);
/* In place: removes srcDst[startIndex..startIndex + removeLen) and lowers
 * *srcDstLen by removeLen. zelErrNullPtr, then zelErrLength for a negative
 * removeLen, *srcDstLen or startIndex, or a range outside the string. */
ZELCH_API ZelResult zelsRemove_8u_I(uint8_t* srcDst, int32_t* srcDstLen, int32_t startIndex,
                                    int32_t removeLen);
/* dst = src1[0..src1Len) followed by src2[0..src2Len). zelErrNullPtr for
 * any null pointer, then zelErrLength for a negative length. */
ZELCH_API ZelResult zelsConcat_8u(const uint8_t* src1, int32_t src1Len, const uint8_t* src2,
                                  int32_t src2Len, uint8_t* dst);
/* Joins the numSrc strings srcList[i][0..srcLenList[i]) into dst, the C
 * variant with the byte delim between neighbours. zelErrNullPtr for
 * srcList, srcLenList or dst, then zelErrSize for numSrc < 1. Elements are
 * checked as they are reached: a null element (zelErrNullPtr) or a negative
 * length (zelErrLength) stops the call with the elements before it (and
 * their delimiters) already in dst. */
ZELCH_API ZelResult zelsConcat_8u_D2L(const uint8_t* const* srcList, const int32_t* srcLenList,
                                      int32_t numSrc, uint8_t* dst);
ZELCH_API ZelResult zelsConcatC_8u_D2L(const uint8_t* const* srcList, const int32_t* srcLenList,
                                       int32_t numSrc, uint8_t delim, uint8_t* dst);
/* Splits src[0..srcLen) at each byte delim into the buffers dstList[i].
 * In: *numDst buffers, dstLenList[i] the capacity of buffer i. Out: the
 * parts written and their lengths. Empty parts count (leading delimiter,
 * two in a row); a trailing delimiter adds no empty last part; an empty
 * text gives no parts. A part longer than its buffer is cut to the capacity
 * (zelWrnPartTruncated); text left over when the buffers run out gives
 * zelWrnSplitIncomplete, which takes precedence. zelErrNullPtr for src,
 * dstList, dstLenList or numDst, zelErrLength for a negative srcLen, then
 * zelErrSize for *numDst < 1. A null buffer (zelErrNullPtr) or a negative
 * capacity (zelErrLength) met on the way leaves the parts before it
 * written and *numDst unchanged. */
ZELCH_API ZelResult zelsSplitC_8u_D2L(const uint8_t* src, int32_t srcLen, uint8_t delim,
                                      uint8_t** dstList, int32_t* dstLenList, int32_t* numDst);
/* dst[i] = (src[i] == oldVal ? newVal : src[i]) for i < len; dst may be src
 * itself (no other overlap). zelErrNullPtr, then zelErrLength for len < 0. */
ZELCH_API ZelResult zelsReplaceC_8u(const uint8_t* src, uint8_t* dst, int32_t len, uint8_t oldVal,
                                    uint8_t newVal);

/* Trimming */

/* Removes every leading and trailing byte equal to ch: the rest goes to the
 * start of dst (which may be src) and its length to *outDstLen; the _I
 * variant trims srcDst in place and updates *srcDstLen. zelErrNullPtr for a
 * null pointer, then zelErrLength for a negative length. */
ZELCH_API ZelResult zelsTrimC_8u(const uint8_t* src, int32_t srcLen, uint8_t ch, uint8_t* dst,
                                 int32_t* outDstLen);
ZELCH_API ZelResult zelsTrimC_8u_I(uint8_t* srcDst, int32_t* srcDstLen, uint8_t ch);
/* Removes the bytes found in trimSet[0..trimSetLen) from both ends
 * (TrimCAny), the start or the end of src; the rest goes to dst and its
 * length to *outDstLen. An empty set keeps everything. zelErrNullPtr for
 * src, trimSet, dst or outDstLen (the set even when empty), then
 * zelErrLength for a negative srcLen or trimSetLen. */
ZELCH_API ZelResult zelsTrimCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet,
                                    int32_t trimSetLen, uint8_t* dst, int32_t* outDstLen);
ZELCH_API ZelResult zelsTrimStartCAny_8u(const uint8_t* src, int32_t srcLen,
                                         const uint8_t* trimSet, int32_t trimSetLen, uint8_t* dst,
                                         int32_t* outDstLen);
ZELCH_API ZelResult zelsTrimEndCAny_8u(const uint8_t* src, int32_t srcLen, const uint8_t* trimSet,
                                       int32_t trimSetLen, uint8_t* dst, int32_t* outDstLen);

/* Latin case conversion (the 26 letters only) */

/* 'a'..'z' to 'A'..'Z' (Uppercase) or back (Lowercase), every other byte
 * unchanged, from src to dst or in place (_I). zelErrNullPtr for a null
 * pointer, then zelErrLength for len < 0. */
ZELCH_API ZelResult zelsUppercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
ZELCH_API ZelResult zelsLowercaseLatin_8u(const uint8_t* src, uint8_t* dst, int32_t len);
ZELCH_API ZelResult zelsUppercaseLatin_8u_I(uint8_t* srcDst, int32_t len);
ZELCH_API ZelResult zelsLowercaseLatin_8u_I(uint8_t* srcDst, int32_t len);

/* Hashing */

/* 32-bit hashes of len elements (bytes or 16-bit units), all arithmetic
 * modulo 2^32, h starting at 0 unless said otherwise:
 *   Hash:     h = (h << 1) ^ x        (only the last 32 elements matter)
 *   HashSJ2:  h = h * 31 + x
 *   HashMSCS: h = (h * 33) ^ x, from h = 5381, stopping at a zero element
 * zelErrNullPtr for src or outHash, then zelErrLength for len < 0. */
ZELCH_API ZelResult zelsHash_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHash_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashSJ2_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashSJ2_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashMSCS_8u32u(const uint8_t* src, int32_t len, uint32_t* outHash);
ZELCH_API ZelResult zelsHashMSCS_16u32u(const uint16_t* src, int32_t len, uint32_t* outHash);

/* UTF-8 / UTF-16 conversion, streaming: the in/out lengths return what was
 * consumed and written, so a caller can resume where a call stopped. */

/* In: *inOutSrcLen source units, *inOutDstLen room in dst units. Out: units
 * consumed and written. A character that does not fit ends the call before
 * any of it is consumed, so the caller resumes at src + *inOutSrcLen.
 * Content never fails: a malformed UTF-8 lead byte becomes one unit of its
 * value, and lone surrogates pass through (as their three-byte form). A
 * sequence or surrogate pair cut by the end of the input is converted as
 * malformed, not held back: split the input between characters.
 * byteSwap != 0: the UTF-16 units are byte-swapped (written swapped by
 * 8u16u, read swapped by 16u8u). zelErrNullPtr for a null pointer, then
 * zelErrLength for a negative count. */
ZELCH_API ZelResult zelsConvertUTF_8u16u(const uint8_t* src, int32_t* inOutSrcLen, uint16_t* dst,
                                         int32_t* inOutDstLen, int32_t byteSwap);
ZELCH_API ZelResult zelsConvertUTF_16u8u(const uint16_t* src, int32_t* inOutSrcLen, uint8_t* dst,
                                         int32_t* inOutDstLen, int32_t byteSwap);

/* Regular expressions */

/* Bytes of caller memory the program of the zero-terminated pattern needs:
 * ask this first, then build the program there with zelsRegExpInit.
 * zelErrNullPtr for pattern or outSize; zelErrLength for a pattern whose
 * program size would not fit in int32_t. */
ZELCH_API ZelResult zelsRegExpGetSize(const char* pattern, int32_t* outSize);
/* Compiles pattern into program (sized by zelsRegExpGetSize). options is a
 * zero-terminated string of the letters "s" (dot matches all), "m" (multi-
 * line), "i" (caseless), "x" (extended) and "g" (every match), or NULL;
 * the match limit starts at 10000 and the text format at 1 (UTF-8).
 * zelErrNullPtr for pattern, program or errOffset; zelErrLength for a
 * pattern too long to size; zelErrRegExpOption (errOffset 0) for another
 * letter; a pattern error returns zelErrRegExpEscape, ...Bracket,
 * ...BackRef, ...Structure or ...Quantifier with *errOffset its byte
 * offset. After a failure past the length check the program is not usable
 * (searches return zelErrRegExpNotInit). The program holds absolute
 * addresses, so it must not be moved or copied after compilation, and its
 * work areas are written by every search: one program per concurrent
 * search. */
ZELCH_API ZelResult zelsRegExpInit(const char* pattern, const char* options,
                                   ZelRegexProgram* program, int32_t* errOffset);
/* Bounds the matcher's nesting depth (default 10000): a path that would
 * go deeper fails as a non-match, and 0 fails every search. The matcher
 * keeps its backtracking state in a fixed buffer on the stack of the call,
 * at most 20480 records: a level of nesting takes at most one record, the
 * entry of a group, an atomic group or a look-around two, and an atomic
 * group or look-around one more per three capturing groups inside it. A
 * path that would need more records fails the same way, whatever the
 * limit, so a large limit allows deeper matches only as far as the records
 * last (for a repeated group of two letters about 20000 repetitions).
 * Results are the same for every build. A search needs at most about
 * 660 KiB of stack (a 1 MiB thread is enough), and less than 20 KiB with a
 * limit of at most 64. The setters do not need a compiled program;
 * zelsRegExpInit resets the limit and the format below. zelErrNullPtr,
 * then zelErrLength for limit < 0. */
ZELCH_API ZelResult zelsRegExpSetMatchLimit(int32_t limit, ZelRegexProgram* program);
/* Text format: 1 (the default) is UTF-8, start positions advancing by
 * whole characters; 0 is plain bytes. zelErrNullPtr, then zelErrBadArg for
 * any other value. */
ZELCH_API ZelResult zelsRegExpSetFormat(int32_t format, ZelRegexProgram* program);
/* Searches src[0..srcLen). In: *numSpans = capacity of spans; out: records
 * written, 0 for no match (zelOk). Without "g": record 0 is the match and
 * record n group n. With "g": every match, each giving its groups' records
 * (its whole-match record when the pattern has no groups) until spans is
 * full; an empty match is followed by a try for a non-empty one at the
 * same place. A group that did not take part is (NULL, -1). When not all
 * records of the (first) match fit: zelWrnSpansTruncated. zelErrNullPtr for
 * src, program, spans or numSpans, zelErrLength for srcLen < 0, zelErrSize
 * for *numSpans < 1, then zelErrRegExpNotInit for an uncompiled program. */
ZELCH_API ZelResult zelsRegExpFind_8u(const uint8_t* src, int32_t srcLen, ZelRegexProgram* program,
                                      ZelMatchSpan* spans, int32_t* numSpans);
/* Bytes of caller memory for the replacement template of templateText
 * (NULL: the empty template). zelErrNullPtr for outSize; zelErrLength for
 * a template too long to size. */
ZELCH_API ZelResult zelsRegExpReplaceGetSize(const char* templateText, int32_t* outSize);
/* Parses templateText into tmpl (sized by zelsRegExpReplaceGetSize): "$&"
 * is the whole match, "$N" (N >= 1, decimal) group N, "\" is dropped (it
 * escapes nothing), every other byte is literal; NULL is the empty
 * template. zelErrNullPtr for tmpl, zelErrLength for a text too long, and
 * zelErrRegExpBackRef for "$" followed by neither, "$0" or N > INT32_MAX.
 * After a failure tmpl is not usable. tmpl points into templateText and
 * into itself: keep the text unchanged and do not move tmpl while used. */
ZELCH_API ZelResult zelsRegExpReplaceInit(const char* templateText, ZelReplaceTemplate* tmpl);
/* Writes src[0..*pSrcLen) to dst with the first match (every match with
 * "g") replaced by tmpl's expansion; a group that did not take part or was
 * not recorded expands to nothing. spans and *numSpans are as for
 * zelsRegExpFind_8u, with "g" every record of each match, match first.
 * Each piece is written only if it leaves a byte of dst free (a text with
 * no match may fill dst); the call stops where it can resume: out,
 * *pSrcLen = bytes consumed and *pDstLen = bytes written. Returns the
 * search's status. zelErrNullPtr for any null pointer, zelErrSize for
 * *pSrcLen < 1 or *pDstLen < 1, then the search's errors; for
 * *numSpans < 1 (zelErrSize) the text is still copied as with no match. */
ZELCH_API ZelResult zelsRegExpReplace_8u(const uint8_t* src, int32_t* pSrcLen, uint8_t* dst,
                                         int32_t* pDstLen, ZelMatchSpan* spans, int32_t* numSpans,
                                         ZelRegexProgram* program, ZelReplaceTemplate* tmpl);

#ifdef __cplusplus
}
#endif

#endif /* ZELCH_H */
