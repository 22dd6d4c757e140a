// A C++ program built against the installed library.
#include <zelch.h>

#include <cstdio>
#include <string_view>

int main() {
    std::string_view text = "installed and found";
    int32_t at = -1;
    ZelResult st = zelsFindRevC_8u(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), 'd', &at);
    if (st != zelOk || at != 18) return 1;
    std::printf("c++ consumer: %s, last d at %d\n", zelchGetLibVersion()->versionText, int(at));
    return 0;
}
