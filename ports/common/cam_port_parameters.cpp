// Driver parameters answered by the camera: each driver id maps to one camera
// parameter of Get Parameter, a few are answered by other commands or by the
// port's own counters.
#include <iterator>

#include "ports/common/cam_port.h"

namespace {

struct ParameterRow {
    uint32_t driverId;
    uint32_t cameraParameter;
};

// Driver parameter -> camera parameter, in the order of the driver's ids.
// clang-format off
constexpr ParameterRow kPortParameterMap[] = {
    {QVP_GAIN, 0},            {QVP_EXPOSURE, 1},         {QVP_IMG_FORMAT, 2},       {QVP_PIX_DEPTH, 3},
    {QVP_PIX_GAIN, 4},        {QVP_SYNCIN_CFG, 7},       {QVP_REC_MODE, 5},         {QVP_EXP_MODE, 6},
    {QVP_BINNING, 43},        {QVP_TRIGIN_CFG, 10},      {QVP_MAX_WIDTH, 17},       {QVP_MAX_HEIGHT, 18},
    {QVP_ROIX, 19},           {QVP_ROIY, 20},            {QVP_ROIWIDTH, 21},        {QVP_ROIHEIGHT, 22},
    {QVP_PERIOD, 23},         {QVP_IRIG, 25},            {QVP_SYNCOUT_CFG, 13},     {QVP_TRIGIN_DEB, 11},
    {QVP_TRIGIN_DEL, 12},     {QVP_SYNCOUT_WID, 14},     {QVP_SYNCOUT_DEL, 15},     {QVP_SYNCIN_DEB, 8},
    {QVP_SYNCIN_DEL, 9},      {QVP_HDMI_MODE, 16},       {QVP_PREV_MODE, 31},       {QVP_NOISE_AUTO, 100},
    {QVP_VIDEO_MODE, 41},     {QVP_NET_PERFORM, 26},     {QVP_PLUS, 27},            {QVP_GAMMA, 56},
    {QVP_FRAMES, 28},         {QVP_PRE_TRIG, 29},        {QVP_BROC_LEN, 30},        {QVP_1ST_FRM_IDX, 42},
    {QVP_STARTADDRLO, 44},    {QVP_STARTADDRHI, 45},     {QVP_NOISE_APSC, 101},     {QVP_EXT_PERIOD, 49},
    {QVP_EXT_PULSE_WID, 50},  {QVP_XDR_RATIO, 54},       {QVP_DYNAMIC_NR, 57},      {QVP_SHARPEN, 58},
    {QVP_BRIGHTNESS, 59},     {QVP_CONTRAST, 60},        {QVP_HUE, 61},             {QVP_SATURATION, 62},
    {QVP_WB_11, 32},          {QVP_WB_12, 33},           {QVP_WB_13, 34},           {QVP_WB_21, 35},
    {QVP_WB_22, 36},          {QVP_WB_23, 37},           {QVP_WB_31, 38},           {QVP_WB_32, 39},
    {QVP_WB_33, 40},          {QVP_BOARD_TEMP, 55},      {QVP_MT_CFG, 64},          {QVP_MT_THRESHOLD, 65},
    {QVP_MT_ROIX, 66},        {QVP_MT_ROIY, 67},         {QVP_MT_ROIWIDTH, 68},     {QVP_MT_ROIHEIGHT, 69},
    {QVP_DGR_SIZE, 70},       {QVP_AE_ENABLE, 72},       {QVP_AE_ROIX, 73},         {QVP_AE_ROIY, 74},
    {QVP_AE_ROIWIDTH, 75},    {QVP_AE_ROIHEIGHT, 76},    {QVP_AE_REFERENCE, 77},    {QVP_AE_SPEED, 81},
    {QVP_PROP, 71},           {QVP_PROP_WR_BLK, 78},     {QVP_SYNCOUT_ALIGN, 82},   {QVP_MARKER_CFG, 83},
    {QVP_CI_THR, 109},        {QVP_HD_ROI, 86},          {QVP_GAUSS_FLT, 97},       {QVP_ROT_ANGLE, 111},
    {QVP_FLIP, 111},          {QVP_LUT, 112},            {QVP_HDMI_OVERLAY, 87},    {QVP_HD_ZOOM, 90},
    {QVP_HD_ZOOM_X, 91},      {QVP_HD_ZOOM_Y, 92},       {QVP_SHARPEN_THR, 98},     {QVP_DYNAMIC_NR2, 102},
    {QVP_JPEG, 103},          {QVP_BROC_TOT_LEN, 46},    {QVP_BROC_CURR_SECT, 105}, {QVP_HD_ZOOM_2R, 108},
    {QVP_SYNC_COUNT, 500},    {QVP_AE_MIN_EXP, 114},     {QVP_AE_MAX_EXP, 115},     {QVP_BATTERY_STATUS, 124},
    {QVP_JPEG_QUAL, 126},     {QVP_GAMMA_LEVEL, 113},    {QVP_SYNCIN_JITTER, 135},  {QVP_SYNCIN_DIV, 136},
    {QVP_IRIG_GPS_JITT, 116}, {QVP_LENS_POSITION, 137},  {QVP_IRIS_POSITION, 138},  {QVP_SHOCK_THR, 141},
    {QVP_SHOCK_TIME, 141},    {QVP_ZOOM_POSITION, 142},  {1046, 93},                {QVP_CAM_ROI_WIDTH, 88},
    {QVP_CAM_ROI_HEIGHT, 89}, {QVP_TEMPERATURE2, 52},    {QVP_TEMPERATURE1, 53},    {QVP_BROC_SECT_TIME, 106},
    {QVP_PIPE_FLAGS, 63},     {QVP_PLL_MUL, 84},         {QVP_PLL_DIV, 85},         {QVP_SSD_PROGRESS, 79},
    {QVP_DISK_STATE, 80},     {2000, 125},               {2012, 501},               {2013, 502},
    {2014, 503},              {2018, 132},               {QVP_DISK_WRITE_CFG, 129}, {QVP_PERIOD_NS, 117},
    {2036, 140},              {2037, 504},               {2039, 506},
};
// clang-format on
static_assert(std::size(kPortParameterMap) == 127);

// Burst-section tables by driver parameter.
constexpr ParameterRow kBrocParameterMap[] = {
    {42, 42},
    {43, 44},
    {44, 45},
    {1055, 106},
};

constexpr uint32_t kRecSegments = 1007;
constexpr uint32_t kSegsReceivedLow = 2028, kSegsReceivedHigh = 2029, kSegsResentLow = 2030, kSegsResentHigh = 2031;

bool IsTemperatureModel(uint32_t model) { return model >= 27 && model <= 45; }

const ParameterRow* Find(const ParameterRow* begin, const ParameterRow* end, uint32_t id) {
    for (const ParameterRow* row = begin; row != end; ++row)
        if (row->driverId == id) return row;
    return nullptr;
}

}  // namespace

