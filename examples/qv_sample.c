/* Sample program: shows what the driver offers. */
#include <stdio.h>

#include "QvDriver.h"

int main(void) {
    int i;
    printf("Quavern camera SDK sample\n");
    printf("Port labels of the trace log:\n");
    for (i = 0; i < QV_PORT_LABEL_ROWS; ++i)
        printf("  port code %3d  \"%s\"\n", (int)g_anID2Str[i].nPortCode, g_anID2Str[i].szLabel);
    return 0;
}
