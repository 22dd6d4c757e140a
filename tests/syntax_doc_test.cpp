// docs/syntax.md against the compiler: every construct the compiler gives a
// meaning must be in the document. The constructs are found by asking the
// compiler itself (each escape, each byte outside brackets, each "(?"
// form, each option letter, each category name it accepts) and by walking
// the script and block tables; the document's own examples of names must
// compile in turn.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "regex/program.h"
#include "regex/unicode/tables.h"
#include "zelch.h"

namespace {

std::string readDoc() {
    std::ifstream in(ZELCH_SYNTAX_DOC);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string& doc() {
    static const std::string text = readDoc();
    return text;
}

// Whether the document names token as code: `token` or inside a code span
// that starts with it (`\x{h...}` names `\x{`).
bool documented(const std::string& token) { return doc().find("`" + token) != std::string::npos; }

// What a pattern compiles to: the status, the error offset and the
// instructions without their pointers.
struct Compiled {
    ZelResult status = zelOk;
    int32_t offset = -1;
    std::vector<int32_t> words;
    bool operator==(const Compiled& o) const { return status == o.status && offset == o.offset && words == o.words; }
};

Compiled compile(const std::string& pattern, const char* options = nullptr) {
    Compiled c;
    int32_t size = 0;
    EXPECT_EQ(zelsRegExpGetSize(pattern.c_str(), &size), zelOk);
    std::vector<uint64_t> mem(size_t(size) / 8 + 1);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    c.status = zelsRegExpInit(pattern.c_str(), options, prog, &c.offset);
    if (c.status != zelOk) return c;
    c.offset = -1;
    const zel::rx::RegexInstruction* code = zel::rx::code(prog);
    for (int32_t i = 0; i < zel::rx::header(prog)->instrCount; ++i) {
        c.words.push_back(int32_t(code[i].opcode));
        c.words.push_back(code[i].w1);
        c.words.push_back(code[i].w2);
        c.words.push_back(code[i].w3);
    }
    return c;
}

std::string hex(int c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    return buf;
}

TEST(SyntaxDoc, IsThere) {
    ASSERT_FALSE(doc().empty()) << ZELCH_SYNTAX_DOC;
    for (const char* section :
         {"## Options", "## Escapes outside brackets", "## Quantifiers", "## Groups", "## Bracket expressions",
          "## POSIX classes", "## Unicode properties", "## Text formats", "## The match limit",
          "## Replacement templates", "## How this differs from PCRE2, and why"})
        EXPECT_NE(doc().find(section), std::string::npos) << section;
}

// A backslash before a byte that the compiler treats other than as that
// byte, outside brackets or inside, is an escape of the document.
TEST(SyntaxDoc, EveryEscape) {
    int escapes = 0;
    for (int c = 0x21; c < 0x7F; ++c) {
        const std::string e = std::string("\\") + char(c);
        const bool outside = !(compile(e) == compile(hex(c)));
        const bool inside = !(compile("[" + e + "x]") == compile("[" + hex(c) + "x]"));
        if (!outside && !inside) continue;
        ++escapes;
        EXPECT_TRUE(documented(e)) << e << (outside ? " (outside brackets)" : " (in brackets)");
    }
    EXPECT_GE(escapes, 30);
}

// A byte that means something by itself outside brackets.
TEST(SyntaxDoc, EveryMetacharacter) {
    int found = 0;
    for (int c = 0x20; c < 0x7F; ++c) {
        if (c == '\\') continue;
        const std::string s(1, char(c));
        if (compile(s) == compile(hex(c))) continue;
        ++found;
        EXPECT_TRUE(documented(s)) << s;
    }
    EXPECT_GE(found, 10);
}

// Every "(?" form: one that does not fail as an unknown form at its byte.
TEST(SyntaxDoc, EveryGroupForm) {
    int forms = 0;
    for (int c = 0x20; c < 0x7F; ++c) {
        // A bracket or an escape after "(?" is read by the pre-scan first
        // and fails there, never as a group form.
        if (c == '[' || c == '\\') continue;
        const std::string form = std::string("(?") + char(c);
        const Compiled got = compile(form + "a)");
        if (got.status == zelErrRegExpStructure && got.offset == 2) continue;
        ++forms;
        EXPECT_TRUE(documented(form)) << form;
    }
    EXPECT_GE(forms, 12);
    for (const char* f : {"(?<=", "(?<!", "(?(?=", "(?imsx-imsx)", "(?imsx-imsx:", "(?(N)yes|no)"})
        EXPECT_TRUE(documented(f)) << f;
}

TEST(SyntaxDoc, EveryQuantifierForm) {
    struct Row {
        const char* doc;
        const char* pattern;
    };
    const Row rows[] = {{"*", "a*"},          {"+", "a+"},         {"?", "a?"},       {"{n}", "a{3}"},
                        {"{n,}", "a{3,}"},    {"{n,m}", "a{2,5}"}, {"{,m}", "a{,5}"}, {"{,}", "a{,}"},
                        {"{}", "a{}"},        {"*?", "a*?"},       {"+?", "a+?"},     {"??", "a??"},
                        {"{n,m}?", "a{2,5}?"}};
    for (const Row& r : rows) {
        EXPECT_EQ(compile(r.pattern).status, zelOk) << r.pattern;
        EXPECT_NE(compile(r.pattern), compile(std::string("a") + hex(r.pattern[1]) + (r.pattern + 2)))
            << r.pattern << " compiles as literals";
        EXPECT_TRUE(documented(r.doc)) << r.doc;
    }
}

// Every option letter the compiler accepts has its row in the table.
TEST(SyntaxDoc, EveryOptionLetter) {
    int letters = 0;
    for (int c = 0x21; c < 0x7F; ++c) {
        const char opt[2] = {char(c), 0};
        if (compile("a", opt).status == zelErrRegExpOption) continue;
        ++letters;
        EXPECT_NE(doc().find(std::string("| `") + char(c) + "` |"), std::string::npos) << opt;
    }
    EXPECT_EQ(letters, 5);
}

TEST(SyntaxDoc, EveryPosixClass) {
    // The names of the document's table compile; names outside it do not.
    const size_t from = doc().find("## POSIX classes");
    const std::string table = doc().substr(from, doc().find("\n## ", from + 1) - from);
    int names = 0;
    for (size_t at = table.find("\n| `"); at != std::string::npos; at = table.find("\n| `", at + 1)) {
        const size_t start = at + 4, end = table.find('`', start);
        const std::string name = table.substr(start, end - start);
        ++names;
        EXPECT_EQ(compile("[[:" + name + ":]]").status, zelOk) << name;
        EXPECT_EQ(compile("[[:^" + name + ":]]").status, zelOk) << name;
    }
    EXPECT_EQ(names, 14);
    for (const char* other : {"foo", "alphanum", "Alpha", "words", "graphic"})
        EXPECT_EQ(compile(std::string("[[:") + other + ":]]").status, zelErrRegExpBracket) << other;
}

// Every category name (one or two bytes) the compiler accepts, every
// script and every block of the tables.
TEST(SyntaxDoc, EveryPropertyName) {
    const std::string seconds = "&abcdefghijklmnopqrstuvwxyz";
    int categories = 0;
    for (char first = 'A'; first <= 'Z'; ++first) {
        if (first == 'I') continue; // block prefixes: "\p{I}" is the first block
        for (int k = -1; k < int(seconds.size()); ++k) {
            const std::string name = std::string(1, first) + (k < 0 ? "" : std::string(1, seconds[size_t(k)]));
            if (compile("\\p{" + name + "}").status != zelOk) continue;
            EXPECT_TRUE(documented(name)) << name;
            bool script = false; // "Yi"
            for (const zel::ucd::ScriptEntry& sc : zel::ucd::kScripts) script = script || name == sc.name;
            if (script) continue;
            ++categories;
            EXPECT_TRUE(documented(name)) << name;
        }
    }
    EXPECT_EQ(categories, 38);
    EXPECT_TRUE(documented("Any"));
    for (const zel::ucd::ScriptEntry& s : zel::ucd::kScripts) {
        EXPECT_EQ(compile(std::string("\\p{") + s.name + "}").status, zelOk) << s.name;
        EXPECT_TRUE(documented(s.name)) << s.name;
    }
    for (const zel::ucd::BlockRecord& b : zel::ucd::kBlocks) {
        EXPECT_EQ(compile(std::string("\\p{") + b.name + "}").status, zelOk) << b.name;
        EXPECT_TRUE(documented(b.name)) << b.name;
    }
}

// The text formats the setter accepts, and the match limit a compiled
// program starts with.
TEST(SyntaxDoc, TextFormatsAndMatchLimit) {
    int32_t size = 0;
    ASSERT_EQ(zelsRegExpGetSize("a", &size), zelOk);
    std::vector<uint64_t> mem(size_t(size) / 8 + 1);
    auto* prog = reinterpret_cast<ZelRegexProgram*>(mem.data());
    int32_t off = 0;
    ASSERT_EQ(zelsRegExpInit("a", nullptr, prog, &off), zelOk);
    const std::string formats = doc().substr(doc().find("## Text formats"));
    for (int32_t f = -3; f < 10; ++f) {
        if (zelsRegExpSetFormat(f, prog) != zelOk) continue;
        EXPECT_NE(formats.find("| `" + std::to_string(f) + "` |"), std::string::npos) << f;
    }
    ASSERT_EQ(zelsRegExpInit("a", nullptr, prog, &off), zelOk);
    const std::string limit = doc().substr(doc().find("## The match limit"));
    EXPECT_NE(limit.find("default is " + std::to_string(zel::rx::header(prog)->matchLimit)), std::string::npos);
}

TEST(SyntaxDoc, TemplateSyntax) {
    for (const char* t : {"$&", "$N", "\\"}) EXPECT_TRUE(documented(t)) << t;
}

} // namespace
