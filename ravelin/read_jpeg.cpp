// JPEG reader built on the system's libjpeg-turbo.
//
// The library's default error handler ends the process, and a stream that ends
// early or carries damaged data only earns a warning: the library pads the
// missing data and hands back rows it made up. A camera frame cut short or
// corrupted on the way must fail its one decode instead, with no row past the
// damage passed on as image. So errors jump back here, and every warning marks
// the decode as failed, with one exception: the warning that the stream ended
// without its end-of-image marker, which the cameras never send, is let pass
// for a file of one Huffman-coded scan. There the decoder warns by itself when
// the scan data runs short, so the marker alone is missing. A file of several
// scans can end cleanly between two of them, and the arithmetic decoder reads
// past the end of its data without a word: for those the missing marker is the
// only sign of a file cut short.
//
// A frame that does not fit the caller's image is refused from its header, so
// a file that merely claims a huge frame costs nothing: a progressive file
// would otherwise have every scan of the whole frame decoded before its first
// row.
//
// Rows go straight from the library into the caller's buffer.
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h names FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "Ravelin.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf escape;
    bool endMayBeMissing;  // the file is one Huffman-coded scan
    bool damaged;          // a warning that tells of data missing or corrupt
};

ErrorManager& ErrorsOf(j_common_ptr info) { return *reinterpret_cast<ErrorManager*>(info->err); }

[[noreturn]] void OnError(j_common_ptr info) { longjmp(ErrorsOf(info).escape, 1); }

// Called for warnings (level -1) and trace messages (0 and up); prints nothing.
void OnMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    ErrorManager& errors = ErrorsOf(info);
    if (info->err->msg_code == JWRN_JPEG_EOF && errors.endMayBeMissing) return;
    errors.damaged = true;
}

void NoOutput(j_common_ptr) {}

// Everything the decode owns lives here, so a longjmp out of the library
// leaves nothing behind: the destructor releases the library's memory.
struct Decode {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    bool created = false;
    ~Decode() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

constexpr int kGrey = 1, kColour = 3;

// Decodes into dest and counts in *rowsDone the rows that are sound; 0 when the
// stream held a whole image. Nothing here may own a resource of its own: a
// longjmp leaves it.
int DecodeInto(Decode& d, const unsigned char* file, int length, int stride, int rows, unsigned char* dest,
               int* rowsDone) {
    if (setjmp(d.err.escape) != 0) return 1;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, file, static_cast<unsigned long>(length));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK || d.err.damaged) return 1;
    if (d.info.num_components == kColour)
        d.info.out_color_space = JCS_EXT_BGR;
    else if (d.info.num_components == kGrey)
        d.info.out_color_space = JCS_GRAYSCALE;
    else
        return 1;
    // Without scaling, the output has the frame's own size and one byte per
    // component.
    const size_t rowBytes = static_cast<size_t>(d.info.image_width) * static_cast<size_t>(d.info.num_components);
    if (rowBytes > static_cast<size_t>(stride) || d.info.image_height > static_cast<JDIMENSION>(rows)) return 1;
    d.err.endMayBeMissing = !d.info.arith_code && !jpeg_has_multiple_scans(&d.info);

    jpeg_start_decompress(&d.info);
    if (d.err.damaged) return 1;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = dest + static_cast<size_t>(*rowsDone) * static_cast<size_t>(stride);
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return 1;
        // The row read while the library met damage may already hold made-up data.
        if (d.err.damaged) return 1;
        ++*rowsDone;
    }
    // The end-of-image marker is of no interest: the cameras leave it out.
    jpeg_abort_decompress(&d.info);
    return 0;
}

}  // namespace

int ReadJPGFileData(const unsigned char* file, int length, int rowStrideBytes, int rows, unsigned char* dest) {
    if (dest == nullptr || rowStrideBytes <= 0 || rows <= 0) return 1;
    int rowsDone = 0;
    int rc = 1;
    if (file != nullptr && length > 0) {
        Decode d;
        d.info.err = jpeg_std_error(&d.err.base);
        d.err.base.error_exit = OnError;
        d.err.base.emit_message = OnMessage;
        d.err.base.output_message = NoOutput;
        rc = DecodeInto(d, file, length, rowStrideBytes, rows, dest, &rowsDone);
    }
    if (rowsDone < rows)
        std::memset(dest + static_cast<size_t>(rowsDone) * static_cast<size_t>(rowStrideBytes), 0,
                    static_cast<size_t>(rows - rowsDone) * static_cast<size_t>(rowStrideBytes));
    return rc;
}
