// The command codes of the text protocol of the KF and BN cameras.
#pragma once

#include <cstdint>

enum : uint8_t {
#define QV_TEXT_COMMAND(code, name, text) name = code,
#include "ports/common/text_commands.def"
#undef QV_TEXT_COMMAND
};
