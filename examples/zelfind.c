/*
 * zelfind: print the lines of a file that contain a byte string, with
 * their line numbers.
 *
 *   zelfind NEEDLE FILE
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelch.h"

/* Reads until fread returns nothing, so the size need not be known beforehand. The caller frees
   the buffer; an empty file still gives a non-null one with *len 0, so NULL means failure alone. */
static uint8_t* readFile(const char* path, int32_t* len) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    uint8_t* data = NULL;
    size_t size = 0, cap = 0, got;
    do {
        if (size == cap) {
            cap = cap ? cap * 2 : 65536;
            /* Doubling from 65536 reaches 2^30 and then 2^31, which is refused, so every length
               and offset fits an int32_t. */
            if (cap > INT32_MAX) { free(data); fclose(f); return NULL; }
            uint8_t* grown = realloc(data, cap);
            if (grown == NULL) { free(data); fclose(f); return NULL; }
            data = grown;
        }
        got = fread(data + size, 1, cap - size, f);
        size += got;
    } while (got > 0);
    fclose(f);
    *len = (int32_t)size;
    return data;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: zelfind NEEDLE FILE\n");
        return 2;
    }
    const uint8_t* needle = (const uint8_t*)argv[1];
    int32_t needleLen = (int32_t)strlen(argv[1]);
    int32_t len = 0;
    uint8_t* text = readFile(argv[2], &len);
    if (text == NULL) {
        fprintf(stderr, "zelfind: cannot read %s\n", argv[2]);
        return 2;
    }
    int found = 0;
    int32_t lineNo = 1, lineStart = 0;
    while (lineStart < len) {
        int32_t nl = -1;
        zelsFindC_8u(text + lineStart, len - lineStart, '\n', &nl);
        /* nl counts from lineStart and stays -1 when no newline is left, so the last line runs to
           the end of the text. */
        int32_t lineLen = nl < 0 ? len - lineStart : nl;
        int32_t at = -1;
        ZelResult st = zelsFind_8u(text + lineStart, lineLen, needle, needleLen, &at);
        if (st != zelOk) {
            fprintf(stderr, "zelfind: search failed with status %d\n", (int)st);
            free(text);
            return 2;
        }
        if (at >= 0) {
            /* The precision bounds the output, because the text has no terminating zero. */
            printf("%d:%.*s\n", (int)lineNo, (int)lineLen, (const char*)text + lineStart);
            found = 1;
        }
        /* Steps over the newline too: "ab\ncd" gives starts 0 and 3, then 6, past len 5, ends the
           loop. */
        lineStart += lineLen + 1;
        ++lineNo;
    }
    free(text);
    return found ? 0 : 1;
}
