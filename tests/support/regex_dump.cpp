// The program listing of regex_dump.h. The names come from the opcode list
// (src/regex/opcodes.inc), the operands from their accessors; an operand
// that is zero where zero is the usual value (w3 of literals and members)
// is left out, so that the lines stay short.
#include "regex_dump.h"

#include <stdarg.h>

#include "regex/unicode/tables.h"

using namespace zel::rx;

namespace {

// Appends to a bounded buffer and counts what the whole text needs.
struct Out {
    char* buf;
    int32_t cap;
    // Length the text needs so far, not what was stored; it keeps growing past cap.
    int32_t len;

    // In the format attribute, the implicit this is argument 1, so fmt is 2 and the variadic part
    // starts at 3. One call adds at most 159 characters, so text of unbounded length has to be
    // added in pieces.
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char tmp[160];
        va_list ap;
        va_start(ap, fmt);
        int n = vsnprintf(tmp, sizeof tmp, fmt, ap);
        va_end(ap);
        if (n < 0) return;
        // vsnprintf returns the length it wanted, which can exceed what tmp holds; without the
        // clamp the loop below would read past tmp.
        if (n >= int(sizeof tmp)) n = int(sizeof tmp) - 1;
        for (int i = 0; i < n; ++i) {
            // Keeps one byte free for the zero. With cap 4 and "abcdef", a, b and c are stored,
            // len ends at 6 and the zero goes to buf[3].
            if (len + 1 < cap) buf[len] = tmp[i];
            ++len;
        }
        if (cap > 0) buf[len < cap ? len : cap - 1] = 0;
    }
};


// Space, quote, backslash and anything outside printable ASCII come out in hex: 0x41 gives 'A',
// 0x20 gives 0x20.
void byteValue(Out& o, int32_t v) {
    if (v > 0x20 && v < 0x7F && v != '\'' && v != '\\') o.add("'%c'", char(v));
    else o.add("0x%x", unsigned(v));
}

void bound(Out& o, int32_t v) {
    if (v == kUnbounded) o.add("inf");
    else o.add("%d", v);
}

void memberFlags(Out& o, int32_t w3) {
    if (w3 != 0) o.add(" w3=%d", w3);
}

