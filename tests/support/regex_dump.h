// TEST-ONLY. A readable listing of a compiled program, one instruction a
// line with its opcode name and named operands, for the tests and the fuzz
// targets (regex_dump.cpp; not part of the library).
//
//   instrs=3 slots=1 tail=1 prefilter=1 flags=0
//   0 STRING "ab"
//   1 CHAR 'c' w3=0
//   2 REPEAT 1,inf
#ifndef ZELCH_TESTS_REGEX_DUMP_H
#define ZELCH_TESTS_REGEX_DUMP_H

#include <stdint.h>
#include <stdio.h>

#include "regex/program.h"
#include "zelch.h"

// Writes one instruction (no index, no newline) into buf, which always ends
// with a zero when cap >= 1. Returns the length the text needs.
int32_t ownRegExpDumpInstruction(const zel::rx::RegexInstruction* in, char* buf, int32_t cap);

// Writes the header line and every instruction, one a line, into buf (cut
// to cap - 1 bytes and zero-terminated). Returns the length the whole
// listing needs, without the zero.
int32_t ownRegExpDump(const ZelRegexProgram* program, char* buf, int32_t cap);

// The same listing written to a stream.
void ownRegExpDumpFile(const ZelRegexProgram* program, FILE* out);

#endif
