/*
 * Pattern preparation for zelgrep: turning grep's pattern options into one
 * engine pattern, the rewrite that keeps block searches inside lines, the
 * plain-literal test for the substring fast path, and the warnings for
 * escapes that PCRE reads differently.
 */
#ifndef ZELGREP_PATTERN_H
#define ZELGREP_PATTERN_H

#include <string>
#include <vector>

/* The bytes of PATTERN as a literal in the engine's syntax: every ASCII
 * punctuation byte gets a backslash, everything else stands as it is. */
std::string escapeLiteral(const std::string& text);

/* The pattern rewritten so that no part of it can match the byte '\n',
 * for searching a block of many lines at once with option "m": each match
 * then lies inside one line and is a match of that line alone. Sets *exact
 * to false when the rewrite cannot promise that (\A \z \Z \G \C \X, a
 * newline written in the pattern, (?s) or (?-...) groups, odd brackets);
 * the caller then searches line by line. */
std::string keepInsideLines(const std::string& pattern, bool* exact);

/* When PATTERN is an alternation of plain literals (no metacharacter but
 * backslash-escaped punctuation and top-level '|'), appends them to *out
 * and returns true. An empty alternative gives false. */
bool splitLiterals(const std::string& pattern, std::vector<std::string>* out);

/* A literal that every match of PATTERN contains: the longest run of
 * plain literal bytes at the top level (a byte a quantifier applies to is
 * not counted). False when there is none of at least two bytes (or one
 * rare punctuation byte such as '@'), or when
 * the pattern has a top-level '|', an option group or a quoted run. */
bool requiredLiteral(const std::string& pattern, std::string* out);

/* The top-level alternatives of PATTERN (one when it has no top-level
 * '|'); false when its groups or brackets do not close or it quotes with
 * \Q. */
bool topLevelAlternatives(const std::string& pattern, std::vector<std::string>* out);

/* When PATTERN starts with simple atoms (\w, \d, \s, ASCII characters
 * and brackets of ASCII members, each perhaps quantified) followed by an
 * unquantified literal, sets startSet[b] for every byte those atoms can
 * match, *literal to that literal, and returns true. Then a match that
 * holds that literal at q starts at or after the first byte before q from
 * which on all bytes are in the set. */
bool leadingAtoms(const std::string& pattern, bool startSet[256], std::string* literal);

/* A shorter pattern for deciding only whether a text holds a match: in
 * each top-level alternative the items at either end that can match the
 * empty text are dropped (x?, x*, x{0,n}, (...)?), a repeat left last is
 * cut to its least count (x+ -> x, x{2,} -> x{2}), a repeat of one
 * character before a last one-character item that holds all it matches is
 * taken once (a[bc]+[abc] -> a[bc][abc], where the writing shows it),
 * and a first repeat of one ASCII byte becomes a look-behind for one
 * (\w+ing -> (?<=\w)ing). A
 * text holds a match of the result exactly when it holds one of PATTERN:
 * a match of PATTERN holds one of the result, and a match of the result
 * extends to one of PATTERN by taking the dropped items zero times, the
 * cut repeats as many times as they did, and the first repeat once. Where
 * the matches are, and how long, differs.
 * False when there is nothing to shorten, or for back-references, \Q, \E,
 * comments and option groups. */
bool existenceForm(const std::string& pattern, std::string* out);

/* Can PATTERN look at bytes before the start of a match: '^' outside
 * brackets, \A, \G or a look-behind? */
bool looksBeforeMatch(const std::string& pattern);

/* One warning per escape of PATTERN that PCRE reads differently from the
 * engine, as "TEXT at offset N: ..." lines. */
std::vector<std::string> pcreDifferences(const std::string& pattern);

#endif
