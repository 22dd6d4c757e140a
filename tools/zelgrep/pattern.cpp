/*
 * Pattern preparation for zelgrep (see pattern.h).
 *
 * The block rewrite is what lets zelgrep hand the engine a block of
 * thousands of lines in one call: in a line no byte is '\n', so taking
 * '\n' out of every class that could match it changes nothing for any
 * line, and afterwards no match can run from one line into the next.
 * Shorthands become negated brackets ("\s" -> "[^\S\n]"), negated brackets
 * get "\n" added, and brackets or properties that might hold '\n' are
 * guarded by a look-ahead ("(?:(?!\n)[...])"). With option "m" the anchors
 * ^ and $ then see a line start or end exactly where a search of the line
 * alone would. What the rewrite cannot cover is reported, and the caller
 * falls back to searching line by line.
 */
#include "pattern.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

bool isPunct(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool isHex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

/* End of the escape that starts at the backslash p[i] (index after it), and
 * the byte value it stands for when it is a single-byte literal (else -1). */
size_t escapeEnd(const std::string& p, size_t i, int* value) {
    size_t n = p.size();
    *value = -1;
    if (i + 1 >= n) return n;
    unsigned char c = (unsigned char)p[i + 1];
    size_t j = i + 2;
    switch (c) {
    case 'x':
        if (j < n && p[j] == '{') {
            size_t k = j + 1;
            unsigned v = 0;
            while (k < n && isHex((unsigned char)p[k])) v = v * 16 + (unsigned)hexValue((unsigned char)p[k++]);
            if (k < n && p[k] == '}') ++k;
            *value = v <= 255 ? (int)v : -1;
            return k;
        } else {
            int v = 0, d = 0;
            while (d < 2 && j < n && isHex((unsigned char)p[j])) v = v * 16 + hexValue((unsigned char)p[j++]), ++d;
            *value = v;
            return j;
        }
    case 'c':
        if (j < n) {
            unsigned char x = (unsigned char)p[j];
            *value = (x >= 0x20 && x <= 0x3F) ? x + 0x40 : (x >= 0x60 && x <= 0x7A) ? x - 0x60 : (x - 0x40) & 0xFF;
            return j + 1;
        }
        return n;
    case 'n': *value = 10; return j;
    case 'p':
    case 'P':
        if (j < n && p[j] == '{') {
            size_t k = p.find('}', j);
            return k == std::string::npos ? n : k + 1;
        }
        return j < n ? j + 1 : n;
    default:
        if (c >= '0' && c <= '9') {
            /* Octal or a back-reference: the value matters only when it could
             * be a newline, so take the longest octal reading. */
            size_t k = i + 1;
            int v = 0, d = 0;
            if (c == '0') ++k;
            while (d < 3 && k < n && p[k] >= '0' && p[k] <= '7') v = v * 8 + (p[k++] - '0'), ++d;
            size_t e = i + 2;
            while (e < n && e < i + 4 && p[e] >= '0' && p[e] <= '9') ++e;
            *value = v;
            return e > k ? e : k;
        }
        return j;
    }
}

/* End of the bracket expression opening at p[i] == '[' (index after its
 * closing ']'), or npos when it is not closed. */
size_t bracketEnd(const std::string& p, size_t i) {
    size_t n = p.size(), j = i + 1;
    if (j < n && p[j] == '^') ++j;
    if (j < n && p[j] == ']') ++j;
    while (j < n) {
        if (p[j] == '\\') {
            if (j + 1 < n && p[j + 1] == 'Q') {
                size_t e = p.find("\\E", j + 2);
                if (e == std::string::npos) return std::string::npos;
                j = e + 2;
                continue;
            }
            j += 2;
            continue;
        }
        if (p[j] == '[' && j + 1 < n && (p[j + 1] == ':' || p[j + 1] == '.' || p[j + 1] == '=')) {
            char t = p[j + 1];
            size_t k = j + 2;
            while (k + 1 < n && !(p[k] == t && p[k + 1] == ']')) ++k;
            j = k + 2;
            continue;
        }
        if (p[j] == ']') return j + 1;
        ++j;
    }
    return std::string::npos;
}

/* May the members of the bracket body (without "[" "^" "]") match '\n'?
 * Conservative: any escape but a few safe ones, a POSIX class, or a raw
 * control byte counts as maybe. */
bool bracketMayHoldNewline(const std::string& body) {
    for (size_t j = 0; j < body.size(); ++j) {
        unsigned char c = (unsigned char)body[j];
        if (c == '\\' && j + 1 < body.size()) {
            unsigned char e = (unsigned char)body[j + 1];
            if (e == 'w' || e == 'd' || e == 'S' || (isPunct(e) && e != '\\')) {
                ++j;
                continue;
            }
            return true;
        }
        if (c == '[' && j + 1 < body.size() && body[j + 1] == ':') return true;
        if (c < 0x20) return true;
    }
    return false;
}

/* Does PATTERN hold an item that stands for nothing, "\E" outside a
 * quoted run or a comment "(?#...)"? A quantifier after one applies to
 * the item before it ("ab\E?" is "ab?"), which the scans below, reading
 * item by item, would take wrongly. */
bool hasEmptyItem(const std::string& p) {
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] == '\\') {
            if (p[i + 1] == 'E') return true;
            ++i;
        } else if (p[i] == '(' && p.compare(i, 3, "(?#") == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string escapeLiteral(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (isPunct(c)) out += '\\';
        out += (char)c;
    }
    return out;
}

