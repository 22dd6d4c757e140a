/*
 * The option table of zelgrep: one row per option, read by the argument
 * parser, by --help and by the man page generator, so the three never
 * disagree.
 *
 *   OPT(id, short letter or 0, long name or 0, argument, metavar, section, help)
 *
 * argument: ARG_NONE, ARG_REQUIRED or ARG_OPTIONAL (long form "--name=VAL"
 * only, as for --color). The help text serves both --help and the
 * man page.
 */
#ifndef ZELGREP_OPTIONS_H
#define ZELGREP_OPTIONS_H

/* Holds the command line of zelgrep as data: two macro lists, one of sections and one of options,
   are each expanded twice, first into an enum and then into a static array. Because both
   expansions walk the same list in the same order, an enumerator is also the index of its row or
   title. Data flows one way, from the lists into the constants and arrays, and nothing here is
   changed at run time. The string macros at the end carry the prose that goes with the table, such
   as the usage line and the notes on syntax, files and exit status. */
enum ArgKind { ARG_NONE, ARG_REQUIRED, ARG_OPTIONAL };

/* Sections, in the order --help and the man page list them. */
#define ZELGREP_SECTIONS(S) \
    S(SEC_PATTERN, "Pattern selection and interpretation") \
    S(SEC_MISC, "Miscellaneous") \
    S(SEC_OUTPUT, "Output control") \
    S(SEC_CONTEXT, "Context control") \
    S(SEC_FILES, "File and directory selection") \
    S(SEC_EXT, "Extensions (not in grep)")

/* A row added here gets its enumerator and its table entry at once, with no second place to edit.
   Rows need not be grouped by section: OptInitialTab is SEC_OUTPUT but stands among SEC_FILES
   rows, so a listing by section has to filter on that field. A synonym such as OptSilent or
   OptColour has an id of its own, and code that switches on ids must handle it beside the main
   one. The form -NUM has no row, since it has no fixed letter. The backslash must stay the last
   character of each continued line, or the macro ends there. */
