// String and memory helpers with the names of their Windows counterparts, so
// code shared with other platforms compiles unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

char* strlwr(char* text);
char* strupr(char* text);
// Case-insensitive (ASCII) comparison with strcmp's sign.
int strcmpi(const char* a, const char* b);
// Copy / append within size bytes, always terminated: 0 when the whole text fit,
// ERANGE when it was cut, EINVAL for a null buffer or size 0.
int strcpy_s(char* dst, size_t size, const char* src);
int strcat_s(char* dst, size_t size, const char* src);
void ZeroMemory(void* buffer, int32_t length);