std::string keepInsideLines(const std::string& p, bool* exact) {
    *exact = true;
    std::string out;
    out.reserve(p.size() + 16);
    size_t n = p.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)p[i];
        if (c == '\n') *exact = false;
        if (c == '\\') {
            if (i + 1 >= n) {
                out += p.substr(i);
                break;
            }
            unsigned char e = (unsigned char)p[i + 1];
            if (e == 'Q') {
                size_t end = p.find("\\E", i + 2);
                size_t stop = end == std::string::npos ? n : end + 2;
                if (p.substr(i, stop - i).find('\n') != std::string::npos) *exact = false;
                out += p.substr(i, stop - i);
                i = stop;
                continue;
            }
            switch (e) {
            case 's': out += "[^\\S\\n]"; i += 2; continue;
            case 'W': out += "[^\\w\\n]"; i += 2; continue;
            case 'D': out += "[^\\d\\n]"; i += 2; continue;
            case 'A': case 'z': case 'Z': case 'G': case 'C': case 'X':
                *exact = false;
                break;
            default: break;
            }
            int value;
            size_t end = escapeEnd(p, i, &value);
            if (value == '\n') *exact = false;
            if (e == 'p' || e == 'P') {
                out += "(?:(?!\\n)";
                out += p.substr(i, end - i);
                out += ')';
            } else {
                out += p.substr(i, end - i);
            }
            i = end;
            continue;
        }
        if (c == '[') {
            size_t end = bracketEnd(p, i);
            if (end == std::string::npos) {
                /* Not closed: the compiler reports it. */
                out += p.substr(i);
                break;
            }
            bool negated = i + 1 < n && p[i + 1] == '^';
            size_t bodyStart = i + 1 + (negated ? 1 : 0);
            std::string body = p.substr(bodyStart, end - 1 - bodyStart);
            if (negated) {
                if (!body.empty() && body[0] == ']') {
                    *exact = false;
                    out += p.substr(i, end - i);
                } else {
                    out += "[^\\n" + body + "]";
                }
            } else if (bracketMayHoldNewline(body)) {
                out += "(?:(?!\\n)" + p.substr(i, end - i) + ")";
            } else {
                out += p.substr(i, end - i);
            }
            i = end;
            continue;
        }
        if (c == '(' && i + 1 < n && p[i + 1] == '?') {
            if (i + 2 < n && p[i + 2] == '#') {
                size_t end = p.find(')', i);
                size_t stop = end == std::string::npos ? n : end + 1;
                out += p.substr(i, stop - i);
                i = stop;
                continue;
            }
            /* An option group: "s" turns dot into a newline matcher and "-"
             * may switch "m" off; both end the promise. */
            size_t k = i + 2;
            bool setsS = false, minus = false;
            while (k < n && std::strchr("imsx-", p[k]) && p[k] != '\0') {
                if (p[k] == '-') minus = true;
                else if (p[k] == 's' && !minus) setsS = true;
                ++k;
            }
            if (k > i + 2 && k < n && (p[k] == ':' || p[k] == ')') && (setsS || minus)) *exact = false;
        }
        out += (char)c;
        ++i;
    }
    return out;
}

