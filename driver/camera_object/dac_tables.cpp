// The exported DAC default tables. Every row carries its table's full scale;
// names and defaults are empty except in the P40 table, the one family whose
// bias voltages are known here, until a camera fills the default column.
#include "driver/camera_object/dac_tables.h"

// A row without a name or default: only the table's full scale.
#define QV_DAC_BLANK(fs) \
    { "", fs, 0 }
// The repeat macros join rows with commas and leave none at the end, so the caller places the
// separators, as the hand-written P40 table does when it ends with three blank rows after its 17
// named ones.
#define QV_DAC_BLANK4(fs) QV_DAC_BLANK(fs), QV_DAC_BLANK(fs), QV_DAC_BLANK(fs), QV_DAC_BLANK(fs)
#define QV_DAC_BLANK8(fs) QV_DAC_BLANK4(fs), QV_DAC_BLANK4(fs)
// 8 + 8 + 4 rows. The count must match QV_DAC_INFO_ROWS: a smaller array would not compile, while
// a larger one would silently zero the extra rows, full scale included.
#define QV_DAC_BLANK20(fs) QV_DAC_BLANK8(fs), QV_DAC_BLANK8(fs), QV_DAC_BLANK4(fs)
// The suffix is pasted into the name, so Qv30 defines g_DACInfoQv30. The array is not const
// because SpreadValues in default_settings.cpp writes its nDefault column. The semicolon is part
// of the macro, so uses carry none.
#define QV_DAC_TABLE(suffix, fs) QV_EXPORT _DAC_DESCR g_DACInfo##suffix[QV_DAC_INFO_ROWS] = {QV_DAC_BLANK20(fs)};
// The different prefix lets one suffix name both kinds of table: J60 gives g_DACInfoJ60 and
// g_DACExInfoJ60.
#define QV_DAC_EX_TABLE(suffix, fs) QV_EXPORT _DAC_DESCR g_DACExInfo##suffix[QV_DAC_EX_INFO_ROWS] = {QV_DAC_BLANK8(fs)};

// SpreadValues replaces nDefault alone, so a wrong scale chosen below is not corrected when a
// camera's values are filled in.
constexpr int32_t kLow = kDacFullScaleLowMv;
constexpr int32_t kHigh = kDacFullScaleHighMv;

// clang-format off
QV_DAC_TABLE(Qv30, kLow)
QV_DAC_TABLE(Qv31, kLow)
QV_DAC_TABLE(Qv32, kLow)
QV_DAC_TABLE(Qv33, kLow)

QV_DAC_TABLE(Qv40, kLow)
QV_DAC_TABLE(Qv41, kLow)
QV_DAC_TABLE(Qv42, kLow)
QV_DAC_TABLE(Qv43, kLow)

QV_DAC_TABLE(Qv50, kLow)
QV_DAC_TABLE(Qv51, kLow)
QV_DAC_TABLE(Qv52, kLow)
QV_DAC_TABLE(Qv53, kLow)

QV_DAC_TABLE(Qv60, kHigh)
QV_DAC_TABLE(Qv61, kHigh)
QV_DAC_TABLE(Qv62, kHigh)
QV_DAC_TABLE(Qv63, kHigh)

QV_DAC_TABLE(Qv70, kLow)
QV_DAC_TABLE(Qv71, kLow)
QV_DAC_TABLE(Qv72, kLow)
QV_DAC_TABLE(Qv73, kLow)

QV_DAC_TABLE(D30, kLow)
QV_DAC_TABLE(D31, kLow)
QV_DAC_TABLE(D32, kLow)
QV_DAC_TABLE(D33, kLow)

QV_DAC_TABLE(D50, kHigh)
QV_DAC_TABLE(D51, kHigh)
QV_DAC_TABLE(D52, kHigh)
QV_DAC_TABLE(D53, kHigh)

QV_DAC_TABLE(J30, kLow)
QV_DAC_TABLE(J31, kLow)
QV_DAC_TABLE(J32, kLow)
QV_DAC_TABLE(J33, kLow)

QV_DAC_TABLE(J40, kHigh)
QV_DAC_TABLE(J41, kHigh)
QV_DAC_TABLE(J42, kHigh)
QV_DAC_TABLE(J43, kHigh)

QV_DAC_TABLE(J50, kHigh)
QV_DAC_TABLE(J51, kHigh)
QV_DAC_TABLE(J52, kHigh)
QV_DAC_TABLE(J53, kHigh)

