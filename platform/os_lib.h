// Loading shared libraries by name (the driver's port plug-ins).
#pragma once

typedef void* OS_LIB_HANDLE;

// Loads name with "lib" put in front of its last path component, every symbol
// bound at load time. Null on failure (the loader's reason goes to stderr).
OS_LIB_HANDLE OS_LibOpen(const char* name);
void* OS_LibGetSymbol(OS_LIB_HANDLE handle, const char* name);
int OS_LibClose(OS_LIB_HANDLE handle);
