// Where the calibration files of a camera unit live and what they are called.
// Both names come from the unit's serial number alone (digits only), in the
// calibration directory ($HOME, or "/home").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QvCalibrationFiles.h"

// The suffixes derived from a calibration path: a writer's temporary (".tmp"
// and a unique four-character tail) and the converters' ".tmp" and ".tmp.tmp".
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempUniqueChars = 4;
constexpr std::string_view kLongestDerivedSuffix = ".tmp.tmp";
static_assert(kTempSuffix.size() + kTempUniqueChars <= kLongestDerivedSuffix.size());

// The longest calibration path: a path buffer's characters less room for the
// longest derived name.
constexpr size_t kMaxCalPathChars = QV_CAL_PATH_CHARS - kLongestDerivedSuffix.size();

// The two kinds of calibration file.
enum class CalFileKind { CamCfg, CurCfg };

// The bare name of a unit's file: the long pattern above 999999, else the short one.
std::string CalFileName(CalFileKind kind, uint32_t serial);

// "%02d_%04d_%04d" of the serial.
std::string SerialPattern(uint32_t serial);

// directory + "/" + name when it is no longer than kMaxCalPathChars, else none.
std::optional<std::string> JoinCalPath(std::string_view directory, std::string_view name);

// The full path of a unit's file in the calibration directory, or none when it
// does not fit.
std::optional<std::string> CalFilePath(CalFileKind kind, uint32_t serial);