void instruction(Out& o, const RegexInstruction* in) {
    uint32_t op = in->opcode;
    // An unknown opcode has no operand layout to follow, so its three words are printed raw,
    // before any name lookup.
    if (!isOpcode(op)) {
        o.add("?0x%x %d %d %d", op, in->w1, in->w2, in->w3);
        return;
    }
    o.add("%s", opcodeName(op));
    switch (op) {
    case OP_CHAR:
        o.add(" ");
        byteValue(o, charByte(*in));
        memberFlags(o, memberMode(*in));
        break;
    case OP_STRING: {
        o.add(" \"");
        const uint8_t* s = stringBytes(*in);
        // Bytes are added one at a time, so a long literal is not clipped by the temporary buffer
        // in add(). A null pointer prints as an empty literal whatever its length says.
        for (int32_t i = 0; s != nullptr && i < stringLength(*in); ++i) {
            uint8_t c = s[i];
            // Quote and backslash are escaped so that the closing quote stays unambiguous; a space
            // is printed as itself here, unlike in byteValue.
            if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') o.add("%c", char(c));
            else o.add("\\x%02x", c);
        }
        o.add("\"");
        memberFlags(o, memberMode(*in));
        break;
    }
    case OP_BACKREF: o.add(" %d", backrefSlot(*in)); break;
    case OP_CLASS: o.add(" n=%d%s", classMemberCount(*in), classNegation(*in) != 0 ? " neg" : ""); break;
    case OP_SHORTHAND:
        o.add(" %c", char(shorthandLetter(*in)));
        memberFlags(o, memberMode(*in));
        break;
    case OP_ASSERT:
        // Line start gets a word of its own; the other kinds are printed as the character they
        // hold.
        if (assertKind(*in) == kAssertLineStart) o.add(" linestart");
        else o.add(" %c", char(assertKind(*in)));
        break;
    case OP_ALT: o.add(" gid=%d flags=%d", altGid(*in), int32_t(altFlags(*in))); break;
    case OP_RANGE:
        o.add(" ");
        byteValue(o, rangeLow(*in));
        o.add("-");
        byteValue(o, rangeHigh(*in));
        memberFlags(o, memberMode(*in));
        break;
    case OP_REPEAT_LAZY: case OP_REPEAT:
        o.add(" ");
        bound(o, repeatMin(*in));
        o.add(",");
        bound(o, repeatMax(*in));
        break;
    case OP_LOOKBEHIND: case OP_NLOOKBEHIND:
        o.add(" gid=%d len=%d width=%d", groupGid(*in), bodyLength(*in), lookBehindWidth(*in));
        break;
    case OP_LOOKAHEAD: case OP_NLOOKAHEAD: case OP_COND: case OP_GROUP: case OP_ATOMIC:
        o.add(" gid=%d len=%d", groupGid(*in), bodyLength(*in));
        break;
    case OP_OPTGROUP:
        o.add(" gid=%d len=%d flags=%d", groupGid(*in), bodyLength(*in), int32_t(optGroupFlags(*in)));
        break;
    case OP_CAPTURE: o.add(" gid=%d len=%d cap=%d", groupGid(*in), bodyLength(*in), captureSlot(*in)); break;
    case OP_END:
        o.add(" gid=%d flags=%d mark=%d", endGid(*in), int32_t(endOuterFlags(*in)), endMark(*in));
        break;
    case OP_SETFLAGS: o.add(" %d", int32_t(setFlags(*in))); break;
    case OP_CODEPOINT:
        o.add(" 0x%x", unsigned(codePoint(*in)));
        memberFlags(o, memberMode(*in));
        break;
    case OP_UCATEGORY: o.add(" 0x%x%s", categoryMask(*in), propertyNegated(*in) ? " neg" : ""); break;
    case OP_URANGE:
        o.add(" 0x%x-0x%x%s", unsigned(rangeLow(*in)), unsigned(rangeHigh(*in)), propertyNegated(*in) ? " neg" : "");
        break;
    case OP_USCRIPT: {
        const char* name = "?";
        // The script is recognised by the address of its pair table, not by its contents, so a
        // table from elsewhere keeps the name "?".
        for (const zel::ucd::ScriptEntry& s : zel::ucd::kScripts)
            if (s.pairs == scriptPairs(*in)) name = s.name;
        o.add(" %s pairs=%d%s", name, scriptPairCount(*in), propertyNegated(*in) ? " neg" : "");
        break;
    }
    // Opcodes without a case print their name alone.
    default: break;
    }
}

} // namespace

// With cap 0 nothing is stored and buf is not touched, but the length is still counted. A caller
// can thus measure first and then pass a buffer of that length plus one.
int32_t ownRegExpDumpInstruction(const RegexInstruction* in, char* buf, int32_t cap) {
    Out o{buf, cap, 0};
    if (cap > 0) buf[0] = 0;
    instruction(o, in);
    return o.len;
}

int32_t ownRegExpDump(const ZelRegexProgram* program, char* buf, int32_t cap) {
    Out o{buf, cap, 0};
    // Makes buf a valid empty string before the first piece is added.
    if (cap > 0) buf[0] = 0;
    const ProgramHeader* h = header(program);
    o.add("instrs=%d slots=%d tail=%d prefilter=%d flags=%u\n", h->instrCount, h->slotCount, h->tailLiteral,
          h->prefilterMode, h->optionFlags);
    const RegexInstruction* c = code(program);
    for (int32_t i = 0; i < h->instrCount; ++i) {
        o.add("%d ", i);
        instruction(o, &c[i]);
        o.add("\n");
    }
    return o.len;
}

void ownRegExpDumpFile(const ZelRegexProgram* program, FILE* out) {
    const ProgramHeader* h = header(program);
    fprintf(out, "instrs=%d slots=%d tail=%d prefilter=%d flags=%u\n", h->instrCount, h->slotCount, h->tailLiteral,
            h->prefilterMode, h->optionFlags);
    const RegexInstruction* c = code(program);
    // Each instruction passes through this buffer, so its text is cut at 255 characters here,
    // whereas ownRegExpDump is limited by the caller's cap.
    char line[256];
    for (int32_t i = 0; i < h->instrCount; ++i) {
        ownRegExpDumpInstruction(&c[i], line, int32_t(sizeof line));
        fprintf(out, "%d %s\n", i, line);
    }
}
