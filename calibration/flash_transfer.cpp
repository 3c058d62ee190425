// Legend: n the blocks of a directory record; k a block's number; r the file
// bytes still to come.
#include "calibration/flash_transfer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "calibration/cal_container.h"
#include "calibration/cal_conversion.h"
#include "calibration/cal_file_replace.h"
#include "calibration/cal_paths.h"
#include "calibration/flash_directory.h"
#include "calibration/j6_converters.h"
#include "calibration/pipe_calibration.h"
#include "calibration/resolution_converters.h"
#include "camera/models/calibration_flash_rules.h"
#include "camera/roi_j6.h"
#include "platform/byte_order.h"

namespace {

// ---- The two image layouts -------------------------------------------------------
// How an image goes to the flash and comes back: the open's modes, the blocks
// written and read and how their places count (block numbers, or byte
// addresses), the image's own header, and what an empty flash answers.
struct ImageLayout {
    uint32_t writeMode, readMode;
    uint32_t writeBlockBytes, readBlockBytes;
    bool byteAddresses;
    uint32_t headerBytes;
    QV_ERROR nothingStored;
    uint32_t Place(uint32_t k, uint32_t blockBytes) const { return byteAddresses ? k * blockBytes : k; }
};
// The binary-protocol families: the file as it is, 2048-byte blocks by number.
constexpr ImageLayout kPipeImage = {.writeMode = 0xFFFF0001,
                                    .readMode = 0xFFFF0000,
                                    .writeBlockBytes = 2048,
                                    .readBlockBytes = 2048,
                                    .byteAddresses = false,
                                    .headerBytes = 0,
                                    .nothingStored = QV_ERR_FAILED};
// The PCI-X board: "ORVC" and the image length (file + 8) before the file,
// written in 64 KiB and read in 256 KiB blocks by byte address.
constexpr ImageLayout kPciXImage = {.writeMode = 1,
                                    .readMode = 0,
                                    .writeBlockBytes = 65536,
                                    .readBlockBytes = 262144,
                                    .byteAddresses = true,
                                    .headerBytes = 8,
                                    .nothingStored = QV_ERR_BAD_STORED_DATA};
constexpr char kPciXMagic[4] = {'O', 'R', 'V', 'C'};
constexpr uint32_t kPciXAtLength = 4;

// Packing for the camera's loader: backgrounds and references at 10 bits.
constexpr uint32_t kPackWidth = 10;
// Firmware from which the camera loads the packed form.
constexpr uint32_t kLastUnpackedFirmware = 114;
// The 64-bit word layout leaves 16 zero bytes after the packed file's header.
constexpr uint32_t kPipe64ExtraBytes = 16;
// The J6 packs: one per region class of the calibration, the new generation's windows.
constexpr uint32_t kJ6Regions = 12;
constexpr int kJ6NewGenWindows = 1;

// ---- The record directory -------------------------------------------------------
constexpr uint32_t kSignatureAddress = 0;
constexpr uint32_t kDataAddress = flash::kFirstRecord + flash::kBlockBytes;  // 8704: the file after its first 496 bytes
constexpr uint32_t kRecordPauseMs = 1;
// Reads of a block that keeps coming back blank before the transfer gives up.
constexpr int kBlankBlockReads = 3;
constexpr uint8_t kBlankByte = 0xFF;

uint32_t BlocksOf(uint64_t bytes, uint32_t blockBytes) {
    return static_cast<uint32_t>((bytes + blockBytes - 1) / blockBytes);
}

bool KeptInCamera(const CalibrationFlashCamera& camera) { return (camera.capabilities & kCalibrationInCamera) != 0; }

// The padding of the camera's images, when this camera's file is padded: the
// new generation's sensors with larger calibration images, unless the camera
// keeps its calibration itself.
const CalibrationPad* PaddingOf(const CalibrationFlashCamera& camera) {
    if (!camera.newGen || KeptInCamera(camera)) return nullptr;
    return CalibrationPadOf(camera.sensorType, camera.processingLevel);
}

_DDR_CAL_FMT WordLayoutOf(const CalibrationFlashCamera& camera) {
    switch (camera.form) {
    case CalibrationFlash::Pipe80: return DDR_CAL_FMT_80;
    case CalibrationFlash::Pipe64: return DDR_CAL_FMT_64;
    case CalibrationFlash::Directory:
    case CalibrationFlash::PciX:
    case CalibrationFlash::Pipe84:
    case CalibrationFlash::J6: break;
    }
    return camera.calibFmt2 ? DDR_CAL_FMT_84_POLY : DDR_CAL_FMT_84;
}

uint32_t ExtraBytesOf(const CalibrationFlashCamera& camera) {
    return camera.form == CalibrationFlash::Pipe64 ? kPipe64ExtraBytes : 0;
}

// The J6 region classes' sizes.
struct J6Regions {
    std::array<uint32_t, kJ6Regions> widths{}, heights{};
    J6Regions() {
        for (uint32_t i = 0; i < kJ6Regions; ++i) {
            uint32_t x = 0, y = 0;
            J6SelectROI(kJ6NewGenWindows, i, x, y, widths[i], heights[i]);
        }
    }
};

// The CamCfg file's path, or none when it does not fit.
std::optional<std::string> CamCfgPath(const CalibrationFlashCamera& camera) {
    return CalFilePath(CalFileKind::CamCfg, camera.serial);
}

// A temporary of the transfer's own beside the CamCfg file (a unique name),
// with the permissions of the file it may replace. It goes by its name when
// the transfer ends, unless it took the file's place.
bool MakeTemporary(CalFileOut& temporary, const std::string& target) {
    CalFileIn existing;
    const bool exists = existing.Open(target) == CalFileIn::Opened::Yes;
    return temporary.Create(target, exists ? std::optional<uint32_t>(existing.Mode()) : std::nullopt);
}

// A whole CamCfg file: the magic, then sections that reach exactly to its end.
bool IsWholeCamCfgFile(const std::string& path) {
    CalFileIn file;
    if (file.Open(path) != CalFileIn::Opened::Yes) return false;
    const std::optional<FileHeaderBytes> header = file.Header();
    if (!header || !HasExactMagic(*header)) return false;
    return WalkSections(file, CalFileKind::CamCfg, [](const CalSection&) { return true; }).atFileEnd;
}

// Reads up to bytes of the file at offset into data; the bytes read.
size_t ReadUpTo(const CalFileIn& file, uint64_t offset, uint8_t* data, size_t bytes) {
    if (offset >= file.Size()) return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, file.Size() - offset));
    return file.ReadAt(offset, data, n) ? n : 0;
}

