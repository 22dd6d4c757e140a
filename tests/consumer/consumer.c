/* A C program built against the installed library. */
#include <stdio.h>
#include <string.h>

#include <zelch.h>

int main(void) {
    const char* text = "installed and found";
    int32_t at = -1;
    if (zelsFind_8u((const uint8_t*)text, (int32_t)strlen(text), (const uint8_t*)"found", 5, &at) != zelOk ||
        at != 14)
        return 1;
    printf("c consumer: %s, found at %d\n", zelchGetLibVersion()->versionText, (int)at);
    return 0;
}
