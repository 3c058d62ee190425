/* Sample program: loads the driver, shows its version and lists the cameras it
 * finds on the ports a filter selects.
 *
 *   qv_sample [filter]
 *
 * filter: the QV_ENUM_* bits of the ports to search, in C notation; by default
 * only the raw-file player (0x10000), which reads recordings on this machine.
 * Searching a network port broadcasts on every network adapter, so it happens
 * only when asked: 0x80 for the P-family Gigabit-Ethernet port, 0x20 for the
 * J-family one, 0x100B0 for all of them and the player. The plug-ins are found
 * beside the driver. */
#include <stdio.h>
#include <stdlib.h>

#include "QvDriver.h"

#define SAMPLE_MAX_CAMERAS 64

/* The links of the enumeration record's interface word (QVI_INTERFACE), by code. */
static const char* const kInterfaceNames[] = {"USB",           "Ethernet", NULL, "flash-file player", "raw-file player",
                                              "slow Ethernet", "PCI-X"};

static const char* InterfaceName(uint32_t interfaceType) {
    const char* name = NULL;
    if (interfaceType < sizeof kInterfaceNames / sizeof kInterfaceNames[0]) name = kInterfaceNames[interfaceType];
    return name != NULL ? name : "unknown link";
}

static void PrintCamera(const _QV_ENUMITEM* camera) {
    printf("  camera %06X  model %2u  serial %u  %s%s  \"%.*s\"\n", (unsigned)camera->nCameraId,
           (unsigned)camera->nModelCode, (unsigned)camera->nSerialNo, InterfaceName(camera->nInterface),
           camera->bOpen ? "  (open)" : "", (int)sizeof camera->szName, camera->szName);
    if (camera->nInterface == 1 || camera->nInterface == 5) {
        const uint32_t ip = camera->nIpAddress;
        printf("      address %u.%u.%u.%u\n", (unsigned)(ip >> 24), (unsigned)(ip >> 16) & 0xFF,
               (unsigned)(ip >> 8) & 0xFF, (unsigned)ip & 0xFF);
    }
}

int main(int argc, char** argv) {
    uint32_t filter = QV_ENUM_RAW;
    uint32_t version = 0, second = 0, third = 0;
    _QV_ENUMITEM cameras[SAMPLE_MAX_CAMERAS];
    uint32_t count = SAMPLE_MAX_CAMERAS;
    uint32_t i;
    QV_ERROR result;

    if (argc > 2) {
        fprintf(stderr, "usage: %s [filter]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        char* end;
        const unsigned long value = strtoul(argv[1], &end, 0);
        if (end == argv[1] || *end != '\0' || value > 0xFFFFFFFFul) {
            fprintf(stderr, "%s: the filter must be a number such as 0x80, not \"%s\"\n", argv[0], argv[1]);
            return 2;
        }
        filter = (uint32_t)value;
    }

    result = QvPreLoadDriver(1, 0);
    if (result == QV_ERR_NONE) result = QvLoadDriver();
    if (result != QV_ERR_NONE) {
        fprintf(stderr, "The driver did not load (result %u)\n", (unsigned)result);
        return 1;
    }
    QvGetVersion(&version, &second, &third);
    printf("Quavern driver version %u.%u (0x%08X)\n", (unsigned)(version >> 16), (unsigned)(version & 0xFFFF),
           (unsigned)version);

    result = QvEnumCameras(cameras, &count, filter);
    if (result != QV_ERR_NONE) {
        fprintf(stderr, "Enumeration failed (result %u)\n", (unsigned)result);
        QvUnloadDriver();
        return 1;
    }
    printf("Cameras found on the ports of filter 0x%X: %u\n", (unsigned)filter, (unsigned)count);
    for (i = 0; i < count; ++i) PrintCamera(&cameras[i]);

    QvUnloadDriver();
    return 0;
}