bool CCamPort::GetPortParameter(QV_PARAM parameter, uint32_t* value) {
    if (value == nullptr) return false;
    switch (parameter) {
    case kRecSegments: return ReadRecordedSegmentCount(value);
    case kSegsReceivedLow: *value = static_cast<uint32_t>(m_Stats.m_nSegsReceived); return true;
    case kSegsReceivedHigh: *value = static_cast<uint32_t>(m_Stats.m_nSegsReceived >> 32); return true;
    case kSegsResentLow: *value = static_cast<uint32_t>(m_Stats.m_nSegsResent); return true;
    case kSegsResentHigh: *value = static_cast<uint32_t>(m_Stats.m_nSegsResent >> 32); return true;
    default: break;
    }
    if (IsTemperatureModel(m_Id.m_nModel) &&
        (parameter == QVP_BOARD_TEMP || parameter == QVP_TEMPERATURE1 || parameter == QVP_TEMPERATURE2)) {
        uint32_t first = 0, second = 0;
        if (!ReadTemperature(&first, &second)) return false;
        *value = parameter == QVP_TEMPERATURE2 ? second : first;
        return true;
    }
    const ParameterRow* row = Find(std::begin(kPortParameterMap), std::end(kPortParameterMap), parameter);
    if (row == nullptr) return false;
    int read = 0;
    const bool ok = GetParameter(static_cast<int>(row->cameraParameter), read);
    *value = ok ? static_cast<uint32_t>(read) : 0;  // stored even when the camera did not answer
    return ok;
}

bool CCamPort::GetPortBrocParameter(QV_PARAM parameter, uint32_t* table) {
    const ParameterRow* row = Find(std::begin(kBrocParameterMap), std::end(kBrocParameterMap), parameter);
    return row != nullptr && GetBrocParameter(static_cast<int>(row->cameraParameter), table);
}
