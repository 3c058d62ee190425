#include "driver/camera_object/orv_camera_raw_writer.h"

#include "driver/camera_object/orv_camera_worker.h"

RAW_WRITER_STATE::~RAW_WRITER_STATE() { Release(); }

void RAW_WRITER_STATE::Release() {
    // The writer may be in the middle of a write: it finishes it before the file closes.
    StopAndJoin(hThread, bStop);
    if (pFile != nullptr) std::fclose(pFile);
    pFile = nullptr;
    for (auto& slot : apRing) slot.Release();
}
