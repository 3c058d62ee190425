/*
 * Splits the path on a local copy, so that both length checks come before the first write to the
 * caller's buffers.
 */
#include "driver/recording_path.h"

#include <cstring>

#include "driver/text_fields.h"

bool SplitRecordingPath(const char* path, char* folder, char* name) {
    if (!TextFits(path, kRecordingFolderChars)) return false;
    char text[kRecordingFolderChars + 1];
    size_t length = CopyTextField(text, path, kRecordingFolderChars);

    if (length > 0 && (text[length - 1] == '\\' || text[length - 1] == '/')) {
        text[--length] = '\0';
    } else if (const char* file = strstr(text, "rawfile.xml")) {
        // The text ends before the separator that precedes the file name.
        length = file > text ? static_cast<size_t>(file - text) - 1 : 0;
        text[length] = '\0';
    }

    char* separator = strrchr(text, '\\');
    if (separator == nullptr) separator = strrchr(text, '/');
    const char* recording = separator ? separator + 1 : "";
    if (!TextFits(recording, kRecordingNameChars)) return false;

    CopyTextField(name, recording, kRecordingNameChars);
    // Cutting at the separator leaves the parent folder in text, so this must precede the folder
    // copy: C:\rec\run1 gives the name run1 and the folder C:\rec.
    if (separator) *separator = '\0';
    CopyTextField(folder, text, kRecordingFolderChars);
    return true;
}
