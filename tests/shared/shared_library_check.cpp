// The shared library as a user loads it. This program defines the two core
// functions itself (see core_double.cpp), so the library's imports bind to
// them instead of libzelcore's: the imports are interposable.
#include <gtest/gtest.h>

#include <cstring>

#include "core_double.h"
#include "zelch.h"

TEST(SharedLibrary, VersionRecordIsExact) {
    const ZelVersionInfo* v = zelchGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v, zelchGetLibVersion());
    EXPECT_EQ(v->versionMajor, 9);
    EXPECT_EQ(v->versionMinor, 0);
    EXPECT_EQ(v->versionUpdate, 2);
    EXPECT_EQ(v->revision, 49912);
    EXPECT_EQ(std::memcmp(v->cpuCode, "q8\0\0", 4), 0);
    EXPECT_STREQ(v->libraryName, "zelCH AVX-512F/CD/BW/DQ/VL (q8)");
    EXPECT_STREQ(v->versionText, "9.0.2 (r49912)");
    EXPECT_STREQ(v->buildDate, "Dec 28 2015");
}