// ---- The record directory -------------------------------------------------------

QV_ERROR DirectoryToFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port) {
    if (!camera.hasFlash) return QV_ERR_NOT_SUPPORTED;
    const std::optional<std::string> path = CamCfgPath(camera);
    CalFileIn file;
    if (!path || file.Open(*path) != CalFileIn::Opened::Yes) return QV_ERR_FAILED;
    // The record's size word holds the file's size.
    if (file.Size() > UINT32_MAX - flash::kBlockBytes) return QV_ERR_FAILED;
    const auto size = static_cast<uint32_t>(file.Size());
    const uint32_t n = flash::BlocksFor(size);
    port.StartProgress(n);
    if (!port.OpenDirectory()) return QV_ERR_FAILED;

    QV_ERROR result = QV_ERR_NONE;
    flash::Block b{};
    if (!port.ReadDirectoryBlock(kSignatureAddress, b.data())) result = QV_ERR_FAILED;
    // The record goes to the first record's place only where it harms no
    // other record; else nothing is written at all.
    if (result == QV_ERR_NONE && !port.CalibrationRecordFits(n)) result = QV_ERR_FAILED;
    if (result == QV_ERR_NONE && std::memcmp(b.data(), flash::kSignature, sizeof flash::kSignature) != 0) {
        b.fill(0);
        std::memcpy(b.data(), flash::kSignature, sizeof flash::kSignature);
        if (!port.WriteDirectoryBlock(kSignatureAddress, b.data())) result = QV_ERR_FAILED;
    }
    if (result == QV_ERR_NONE) {
        b.fill(0);
        flash::Header{flash::kTypeCalibration, n, size, 0}.Encode(b);
        const size_t first = std::min<size_t>(size, flash::kHeaderData);
        if (ReadUpTo(file, 0, b.data() + flash::kHeaderBytes, first) != first ||
            !port.WriteDirectoryBlock(flash::kFirstRecord, b.data()))
            result = QV_ERR_FAILED;
        else
            port.Progress();
    }
    uint64_t offset = flash::kHeaderData;
    for (uint32_t k = 1; k < n && result == QV_ERR_NONE; ++k) {
        b.fill(0);
        const size_t got = ReadUpTo(file, offset, b.data(), flash::kBlockBytes);
        if (got == 0) break;
        offset += got;
        if (!port.WriteDirectoryBlock(kDataAddress + flash::kBlockBytes * (k - 1), b.data())) {
            result = QV_ERR_FAILED;
            break;
        }
        port.Progress();
        if (port.AbortRequested()) result = QV_ERR_ABORTED;
    }
    port.CloseFlash();
    return result;
}

