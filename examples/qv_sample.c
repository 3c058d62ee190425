/* Sample program: loads the driver, shows its version, lists the cameras it
 * finds on the ports a filter selects, and plays every recording it finds.
 *
 *   qv_sample [--recordings FOLDER] [filter]
 *   qv_sample --record FRAMES --out FOLDER [filter]
 *
 * FOLDER: the root folder of recordings on this machine (each recording a
 * folder with its rawfile.xml, somewhere below the root).
 * filter: the QV_ENUM_* bits of the ports to search, in C notation; by default
 * only the raw-file player (0x10000), which reads recordings on this machine.
 * Searching a network port broadcasts on every network adapter, so it happens
 * only when asked: 0x80 for the P-family Gigabit-Ethernet port, 0x20 for the
 * J-family one, 0x100A0 for both and the player. The plug-ins are found beside
 * the driver; the bits of ports whose plug-ins are not part of this SDK find
 * nothing.
 *
 * A recording is opened as a camera with QvOpenRawCamera, and every frame is
 * read as an image of the recording's region and depth (QvMemoryReadFrame);
 * the sample prints each image's hash, and at the end how many recordings it
 * opened and how many of their frames read as images. It also plays each recording through
 * the raw-file player's port interface (the Po* entry points of QvPort.h,
 * which the driver itself drives): it opens the recording, reads every frame
 * and prints what each holds.
 *
 * With --record the sample takes the main road of a recording: it records
 * FRAMES frames on the first camera the filter finds (0x80 by default),
 * waits until the driver reports the recording ended (and stops if it does
 * not within 10 s), downloads them into FOLDER/download with
 * QvMemoryDownloadRawFrame, opens that folder with the raw-file player and
 * copies every frame with QvMemorySaveRawFrame into FOLDER/copy, then plays
 * both folders and prints
 * each frame's and each image's hash, so that the two can be compared with
 * each other and with the camera's frames; there every frame must read as an
 * image. A P-family camera before the new generation (model
 * codes 18-20, 23 and 25) keeps each recorded frame at an address of its own:
 * the sample asks the camera for the recording's address list and downloads
 * each frame from its address; every other camera downloads frame by index
 * from the recording's start. */
#define _GNU_SOURCE /* dladdr */
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "QvDriver.h"
#include "QvPort.h"

#define SAMPLE_MAX_CAMERAS 64
#define SAMPLE_PATH_BYTES 4096
#define SAMPLE_LINE_BYTES 512
#define SAMPLE_NAME_BYTES 128
#define SAMPLE_RAW_PLAYER 4    /* interface type of a recording played as a camera */
#define SAMPLE_INFO_NAME 50    /* camera information item: the camera's name */
#define FNV_OFFSET 2166136261u /* 32-bit FNV-1a hash of a frame's bytes */
#define FNV_PRIME 16777619u
#define SAMPLE_CANARY 0xEE /* bytes behind an image, which a read must leave as they are */
#define SAMPLE_CANARY_BYTES 64

/* The links of the enumeration record's interface word (QVI_INTERFACE), by code. */
static const char* const kInterfaceNames[] = {"USB",           "Ethernet", NULL, "flash-file player", "raw-file player",
                                              "slow Ethernet", "PCI-X"};

/* One pointer type per port entry point, from the plug-in interface's list. */
#define QV_PORT_ENTRY(result, name, method, kind, params, args) typedef result(*name##Fn) params;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY

/* The raw-file player's entry points the sample uses. */
typedef struct RawPlayer {
    void* library;
    PoLinkInitFn linkInit;
    PoEnumerateFn enumerate;
    PoOpenFn open;
    PoCloseFn close;
    PoGetTotRecFramesFn totalFrames;
    PoReadInfoFn readInfo;
    PoReadImageFn readImage;
} RawPlayer;

/* What the recordings played came to: the closing line of a run that plays
 * recordings, so that one whose recordings read nothing does not pass for one
 * that read them all. */
typedef struct Tally {
    unsigned long recordings; /* opened as cameras */
    unsigned long frames;     /* their frames, as their rawfile.xml counts them */
    unsigned long images;     /* frames read whole as images */
} Tally;

/* What a recording's rawfile.xml says of its frames. */
typedef struct Description {
    char image[SAMPLE_LINE_BYTES];
    unsigned long frameSize, frameCount, pixelDepth;
} Description;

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