#define ZELGREP_OPTIONS(OPT) \
    OPT(OptExtended, 'E', "extended-regexp", ARG_NONE, 0, SEC_PATTERN, \
        "accepted for grep's sake: PATTERNS are always the engine's Perl-like syntax") \
    OPT(OptBasic, 'G', "basic-regexp", ARG_NONE, 0, SEC_PATTERN, \
        "accepted for grep's sake: PATTERNS are always the engine's Perl-like syntax") \
    OPT(OptPerl, 'P', "perl-regexp", ARG_NONE, 0, SEC_PATTERN, \
        "PATTERNS are the engine's Perl-like syntax (the default)") \
    OPT(OptFixed, 'F', "fixed-strings", ARG_NONE, 0, SEC_PATTERN, \
        "PATTERNS are strings, not regular expressions") \
    OPT(OptRegexp, 'e', "regexp", ARG_REQUIRED, "PATTERNS", SEC_PATTERN, \
        "use PATTERNS for matching (one per line of PATTERNS; may be repeated)") \
    OPT(OptFile, 'f', "file", ARG_REQUIRED, "FILE", SEC_PATTERN, \
        "take PATTERNS from FILE, one per line") \
    OPT(OptIcase, 'i', "ignore-case", ARG_NONE, 0, SEC_PATTERN, \
        "ignore case distinctions in patterns and data") \
    OPT(OptIcaseY, 'y', 0, ARG_NONE, 0, SEC_PATTERN, \
        "obsolete synonym for -i") \
    OPT(OptNoIcase, 0, "no-ignore-case", ARG_NONE, 0, SEC_PATTERN, \
        "do not ignore case distinctions (the default)") \
    OPT(OptWord, 'w', "word-regexp", ARG_NONE, 0, SEC_PATTERN, \
        "match only whole words") \
    OPT(OptLine, 'x', "line-regexp", ARG_NONE, 0, SEC_PATTERN, \
        "match only whole lines") \
    OPT(OptNullData, 'z', "null-data", ARG_NONE, 0, SEC_PATTERN, \
        "a data line ends in a 0 byte, not a newline") \
    OPT(OptNoMessages, 's', "no-messages", ARG_NONE, 0, SEC_MISC, \
        "suppress error messages about unreadable files") \
    OPT(OptInvert, 'v', "invert-match", ARG_NONE, 0, SEC_MISC, \
        "select non-matching lines") \
    OPT(OptVersion, 'V', "version", ARG_NONE, 0, SEC_MISC, \
        "display version information and exit") \
    OPT(OptHelp, 0, "help", ARG_NONE, 0, SEC_MISC, \
        "display this help text and exit") \
    OPT(OptMaxCount, 'm', "max-count", ARG_REQUIRED, "NUM", SEC_OUTPUT, \
        "stop after NUM selected lines") \
    OPT(OptByteOffset, 'b', "byte-offset", ARG_NONE, 0, SEC_OUTPUT, \
        "print the byte offset with output lines") \
    OPT(OptLineNumber, 'n', "line-number", ARG_NONE, 0, SEC_OUTPUT, \
        "print line number with output lines") \
    OPT(OptUnixOffsets, 'u', "unix-byte-offsets", ARG_NONE, 0, SEC_OUTPUT, \
        "obsolete; accepted with a warning, it changes nothing") \
    OPT(OptLineBuffered, 0, "line-buffered", ARG_NONE, 0, SEC_OUTPUT, \
        "flush output on every line") \
    OPT(OptWithFilename, 'H', "with-filename", ARG_NONE, 0, SEC_OUTPUT, \
        "print file name with output lines") \
    OPT(OptNoFilename, 'h', "no-filename", ARG_NONE, 0, SEC_OUTPUT, \
        "suppress the file name prefix on output") \
    OPT(OptLabel, 0, "label", ARG_REQUIRED, "LABEL", SEC_OUTPUT, \
        "use LABEL as the standard input file name prefix") \
    OPT(OptOnly, 'o', "only-matching", ARG_NONE, 0, SEC_OUTPUT, \
        "show only nonempty parts of lines that match") \
    OPT(OptQuiet, 'q', "quiet", ARG_NONE, 0, SEC_OUTPUT, \
        "suppress all normal output") \
    OPT(OptSilent, 0, "silent", ARG_NONE, 0, SEC_OUTPUT, \
        "the same as --quiet") \
    OPT(OptBinaryFiles, 0, "binary-files", ARG_REQUIRED, "TYPE", SEC_OUTPUT, \
        "assume that binary files are TYPE: 'binary', 'text', or 'without-match'") \
    OPT(OptText, 'a', "text", ARG_NONE, 0, SEC_OUTPUT, \
        "equivalent to --binary-files=text") \
    OPT(OptNoBinary, 'I', 0, ARG_NONE, 0, SEC_OUTPUT, \
        "equivalent to --binary-files=without-match") \
    OPT(OptRecursive, 'r', "recursive", ARG_NONE, 0, SEC_FILES, \
        "search directories recursively (symbolic links met there are skipped)") \
    OPT(OptDerefRecursive, 'R', "dereference-recursive", ARG_NONE, 0, SEC_FILES, \
        "likewise, but follow all symbolic links") \
    OPT(OptInclude, 0, "include", ARG_REQUIRED, "GLOB", SEC_FILES, \
        "search only files whose base name matches GLOB (a file named on the command " \
        "line: its whole name, or the part after any '/')") \
    OPT(OptExclude, 0, "exclude", ARG_REQUIRED, "GLOB", SEC_FILES, \
        "skip files whose base name matches GLOB (named files as for --include)") \
    OPT(OptExcludeDir, 0, "exclude-dir", ARG_REQUIRED, "GLOB", SEC_FILES, \
        "skip directories whose base name matches GLOB, also a directory named on " \
        "the command line (as for --include), but not the '.' searched when none is named") \
    OPT(OptExcludeFrom, 0, "exclude-from", ARG_REQUIRED, "FILE", SEC_FILES, \
        "skip files whose base name matches any glob in FILE (one per line)") \
    OPT(OptDirectories, 'd', "directories", ARG_REQUIRED, "ACTION", SEC_FILES, \
        "how to handle directories; ACTION is 'read', 'recurse', or 'skip'") \
    OPT(OptDevices, 'D', "devices", ARG_REQUIRED, "ACTION", SEC_FILES, \
        "how to handle devices, FIFOs and sockets; ACTION is 'read' or 'skip'") \
    OPT(OptFilesWithout, 'L', "files-without-match", ARG_NONE, 0, SEC_FILES, \
        "print only names of FILEs with no selected lines") \
    OPT(OptFilesWith, 'l', "files-with-matches", ARG_NONE, 0, SEC_FILES, \
        "print only names of FILEs with selected lines") \
    OPT(OptCount, 'c', "count", ARG_NONE, 0, SEC_FILES, \
        "print only a count of selected lines per FILE") \
    OPT(OptInitialTab, 'T', "initial-tab", ARG_NONE, 0, SEC_OUTPUT, \
        "make tabs line up (if needed)") \
    OPT(OptNull, 'Z', "null", ARG_NONE, 0, SEC_FILES, \
        "print 0 byte after FILE name") \
    OPT(OptBefore, 'B', "before-context", ARG_REQUIRED, "NUM", SEC_CONTEXT, \
        "print NUM lines of leading context") \
    OPT(OptAfter, 'A', "after-context", ARG_REQUIRED, "NUM", SEC_CONTEXT, \
        "print NUM lines of trailing context") \
    OPT(OptContext, 'C', "context", ARG_REQUIRED, "NUM", SEC_CONTEXT, \
        "print NUM lines of output context (-NUM is the same)") \
    OPT(OptGroupSep, 0, "group-separator", ARG_REQUIRED, "SEP", SEC_CONTEXT, \
        "print SEP on line between matches with context") \
    OPT(OptNoGroupSep, 0, "no-group-separator", ARG_NONE, 0, SEC_CONTEXT, \
        "do not print separator for matches with context") \
    OPT(OptColor, 0, "color", ARG_OPTIONAL, "WHEN", SEC_CONTEXT, \
        "use markers to highlight the matching strings; WHEN is 'always', 'never', or 'auto'") \
    OPT(OptColour, 0, "colour", ARG_OPTIONAL, "WHEN", SEC_CONTEXT, \
        "the same as --color") \
    OPT(OptReplace, 0, "replace", ARG_REQUIRED, "TEMPLATE", SEC_EXT, \
        "print each selected line (each match with -o) with every match replaced " \
        "by TEMPLATE: $& is the match, $1..$N its groups, $$ a dollar sign") \
    OPT(OptGroups, 0, "groups", ARG_NONE, 0, SEC_EXT, \
        "with -o, print the capture groups of each match, separated by tabs") \
    OPT(OptMultiline, 'U', "multiline", ARG_NONE, 0, SEC_EXT, \
        "search each file as a whole, so that a match may span lines; ^ and $ " \
        "match at line ends (option m)") \
    OPT(OptDotall, 0, "multiline-dotall", ARG_NONE, 0, SEC_EXT, \
        "with -U, let . match a newline too (option s)") \
    OPT(OptNoWarnings, 0, "no-pattern-warnings", ARG_NONE, 0, SEC_EXT, \
        "do not warn about escapes that mean something else in PCRE") \
    OPT(OptBinaryNoop, 0, "binary", ARG_NONE, 0, SEC_EXT, \
        "accepted for grep's sake; output is always written unchanged")

