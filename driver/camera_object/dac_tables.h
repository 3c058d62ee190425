// The DAC default tables shared by every camera of the process (declared for
// applications in QvDriver.h), and the driver's names for their groups: the
// tables of one sensor family, one per gain level.
//
// Only the rows of the P40 table are known by name and default value; every
// other table has its row count and its full scale, with empty names and
// default values of 0 until a camera of its family is opened with DAC values of
// its own, which then fill the default column (see default_settings.h).
//
// Lock: none. The tables are written while a camera opens; opens do not overlap
// (the driver's state lock), and an application reads them only while no
// camera is being opened.
#pragma once

#include <array>
#include <cstdint>

#include "QvDriver.h"

constexpr uint32_t kDacSetRows = QV_DAC_INFO_ROWS;       // values of one DAC set
constexpr uint32_t kDacExSetRows = QV_DAC_EX_INFO_ROWS;  // values of one extended DAC set
constexpr uint32_t kDacSets = 4;                         // one set per gain level

// The tables that give a camera's four DAC sets (or four extended sets), one per
// gain level; a null entry gives a set of zeros.
using DacTableSet = std::array<_DAC_DESCR*, kDacSets>;

constexpr int32_t kDacFullScaleLowMv = 3300;   // the older sensors' DACs
constexpr int32_t kDacFullScaleHighMv = 5000;  // every other table
