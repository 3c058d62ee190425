/* libQuavernDrv: the calibration files of the Quavern cameras.
 *
 * Every camera unit keeps up to two calibration files in the calibration
 * directory ($HOME, or "/home" when HOME is not set), both named after the
 * unit's serial number:
 *   - the CamCfg file "qvern_*.dat": background frames, pixel-sensitivity
 *     gains, multi-point and polynomial parameters, ADC offsets, delay tables
 *     and the packed forms made for the camera;
 *   - the CurCfg file "qvcur_*.dat": background and gain taken under the
 *     present operating conditions.
 * Both are a 16-byte file header followed by sections stored back to back, each
 * a 32-byte section header and its data; a CamCfg section may carry a 512-byte
 * table of per-buffer sizes between the two.
 *
 * The functions below open the file, do their work and close it again. Unless
 * a comment says otherwise they return 1 for success (found, written) and 0 for
 * failure or absence. A writer never changes a file in place: it writes the
 * whole new file beside the old one and renames it over the old one only when
 * every byte was written, so a failed write leaves the old file as it was.
 *
 * Compiles as C99 and as C++. All words are little-endian. */
#ifndef QV_CALIBRATION_FILES_H
#define QV_CALIBRATION_FILES_H

#include <stddef.h>
#include <stdint.h>

#include "QvExport.h"
#include "QvStaticAssert.h"

QV_BEGIN_C

/* Characters a calibration path may hold; path buffers are one byte longer for
 * the terminator. A path is refused unless the longest name derived from it
 * (the path with ".tmp.tmp" appended) still fits, so no path is ever cut into
 * another name. */
#define QV_CAL_PATH_CHARS 4096
#define QV_CAL_PATH_SIZE (QV_CAL_PATH_CHARS + 1)

/* The magic at the start of both kinds of file: "ORV-CCF" and one zero byte. */
#define QV_CCF_MAGIC "ORV-CCF"

/* Entries of the size table that may follow a CamCfg section header. */
#define QV_CCF_SIZE_TABLE_ENTRIES 128

/* Section ids. */
typedef enum _DIR_ID {
    DIR_BKG = 1,                  /* background frames, first bank */
    DIR_PSC = 2,                  /* single-point gains, first bank (1024 = 1.0) */
    DIR_ADC_OFFSET = 3,           /* ADC offsets, byte buffers of equal length */
    DIR_CUR_BKG = 4,              /* CurCfg: current-conditions background, up to 6 buffers */
    DIR_CUR_GAIN = 5,             /* CurCfg: current-conditions gain, 1 buffer */
    DIR_REF = 6,                  /* multi-point reference buffers, first bank */
    DIR_PARAM = 7,                /* multi-point parameters, first bank (unsigned x1024) */
    DIR_BKG2 = 8,                 /* background frames, second bank */
    DIR_REF2 = 9,                 /* reference buffers, second bank */
    DIR_PARAM2 = 10,              /* multi-point parameters, second bank */
    DIR_PSC2 = 11,                /* single-point gains, second bank */
    DIR_OPAQUE12 = 12,            /* never interpreted; copied through */
    DIR_OPAQUE13 = 13,            /* never interpreted; copied through */
    DIR_PACKED_BKG_PSC = 14,      /* packed for the camera */
    DIR_PACKED_BKG_REF_PAR = 15,  /* packed for the camera */
    DIR_PACKED_BKG_PSC2 = 16,     /* packed for the camera */
    DIR_PACKED_BKG_REF_PAR2 = 17, /* packed for the camera */
    DIR_REF_TABLE = 18,           /* reference table of a packed file */
    DIR_PACKED_J6 = 19,           /* 20-byte packs of model code 21 */
    DIR_OPAQUE20 = 20,            /* never interpreted; copied through */
    DIR_CRC = 21,                 /* CRC section of a packed file */
    DIR_POLY = 22,                /* polynomial parameters, first bank (signed x1024) */
    DIR_PACKED_BKG_POLY = 23,     /* packed background and polynomial parameters */
    DIR_PACKED_POLY = 24,         /* packed polynomial parameters */
    DIR_LAST = 28                 /* ids 25-28 are listed but have no meaning */
} _DIR_ID;

/* File header of both kinds of file. */
typedef struct _CCF_HEADER {
    char szMagic[8]; /* "ORV-CCF" and a zero byte */
    uint32_t nModel; /* QV_MODEL of the camera that wrote it */
    uint32_t nColor; /* 1 colour (Bayer) sensor, 0 monochrome; 0 in a CurCfg file */
} _CCF_HEADER;

