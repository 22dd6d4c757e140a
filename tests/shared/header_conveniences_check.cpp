// The header's own conveniences: the version macros against the library's
// version record and the project's version, and a distinct status text for
// every ZelResult value that the header defines (read from the header
// itself, so a code added there without a text fails here).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "zelch.h"

namespace {

TEST(HeaderVersion, MacrosEqualTheVersionRecordAndTheProject) {
    const ZelVersionInfo* v = zelchGetLibVersion();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ZELCH_VERSION_MAJOR, v->versionMajor);
    EXPECT_EQ(ZELCH_VERSION_MINOR, v->versionMinor);
    EXPECT_EQ(ZELCH_VERSION_PATCH, v->versionUpdate);
    EXPECT_EQ(ZELCH_VERSION, v->versionMajor * 10000 + v->versionMinor * 100 + v->versionUpdate);
    const std::string text = std::to_string(ZELCH_VERSION_MAJOR) + "." + std::to_string(ZELCH_VERSION_MINOR) + "." +
                             std::to_string(ZELCH_VERSION_PATCH);
    EXPECT_EQ(text, ZELCH_PROJECT_VERSION);
    EXPECT_EQ(std::string(v->versionText).rfind(text + " ", 0), 0u) << v->versionText;
    static_assert(ZELCH_VERSION > 90001 && ZELCH_VERSION < 100000, "orders as one number");
}

TEST(HeaderStatusText, EveryCodeOfTheHeaderHasItsOwnText) {
    std::ifstream in(ZELCH_HEADER_PATH);
    ASSERT_TRUE(in) << ZELCH_HEADER_PATH;
    std::stringstream all;
    all << in.rdbuf();
    const std::string header = all.str();
    // The enumerators "zelOk = 0," ... of the status enum: lines that
    // start with zelOk, zelWrn or zelErr followed by " = ".
    std::set<std::string> texts;
    int codes = 0;
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        const size_t name = line.find_first_not_of(' ');
        const size_t eq = line.find(" = ");
        if (name == std::string::npos || eq == std::string::npos || name > eq) continue;
        const std::string id = line.substr(name, eq - name);
        if (id != "zelOk" && id.rfind("zelWrn", 0) != 0 && id.rfind("zelErr", 0) != 0) continue;
        const ZelResult code = ZelResult(std::stoi(line.substr(eq + 3)));
        const std::string text = zelchStatusText(code);
        SCOPED_TRACE(id);
        EXPECT_NE(text, zelchStatusText(ZelResult(12345)));
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(texts.insert(text).second) << "shared text: " << text;
        ++codes;
    }
    EXPECT_EQ(codes, 15);
    EXPECT_STREQ(zelchStatusText(zelOk), "success");
    for (ZelResult unknown : {1, -1, 13, -188, INT32_MIN, INT32_MAX})
        EXPECT_STREQ(zelchStatusText(unknown), "unknown status") << unknown;
}

} // namespace