/* Binds one entry point; 0 when the plug-in lacks it. */
static int Bind(void* library, const char* name, void* entry, size_t size) {
    void* symbol = dlsym(library, name);
    if (symbol == NULL) return 0;
    memcpy(entry, &symbol, size); /* a function pointer from dlsym's object pointer */
    return 1;
}

/* The folder of the driver's file; 0 when unknown. */
static int DriverFolder(char* folder, size_t size) {
    /* Through one of its functions: its variables may be copied into the program. */
    QV_ERROR (*function)(uint32_t*, uint32_t*, uint32_t*) = QvGetVersion;
    void* address;
    Dl_info driver;
    const char* slash;
    memcpy(&address, &function, sizeof address);
    if (dladdr(address, &driver) == 0 || driver.dli_fname == NULL) return 0;
    slash = strrchr(driver.dli_fname, '/');
    if (slash == NULL) return 0;
    return snprintf(folder, size, "%.*s", (int)(slash - driver.dli_fname), driver.dli_fname) < (int)size;
}

/* Loads the raw-file player from the driver's folder; 0 when it is missing. */
static int LoadRawPlayer(RawPlayer* player) {
    char folder[SAMPLE_PATH_BYTES], path[SAMPLE_PATH_BYTES];
    memset(player, 0, sizeof *player);
    if (!DriverFolder(folder, sizeof folder) ||
        snprintf(path, sizeof path, "%s/libQvPortRAW.so", folder) >= (int)sizeof path)
        return 0;
    player->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (player->library == NULL) return 0;
    return Bind(player->library, "PoLinkInit", &player->linkInit, sizeof player->linkInit) &&
           Bind(player->library, "PoEnumerate", &player->enumerate, sizeof player->enumerate) &&
           Bind(player->library, "PoOpen", &player->open, sizeof player->open) &&
           Bind(player->library, "PoClose", &player->close, sizeof player->close) &&
           Bind(player->library, "PoGetTotRecFrames", &player->totalFrames, sizeof player->totalFrames) &&
           Bind(player->library, "PoReadInfo", &player->readInfo, sizeof player->readInfo) &&
           Bind(player->library, "PoReadImage", &player->readImage, sizeof player->readImage);
}

/* The text between an element line's first '>' and its last '<'. */
static const char* ElementValue(char* line) {
    char* open = strchr(line, '>');
    char* close = strrchr(line, '<');
    if (open == NULL || close == NULL || close <= open) return "";
    *close = '\0';
    return open + 1;
}

/* Reads the first record of a recording's rawfile.xml; 0 when it has none. */
static int ReadDescription(const char* folder, const char* name, Description* description) {
    char path[SAMPLE_PATH_BYTES], line[SAMPLE_LINE_BYTES];
    FILE* file;
    int records = 0;
    memset(description, 0, sizeof *description);
    if (snprintf(path, sizeof path, "%s/%s/rawfile.xml", folder, name) >= (int)sizeof path) return 0;
    file = fopen(path, "r");
    if (file == NULL) return 0;
    while (fgets(line, sizeof line, file) != NULL) {
        if (strstr(line, "</RawFile>") != NULL) break;
        if (strstr(line, "<RawFile>") != NULL)
            ++records;
        else if (strstr(line, "<ImgFileName>") != NULL)
            snprintf(description->image, sizeof description->image, "%s", ElementValue(line));
        else if (strstr(line, "<FrameSize>") != NULL)
            description->frameSize = strtoul(ElementValue(line), NULL, 10);
        else if (strstr(line, "<FrameCount>") != NULL)
            description->frameCount = strtoul(ElementValue(line), NULL, 10);
        else if (strstr(line, "<PixelDepth>") != NULL)
            description->pixelDepth = strtoul(ElementValue(line), NULL, 10);
    }
    fclose(file);
    return records == 1 && description->frameSize != 0;
}