// Reads a block of the record's data, again while it comes back blank: false
// when it cannot be read, blank set when it stayed blank.
bool ReadDataBlock(CalibrationFlashPort& port, uint32_t address, flash::Block& b, bool& blank) {
    for (int read = 0; read < kBlankBlockReads; ++read) {
        if (!port.ReadDirectoryBlock(address, b.data())) return false;
        blank = std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == kBlankByte; });
        if (!blank || read + 1 == kBlankBlockReads) return true;
        char line[64];
        std::snprintf(line, sizeof line, "ERR: ReadFlashMemoryBlock  = %d", static_cast<int>(address));
        port.Debug(line);
    }
    return true;
}

// The calibration record's file into the temporary.
QV_ERROR DirectoryToTemporary(CalibrationFlashPort& port, CalFileOut& out) {
    flash::Block b{};
    if (!port.ReadDirectoryBlock(kSignatureAddress, b.data())) return QV_ERR_FAILED;
    port.Pause(kRecordPauseMs);
    b.fill(0);
    if (!port.ReadDirectoryBlock(flash::kFirstRecord, b.data())) return QV_ERR_FAILED;
    const flash::Header h = flash::Header::Decode(b);
    // A record whose block count is not its size's says nothing trustworthy of either.
    if (h.type != flash::kTypeCalibration || h.blocks != flash::BlocksFor(h.length)) return QV_ERR_BAD_STORED_DATA;
    const uint32_t n = h.blocks;
    port.StartProgress(n);
    const uint32_t first = std::min(h.length, flash::kHeaderData);
    if (!out.Write(b.data() + flash::kHeaderBytes, first)) return QV_ERR_FAILED;
    port.Progress();
    uint32_t r = h.length - first;
    for (uint32_t k = 1; k < n && r > 0; ++k) {
        const uint32_t address = kDataAddress + flash::kBlockBytes * (k - 1);
        bool blank = false;
        b.fill(0);
        if (!ReadDataBlock(port, address, b, blank)) return QV_ERR_FAILED;
        if (blank) return QV_ERR_ABORTED;
        port.Progress();
        const uint32_t take = std::min(r, flash::kBlockBytes);
        if (!out.Write(b.data(), take)) return QV_ERR_FAILED;
        r -= take;
        if (r > 0 && port.AbortRequested()) return QV_ERR_ABORTED;
    }
    return QV_ERR_NONE;
}

QV_ERROR DirectoryFromFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port, const std::string& path) {
    if (!camera.hasFlash) return QV_ERR_NOT_SUPPORTED;
    CalFileOut download;
    if (!MakeTemporary(download, path)) return QV_ERR_FAILED;
    if (!port.OpenDirectory()) return QV_ERR_FAILED;
    const QV_ERROR result = DirectoryToTemporary(port, download);
    port.CloseFlash();
    if (result != QV_ERR_NONE) return result;
    if (!IsWholeCamCfgFile(download.Temporary())) return QV_ERR_BAD_STORED_DATA;
    return download.Commit() ? QV_ERR_NONE : QV_ERR_FAILED;
}

// ---- The binary-protocol image ------------------------------------------------

