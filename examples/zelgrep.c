/*
 * zelgrep: search files for a regular expression.
 *
 *   zelgrep [-i] [-m] [-s] [-x] [-o] [-c] [-r TEMPLATE] PATTERN [FILE...]
 *
 * Prints the lines that contain a match of PATTERN, with the file name in
 * front when there is more than one file. Standard input is read when no
 * file is given or a file is "-".
 *
 *   -i  case-insensitive          -o  print only the matches, one per line
 *   -m  multi-line anchors        -c  print the number of matching lines
 *   -s  "." matches a newline     -r  print the text with every match
 *   -x  extended syntax               replaced through TEMPLATE ("$&" is the
 *                                     match, "$1" ... its groups)
 *
 * Lines are searched one at a time; with -r the whole text is searched at
 * once, so that -m and -s matter there. Exit status: 0 when something
 * matched, 1 when nothing did, 2 on an error.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelch.h"

/* A single match never has more records than this (one per group). */
#define MAX_RECORDS 1000

typedef struct Options {
    char letters[8];
    int onlyMatches;
    int countOnly;
    const char* replacement;
    int showNames;
} Options;

typedef struct Regex {
    ZelRegexProgram* first;  /* the first match of each line */
    ZelRegexProgram* every;  /* the same pattern with "g": every match */
} Regex;

static const char* statusText(ZelResult st) {
    switch (st) {
    case zelErrRegExpEscape: return "bad escape sequence";
    case zelErrRegExpBracket: return "bad bracket expression";
    case zelErrRegExpBackRef: return "bad back-reference or group reference";
    case zelErrRegExpStructure: return "unbalanced or misplaced group";
    case zelErrRegExpQuantifier: return "bad quantifier";
    case zelErrRegExpOption: return "bad option";
    case zelErrLength: return "too long";
    case zelErrNullPtr: return "missing argument";
    case zelErrSize: return "no room";
    default: return "error";
    }
}

static ZelRegexProgram* compile(const char* pattern, const char* letters) {
    int32_t size = 0;
    ZelResult st = zelsRegExpGetSize(pattern, &size);
    if (st != zelOk) {
        fprintf(stderr, "zelgrep: pattern: %s\n", statusText(st));
        return NULL;
    }
    ZelRegexProgram* prog = malloc((size_t)size);
    if (prog == NULL) {
        fprintf(stderr, "zelgrep: out of memory\n");
        return NULL;
    }
    int32_t errOffset = -1;
    st = zelsRegExpInit(pattern, letters, prog, &errOffset);
    if (st != zelOk) {
        fprintf(stderr, "zelgrep: invalid pattern: %s at offset %d\n", statusText(st), (int)errOffset);
        fprintf(stderr, "  %s\n  %*s^\n", pattern, errOffset > 0 ? (int)errOffset : 0, "");
        free(prog);
        return NULL;
    }
    return prog;
}

static uint8_t* readAll(FILE* f, int32_t* len) {
    uint8_t* data = NULL;
    size_t size = 0, cap = 0, got;
    do {
        if (size == cap) {
            cap = cap ? cap * 2 : 65536;
            if (cap > INT32_MAX) { free(data); return NULL; }
            uint8_t* grown = realloc(data, cap);
            if (grown == NULL) { free(data); return NULL; }
            data = grown;
        }
        got = fread(data + size, 1, cap - size, f);
        size += got;
    } while (got > 0);
    if (ferror(f)) { free(data); return NULL; }
    *len = (int32_t)size;
    return data;
}

/* The first match in a line: 1 found, 0 none, -1 error. *records is the
 * number of records (1 + groups) that the match gave. */
static int firstMatch(const Regex* re, const uint8_t* line, int32_t len, ZelMatchSpan* spans, int32_t* records) {
    int32_t n = MAX_RECORDS;
    ZelResult st = zelsRegExpFind_8u(line, len, re->first, spans, &n);
    if (st < 0) {
        fprintf(stderr, "zelgrep: search failed: %s\n", statusText(st));
        return -1;
    }
    *records = n;
    return n > 0;
}