/* The 32-bit FNV-1a hash of some bytes. */
static uint32_t Hash(const uint8_t* bytes, uint32_t length) {
    uint32_t hash = FNV_OFFSET, i;
    for (i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
    return hash;
}

/* One line per frame: its bytes, their hash and their range. */
static void PrintFrame(uint32_t frame, const uint8_t* bytes, uint32_t length) {
    const uint32_t hash = Hash(bytes, length);
    uint32_t i;
    unsigned long sum = 0;
    uint8_t low = 255, high = 0;
    for (i = 0; i < length; ++i) {
        sum += bytes[i];
        if (bytes[i] < low) low = bytes[i];
        if (bytes[i] > high) high = bytes[i];
    }
    printf("      frame %u: %u bytes, hash %08X, bytes %u to %u, mean %.1f\n", (unsigned)frame, (unsigned)length,
           (unsigned)hash, (unsigned)low, (unsigned)high, length ? (double)sum / length : 0.0);
}

/* Opens the recording through the player, reads every frame and says what it holds. */
static int PlayThroughPlayer(const RawPlayer* player, const char* folder, const _QV_ENUMITEM* camera,
                             const Description* description) {
    _QV_LINKINIT link;
    _QV_ENUMITEMEX record;
    PO_HANDLE port = 0;
    uint32_t count = 1, frames = 0, frame, unused = 0;
    char name[SAMPLE_NAME_BYTES];
    uint8_t* buffer;
    int failed = 0;

    memset(&link, 0, sizeof link);
    snprintf(link.szFolder, sizeof link.szFolder, "%s", folder);
    memset(&record, 0, sizeof record);
    memcpy(record.szName, camera->szName, sizeof record.szName);
    if (player->linkInit(&link) != 0 || player->enumerate(&record, &count, 0xFFFFFFFFu) != 0 || count != 1 ||
        player->open(&record, &port) != 0) {
        printf("      the raw-file player cannot open it\n");
        return 1;
    }
    player->totalFrames(port, &frames);
    memset(name, 0, sizeof name);
    player->readInfo(port, SAMPLE_INFO_NAME, (uint32_t*)name, &unused);
    printf("      camera \"%.*s\": %u frames of %lu bytes, %lu-bit samples, in %s\n", (int)sizeof name - 1, name,
           (unsigned)frames, description->frameSize, description->pixelDepth, description->image);
    buffer = (uint8_t*)malloc(description->frameSize);
    if (buffer == NULL) {
        player->close(port);
        return 1;
    }
    for (frame = 0; frame < frames; ++frame) {
        const unsigned long long address = (unsigned long long)frame * description->frameSize;
        uint32_t bytes = 0;
        const int32_t result = player->readImage(port, (uint32_t)address, (uint32_t)(address >> 32), frame, buffer,
                                                 (uint32_t)description->frameSize, 0, 0, &bytes);
        if (result != 0) {
            printf("      frame %u: read failed (port error %d)\n", (unsigned)frame, (int)result);
            failed = 1;
            continue;
        }
        PrintFrame(frame, buffer, bytes);
    }
    free(buffer);
    player->close(port);
    return failed;
}

/* Bytes of an image pixel at a pixel depth (bits per pixel). */
static uint32_t PixelBytes(uint32_t depth) {
    if (depth <= 8) return 1;
    if (depth <= 16) return 2;
    if (depth <= 24) return 3;
    if (depth == 32) return 4;
    return 6;
}

/* Reads every frame of a recording opened as a camera into an image of its
 * region and depth, and prints each image's hash. An image must come back
 * whole (QV_ERR_NONE) and nothing may be written behind it. The driver opens a
 * recording with the settings it was recorded with, so the settings read back
 * size the images. */
static int ReadImages(QV_HANDLE handle, unsigned long frames, Tally* tally) {
    _QV_SETTINGS s;
    uint32_t frame, i;
    size_t bytes;
    uint8_t* image;
    int failed = 0;

    memset(&s, 0, sizeof s);
    s.nSize = sizeof s;
    if (QvReadCameraSettings(handle, &s) != QV_ERR_NONE) {
        printf("      its settings cannot be read\n");
        return 1;
    }
    bytes = (size_t)s.nRoiWidth * s.nRoiHeight * PixelBytes(s.nPixDepth);
    image = (uint8_t*)malloc(bytes + SAMPLE_CANARY_BYTES);
    if (image == NULL) return 1;
    printf("      images of %u x %u pixels, %u bits each\n", (unsigned)s.nRoiWidth, (unsigned)s.nRoiHeight,
           (unsigned)s.nPixDepth);
    for (frame = 0; frame < frames; ++frame) {
        QV_ERROR result;
        memset(image + bytes, SAMPLE_CANARY, SAMPLE_CANARY_BYTES);
        result = QvMemoryReadFrame(handle, 0, 0, frame, image);
        if (result != QV_ERR_NONE) {
            printf("      image %u: read failed (result %u)\n", (unsigned)frame, (unsigned)result);
            failed = 1;
            continue;
        }
        for (i = 0; i < SAMPLE_CANARY_BYTES; ++i)
            if (image[bytes + i] != SAMPLE_CANARY) break;
        if (i != SAMPLE_CANARY_BYTES) {
            printf("      image %u: written beyond its %lu bytes\n", (unsigned)frame, (unsigned long)bytes);
            failed = 1;
            continue;
        }
        printf("      image %u: %lu bytes, hash %08X\n", (unsigned)frame, (unsigned long)bytes,
               (unsigned)Hash(image, (uint32_t)bytes));
        ++tally->images;
    }
    free(image);
    return failed;
}

/* Opens a recording as a camera and reads its frames as images, then plays it. */
static int PlayRecording(const RawPlayer* player, const char* folder, const _QV_ENUMITEM* camera, Tally* tally) {
    char path[SAMPLE_PATH_BYTES];
    Description description;
    QV_HANDLE handle = NULL;
    QV_ERROR result;
    int failed = 0;

    printf("  recording \"%.*s\"\n", (int)sizeof camera->szName, camera->szName);
    if (snprintf(path, sizeof path, "%s/%.*s", folder, (int)sizeof camera->szName, camera->szName) >= (int)sizeof path)
        return 1;
    if (!ReadDescription(folder, camera->szName, &description)) {
        printf("      its rawfile.xml gives no frame size\n");
        return 1;
    }
    result = QvOpenRawCamera(path, &handle);
    if (result != QV_ERR_NONE) {
        printf("      QvOpenRawCamera failed (result %u)\n", (unsigned)result);
        return 1;
    }
    printf("      opened as a camera\n");
    ++tally->recordings;
    tally->frames += description.frameCount;
    failed = ReadImages(handle, description.frameCount, tally);
    QvCloseCamera(handle);
    if (player->library == NULL) {
        printf("      the raw-file player is not installed beside the driver\n");
        return 1;
    }
    return PlayThroughPlayer(player, folder, camera, &description) | failed;
}

#define SAMPLE_RECORD_WAIT_MS 10000 /* how long the sample waits for a recording to end */
#define SAMPLE_POLL_MS 10

static void SleepMs(long ms) {
    struct timespec pause;
    pause.tv_sec = ms / 1000;
    pause.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&pause, NULL);
}

