// The exported entries. Each forwards its arguments unchanged to the
// implementation in its slot of a constant table of addresses; the slots
// follow the order of src/core/exports.inc.
#include "core/impl.h"

namespace {

struct EntryTable {
#define ZEL_EXPORT(ret, name, impl, params, args) ret(*name) params;
#include "core/exports.inc"
#undef ZEL_EXPORT
};

// Filled at build time and never written. The compiler may turn a forward
// into a direct jump; the table stays the one place that binds each export
// to its implementation.
const EntryTable kEntryTable = {
#define ZEL_EXPORT(ret, name, impl, params, args) &impl,
#include "core/exports.inc"
#undef ZEL_EXPORT
};

} // namespace

#define ZEL_EXPORT(ret, name, impl, params, args) \
    extern "C" ZELCH_API ret name params { return kEntryTable.name args; }
#include "core/exports.inc"
#undef ZEL_EXPORT