/* Prints every match of a line that has one. The replacement call with an
 * empty template reports every match with all its records, the whole match
 * first, which the search itself gives only for patterns without groups. */
static int printMatches(const Regex* re, ZelReplaceTemplate* none, const char* name, const uint8_t* line,
                        int32_t len, int32_t records) {
    if (len == 0) return 0; /* an empty line can hold only an empty match */
    size_t cap = (size_t)records * 64;
    uint8_t* scratch = malloc((size_t)len + 1);
    ZelMatchSpan* spans = NULL;
    int32_t found = 0;
    if (scratch == NULL) {
        fprintf(stderr, "zelgrep: out of memory\n");
        return -1;
    }
    for (;;) {
        ZelMatchSpan* grown = cap > INT32_MAX ? NULL : realloc(spans, cap * sizeof *spans);
        if (grown == NULL) {
            fprintf(stderr, "zelgrep: out of memory\n");
            free(spans);
            free(scratch);
            return -1;
        }
        spans = grown;
        int32_t in = len, out = len + 1;
        found = (int32_t)cap;
        ZelResult st = zelsRegExpReplace_8u(line, &in, scratch, &out, spans, &found, re->every, none);
        if (st < 0) {
            fprintf(stderr, "zelgrep: search failed: %s\n", statusText(st));
            free(spans);
            free(scratch);
            return -1;
        }
        if (found < (int32_t)cap) break;
        cap *= 2; /* the records ran out: there may be more matches */
    }
    for (int32_t i = 0; i < found; i += records) {
        if (spans[i].length == 0) continue;
        if (name != NULL) printf("%s:", name);
        printf("%.*s\n", (int)spans[i].length, (const char*)spans[i].data);
    }
    free(spans);
    free(scratch);
    return 0;
}

/* Searches one text line by line; returns 1 when a line matched, 0 when
 * none did, -1 on an error. */
static int searchLines(const Regex* re, ZelReplaceTemplate* none, const Options* o, const char* name,
                       const uint8_t* text, int32_t len) {
    static ZelMatchSpan spans[MAX_RECORDS];
    int32_t lineStart = 0;
    long count = 0;
    while (lineStart < len) {
        int32_t nl = -1;
        zelsFindC_8u(text + lineStart, len - lineStart, '\n', &nl);
        const int32_t lineLen = nl < 0 ? len - lineStart : nl;
        const uint8_t* line = text + lineStart;
        int32_t records = 0;
        const int hit = firstMatch(re, line, lineLen, spans, &records);
        if (hit < 0) return -1;
        if (hit) {
            ++count;
            if (o->countOnly) {
                /* counted below */
            } else if (o->onlyMatches) {
                if (printMatches(re, none, name, line, lineLen, records) < 0) return -1;
            } else {
                if (name != NULL) printf("%s:", name);
                printf("%.*s\n", (int)lineLen, (const char*)line);
            }
        }
        lineStart += lineLen + 1;
    }
    if (o->countOnly) {
        if (name != NULL) printf("%s:", name);
        printf("%ld\n", count);
    }
    return count > 0;
}

/* Writes the text with every match replaced; returns 1 when something was
 * replaced, 0 when nothing matched, -1 on an error. The destination and the
 * record array grow until one call takes the whole text, so that every
 * match is found in the whole text. */
static int replaceAll(const Regex* re, ZelReplaceTemplate* tmpl, const uint8_t* text, int32_t len) {
    if (len == 0) return 0;
    size_t room = (size_t)len * 2 + 64, cap = 1024;
    uint8_t* dst = NULL;
    ZelMatchSpan* spans = NULL;
    int result = -1;
    for (;;) {
        uint8_t* d = room > INT32_MAX ? NULL : realloc(dst, room);
        if (d == NULL) {
            fprintf(stderr, "zelgrep: out of memory\n");
            break;
        }
        dst = d;
        ZelMatchSpan* s = cap > INT32_MAX ? NULL : realloc(spans, cap * sizeof *spans);
        if (s == NULL) {
            fprintf(stderr, "zelgrep: out of memory\n");
            break;
        }
        spans = s;
        int32_t in = len, out = (int32_t)room, found = (int32_t)cap;
        ZelResult st = zelsRegExpReplace_8u(text, &in, dst, &out, spans, &found, re->every, tmpl);
        if (st < 0) {
            fprintf(stderr, "zelgrep: replacement failed: %s\n", statusText(st));
            break;
        }
        if (found == (int32_t)cap) {
            cap *= 2;
        } else if (in < len) {
            room *= 2;
        } else {
            fwrite(dst, 1, (size_t)out, stdout);
            result = found > 0;
            break;
        }
    }
    free(dst);
    free(spans);
    return result;
}