static int MakeFolder(const char* path) {
    if (mkdir(path, 0755) == 0 || errno == EEXIST) return 1;
    fprintf(stderr, "cannot make the folder %s\n", path);
    return 0;
}

/* Says why a call of the main road failed, with the port's reason. */
static int Failed(QV_HANDLE handle, const char* what, QV_ERROR result);

/* Whether the camera keeps each recorded frame at its own address, which the
 * download then takes from the camera's address list: the P family before the
 * new generation. The public items tell it apart: a binary-protocol camera of
 * the old generation (QVI_EXT_FEATURES 0) without QVI_FEATURE_53, which every Z
 * camera and the later J firmware have, whose address list answers; the J
 * family keeps no address list (QV_ERR_NOT_SUPPORTED) and its frames go by
 * index. The list is read into addresses on the way. 1: frames at their own
 * addresses; 0: by index; -1: the list could not be read (*result says why). */
static int FramesAtOwnAddresses(QV_HANDLE handle, uint32_t frames, uint64_t* addresses, QV_ERROR* result) {
    uint32_t binary = 0, newGeneration = 0, feature53 = 0, unused = 0;
    if (QvGetCameraInfo(handle, QVI_BINARY_PROTOCOL, &binary, &unused) != QV_ERR_NONE ||
        QvGetCameraInfo(handle, QVI_EXT_FEATURES, &newGeneration, &unused) != QV_ERR_NONE ||
        QvGetCameraInfo(handle, QVI_FEATURE_53, &feature53, &unused) != QV_ERR_NONE)
        return 0;
    if (binary == 0 || newGeneration != 0 || feature53 != 0) return 0;
    *result = QvGetAddressList(handle, 0, frames, addresses);
    if (*result == QV_ERR_NOT_SUPPORTED) return 0;
    return *result == QV_ERR_NONE ? 1 : -1;
}

static int Failed(QV_HANDLE handle, const char* what, QV_ERROR result) {
    char text[QV_HARDWARE_ERROR_TEXT_BYTES] = "";
    const uint32_t code = handle != NULL ? QvGetHardwareError(handle, text, 1) : 0;
    printf("  %s failed (result %u, port error %u%s%s)\n", what, (unsigned)result, (unsigned)code,
           text[0] != '\0' ? ": " : "", text);
    return 1;
}

