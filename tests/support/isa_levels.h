// The instruction-set levels a test can run on this processor.
//
// Variant tables name each variant's level; runnable() keeps those this
// processor has and says on stdout which levels it left out, so that a run
// on a machine without AVX-512 states plainly that those variants were not
// tested. ForcedLevels runs the exports at every level the processor has,
// lowest first, with zel::setIsaLevelForTesting, and restores the detected
// level afterwards.
#ifndef ZELCH_TESTS_ISA_LEVELS_H
#define ZELCH_TESTS_ISA_LEVELS_H

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/isa.h"

namespace zeltest {

inline bool processorHas(zel::IsaLevel l) { return int(zel::detectIsaLevel()) >= int(l); }

// Says once per family and level that its variants were not tested.
inline void noteSkipped(const std::string& family, zel::IsaLevel l) {
    static std::set<std::string> said;
    const std::string key = family + "/" + zel::isaLevelName(l);
    if (!said.insert(key).second) return;
    std::printf("%s: %s variants not tested: processor lacks them\n", family.c_str(), zel::isaLevelName(l));
    std::fflush(stdout);
}

// The variants (each with a member `level`) that this processor can run.
template <class Variant, size_t N>
std::vector<Variant> runnable(const char* family, const Variant (&all)[N]) {
    std::vector<Variant> out;
    for (const Variant& v : all) {
        if (processorHas(v.level)) out.push_back(v);
        else noteSkipped(family, v.level);
    }
    return out;
}

// The levels at which the exports select different kernels.
inline const zel::IsaLevel kKernelLevels[] = {zel::IsaLevel::Sse42, zel::IsaLevel::Avx2, zel::IsaLevel::Avx512};

// Runs body(level) with the library forced to each kernel level this
// processor has; the others are reported as skipped.
template <class Body>
void forEachLevel(const char* family, Body body) {
    std::string ran;
    for (zel::IsaLevel l : kKernelLevels) {
        if (!zel::setIsaLevelForTesting(l)) {
            noteSkipped(family, l);
            continue;
        }
        body(l);
        zel::restoreIsaLevel();
        ran += std::string(ran.empty() ? "" : ", ") + zel::isaLevelName(l);
    }
    std::printf("%s: tested at %s\n", family, ran.c_str());
    std::fflush(stdout);
}

} // namespace zeltest

#endif
