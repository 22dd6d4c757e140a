// Replacement: the template parser, the expansion of one match, and the
// single and global replacement into a bounded destination. The matches come
// from the search driver (search.cpp); every byte is moved by the block copy
// (core/block.h).
//
// Template syntax: "$&" is the whole match, "$n" (n >= 1, any number of
// decimal digits) is group n, "\" is dropped (it does not protect the byte
// after it), every other byte is literal text.
//
// Bounds. Each piece of output is written only while it leaves at least one
// byte of the destination free; the text of a source without any match is the
// one exception and may fill it. When something does not fit, the call stops
// at a boundary a caller can continue from: the consumed count ends before a
// match whose replacement did not fit, or after the last match replaced.
#include "core/block.h"
#include "core/checks.h"
#include "core/impl.h"
#include "regex/program.h"
#include "regex/replace.h"
#include "regex/search.h"

namespace {

using zel::rx::ReplaceTemplateItem;
using zel::rx::TemplateHeader;

// Length of a zero-terminated template string, false when it is longer than
// kMaxTemplateLength (its size would not fit in the size query's result).
bool templateLength(const char* text, int32_t* len) {
    int32_t n = 0;
    while (text[n] != 0) {
        if (n == zel::rx::kMaxTemplateLength) return false;
        ++n;
    }
    *len = n;
    return true;
}

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

void copyBytes(const uint8_t* src, uint8_t* dst, int32_t len) {
    if (len > 0) ownBlockCopy_8u(src, dst, len);
}

// Writes the expansion of one match into out, which has room bytes. rec holds
// the match's records (record n = group n), recCount of them. Returns the
// bytes written, or -1 when a piece would not leave a byte of room free.
int32_t expand(const TemplateHeader* t, const ZelMatchSpan* rec, int32_t recCount, uint8_t* out, int32_t room) {
    int32_t written = 0;
    for (int32_t i = 0; i < t->itemCount; ++i) {
        const ReplaceTemplateItem& item = t->items[i];
        const uint8_t* piece;
        int32_t len;
        if (item.kind == zel::rx::kItemText) {
            piece = item.text;
            len = item.value;
        } else {
            if (item.value >= recCount || rec[item.value].length == -1) continue;
            piece = rec[item.value].data;
            len = rec[item.value].length;
        }
        if (len >= room - written) return -1;
        copyBytes(piece, out + written, len);
        written += len;
    }
    return written;
}

// A source with no match to replace: as much of it as fits, unchanged.
void copyUnchanged(const uint8_t* src, int32_t* pSrcLen, uint8_t* dst, int32_t* pDstLen) {
    const int32_t n = *pSrcLen < *pDstLen ? *pSrcLen : *pDstLen;
    copyBytes(src, dst, n);
    *pSrcLen = n;
    *pDstLen = n;
}

void replaceFirst(const uint8_t* src, int32_t* pSrcLen, uint8_t* dst, int32_t* pDstLen, const ZelMatchSpan* spans,
                  int32_t numSpans, const TemplateHeader* t) {
    const int32_t srcLen = *pSrcLen;
    const int32_t a = int32_t(spans[0].data - src);
    const int32_t b = spans[0].length;
    int32_t room = *pDstLen;
    if (a > 0) {
        if (a >= room) {
            *pSrcLen = 0;
            *pDstLen = 0;
            return;
        }
        copyBytes(src, dst, a);
        room -= a;
    }
    const int32_t e = expand(t, spans, numSpans, dst + a, room);
    if (e < 0) {
        *pSrcLen = a;
        *pDstLen = a;
        return;
    }
    room -= e;
    const int32_t after = srcLen - (a + b);
    if (after < room) {
        copyBytes(src + a + b, dst + a + e, after);
        *pDstLen = a + e + after;
    } else {
        *pSrcLen = a + b;
        *pDstLen = a + e;
    }
}

// The records hold slotCount records per match, the whole match first; the
// last match may have fewer.
void replaceEvery(const uint8_t* src, int32_t* pSrcLen, uint8_t* dst, int32_t* pDstLen, const ZelMatchSpan* spans,
                  int32_t numSpans, int32_t slotCount, const TemplateHeader* t) {
    const uint8_t* cur = src;
    int32_t room = *pDstLen, written = 0;
    for (int32_t first = 0; first < numSpans; first += slotCount) {
        const ZelMatchSpan* rec = spans + first;
        const int32_t available = numSpans - first < slotCount ? numSpans - first : slotCount;
        const uint8_t* m = rec[0].data;
        const int32_t gap = int32_t(m - cur);
        if (gap > 0) {
            if (gap >= room) {
                *pSrcLen = int32_t(cur - src);
                *pDstLen = written;
                return;
            }
            copyBytes(cur, dst + written, gap);
            room -= gap;
            written += gap;
        }
        const int32_t e = expand(t, rec, available, dst + written, room);
        if (e < 0) {
            *pSrcLen = int32_t(m - src);
            *pDstLen = written;
            return;
        }
        room -= e;
        written += e;
        cur = m + rec[0].length;
    }
    const int32_t after = int32_t(src + *pSrcLen - cur);
    if (after < room) {
        copyBytes(cur, dst + written, after);
        *pDstLen = written + after;
    } else {
        *pSrcLen = int32_t(cur - src);
        *pDstLen = written;
    }
}

} // namespace