/* Records, downloads and copies as the header comment says; 0 when every step worked. */
static int RecordAndDownload(const _QV_ENUMITEM* camera, uint32_t frames, const char* out) {
    char download[SAMPLE_PATH_BYTES], copy[SAMPLE_PATH_BYTES], base[SAMPLE_PATH_BYTES + 8];
    QV_HANDLE handle = NULL;
    QV_ERROR result;
    uint32_t busy = 0, state = 0, seq;
    uint64_t* addresses;
    int waited, ownAddresses;

    if (snprintf(download, sizeof download, "%s/download", out) >= (int)sizeof download ||
        snprintf(copy, sizeof copy, "%s/copy", out) >= (int)sizeof copy || !MakeFolder(out) || !MakeFolder(download) ||
        !MakeFolder(copy))
        return 1;
    result = QvOpenCamera(camera->nCameraId, &handle);
    if (result != QV_ERR_NONE) return Failed(NULL, "QvOpenCamera", result);
    printf("  recording %u frames\n", (unsigned)frames);
    result = QvMemoryStartGrab(handle, 0, 0, frames, 0, NULL, 0, NULL);
    if (result == QV_ERR_NONE) result = QvTrigger(handle);
    if (result != QV_ERR_NONE) {
        Failed(handle, "the recording", result);
        QvCloseCamera(handle);
        return 1;
    }
    /* The recording has ended when the driver says so (QV_STATE_REC_DONE), not
     * when the camera stops being busy: the driver then still asks the camera
     * where the recording starts and books it, and the address list and the
     * download need that book. */
    for (waited = 0; waited < SAMPLE_RECORD_WAIT_MS; waited += SAMPLE_POLL_MS) {
        if (QvGetCameraStatus(handle, &busy, &state, NULL, NULL, NULL, NULL) == QV_ERR_NONE &&
            state == QV_STATE_REC_DONE)
            break;
        SleepMs(SAMPLE_POLL_MS);
    }
    if (state != QV_STATE_REC_DONE) {
        printf("  the recording did not end within %u ms (state %u)\n", (unsigned)SAMPLE_RECORD_WAIT_MS,
               (unsigned)state);
        QvCloseCamera(handle);
        return 1;
    }
    printf("  the recording ended\n");
    /* Frames at their own addresses: those addresses, and the frame size left
     * to the driver (0); else the recording's start and the frame's index. */
    addresses = (uint64_t*)calloc(frames, sizeof *addresses);
    if (addresses == NULL) {
        QvCloseCamera(handle);
        return 1;
    }
    ownAddresses = FramesAtOwnAddresses(handle, frames, addresses, &result);
    if (ownAddresses < 0) {
        Failed(handle, "QvGetAddressList", result);
        free(addresses);
        QvCloseCamera(handle);
        return 1;
    }
    snprintf(base, sizeof base, "%s/rec", download);
    for (seq = 0; seq < frames; ++seq) {
        const uint64_t address = ownAddresses ? addresses[seq] : 0;
        result = QvMemoryDownloadRawFrame(handle, base, (uint32_t)address, (uint32_t)(address >> 32),
                                          ownAddresses ? 0 : seq, seq, frames);
        if (result != QV_ERR_NONE) {
            char what[64];
            snprintf(what, sizeof what, "the download of frame %u", (unsigned)seq);
            Failed(handle, what, result);
            free(addresses);
            QvCloseCamera(handle);
            return 1;
        }
    }
    free(addresses);
    printf("  downloaded into %s\n", download);
    QvCloseCamera(handle);

    /* The downloaded folder played as a camera, its frames copied to a new recording. */
    result = QvOpenRawCamera(download, &handle);
    if (result != QV_ERR_NONE) return Failed(NULL, "QvOpenRawCamera", result);
    snprintf(base, sizeof base, "%s/rec", copy);
    for (seq = 0; seq < frames; ++seq) {
        result = QvMemorySaveRawFrame(handle, base, 0, seq, frames);
        if (result != QV_ERR_NONE) {
            Failed(handle, "QvMemorySaveRawFrame", result);
            QvCloseCamera(handle);
            return 1;
        }
    }
    printf("  copied into %s\n", copy);
    QvCloseCamera(handle);
    return 0;
}

