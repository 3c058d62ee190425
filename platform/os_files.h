// File helpers of the driver.
#pragma once

#include <cstdint>
#include <cstdio>

// Open a stream into *out (null on failure); always 0, callers test *out.
int x_fopen(FILE** out, const char* path, const char* mode);
int fopen_s(FILE** out, const char* path, const char* mode);

// Writes length bytes; *written (when given) receives the count. 1 only when every
// byte was written, so a full disk is never mistaken for success.
int OS_FsWriteFile(FILE* stream, const void* data, uint32_t length, uint32_t* written);
int OS_FsFileDelete(const char* path);
// Copies source over destination (created or truncated): 0 on success, 1 when a
// file cannot be opened or a write falls short. A non-zero failIfExists refuses
// (result 1) when the destination already exists.
int OS_FsFileCopy(const char* source, const char* destination, int failIfExists);

int OS_FsFileGetVersion(const char* path, uint32_t* a, uint32_t* b);
int OS_FsEnumVolumes(void* volumes, uint32_t* count);
int OS_FsOpenVolume(void* volume);
int OS_FsCloseVolume(void* volume);
int OS_FsSetPointer(void* volume, int64_t offset);
int OS_FsRead(void* volume, void* data, uint32_t length);
