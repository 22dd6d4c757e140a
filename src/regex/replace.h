// The parsed replacement template: a header and its item array in one block
// of caller memory, sized 16 + 16 bytes per byte of the template string.
// The items point into the template string, which must stay in place.
#ifndef ZELCH_REGEX_REPLACE_H
#define ZELCH_REGEX_REPLACE_H

#include <stdint.h>

#include "regex/program.h"
#include "zelch.h"

namespace zel::rx {

inline constexpr uint32_t kItemText = OP_STRING;       // literal text of `value` bytes at `text`
inline constexpr uint32_t kItemGroupRef = OP_BACKREF;  // "$&" (group 0) or "$n"
inline constexpr int32_t kTemplateHeaderSize = 16;
inline constexpr int32_t kTemplateItemSize = 16;
// The longest template string whose size still fits in a signed 32-bit value.
inline constexpr int32_t kMaxTemplateLength = (INT32_MAX - kTemplateHeaderSize) / kTemplateItemSize;

struct ReplaceTemplateItem {
    uint32_t kind;
    int32_t value;        // text: its length; group reference: the group number
    const uint8_t* text;  // text: its first byte in the template string
};
static_assert(sizeof(ReplaceTemplateItem) == kTemplateItemSize);

struct TemplateHeader {
    int32_t itemCount;
    const ReplaceTemplateItem* items; // directly after the header; null for a null string
};
static_assert(sizeof(TemplateHeader) == kTemplateHeaderSize);

inline TemplateHeader* header(ZelReplaceTemplate* t) { return reinterpret_cast<TemplateHeader*>(t); }
inline const TemplateHeader* header(const ZelReplaceTemplate* t) {
    return reinterpret_cast<const TemplateHeader*>(t);
}
inline ReplaceTemplateItem* itemArray(ZelReplaceTemplate* t) {
    return reinterpret_cast<ReplaceTemplateItem*>(reinterpret_cast<uint8_t*>(t) + kTemplateHeaderSize);
}

} // namespace zel::rx

#endif