/* CamCfg section header; also the element that GetCamCfgFileDirs fills. */
typedef struct _CCF_DIR {
    uint32_t nId;        /* _DIR_ID */
    uint32_t nDataBytes; /* data after the header (and after the size table, which it excludes) */
    uint32_t nBufCount;  /* buffers stored */
    uint32_t nBufBytes;  /* stored length of one buffer, the largest one with a size table */
    uint32_t nBits;      /* 0 unchanged, 10 or 12 packed samples, 16 16-bit values, 8 bytes */
    uint32_t nSizeCount; /* 0: no size table; else the buffers the size table describes */
    uint32_t adwReserved[2];
} _CCF_DIR;

/* CurCfg section header; a CurCfg file has no size tables. */
typedef struct _CUR_DIR {
    uint32_t nId;        /* _DIR_ID */
    uint32_t nDataBytes; /* nBufCount x nBufBytes */
    uint32_t nBufCount;
    uint32_t nBufBytes; /* width x height x bytes per pixel */
    uint32_t nWidth;    /* pixels */
    uint32_t nHeight;   /* pixels */
    uint32_t adwReserved[2];
} _CUR_DIR;

/* What GetCamCfgFileInfo reports. */
typedef struct _CCF_INFO {
    uint32_t bValid;    /* 1 when the magic matched */
    uint32_t nSections; /* sections in file order while their id is 1 to 28 */
    int32_t nModel;     /* -1 when not read */
    int32_t nColor;     /* -1 when not read */
    uint32_t nFileSize; /* bytes; written only for a valid file */
} _CCF_INFO;

QV_STATIC_ASSERT(ccf_header_size, sizeof(_CCF_HEADER) == 16);
QV_STATIC_ASSERT(ccf_header_model, offsetof(_CCF_HEADER, nModel) == 8);
QV_STATIC_ASSERT(ccf_header_color, offsetof(_CCF_HEADER, nColor) == 12);
QV_STATIC_ASSERT(ccf_dir_size, sizeof(_CCF_DIR) == 32);
QV_STATIC_ASSERT(ccf_dir_bits, offsetof(_CCF_DIR, nBits) == 16);
QV_STATIC_ASSERT(ccf_dir_size_count, offsetof(_CCF_DIR, nSizeCount) == 20);
QV_STATIC_ASSERT(cur_dir_size, sizeof(_CUR_DIR) == 32);
QV_STATIC_ASSERT(cur_dir_width, offsetof(_CUR_DIR, nWidth) == 16);
QV_STATIC_ASSERT(cur_dir_height, offsetof(_CUR_DIR, nHeight) == 20);
QV_STATIC_ASSERT(ccf_info_size, sizeof(_CCF_INFO) == 20);
QV_STATIC_ASSERT(ccf_info_file_size, offsetof(_CCF_INFO, nFileSize) == 16);
QV_STATIC_ASSERT(ccf_size_table_bytes, QV_CCF_SIZE_TABLE_ENTRIES * sizeof(uint32_t) == 512);

/* ---------------------------------------------------------------------------
 * Names and presence
 * ------------------------------------------------------------------------- */

/* Writes the calibration directory ($HOME, or "/home") into buffer (length
 * bytes with the terminator): 0, or -1 when it does not fit (buffer set empty)
 * or buffer is null. */
QV_EXPORT int FindCalDirectory(char* buffer, uint32_t length);

/* Writes "%02d_%04d_%04d" of serial / 100000000, serial / 10000 mod 10000 and
 * serial mod 10000 (at most 13 bytes with the terminator), whatever the size of
 * the serial. */
QV_EXPORT int FormatSerialNo(uint32_t serial, char* out);

/* The CamCfg name of a serial: "qvern_%02d_%04d_%04d.dat" above 999999, else
 * "qvern_kf_%08d.dat"; preceded by the directory and '/' when withDirectory is
 * not 0. out holds QV_CAL_PATH_SIZE bytes. 0 (out empty) when the path does not
 * fit. */
QV_EXPORT int CreateFileName(uint32_t serial, char* out, int withDirectory);

/* The CurCfg path of a serial ("qvcur_" names of the same pattern, always with
 * the directory); as CreateFileName. */
QV_EXPORT int CreateCurFileName(uint32_t serial, char* out);

/* 1 when the CamCfg / CurCfg file of the serial exists, else 0. */
QV_EXPORT uint32_t CamCfgFileExist(uint32_t serial);
QV_EXPORT uint32_t CamCurFileExist(uint32_t serial);

/* Fill the path (QV_CAL_PATH_SIZE bytes) and whether the file exists; 1, or 0
 * (path empty, *exists 0) when the path does not fit. */
QV_EXPORT int GetCamCfgFileStatus(uint32_t serial, char* path, int* exists);
QV_EXPORT int GetCamCurFileStatus(uint32_t serial, char* path, int* exists);