bool splitLiterals(const std::string& p, std::vector<std::string>* out) {
    if (hasEmptyItem(p)) return false;
    std::vector<std::string> lits;
    std::string cur;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = (unsigned char)p[i];
        if (c == '\\') {
            if (i + 1 >= p.size()) return false;
            unsigned char e = (unsigned char)p[i + 1];
            if (!isPunct(e)) return false;
            cur += (char)e;
            ++i;
            continue;
        }
        if (c == '|') {
            if (cur.empty()) return false;
            lits.push_back(cur);
            cur.clear();
            continue;
        }
        if (std::strchr("^$.?*+()[]{}#", c) || c == '\n') return false;
        cur += (char)c;
    }
    if (cur.empty()) return false;
    lits.push_back(cur);
    out->insert(out->end(), lits.begin(), lits.end());
    return true;
}

bool requiredLiteral(const std::string& p, std::string* out) {
    if (hasEmptyItem(p)) return false;
    std::string best, cur;
    int depth = 0;
    auto endRun = [&](bool quantified) {
        if (quantified && !cur.empty()) cur.pop_back();
        if (cur.size() > best.size()) best = cur;
        cur.clear();
    };
    auto quantifierAt = [&](size_t k) {
        return k < p.size() && (p[k] == '*' || p[k] == '+' || p[k] == '?' || p[k] == '{');
    };
    for (size_t i = 0; i < p.size();) {
        unsigned char c = (unsigned char)p[i];
        if (c == '(') {
            if (i + 1 < p.size() && p[i + 1] == '?' && i + 2 < p.size() && std::strchr("imsx-", p[i + 2]))
                return false;
            endRun(false);
            ++depth;
            ++i;
            continue;
        }
        if (c == ')') {
            endRun(false);
            --depth;
            ++i;
            continue;
        }
        if (c == '|') {
            if (depth == 0) return false;
            cur.clear();
            ++i;
            continue;
        }
        if (c == '[') {
            endRun(false);
            size_t e = bracketEnd(p, i);
            if (e == std::string::npos) return false;
            i = e;
            continue;
        }
        if (c == '\\') {
            if (i + 1 < p.size() && p[i + 1] == 'Q') return false;
            if (i + 1 < p.size() && isPunct((unsigned char)p[i + 1]) && depth == 0) {
                cur += p[i + 1];
                i += 2;
                if (quantifierAt(i)) endRun(true);
                continue;
            }
            endRun(false);
            int v;
            i = escapeEnd(p, i, &v);
            continue;
        }
        if (c == '{') {
            /* A counted quantifier is skipped whole: its digits are no
             * literal. A '{' that starts none stands for itself but ends
             * the run, to keep this simple. */
            endRun(false);
            size_t k = i + 1;
            while (k < p.size() && ((p[k] >= '0' && p[k] <= '9') || p[k] == ',')) ++k;
            i = k < p.size() && p[k] == '}' ? k + 1 : i + 1;
            continue;
        }
        if (std::strchr("^$.*+?}", c) || depth > 0) {
            endRun(false);
            ++i;
            continue;
        }
        cur += (char)c;
        ++i;
        if (quantifierAt(i)) endRun(true);
    }
    endRun(false);
    /* One byte is worth scanning for only when it is rare in text. */
    bool rareByte = best.size() == 1 && isPunct((unsigned char)best[0]) && best[0] != '.' && best[0] != ',' &&
                    best[0] != '-' && best[0] != '\'' && best[0] != '"';
    if (best.size() < 2 && !rareByte) return false;
    *out = best;
    return true;
}