QV_DAC_TABLE(J60, kHigh)
QV_DAC_TABLE(J61, kHigh)
QV_DAC_TABLE(J62, kHigh)
QV_DAC_TABLE(J63, kHigh)

QV_DAC_TABLE(P30, kLow)
QV_DAC_TABLE(P31, kLow)
QV_DAC_TABLE(P32, kLow)
QV_DAC_TABLE(P33, kLow)

QV_EXPORT _DAC_DESCR g_DACInfoP40[QV_DAC_INFO_ROWS] = {
    {"V ref 1", kHigh, 600}, {"V ref 2", kHigh, 200}, {"V ln", kHigh, 500},    {"V lnt", kHigh, 1100},
    {"V abl", kHigh, 0},     {"V lp", kHigh, 2000},   {"V mux 1", kHigh, 1800}, {"V mux 2", kHigh, 900},
    {"V off", kHigh, 300},   {"V ref", kHigh, 0},     {"V rst H", kHigh, 3600}, {"V rst L", kHigh, 0},
    {"V pix", kHigh, 0},     {"V dd2", kHigh, 0},     {"V dd3", kHigh, 0},      {"V dd4", kHigh, 0},
    {"R 0x16C", kHigh, 0},   QV_DAC_BLANK(kHigh),     QV_DAC_BLANK(kHigh),      QV_DAC_BLANK(kHigh)};
// kP4 takes P40 to P43 as gain sets 0 to 3. If the vendor values are all 0, SpreadValues returns
// early: set 0 then starts 600, 200, 500, 1100 from P40, while these three tables still give
// zeros. Otherwise the P4 row's Choice::Always puts vendor set 0 into all four tables, replacing
// the P40 defaults too.
QV_DAC_TABLE(P41, kHigh)
QV_DAC_TABLE(P42, kHigh)
QV_DAC_TABLE(P43, kHigh)

QV_DAC_TABLE(P50, kHigh)
QV_DAC_TABLE(P51, kHigh)
QV_DAC_TABLE(P52, kHigh)
QV_DAC_TABLE(P53, kHigh)

QV_DAC_TABLE(Z70, kHigh)
QV_DAC_TABLE(Z71, kHigh)
QV_DAC_TABLE(Z72, kHigh)

QV_DAC_TABLE(Z90, kHigh)
QV_DAC_TABLE(Z91, kHigh)
QV_DAC_TABLE(Z92, kHigh)

QV_DAC_TABLE(Z100, kHigh)
QV_DAC_TABLE(Z101, kHigh)
QV_DAC_TABLE(Z102, kHigh)

QV_DAC_TABLE(Z160, kHigh)
QV_DAC_TABLE(Z161, kHigh)
QV_DAC_TABLE(Z162, kHigh)

QV_DAC_TABLE(DI70, kHigh)
QV_DAC_TABLE(DI71, kHigh)
QV_DAC_TABLE(DI72, kHigh)

QV_DAC_TABLE(DI90, kHigh)
QV_DAC_TABLE(DI91, kHigh)
QV_DAC_TABLE(DI92, kHigh)

QV_DAC_TABLE(W70, kHigh)
QV_DAC_TABLE(W71, kHigh)
QV_DAC_TABLE(W72, kHigh)

QV_DAC_TABLE(W140, kHigh)
QV_DAC_TABLE(W141, kHigh)
QV_DAC_TABLE(W142, kHigh)

QV_DAC_EX_TABLE(J60, kHigh)
QV_DAC_EX_TABLE(J61, kHigh)
QV_DAC_EX_TABLE(J62, kHigh)
QV_DAC_EX_TABLE(J63, kHigh)
QV_DAC_EX_TABLE(Z70, kHigh)
QV_DAC_EX_TABLE(Z71, kHigh)
QV_DAC_EX_TABLE(Z72, kHigh)
QV_DAC_EX_TABLE(Z90, kHigh)
QV_DAC_EX_TABLE(Z91, kHigh)
QV_DAC_EX_TABLE(Z92, kHigh)
QV_DAC_EX_TABLE(Z100, kHigh)
QV_DAC_EX_TABLE(Z101, kHigh)
QV_DAC_EX_TABLE(Z102, kHigh)
QV_DAC_EX_TABLE(Z160, kHigh)
QV_DAC_EX_TABLE(Z161, kHigh)
QV_DAC_EX_TABLE(Z162, kHigh)
// clang-format on