/* 1 when the path, lower-cased, contains the serial's "%02d_%04d_%04d" pattern
 * and the file begins with the magic (without regard to case). Files of serials
 * of 999999 and below carry the short pattern and are therefore never
 * accepted. */
QV_EXPORT int IsValidCamCfgFile(const char* path, uint32_t unused, uint32_t serial);

/* ---------------------------------------------------------------------------
 * CamCfg file
 * ------------------------------------------------------------------------- */

/* Fills info: valid 0, sections 0, model and colour -1 unless the file exists
 * and begins with the magic. */
QV_EXPORT void GetCamCfgFileInfo(uint32_t serial, _CCF_INFO* info);

/* Copies the section headers in file order, up to capacity and up to the first
 * id above 28; the number copied. */
QV_EXPORT int GetCamCfgFileDirs(uint32_t serial, _CCF_DIR* dirs, int capacity);

/* 1 when the file holds a section of the id. */
QV_EXPORT int FindDirectoryID(uint32_t serial, uint32_t id);

/* Reads and decodes the first section of the id into count buffers of
 * bytesPerBuffer bytes (sizes: optional in-memory byte size of each buffer, for
 * sections with a size table). Parameters (ids 7, 10; and 22, 23 as signed
 * polynomial parameters) come back as floats, packed samples as 16-bit samples.
 * When the section holds fewer buffers than asked, the stored ones repeat in
 * turn. 0 when the file or the section is missing, or when the stored data does
 * not fit the caller's buffers. */
QV_EXPORT int ReadCamCfgFile(uint32_t serial, uint32_t model, uint32_t id, void* const* buffers, uint32_t count,
                             uint32_t bytesPerBuffer, const uint32_t* sizes);

/* Writes or replaces the section of the id from count buffers of
 * bytesPerBuffer bytes. Ids 1, 6, 8 and 9 are packed at bits 10 or 12 (other
 * widths from 9 to 15 are refused); ids 7 and 10 are stored as unsigned x1024,
 * id 22 as signed x1024, every other id unchanged. sizes (optional) gives each
 * buffer's byte size and makes the section carry a size table (1 to 128
 * buffers). A model code or colour flag other than the file's rewrites its
 * header. */
QV_EXPORT int WriteCamCfgFile(uint32_t serial, uint32_t model, uint32_t color, uint32_t id, void* const* buffers,
                              uint32_t count, uint32_t bytesPerBuffer, uint32_t bits, const uint32_t* sizes);

/* Reads buffer index of the first section of the id that holds it into out
 * (outBytes bytes): unpacked to 16-bit samples when the section is packed,
 * else as stored. */
QV_EXPORT int ReadCamCfgFrame(uint32_t serial, uint32_t id, uint32_t index, uint32_t outBytes, void* out);

/* ADC offsets (id 3) of length bytes each; a read of more buffers than stored
 * repeats buffer 0. The writer keeps the file's header as it is and returns 0
 * for count 0. */
QV_EXPORT int ReadCamCfgADCOffset(uint32_t serial, uint32_t model, void* const* buffers, uint32_t count,
                                  uint32_t length);
QV_EXPORT int WriteCamCfgADCOffset(uint32_t serial, uint32_t model, uint32_t color, void* const* buffers,
                                   uint32_t count, uint32_t length);

/* One delay table of length bytes under the caller's id. */
QV_EXPORT int ReadCamDelays(uint32_t serial, uint32_t unused, void* buffer, uint32_t length, uint32_t id);
QV_EXPORT int WriteCamDelays(uint32_t serial, uint32_t model, uint32_t color, const void* data, uint32_t length,
                             uint32_t id);

/* ---------------------------------------------------------------------------
 * CurCfg file
 * ------------------------------------------------------------------------- */

/* Reads the first section of the id of a file written for this model code:
 * width and height (where the pointers are given) and count buffers, each of
 * the section's stored bytes per buffer, which the caller's buffers must hold.
 * When the section holds fewer buffers than asked, the stored ones repeat in
 * turn. */
QV_EXPORT int ReadCurCfgFile(uint32_t serial, uint32_t model, uint32_t id, uint32_t* width, uint32_t* height,
                             void* const* buffers, uint32_t count);

/* Writes or replaces the section of the id: count buffers of width x height x
 * bytesPerPixel bytes. A section of the id with another width or height makes a
 * new file that holds the new section alone. */
QV_EXPORT int WriteCurCfgFile(uint32_t serial, uint32_t model, uint32_t id, uint32_t width, uint32_t height,
                              uint32_t bytesPerPixel, void* const* buffers, uint32_t count);

QV_END_C

#endif /* QV_CALIBRATION_FILES_H */
