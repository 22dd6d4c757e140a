// The version record and the entry table that forwards every export.
#include <gtest/gtest.h>

#include <cstring>

#include "core/impl.h"
#include "zelch.h"

// Pins the version record's identity and the numeric values of the listed status codes.
TEST(Version, EntryForwardsToTheConstantRecord) {
    const ZelVersionInfo* v = zelchGetLibVersion();
    ASSERT_NE(v, nullptr);
    // Compares addresses: both calls must return the same record, not equal copies.
    EXPECT_EQ(v, ownGetLibVersion());
    EXPECT_EQ(v->versionMajor, 9);
    EXPECT_EQ(v->revision, 49912);
    // Compares all four bytes, since a string comparison would stop at the first zero.
    EXPECT_EQ(std::memcmp(v->cpuCode, "q8\0\0", 4), 0);
}

TEST(Version, StatusValues) {
    struct Row { ZelResult got; int32_t want; };
    const Row rows[] = {
        {zelOk, 0}, {zelWrnSpansTruncated, 12}, {zelWrnSplitIncomplete, 26},
        {zelWrnPartTruncated, 27}, {zelErrSize, -6}, {zelErrBadArg, -7},
        {zelErrNullPtr, -8}, {zelErrLength, -119}, {zelErrRegExpEscape, -183},
        {zelErrRegExpBracket, -184}, {zelErrRegExpBackRef, -185},
        {zelErrRegExpStructure, -186}, {zelErrRegExpQuantifier, -187},
        {zelErrRegExpNotInit, -189}, {zelErrRegExpOption, -190},
    };
    // EXPECT_EQ continues after a mismatch, so one run reports every wrong row.
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}
