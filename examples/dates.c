/* Finds the first date in a text with its parts, then writes every date
 * of the text day first. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zelch.h"

/* Compiles pattern into memory of the size the library asks for. */
static ZelRegexProgram* compile(const char* pattern, const char* options) {
    int32_t size = 0, errOffset = 0;
    if (zelsRegExpGetSize(pattern, &size) != zelOk) return NULL;
    ZelRegexProgram* re = malloc((size_t)size);
    ZelResult st = re ? zelsRegExpInit(pattern, options, re, &errOffset) : zelErrNullPtr;
    if (st != zelOk) {
        fprintf(stderr, "%s at offset %d\n", zelchStatusText(st), (int)errOffset);
        free(re);
        return NULL;
    }
    return re;
}

int main(void) {
    const char* pattern = "(\\d{4})-(\\d\\d)-(\\d\\d)";
    const char* text = "released 2015-12-28, patched 2016-01-04";
    const int32_t len = (int32_t)strlen(text);
    ZelRegexProgram* first = compile(pattern, NULL);
    ZelRegexProgram* every = compile(pattern, "g");
    if (first == NULL || every == NULL) return 1;

    /* The whole match, then groups 1 to 3. */
    ZelMatchSpan spans[4];
    int32_t n = 4;
    if (zelsRegExpFind_8u((const uint8_t*)text, len, first, spans, &n) == zelOk && n == 4)
        printf("match at %d: %.*s (year %.*s, month %.*s, day %.*s)\n", (int)(spans[0].data - (const uint8_t*)text),
               (int)spans[0].length, (const char*)spans[0].data, (int)spans[1].length, (const char*)spans[1].data,
               (int)spans[2].length, (const char*)spans[2].data, (int)spans[3].length, (const char*)spans[3].data);

    /* Every match replaced; the template points into its text. */
    const char* templateText = "$3.$2.$1";
    int32_t tmplSize = 0;
    zelsRegExpReplaceGetSize(templateText, &tmplSize);
    ZelReplaceTemplate* tmpl = malloc((size_t)tmplSize);
    if (tmpl == NULL || zelsRegExpReplaceInit(templateText, tmpl) != zelOk) return 1;
    uint8_t out[128];
    ZelMatchSpan records[16];
    int32_t in = len, written = (int32_t)sizeof out, numRecords = 16;
    ZelResult st = zelsRegExpReplace_8u((const uint8_t*)text, &in, out, &written, records, &numRecords, every, tmpl);
    if (st < 0 || in != len) return 1; /* out too small: in tells how far it got */
    printf("%.*s\n", (int)written, (const char*)out);

    free(tmpl);
    free(every);
    free(first);
    return 0;
}