/* Numbered from 0 in list order: OptExtended is 0, OptBasic 1, OptPerl 2. Inserting a row shifts
   the ids after it, so use the names and never a stored number. OptCountOfOptions comes last and
   therefore equals the number of rows. */
enum OptionId {
/* Keeps the id and drops the other six arguments. The comma after it is what separates the
   enumerators, since the list itself has none. */
#define ZELGREP_OPT_ID(id, s, l, a, m, sec, h) id,
    ZELGREP_OPTIONS(ZELGREP_OPT_ID)
#undef ZELGREP_OPT_ID
    OptCountOfOptions
};

/* Section ids also count from 0, in the order of the section list, so SEC_PATTERN is 0 and SEC_EXT
   is 5. SEC_COUNT is then 6, the bound for a loop over the sections. */
enum SectionId {
/* The title is dropped here and picked up by the second expansion, the one that fills
   kSectionTitles. */
#define ZELGREP_SEC_ID(id, title) id,
    ZELGREP_SECTIONS(ZELGREP_SEC_ID)
#undef ZELGREP_SEC_ID
    SEC_COUNT
};

/* The fields stand in the order of the OPT arguments, because the rows are filled by position.
   Swapping two fields of like type, such as longName and help, would still compile but mix up
   their contents. */
struct OptionRow {
    /* An OptionId, held as a plain int; in kOptions it equals the index of the row. */
    int id;
    /* 0 when the option has only a long form, as for --help; test for that before printing or
       comparing the letter. */
    char shortName;
    /* A null pointer when the option has only a short form, as for -y and -I, so it must be tested
       before any string call. It is written without the leading "--". */
    const char* longName;
    /* An ArgKind. Only the two spellings of --color use ARG_OPTIONAL. */
    int arg;
    /* The placeholder shown for the argument, such as NUM or FILE; null exactly in the rows with
       ARG_NONE. */
    const char* metavar;
    /* A SectionId, usable as an index into kSectionTitles. */
    int section;
    const char* help;
};

