// Declarations of the implementations behind the exported entries. The
// entry of export zelsX forwards to ownsX with the same arguments.
#ifndef ZELCH_CORE_IMPL_H
#define ZELCH_CORE_IMPL_H

#include "zelch.h"

#define ZEL_EXPORT(ret, name, impl, params, args) ret impl params;
#include "core/exports.inc"
#undef ZEL_EXPORT

#endif