namespace {

/* Reads the quantifier at p[k] (k == size: none): *end the index after it
 * (k: none), *min its least count. False for a '{' that is no quantifier. */
bool readQuantifier(const std::string& p, size_t k, size_t* end, unsigned long* min) {
    *end = k;
    *min = 1;
    if (k >= p.size()) return true;
    char c = p[k];
    if (c == '*' || c == '?') {
        *min = 0;
        *end = k + 1;
    } else if (c == '+') {
        *end = k + 1;
    } else if (c == '{') {
        size_t j = k + 1;
        unsigned long lo = 0;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9') lo = std::min(lo * 10 + (unsigned long)(p[j++] - '0'), 100000ul);
        if (j < p.size() && p[j] == ',') {
            ++j;
            while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
        }
        if (j >= p.size() || p[j] != '}') return false;
        *min = lo;
        *end = j + 1;
    } else {
        return true;
    }
    if (*end < p.size() && p[*end] == '?') ++*end;  /* lazy */
    return true;
}

/* End of the group opening at p[i] == '(' (index after its ')'), or npos. */
size_t groupEnd(const std::string& p, size_t i) {
    int depth = 0;
    for (size_t j = i; j < p.size();) {
        char c = p[j];
        if (c == '\\') {
            j += 2;
        } else if (c == '[') {
            j = bracketEnd(p, j);
            if (j == std::string::npos) return j;
        } else if (c == '(' && p.compare(j, 3, "(?#") == 0) {
            size_t e = p.find(')', j);
            if (e == std::string::npos) return e;
            j = e + 1;
            if (depth == 0) return j;
        } else if (c == '(') {
            ++depth;
            ++j;
        } else if (c == ')') {
            ++j;
            if (--depth == 0) return j;
        } else {
            ++j;
        }
    }
    return std::string::npos;
}

/* Does the atom always match exactly one ASCII byte: \w \d \s, an
 * escaped punctuation byte, an ASCII letter or digit, or a bracket of such
 * members that is not negated? */
bool oneAsciiByte(const std::string& a) {
    auto plain = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    auto escapeOk = [](unsigned char e) { return e == 'w' || e == 'd' || e == 's' || isPunct(e); };
    if (a.size() == 1) return plain((unsigned char)a[0]);
    if (a.size() == 2 && a[0] == '\\') return escapeOk((unsigned char)a[1]);
    if (a.size() < 3 || a[0] != '[' || a[1] == '^' || a.back() != ']') return false;
    for (size_t i = 1; i + 1 < a.size(); ++i) {
        unsigned char c = (unsigned char)a[i];
        if (c >= 0x80 || c < 0x20 || c == '[') return false;
        if (c == '\\') {
            if (i + 2 >= a.size() || !escapeOk((unsigned char)a[i + 1])) return false;
            ++i;
        }
    }
    return true;
}

/* The members of a one-character atom as written: a letter or digit, an
 * escape (\w \d \s \W \D \S or punctuation), or a bracket of ASCII members
 * (ranges kept whole); *negated for [^...]. False for anything else. The
 * members are compared as text, so that a set is inside another only when
 * that shows in the writing. */
bool atomMembers(const std::string& a, std::vector<std::string>* members, bool* negated) {
    auto plain = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    auto escapeOk = [](unsigned char e) { return std::strchr("wdsWDS", (int)e) || isPunct(e); };
    members->clear();
    *negated = false;
    if (a.size() == 1 && plain((unsigned char)a[0])) {
        members->push_back(a);
        return true;
    }
    if (a.size() == 2 && a[0] == '\\' && a[1] != 0 && escapeOk((unsigned char)a[1])) {
        members->push_back(a);
        return true;
    }
    if (a.size() < 3 || a[0] != '[' || a.back() != ']') return false;
    size_t i = 1, end = a.size() - 1;
    if (a[i] == '^') *negated = true, ++i;
    if (i >= end || a[i] == ']') return false;
    while (i < end) {
        unsigned char c = (unsigned char)a[i];
        if (c >= 0x80 || c < 0x20 || c == '[') return false;
        if (c == '\\') {
            if (i + 1 >= end || !escapeOk((unsigned char)a[i + 1])) return false;
            members->push_back(a.substr(i, 2));
            i += 2;
        } else if (i + 2 < end && a[i + 1] == '-') {
            unsigned char hi = (unsigned char)a[i + 2];
            if (hi == '\\' || hi >= 0x80 || hi < 0x20 || hi == '[') return false;
            members->push_back(a.substr(i, 3));
            i += 3;
        } else {
            members->push_back(a.substr(i, 1));
            ++i;
        }
    }
    return !members->empty();
}

/* Does every character the one-character atom x matches also match y?
 * Only where the writing shows it: the same atom, members of x among
 * those of y, or for [^...] both, the members y leaves out among those x
 * leaves out. */
bool atomWithin(const std::string& x, const std::string& y) {
    std::vector<std::string> mx, my;
    bool nx = false, ny = false;
    if (!atomMembers(x, &mx, &nx) || !atomMembers(y, &my, &ny)) return false;
    if (x == y) return true;
    if (nx != ny) return false;
    const std::vector<std::string>& inner = nx ? my : mx;
    const std::vector<std::string>& outer = nx ? mx : my;
    for (const std::string& m : inner)
        if (std::find(outer.begin(), outer.end(), m) == outer.end()) return false;
    return true;
}

/* One alternative of existenceForm(). */
bool shortenBranch(const std::string& p, std::string* out) {
    struct Item {
        size_t start, atomEnd, end;
        unsigned long min;
    };
    std::vector<Item> items;
    for (size_t i = 0; i < p.size();) {
        unsigned char c = (unsigned char)p[i];
        size_t e;
        if (c == '(') {
            e = groupEnd(p, i);
        } else if (c == '[') {
            e = bracketEnd(p, i);
        } else if (c == '\\') {
            if (i + 1 >= p.size()) return false;
            int v;
            e = escapeEnd(p, i, &v);
        } else if (c == ')' || c == '*' || c == '+' || c == '?' || c == '{') {
            return false;  /* odd: leave the pattern to the engine as it is */
        } else {
            e = i + 1;
        }
        if (e == std::string::npos) return false;
        Item it{i, e, e, 1};
        if (!readQuantifier(p, e, &it.end, &it.min)) return false;
        items.push_back(it);
        i = it.end;
    }
    size_t keep = items.size();
    while (keep > 0 && items[keep - 1].min == 0) --keep;
    std::string r;
    /* The front: items that can match nothing go, and a first repeat of
     * one ASCII byte becomes a look-behind for one: a text holds a match
     * of X+R exactly when R matches somewhere after an X. */
    size_t first = 0;
    while (keep > 1 && first + 1 < keep && items[first].min == 0) ++first;
    if (first + 1 < keep) {
        const Item& it = items[first];
        std::string atom = p.substr(it.start, it.atomEnd - it.start);
        if (it.end > it.atomEnd && it.min == 1 && oneAsciiByte(atom)) {
            r = "(?<=" + atom + ")";
            ++first;
        }
    }
    size_t from = first < items.size() ? items[first].start : p.size();
    /* A repeat of one character x right before a last one-character item
     * y with x inside y: a text holds a match of Rx+y exactly when it
     * holds one of Rxy (R, the first x, and the second x as the y). The
     * URI pattern's [^/\s?#]+[^\s?#] becomes [^/\s?#][^\s?#]. */
    bool cutBeforeLast = false;
    if (keep >= 2 && keep - 2 >= first) {
        const Item& x = items[keep - 2];
        const Item& y = items[keep - 1];
        cutBeforeLast = x.min == 1 && x.end > x.atomEnd && y.min == 1 &&
                        atomWithin(p.substr(x.start, x.atomEnd - x.start), p.substr(y.start, y.atomEnd - y.start));
    }
    if (keep > first) {
        if (cutBeforeLast) {
            const Item& x = items[keep - 2];
            r += p.substr(from, x.start - from);
            r += p.substr(x.start, x.atomEnd - x.start);
        } else {
            r += p.substr(from, items[keep - 1].start - from);
        }
        const Item& last = items[keep - 1];
        unsigned char c = (unsigned char)p[last.start];
        /* A character of several bytes is left whole, quantifier and all. */
        if (c >= 0x80) {
            r += p.substr(last.start, last.end - last.start);
        } else {
            r += p.substr(last.start, last.atomEnd - last.start);
            if (last.end > last.atomEnd && last.min > 1) {
                r += '{';
                r += std::to_string(last.min);
                r += '}';
            }
        }
    }
    *out = r;
    return true;
}

}  // namespace