/* The array has no closing sentinel row, so loops must stop at OptCountOfOptions or at the array's
   size. Being static in a header, it exists once per source file that includes it: compare ids,
   not row addresses, across files. */
static const OptionRow kOptions[] = {
#define ZELGREP_OPT_ROW(id, s, l, a, m, sec, h) {id, s, l, a, m, sec, h},
    ZELGREP_OPTIONS(ZELGREP_OPT_ROW)
#undef ZELGREP_OPT_ROW
};

/* Indexed by SectionId: kSectionTitles[SEC_MISC] is "Miscellaneous". It has SEC_COUNT entries and
   no null at the end. */
static const char* const kSectionTitles[] = {
#define ZELGREP_SEC_TITLE(id, title) title,
    ZELGREP_SECTIONS(ZELGREP_SEC_TITLE)
#undef ZELGREP_SEC_TITLE
};

/* Text shared by --help and the man page. */
#define ZELGREP_SUMMARY "Search for PATTERNS in each FILE."
/* A macro rather than a variable, so that it can be joined to neighbouring string literals at
   compile time. */
#define ZELGREP_USAGE "zelgrep [OPTION]... PATTERNS [FILE]..."
/* The escapes named here go with the table in pcreDifferences(), and the refused constructs with
   the checks at its end; a change there needs a look at this text too. Backslashes are doubled so
   that one is printed: "\\v" gives \v, while a single one would put a vertical tab byte into the
   help. */
#define ZELGREP_SYNTAX_NOTE \
    "PATTERNS are regular expressions in the zelch engine's Perl-like syntax, " \
    "one per line; several are tried as alternatives. Where PCRE reads an escape " \
    "differently (\\h, \\H, \\N, \\R, \\K, \\o{...}, \\g, \\k, \\v, \\V, named groups), " \
    "zelgrep warns on standard error: the engine takes \\h \\H \\N \\R \\K \\o \\g " \
    "\\k as the letter itself and \\v as the vertical tab byte. Possessive quantifiers " \
    "(x++, x*+, x?+, x{n,m}+) and branch resets (?|...) are refused, with a warning " \
    "that says what to write instead."
/* The pieces are joined with nothing between them, so each must end in its own space: without the
   one after "if" the text would read "ifrecursive". This is text alone; editing it changes no
   default. */
#define ZELGREP_FILES_NOTE \
    "When FILE is '-', read standard input. With no FILE, read '.' if " \
    "recursive, '-' otherwise. With fewer than two FILEs, assume -h."
/* Where zelgrep does not do what GNU grep does, one item each, for --help
 * and the man page. */
#define ZELGREP_DIFFERENCES(D) \
    D("-i folds ASCII letters only ('e' matches 'E', 'é' does not match 'É'), but for characters " \
      "above U+00FF written as \\x{...} or in brackets, which fold by Unicode's simple lowercase " \
      "mapping.") \
    D("-U searches each file as a whole (a match may span lines); grep's -U (binary, " \
      "for DOS) is accepted only by its long name --binary.") \
    D("With -w, word characters are the ASCII letters, digits and '_', as for grep -P, also " \
      "with -F (where grep takes the locale's letters).") \
    D("Several PATTERNS are allowed (grep -P takes one); -E and -G change nothing (but, as in " \
      "grep, two different ones of -E, -F, -G and -P are an error).") \
    D("A byte that is not valid UTF-8 may match '.' or a class such as \\W or [^a]; grep -P " \
      "matches no part of such a byte.") \
    D("In a UTF-8 locale, a line with the old forms of code points above U+10FFFF (lead bytes " \
      "F4 with a second byte of 90 or more, F5 to FD) counts as binary; glibc's UTF-8 takes them.") \
    D("An unknown --color argument is an error (grep prints its help and succeeds).") \
    D("--replace, --groups, -U and --multiline-dotall are zelgrep's own.")

/* The second clause overrides the first: by this text, an error without -q gives 2 even when lines
   were selected, so a script cannot read 2 as "no match". */
#define ZELGREP_EXIT_NOTE \
    "Exit status is 0 if any line is selected, 1 otherwise; if any error occurs " \
    "and -q is not given, the exit status is 2."

#endif
