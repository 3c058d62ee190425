// JPEG reader built on the system's libjpeg.
//
// The library's default error handler ends the process; a camera frame that is
// truncated or corrupted must only fail the one decode, so errors jump back here.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "Ravelin.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf escape;
};

[[noreturn]] void OnError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    longjmp(err->escape, 1);
}

void OnMessage(j_common_ptr, int) {}  // warnings (such as a missing EOI) are not errors here

// Everything the decode owns lives here, so a longjmp out of libjpeg leaks nothing.
struct Decode {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    std::vector<unsigned char> row;
    bool created = false;
    ~Decode() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

int DecodeInto(Decode& d, const unsigned char* file, int length, int stride, int rows, unsigned char* dest,
               int* rowsDone) {
    if (setjmp(d.err.escape) != 0) return 1;
    jpeg_create_decompress(&d.info);
    d.created = true;
    jpeg_mem_src(&d.info, file, static_cast<unsigned long>(length));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK) return 1;
    if (d.info.num_components == 3)
        d.info.out_color_space = JCS_EXT_BGR;
    else
        d.info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d.info);

    const size_t rowBytes = static_cast<size_t>(d.info.output_width) * d.info.output_components;
    const size_t copy = rowBytes < static_cast<size_t>(stride) ? rowBytes : static_cast<size_t>(stride);
    d.row.resize(rowBytes);
    while (d.info.output_scanline < d.info.output_height && *rowsDone < rows) {
        JSAMPROW target = d.row.data();
        if (jpeg_read_scanlines(&d.info, &target, 1) != 1) return 1;
        memcpy(dest + static_cast<size_t>(*rowsDone) * stride, d.row.data(), copy);
        ++*rowsDone;
    }
    // The rest of the stream is of no interest once the caller's rows are full.
    jpeg_abort_decompress(&d.info);
    return 0;
}

}  // namespace

int ReadJPGFileData(const unsigned char* file, int length, int rowStrideBytes, int rows, unsigned char* dest) {
    if (file == nullptr || dest == nullptr || length <= 0 || rowStrideBytes <= 0 || rows <= 0) return 1;
    Decode d;
    d.info.err = jpeg_std_error(&d.err.base);
    d.err.base.error_exit = OnError;
    d.err.base.emit_message = OnMessage;
    int rowsDone = 0;
    const int rc = DecodeInto(d, file, length, rowStrideBytes, rows, dest, &rowsDone);
    if (rowsDone < rows)
        memset(dest + static_cast<size_t>(rowsDone) * rowStrideBytes, 0,
               static_cast<size_t>(rows - rowsDone) * rowStrideBytes);
    return rc;
}