ZelResult ownsRegExpReplaceGetSize(const char* templateText, int32_t* outSize) {
    if (outSize == nullptr) return zelErrNullPtr;
    int32_t len = 0;
    if (templateText != nullptr && !templateLength(templateText, &len)) return zelErrLength;
    *outSize = zel::rx::kTemplateHeaderSize + zel::rx::kTemplateItemSize * len;
    return zelOk;
}

ZelResult ownsRegExpReplaceInit(const char* templateText, ZelReplaceTemplate* tmpl) {
    if (tmpl == nullptr) return zelErrNullPtr;
    TemplateHeader* h = zel::rx::header(tmpl);
    if (templateText == nullptr) {
        h->items = nullptr;
        h->itemCount = 0;
        return zelOk;
    }
    int32_t len = 0;
    if (!templateLength(templateText, &len)) return zelErrLength;

    const uint8_t* s = reinterpret_cast<const uint8_t*>(templateText);
    ReplaceTemplateItem* items = zel::rx::itemArray(tmpl);
    int32_t count = 0;
    int32_t run = 0; // start of the current literal run
    int32_t i = 0;
    auto endRun = [&](int32_t at) {
        if (at > run) items[count++] = ReplaceTemplateItem{zel::rx::kItemText, at - run, s + run};
    };
    while (i < len) {
        if (s[i] == '\\') {
            endRun(i);
            run = ++i;
        } else if (s[i] == '$') {
            endRun(i);
            ++i;
            int32_t group;
            if (i < len && s[i] == '&') {
                group = 0;
                ++i;
            } else if (i < len && isDigit(s[i])) {
                int64_t number = 0;
                while (i < len && isDigit(s[i])) {
                    number = number * 10 + (s[i] - '0');
                    if (number > INT32_MAX) return zelErrRegExpBackRef;
                    ++i;
                }
                if (number == 0) return zelErrRegExpBackRef;
                group = int32_t(number);
            } else {
                return zelErrRegExpBackRef;
            }
            items[count++] = ReplaceTemplateItem{zel::rx::kItemGroupRef, group, nullptr};
            run = i;
        } else {
            ++i;
        }
    }
    endRun(len);
    h->items = items;
    h->itemCount = count;
    return zelOk;
}

ZelResult ownsRegExpReplace_8u(const uint8_t* src, int32_t* pSrcLen, uint8_t* dst, int32_t* pDstLen,
                               ZelMatchSpan* spans, int32_t* numSpans, ZelRegexProgram* program,
                               ZelReplaceTemplate* tmpl) {
    if (zel::anyNull(src, pSrcLen, dst, pDstLen, spans, numSpans, program, tmpl)) return zelErrNullPtr;
    if (*pSrcLen < 1 || *pDstLen < 1) return zelErrSize;

    // keepWholeMatch matters only to the repeated find of option "g".
    const ZelResult st = ownRegExpFind(src, *pSrcLen, program, spans, numSpans, 1);
    if (st == zelErrSize) {
        copyUnchanged(src, pSrcLen, dst, pDstLen);
        return st;
    }
    if (st < 0) return st; // the program was refused: there are no matches to read

    if (*numSpans == 0) {
        copyUnchanged(src, pSrcLen, dst, pDstLen);
        return st;
    }
    const zel::rx::ProgramHeader* h = zel::rx::header(program);
    const TemplateHeader* t = zel::rx::header(tmpl);
    if (h->optionFlags & zel::rx::kOptGlobal)
        replaceEvery(src, pSrcLen, dst, pDstLen, spans, *numSpans, h->slotCount, t);
    else
        replaceFirst(src, pSrcLen, dst, pDstLen, spans, *numSpans, t);
    return st;
}