bool topLevelAlternatives(const std::string& p, std::vector<std::string>* out) {
    out->clear();
    size_t from = 0;
    for (size_t i = 0; i <= p.size();) {
        if (i == p.size() || p[i] == '|') {
            out->push_back(p.substr(from, i - from));
            from = ++i;
            continue;
        }
        char c = p[i];
        if (c == '\\') {
            if (i + 1 < p.size() && p[i + 1] == 'Q') return false;
            i = std::min(i + 2, p.size());
        } else if (c == '[') {
            i = bracketEnd(p, i);
            if (i == std::string::npos) return false;
        } else if (c == '(') {
            i = groupEnd(p, i);
            if (i == std::string::npos) return false;
        } else if (c == ')') {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

bool existenceForm(const std::string& p, std::string* out) {
    if (hasEmptyItem(p)) return false;
    /* A back-reference could refer to a group that is dropped; quoting and
     * option groups are not followed here. */
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] == '\\') {
            char e = p[i + 1];
            if ((e >= '1' && e <= '9') || e == 'Q') return false;
            ++i;
        } else if (p[i] == '(' && p[i + 1] == '?' && i + 2 < p.size() && std::strchr("imsx-^", p[i + 2])) {
            return false;
        }
    }
    /* The top-level alternatives, each shortened alone. */
    std::string r;
    size_t from = 0;
    for (size_t i = 0; i <= p.size();) {
        if (i == p.size() || p[i] == '|') {
            std::string b;
            if (!shortenBranch(p.substr(from, i - from), &b)) return false;
            if (from) r += '|';
            r += b;
            from = ++i;
            continue;
        }
        char c = p[i];
        if (c == '\\') {
            i = std::min(i + 2, p.size());
        } else if (c == '[') {
            i = bracketEnd(p, i);
            if (i == std::string::npos) return false;
        } else if (c == '(') {
            i = groupEnd(p, i);
            if (i == std::string::npos) return false;
        } else {
            ++i;
        }
    }
    if (r == p) return false;
    *out = r;
    return true;
}

