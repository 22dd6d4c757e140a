/* The public header as a C program sees it, against the shared library. */
#include <stdio.h>
#include <string.h>

#include "zelch.h"

int main(void) {
    const ZelVersionInfo* v = zelchGetLibVersion();
    ZelMatchSpan span = {0, -1};
    if (v == 0 || v->versionMajor != 9 || strcmp(v->versionText, "9.0.2 (r49912)") != 0) {
        fprintf(stderr, "unexpected version record\n");
        return 1;
    }
    if (sizeof(ZelResult) != 4 || span.length != -1) return 1;
#if ZELCH_VERSION != ZELCH_VERSION_MAJOR * 10000 + ZELCH_VERSION_MINOR * 100 + ZELCH_VERSION_PATCH
#  error "ZELCH_VERSION does not match its parts"
#endif
    /* The header's inline helpers and macros compile as C. */
    if (v->versionMajor != ZELCH_VERSION_MAJOR || strcmp(zelchStatusText(zelErrNullPtr), "null pointer") != 0) {
        fprintf(stderr, "header helpers disagree with the library\n");
        return 1;
    }
    printf("%s\n", v->libraryName);
    return 0;
}