int main(int argc, char** argv) {
    uint32_t filter = QV_ENUM_RAW;
    uint32_t version = 0, second = 0, third = 0;
    _QV_ENUMITEM cameras[SAMPLE_MAX_CAMERAS];
    uint32_t count = SAMPLE_MAX_CAMERAS;
    uint32_t i;
    const char* folder = NULL;
    const char* filterText = NULL;
    RawPlayer player;
    QV_ERROR result;
    int arg, failed = 0;
    const char* out = NULL;
    uint32_t recordFrames = 0;

    for (arg = 1; arg < argc; ++arg) {
        if (strcmp(argv[arg], "--recordings") == 0 && arg + 1 < argc && folder == NULL)
            folder = argv[++arg];
        else if (strcmp(argv[arg], "--record") == 0 && arg + 1 < argc && recordFrames == 0)
            recordFrames = (uint32_t)strtoul(argv[++arg], NULL, 10);
        else if (strcmp(argv[arg], "--out") == 0 && arg + 1 < argc && out == NULL)
            out = argv[++arg];
        else if (argv[arg][0] != '-' && filterText == NULL)
            filterText = argv[arg];
        else {
            fprintf(stderr,
                    "usage: %s [--recordings FOLDER] [filter]\n       %s --record FRAMES --out FOLDER [filter]\n",
                    argv[0], argv[0]);
            return 2;
        }
    }
    if ((recordFrames != 0) != (out != NULL) || (recordFrames != 0 && folder != NULL)) {
        fprintf(stderr, "%s: --record FRAMES goes with --out FOLDER, without --recordings\n", argv[0]);
        return 2;
    }
    if (recordFrames != 0) {
        filter = 0x80;
        folder = out; /* the downloaded and copied recordings are played from there */
    }
    if (filterText != NULL) {
        char* end;
        const unsigned long value = strtoul(filterText, &end, 0);
        if (end == filterText || *end != '\0' || value > 0xFFFFFFFFul) {
            fprintf(stderr, "%s: the filter must be a number such as 0x80, not \"%s\"\n", argv[0], filterText);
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
    /* The driver finds its plug-ins in the module folder, or where the loader
     * finds it: name the driver's own folder, where they are installed. */
    if (g_szModuleDir[0] == '\0' && !DriverFolder(g_szModuleDir, sizeof g_szModuleDir)) g_szModuleDir[0] = '\0';
    QvGetVersion(&version, &second, &third);
    printf("Quavern driver version %u.%u (0x%08X)\n", (unsigned)(version >> 16), (unsigned)(version & 0xFFFF),
           (unsigned)version);
    if (folder != NULL) {
        result = QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, (uintptr_t)folder, 0);
        if (result != QV_ERR_NONE) {
            fprintf(stderr, "The folder of recordings \"%s\" was refused (result %u)\n", folder, (unsigned)result);
            QvUnloadDriver();
            return 1;
        }
    }

    result = QvEnumCameras(cameras, &count, filter);
    if (result != QV_ERR_NONE) {
        fprintf(stderr, "Enumeration failed (result %u)\n", (unsigned)result);
        QvUnloadDriver();
        return 1;
    }
    printf("Cameras found on the ports of filter 0x%X: %u\n", (unsigned)filter, (unsigned)count);
    for (i = 0; i < count; ++i) PrintCamera(&cameras[i]);

    if (recordFrames != 0) {
        if (count == 0) {
            printf("No camera to record with\n");
            QvUnloadDriver();
            return 1;
        }
        if (RecordAndDownload(&cameras[0], recordFrames, out) != 0) {
            QvUnloadDriver();
            return 1;
        }
        count = SAMPLE_MAX_CAMERAS;
        result = QvEnumCameras(cameras, &count, QV_ENUM_RAW);
        if (result != QV_ERR_NONE) count = 0;
    }

    if (folder != NULL) {
        Tally tally = {0, 0, 0};
        const int loaded = LoadRawPlayer(&player);
        if (!loaded && player.library != NULL) {
            dlclose(player.library);
            player.library = NULL;
        }
        for (i = 0; i < count; ++i)
            if (cameras[i].nInterface == SAMPLE_RAW_PLAYER)
                failed |= PlayRecording(&player, folder, &cameras[i], &tally);
        if (player.library != NULL) dlclose(player.library);
        printf("Recordings played: %lu; images read: %lu of %lu frames\n", tally.recordings, tally.images,
               tally.frames);
    }

    QvUnloadDriver();
    return failed;
}