static int usage(void) {
    fprintf(stderr, "usage: zelgrep [-i] [-m] [-s] [-x] [-o] [-c] [-r TEMPLATE] PATTERN [FILE...]\n");
    return 2;
}

int main(int argc, char** argv) {
    Options o;
    memset(&o, 0, sizeof o);
    size_t nLetters = 0;
    int arg = 1;
    for (; arg < argc && argv[arg][0] == '-' && argv[arg][1] != 0; ++arg) {
        if (strcmp(argv[arg], "--") == 0) { ++arg; break; }
        for (const char* f = argv[arg] + 1; *f; ++f) {
            switch (*f) {
            case 'i': case 'm': case 's': case 'x':
                if (strchr(o.letters, *f) == NULL) o.letters[nLetters++] = *f;
                break;
            case 'o': o.onlyMatches = 1; break;
            case 'c': o.countOnly = 1; break;
            case 'r':
                if (f[1] != 0) { o.replacement = f + 1; f += strlen(f) - 1; }
                else if (arg + 1 < argc) o.replacement = argv[++arg];
                else return usage();
                break;
            default:
                fprintf(stderr, "zelgrep: unknown option -%c\n", *f);
                return usage();
            }
        }
    }
    if (arg >= argc) return usage();
    const char* pattern = argv[arg++];
    const int nFiles = argc - arg;
    o.showNames = nFiles > 1 && o.replacement == NULL;

    char everyLetters[16];
    snprintf(everyLetters, sizeof everyLetters, "%sg", o.letters);
    Regex re = {compile(pattern, o.letters), NULL};
    if (re.first == NULL) return 2;
    re.every = compile(pattern, everyLetters);
    if (re.every == NULL) { free(re.first); return 2; }

    /* The replacement template; -o uses an empty one only to collect every
     * match with its records. */
    const char* tmplText = o.replacement ? o.replacement : NULL;
    int32_t tmplSize = 0;
    zelsRegExpReplaceGetSize(tmplText, &tmplSize);
    ZelReplaceTemplate* tmpl = malloc((size_t)tmplSize);
    ZelResult st = tmpl ? zelsRegExpReplaceInit(tmplText, tmpl) : zelErrNullPtr;
    if (st != zelOk) {
        fprintf(stderr, "zelgrep: invalid replacement template: %s\n", statusText(st));
        free(tmpl);
        free(re.first);
        free(re.every);
        return 2;
    }

    int matched = 0, failed = 0;
    for (int i = 0; i < (nFiles ? nFiles : 1); ++i) {
        const char* path = nFiles ? argv[arg + i] : "-";
        const int isStdin = strcmp(path, "-") == 0;
        FILE* f = isStdin ? stdin : fopen(path, "rb");
        int32_t len = 0;
        uint8_t* text = f ? readAll(f, &len) : NULL;
        if (f && !isStdin) fclose(f);
        if (text == NULL) {
            fprintf(stderr, "zelgrep: cannot read %s\n", isStdin ? "standard input" : path);
            failed = 1;
            continue;
        }
        const char* name = o.showNames ? (isStdin ? "(standard input)" : path) : NULL;
        const int r = o.replacement ? replaceAll(&re, tmpl, text, len) : searchLines(&re, tmpl, &o, name, text, len);
        if (r < 0) failed = 1;
        if (r > 0) matched = 1;
        free(text);
    }
    free(tmpl);
    free(re.first);
    free(re.every);
    if (failed) return 2;
    return matched ? 0 : 1;
}