// The file as the camera takes it, in `sent`: the CamCfg file itself, or its
// padded and packed form in temporaries of the transfer's own.
bool PrepareImage(const CalibrationFlashCamera& camera, const std::string& path, CalFileOut& padded, CalFileOut& packed,
                  std::string& sent) {
    sent = path;
    if (const CalibrationPad* pad = PaddingOf(camera)) {
        if (!MakeTemporary(padded, path) ||
            Cvt_ResIn_to_ResOut(sent.c_str(), padded.Temporary().c_str(), pad->width, pad->height, pad->left,
                                pad->right, pad->top, pad->bottom) != 1)
            return false;
        sent = padded.Temporary();
    }
    if (camera.newGen && camera.firmware > kLastUnpackedFirmware && !KeptInCamera(camera) &&
        IsCombinedCalibFormat(sent.c_str(), 0) == 0) {
        if (!MakeTemporary(packed, path)) return false;
        const char* out = packed.Temporary().c_str();
        int converted = 0;
        if (camera.form == CalibrationFlash::J6) {
            const J6Regions regions;
            converted = Cvt_J6(sent.c_str(), out, kJ6Regions, regions.widths.data(), regions.heights.data());
        } else {
            converted = PackPipeCalibration(sent.c_str(), out, kPackWidth, WordLayoutOf(camera));
        }
        if (converted != 1) return false;
        sent = packed.Temporary();
    }
    return true;
}

// Sends the file block by block, the image's header first.
QV_ERROR SendImage(CalibrationFlashPort& port, const std::string& sent, const ImageLayout& layout) {
    CalFileIn file;
    if (file.Open(sent) != CalFileIn::Opened::Yes || file.Size() > UINT32_MAX - layout.headerBytes)
        return QV_ERR_FAILED;
    uint32_t length = static_cast<uint32_t>(file.Size()) + layout.headerBytes;
    const uint32_t image = length;
    port.StartProgress(BlocksOf(length, layout.writeBlockBytes));
    if (!port.OpenImage(layout.writeMode, length)) {
        port.CloseFlash();
        return QV_ERR_FAILED;
    }
    QV_ERROR result = QV_ERR_NONE;
    std::vector<uint8_t> block(layout.writeBlockBytes);
    uint64_t offset = 0;
    for (uint32_t k = 0;; ++k) {
        std::fill(block.begin(), block.end(), 0);
        const uint32_t header = k == 0 ? layout.headerBytes : 0;
        if (header > 0) {
            std::memcpy(block.data(), kPciXMagic, sizeof kPciXMagic);
            StoreLE32(&block[kPciXAtLength], image);
        }
        const size_t got = ReadUpTo(file, offset, block.data() + header, layout.writeBlockBytes - header);
        // A header block goes even with an empty file.
        if (got == 0 && header == 0) break;
        offset += got;
        if (!port.WriteImageBlock(layout.Place(k, layout.writeBlockBytes), layout.writeBlockBytes, block.data())) {
            result = QV_ERR_FAILED;
            break;
        }
        port.Progress();
        // An image cut short is no calibration the camera can load: the caller must know.
        if (port.AbortRequested()) {
            result = QV_ERR_ABORTED;
            break;
        }
        if (offset >= file.Size()) break;
    }
    port.CloseFlash();
    return result;
}

// The stored image, without its header, into the temporary. An image whose
// header does not say what the flash's length says is bad stored data.
QV_ERROR ReceiveImage(CalibrationFlashPort& port, CalFileOut& out, const ImageLayout& layout) {
    uint32_t length = 0;
    if (!port.OpenImage(layout.readMode, length) || length == 0) return layout.nothingStored;
    port.StartProgress(BlocksOf(length, layout.readBlockBytes));
    std::vector<uint8_t> block(layout.readBlockBytes);
    for (uint32_t k = 0; uint64_t{k} * layout.readBlockBytes < length; ++k) {
        const uint64_t start = uint64_t{k} * layout.readBlockBytes;
        std::fill(block.begin(), block.end(), 0);
        if (!port.ReadImageBlock(layout.Place(k, layout.readBlockBytes), layout.readBlockBytes, block.data()))
            return QV_ERR_FAILED;
        port.Progress();
        const uint32_t from = k == 0 ? layout.headerBytes : 0;
        if (from > 0 && (length < from || std::memcmp(block.data(), kPciXMagic, sizeof kPciXMagic) != 0 ||
                         LoadLE32(&block[kPciXAtLength]) != length))
            return QV_ERR_BAD_STORED_DATA;
        const auto to = static_cast<uint32_t>(std::min<uint64_t>(length - start, layout.readBlockBytes));
        if (to > from && !out.Write(block.data() + from, to - from)) return QV_ERR_FAILED;
        if (port.AbortRequested()) return QV_ERR_ABORTED;
    }
    return QV_ERR_NONE;
}