bool leadingAtoms(const std::string& p, bool set[256], std::string* literal) {
    if (hasEmptyItem(p)) return false;
    for (int b = 0; b < 256; ++b) set[b] = false;
    auto addClass = [&](char e) {
        for (int b = 0; b < 128; ++b) {
            bool in = e == 'w' ? ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_')
                    : e == 'd' ? (b >= '0' && b <= '9')
                               : (b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r');
            if (in) set[b] = true;
        }
    };
    auto quantifierEnd = [&](size_t k) -> size_t {  /* index after a quantifier at k, or k */
        if (k >= p.size()) return k;
        size_t e = k;
        if (p[k] == '*' || p[k] == '+' || p[k] == '?') {
            e = k + 1;
        } else if (p[k] == '{') {
            size_t j = k + 1;
            while (j < p.size() && ((p[j] >= '0' && p[j] <= '9') || p[j] == ',')) ++j;
            if (j < p.size() && p[j] == '}' && j > k + 1) e = j + 1;
        }
        if (e > k && e < p.size() && p[e] == '?') ++e;
        return e;
    };
    size_t i = 0;
    std::string run;
    while (i < p.size()) {
        unsigned char c = (unsigned char)p[i];
        size_t atomEnd;
        bool isLiteral = false;
        unsigned char lit = 0;
        if (c == '\\') {
            if (i + 1 >= p.size()) return false;
            unsigned char e = (unsigned char)p[i + 1];
            if (e == 'w' || e == 'd' || e == 's') {
                if (!run.empty()) break;
                addClass((char)e);
                i = quantifierEnd(i + 2);
                continue;
            }
            if (!isPunct(e)) {
                if (run.empty()) return false;
                break;  /* \b and the like end the literal */
            }
            isLiteral = true;
            lit = e;
            atomEnd = i + 2;
        } else if (c == '[') {
            if (!run.empty()) break;
            size_t e = bracketEnd(p, i);
            if (e == std::string::npos || (i + 1 < p.size() && p[i + 1] == '^')) return false;
            std::string body = p.substr(i + 1, e - 1 - (i + 1));
            for (size_t j = 0; j < body.size(); ++j) {
                unsigned char m = (unsigned char)body[j];
                if (m >= 0x80 || m < 0x20) return false;
                if (m == '[') return false;  /* POSIX classes */
                if (m == '\\') {
                    if (j + 1 >= body.size()) return false;
                    unsigned char x = (unsigned char)body[j + 1];
                    if (x == 'w' || x == 'd' || x == 's') addClass((char)x);
                    else if (isPunct(x)) set[x] = true;
                    else return false;
                    ++j;
                    continue;
                }
                if (j + 2 < body.size() && body[j + 1] == '-' && body[j + 2] != '\\') {
                    unsigned char hi = (unsigned char)body[j + 2];
                    if (hi >= 0x80 || hi < m) return false;
                    for (int b = m; b <= hi; ++b) set[b] = true;
                    j += 2;
                    continue;
                }
                set[m] = true;
            }
            i = quantifierEnd(e);
            continue;
        } else if (c >= 0x20 && c < 0x80 && !std::strchr("^$.|?*+()[]{}#\\", c)) {
            isLiteral = true;
            lit = c;
            atomEnd = i + 1;
        } else {
            break;
        }
        if (!isLiteral) break;
        size_t q = quantifierEnd(atomEnd);
        if (q > atomEnd) {
            /* A quantified character belongs to the leading atoms. */
            if (!run.empty()) break;
            set[lit] = true;
            i = q;
            continue;
        }
        run += (char)lit;
        i = atomEnd;
    }
    if (run.empty()) return false;
    *literal = run;
    return true;
}

bool looksBeforeMatch(const std::string& p) {
    for (size_t i = 0; i < p.size();) {
        char c = p[i];
        if (c == '\\') {
            if (i + 1 < p.size() && (p[i + 1] == 'A' || p[i + 1] == 'G')) return true;
            if (i + 1 < p.size() && p[i + 1] == 'Q') {
                size_t e = p.find("\\E", i + 2);
                if (e == std::string::npos) return false;
                i = e + 2;
                continue;
            }
            i += 2;
            continue;
        }
        if (c == '[') {
            size_t e = bracketEnd(p, i);
            if (e == std::string::npos) return true;
            i = e;
            continue;
        }
        if (c == '^') return true;
        if (c == '(' && p.compare(i, 3, "(?<") == 0) return true;
        ++i;
    }
    return false;
}

std::vector<std::string> pcreDifferences(const std::string& p) {
    struct Diff {
        char letter;
        const char* pcre;
        const char* hint;
    };
    static const Diff kDiffs[] = {
        {'h', "horizontal white space", "write [ \\t]"},
        {'H', "not horizontal white space", "write [^ \\t]"},
        {'v', "vertical white space", "write [\\n\\x0b\\f\\r]"},
        {'V', "not vertical white space", "write [^\\n\\x0b\\f\\r]"},
        {'N', "any byte but a newline", "write ."},
        {'R', "any line break", "write (?:\\r\\n|\\n|\\r)"},
        {'K', "a reset of the match start", "use a look-behind (?<=...)"},
        {'o', "an octal escape \\o{...}", "write \\x{...} or \\0oo"},
        {'g', "a back-reference \\g{N}", "write \\N"},
        {'k', "a named back-reference", "number the group and write \\N"},
    };
    std::vector<std::string> warnings;
    bool seen[sizeof kDiffs / sizeof kDiffs[0]] = {};
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        if (p[i] != '\\') continue;
        if (p[i + 1] == 'Q') {
            size_t e = p.find("\\E", i + 2);
            if (e == std::string::npos) break;
            i = e + 1;
            continue;
        }
        for (size_t d = 0; d < sizeof kDiffs / sizeof kDiffs[0]; ++d) {
            if (p[i + 1] != kDiffs[d].letter || seen[d]) continue;
            seen[d] = true;
            char buf[320];
            char engine[32];
            if (kDiffs[d].letter == 'v')
                std::snprintf(engine, sizeof engine, "the vertical tab byte");
            else
                std::snprintf(engine, sizeof engine, "the letter '%c'", kDiffs[d].letter);
            std::snprintf(buf, sizeof buf, "\\%c at offset %zu is %s here, not PCRE's %s: %s", kDiffs[d].letter, i,
                          engine, kDiffs[d].pcre, kDiffs[d].hint);
            warnings.push_back(buf);
        }
        ++i;
    }
    size_t named = p.find("(?<");
    while (named != std::string::npos) {
        if (named + 3 < p.size() && p[named + 3] != '=' && p[named + 3] != '!') {
            warnings.push_back("(?<name>...) at offset " + std::to_string(named) +
                               ": the engine has no named groups; write (...) and refer to it by number");
            break;
        }
        named = p.find("(?<", named + 1);
    }
    if (p.find("(?P<") != std::string::npos)
        warnings.push_back("(?P<name>...): the engine has no named groups; write (...)");
    /* Possessive quantifiers and branch resets: the engine refuses them;
     * say what to write instead (outside brackets, \Q...\E and escapes). */
    bool possessive = false, branchReset = false;
    for (size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '\\') {
            if (i + 1 < p.size() && p[i + 1] == 'Q') {
                size_t e = p.find("\\E", i + 2);
                if (e == std::string::npos) break;
                i = e + 1;
            } else {
                ++i;
            }
        } else if (c == '[') {
            size_t e = bracketEnd(p, i);
            if (e == std::string::npos) break;
            i = e - 1;
        } else if (c == '(' && i + 2 < p.size() && p[i + 1] == '?') {
            if (p[i + 2] == '|' && !branchReset) {
                branchReset = true;
                warnings.push_back("(?| at offset " + std::to_string(i) +
                                   ": the engine has no branch reset groups; write (?:...|...) and number the groups");
            }
            ++i;  /* "(?" is no quantifier */
        } else if ((c == '*' || c == '+' || c == '?' || c == '}') && i + 1 < p.size() && p[i + 1] == '+' && i > 0 &&
                   !possessive) {
            possessive = true;
            std::string q = c == '}' ? "{n,m}" : std::string(1, c);
            warnings.push_back(std::string(1, c) + "+ at offset " + std::to_string(i) +
                               ": the engine has no possessive quantifiers; write an atomic group, as (?>x" + q +
                               ") for x" + q + "+");
            ++i;
        }
    }
    return warnings;
}
