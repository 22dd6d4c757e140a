// A C++ program built against the installed library: the C interface and
// the C++17 header over it.
#include <zelch.h>
#include <zelch.hpp>

#include <cstdio>
#include <string_view>

int main() {
    std::string_view text = "installed and found";
    int32_t at = -1;
    ZelResult st = zelsFindRevC_8u(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), 'd', &at);
    if (st != zelOk || at != 18) return 1;
    zelch::Regex re("(\\w+) and (\\w+)");
    std::optional<zelch::Match> m = re.find(text);
    if (!m || (*m)[2] != "found" || re.replace(text, "$2 and $1") != "found and installed") return 1;
    std::printf("c++ consumer: %s, last d at %d, second word %.*s\n", zelchGetLibVersion()->versionText, int(at),
                int((*m)[2].size()), (*m)[2].data());
    return 0;
}