QV_ERROR ImageToFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port, const std::string& path) {
    if (camera.form == CalibrationFlash::PciX) return SendImage(port, path, kPciXImage);
    CalFileOut padded, packed;
    std::string sent;
    if (!PrepareImage(camera, path, padded, packed, sent)) return QV_ERR_FAILED;
    return SendImage(port, sent, kPipeImage);
}

// The downloaded image in the host's form, in `result` (the download itself,
// or a temporary of the conversions).
bool HostForm(const CalibrationFlashCamera& camera, const std::string& path, CalFileOut& download, CalFileOut& unpacked,
              CalFileOut& cropped, CalFileOut*& result) {
    const char* in = download.Temporary().c_str();
    const uint32_t extra = ExtraBytesOf(camera);
    const bool packed = IsCombinedCalibFormat(in, extra) != 0 && !KeptInCamera(camera);
    const CalibrationPad* pad = camera.newGen ? CalibrationPadOf(camera.sensorType, camera.processingLevel) : nullptr;
    result = &download;
    if (packed) {
        if (!MakeTemporary(unpacked, path)) return false;
        const char* out = unpacked.Temporary().c_str();
        int converted = 0;
        if (camera.form == CalibrationFlash::J6 && pad == nullptr) {
            const J6Regions regions;
            converted = Cvt_J6_Rev(in, out, kJ6Regions, regions.widths.data(), regions.heights.data());
        } else {
            converted = UnpackPipeCalibration(in, out, kPackWidth, pad == nullptr ? extra : 0);
        }
        if (converted != 1) return false;
        result = &unpacked;
    }
    if (pad != nullptr && !KeptInCamera(camera)) {
        if (!MakeTemporary(cropped, path) ||
            Cvt_ResOut_to_ResIn(result->Temporary().c_str(), cropped.Temporary().c_str(), pad->width, pad->height,
                                pad->left, pad->right, pad->top, pad->bottom) != 1)
            return false;
        result = &cropped;
    }
    return true;
}

QV_ERROR ImageFromFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port, const std::string& path) {
    const bool pciX = camera.form == CalibrationFlash::PciX;
    CalFileOut download, unpacked, cropped;
    if (!MakeTemporary(download, path)) return pciX ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    const QV_ERROR read = ReceiveImage(port, download, pciX ? kPciXImage : kPipeImage);
    port.CloseFlash();
    if (read != QV_ERR_NONE) return read;
    CalFileOut* hostForm = &download;
    if (!pciX && !HostForm(camera, path, download, unpacked, cropped, hostForm)) return QV_ERR_FAILED;
    if (!IsWholeCamCfgFile(hostForm->Temporary())) return QV_ERR_BAD_STORED_DATA;
    return hostForm->Commit() ? QV_ERR_NONE : QV_ERR_FAILED;
}

}  // namespace

QV_ERROR CopyCalibrationToFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port) {
    if (camera.form == CalibrationFlash::Directory) return DirectoryToFlash(camera, port);
    const std::optional<std::string> path = CamCfgPath(camera);
    if (!path) return QV_ERR_FAILED;
    return ImageToFlash(camera, port, *path);
}

QV_ERROR CopyCalibrationFromFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port) {
    const bool directory = camera.form == CalibrationFlash::Directory;
    if (directory && !camera.hasFlash) return QV_ERR_NOT_SUPPORTED;
    const std::optional<std::string> path = CamCfgPath(camera);
    if (!path) return camera.form == CalibrationFlash::PciX ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    return directory ? DirectoryFromFlash(camera, port, *path) : ImageFromFlash(camera, port, *path);
}
