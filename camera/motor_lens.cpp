// Legend: a an aperture in register units; f, i, z the camera's focus, iris and
// zoom positions in the lens's scales; e the focus from its minimum, in focus
// steps times the scale.
#include "camera/motor_lens.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera_parameters.h"
#include "platform/byte_order.h"

namespace {

// The camera's lens sub-commands of its debug channel, with their reply sizes.
constexpr uint32_t kLensDescribe = 3, kLensDescribeBytes = 512;  // "il" + the lens's limits
constexpr uint32_t kLensPosition = 4, kLensPositionBytes = 512;  // "in" + zoom and aperture
constexpr uint32_t kLensName = 5, kLensNameBytes = 1024;         // the lens's name
// The pause the camera needs between the two questions of a described lens.
constexpr uint32_t kDescribePauseMs = 50;

// Fields of the replies: offset and width in hexadecimal characters. The camera
// overlaps the second id with the aperture minimum; both are read as sent.
struct HexField {
    size_t offset, width;
};
constexpr HexField kId1{6, 4}, kFocalMinField{10, 4}, kFocalMaxField{14, 4}, kId2{18, 4};
constexpr HexField kApertureMinField{20, 2}, kApertureMaxField{24, 2};
constexpr HexField kZoomPos{18, 4}, kAperturePos{26, 4};

// Defaults of every lens until the camera says otherwise.
constexpr int32_t kFocusMax = 255;
constexpr int32_t kDescribedScale = 65280;  // focus and iris parameters of a described lens
constexpr int32_t kNamedFocusScale = 5100, kNamedIrisScale = 4000;
constexpr int32_t kFNumberMin = 70, kFNumberMax = 2262;  // f/0.7 .. f/22.62
constexpr int32_t kApertureMax = 80;
constexpr int32_t kFocalMax = 100;
constexpr int32_t kZoomScale = 400;

// The register range of an aperture: what the reply's two characters hold.
constexpr int32_t kApertureRegMax = 255;
constexpr uint32_t kFNumberUnit = 100;  // f-numbers are kept x 100
constexpr double kUnitsPerStop = 8.0;   // 1/8 stops
constexpr double kUnitsOfF1 = 8.0;      // f/1 is register 8

// Named lenses whose focal range the name tells, first match wins.
struct FocalRange {
    const char* text;
    int32_t min, max;
};
// clang-format off
constexpr FocalRange kNamedRanges[] = {
    {"12-35", 12, 35},   {"14-42", 14, 42},   {"14-45", 14, 45},   {"12-60", 12, 60},
    {"35-100", 35, 100}, {"45-150", 45, 150}, {"45-175", 45, 175}, {"45-200", 45, 200},
    {"100-300", 100, 300}, {"14-140", 14, 140},
};
// clang-format on

// A reply of `size` bytes, always terminated, whatever the camera sent.
template <size_t N>
struct Reply {
    std::array<char, N + 1> text{};
    bool answered = false;
};

template <size_t N>
Reply<N> Ask(LensPort& port, uint32_t subCommand) {
    Reply<N> reply;
    StoreLE32(reinterpret_cast<uint8_t*>(reply.text.data()), subCommand);
    reply.answered = port.Debug(N, reply.text.data());
    reply.text[N] = '\0';
    return reply;
}

// A hexadecimal field read from its own characters only, as "%X" would read
// them; 0 when it holds no digit.
uint32_t Hex(const char* reply, HexField field) {
    char copy[9] = {};
    std::memcpy(copy, reply + field.offset, std::min(field.width, sizeof copy - 1));
    unsigned value = 0;
    return std::sscanf(copy, "%X", &value) == 1 ? value : 0;
}

// Takes a field's value unless it reads 0.
void TakeIfSet(int32_t& target, uint32_t value) {
    if (value != 0) target = static_cast<int32_t>(value);
}

bool Starts(const char* reply, const char* tag) { return reply[0] == tag[0] && reply[1] == tag[1]; }

bool NameIsError(const char* name) {
    return name[0] == '\0' || name[0] == 'E' || name[0] == 'e' || name[1] == 'R' || name[1] == 'r';
}

}  // namespace

int32_t ApertureOfFNumber(uint32_t fNumberX100) {
    const double units = kUnitsPerStop * 2.0 * std::log2(static_cast<double>(fNumberX100) / kFNumberUnit) + kUnitsOfF1;
    const double rounded = std::floor(units + 0.5);  // half up; f/0 gives minus infinity, held to 0
    return static_cast<int32_t>(std::clamp(rounded, 0.0, static_cast<double>(kApertureRegMax)));
}

int32_t FNumberOfAperture(int32_t aperture) {
    const double a = std::clamp(aperture, 0, kApertureRegMax);
    return static_cast<int32_t>(kFNumberUnit * std::sqrt(std::exp2(a / kUnitsPerStop - 1.0)));
}

void CMotorLens::InitInfo(LensPort& port, bool describedByCamera, bool resetPositions) {
    m_nId1 = m_nId2 = 0;
    m_nFocusMin = 0;
    m_nFocusMax = kFocusMax;
    m_nFNumberMin = kFNumberMin;
    m_nFNumberMax = kFNumberMax;
    m_nApertureMin = 0;
    m_nApertureMax = kApertureMax;
    m_nFocalMin = 0;
    m_nFocalMax = kFocalMax;
    m_nZoomScale = kZoomScale;
    if (resetPositions) m_nFocus = m_nAperture = m_nZoom = 0;

    if (describedByCamera) {
        m_nKind = 0;
        m_nFocusScale = m_nApertureScale = kDescribedScale;
        const auto limits = Ask<kLensDescribeBytes>(port, kLensDescribe);
        const char* text = limits.text.data();
        if (limits.answered && Starts(text, "il")) {
            TakeIfSet(m_nId1, Hex(text, kId1));
            TakeIfSet(m_nId2, Hex(text, kId2));
            TakeIfSet(m_nFocalMin, Hex(text, kFocalMinField));
            TakeIfSet(m_nFocalMax, Hex(text, kFocalMaxField));
            if (const uint32_t a = Hex(text, kApertureMinField); a != 0) {
                m_nApertureMin = static_cast<int32_t>(a);
                m_nFNumberMin = FNumberOfAperture(m_nApertureMin);
            }
            if (const uint32_t a = Hex(text, kApertureMaxField); a != 0) {
                m_nApertureMax = static_cast<int32_t>(a);
                m_nFNumberMax = FNumberOfAperture(m_nApertureMax);
            }
        }
        port.Sleep(kDescribePauseMs);
        const auto position = Ask<kLensPositionBytes>(port, kLensPosition);
        if (position.answered) TakePosition(position.text.data());
        if (m_nApertureMin < m_nApertureMax && m_nFocalMax >= m_nFocalMin) m_nKind = 2;
        return;
    }

    m_nFocusScale = kNamedFocusScale;
    m_nApertureScale = kNamedIrisScale;
    auto name = Ask<kLensNameBytes>(port, kLensName);
    char* text = name.text.data();
    if (name.answered && !NameIsError(text)) {
        std::fprintf(stderr, "%s\n", text);
        for (char* c = text; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        if (std::strstr(text, "LUMIX") != nullptr && std::strstr(text, "VARIO") != nullptr) {
            for (const FocalRange& range : kNamedRanges) {
                if (std::strstr(text, range.text) == nullptr) continue;
                m_nFocalMin = range.min;
                m_nFocalMax = range.max;
                break;
            }
        }
    }
    m_nKind = m_nApertureMin >= m_nApertureMax || m_nFocalMax < m_nFocalMin ? 1 : 3;
}

void CMotorLens::TakePosition(const char* reply) {
    if (!Starts(reply, "in")) return;
    TakeIfSet(m_nZoom, Hex(reply, kZoomPos));
    if (const uint32_t a = Hex(reply, kAperturePos); a != 0) m_nAperture = static_cast<int32_t>(a) + m_nApertureMin;
}

void CMotorLens::InitParameters(LensPort& port) {
    const bool named = m_nKind == 1 || m_nKind == 3;
    // Focus: the camera's value, in the lens's scale (named lenses count down).
    uint32_t f = 0;
    if (!port.GetParameter(QVP_LENS_POSITION, f)) f = 0;
    const auto focusScale = static_cast<uint32_t>(m_nFocusScale);
    f = std::min(f, focusScale);
    port.SetParameter(CameraParameter<QVP_LENS_POSITION>(), f);
    if (focusScale != 0) {
        const uint32_t span = static_cast<uint32_t>(m_nFocusMax) - static_cast<uint32_t>(m_nFocusMin);
        const uint32_t steps = named ? focusScale - f : f;
        m_nFocus = static_cast<int32_t>(static_cast<uint32_t>(m_nFocusMin) +
                                        static_cast<uint32_t>(uint64_t{span} * steps / focusScale));
    }

    // Iris: a described lens knows its aperture; otherwise the camera's value places it.
    uint32_t i = 0;
    if (!port.GetParameter(QVP_IRIS_POSITION, i)) i = 0;
    const int64_t apSpan = int64_t{m_nApertureMax} - m_nApertureMin;
    if (m_nKind == 2 && m_nAperture >= m_nApertureMin && m_nAperture <= m_nApertureMax) {
        i = static_cast<uint32_t>((int64_t{m_nAperture} - m_nApertureMin) * m_nApertureScale / apSpan);
    } else if (i > static_cast<uint32_t>(m_nApertureScale)) {
        m_nAperture = m_nApertureMax;
        i = static_cast<uint32_t>(m_nApertureScale);
    } else if (m_nApertureScale != 0) {
        m_nAperture = static_cast<int32_t>(m_nApertureMin + int64_t{i} * apSpan / m_nApertureScale);
    }
    port.SetParameter(CameraParameter<QVP_IRIS_POSITION>(), i);

    if (!named) return;
    uint32_t z = 0;
    if (!port.GetParameter(QVP_ZOOM_POSITION, z)) z = 0;
    if (z > static_cast<uint32_t>(m_nZoomScale)) {
        m_nZoom = m_nFocalMin;
        z = 0;
    } else if (m_nZoomScale != 0) {
        m_nZoom = static_cast<int32_t>(m_nFocalMin + (int64_t{m_nFocalMax} - m_nFocalMin) * z / m_nZoomScale);
    }
    port.SetParameter(CameraParameter<QVP_ZOOM_POSITION>(), z);
}

uint32_t CMotorLens::FocusReg() const {
    const auto min = static_cast<uint32_t>(m_nFocusMin), max = static_cast<uint32_t>(m_nFocusMax);
    if (min >= max) return 0;
    const auto scale = static_cast<uint32_t>(m_nFocusScale);
    const uint64_t e = uint64_t{static_cast<uint32_t>(m_nFocus) - min} * scale;
    const auto steps = static_cast<uint32_t>(e / (max - min));
    return m_nKind == 1 || m_nKind == 3 ? scale - steps : steps;
}

uint32_t CMotorLens::ApertureReg() const {
    if (m_nApertureMax == m_nApertureMin) return 0;
    return static_cast<uint32_t>((int64_t{m_nAperture} - m_nApertureMin) * m_nApertureScale /
                                 (int64_t{m_nApertureMax} - m_nApertureMin));
}

uint32_t CMotorLens::ZoomReg() const {
    if (m_nFocalMin >= m_nFocalMax) return 0;
    return static_cast<uint32_t>((int64_t{m_nZoom} - m_nFocalMin) * m_nZoomScale /
                                 (int64_t{m_nFocalMax} - m_nFocalMin));
}

uint32_t CMotorLens::LensFlags() const {
    switch (m_nKind) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

void CMotorLens::UpdatePosition(LensPort& port) {
    if (m_nKind != 2) return;
    const auto position = Ask<kLensPositionBytes>(port, kLensPosition);
    if (position.answered) TakePosition(position.text.data());
}

int32_t CMotorLens::UpdateZoomPos(LensPort& port) {
    if (m_nKind == 2 && port.Lock()) {
        UpdatePosition(port);
        port.Unlock();
    }
    return m_nZoom;
}

uint32_t CMotorLens::HasChanged(LensPort& port) {
    const CMotorLens saved = *this;
    InitInfo(port, m_nKind == 2 || m_nKind == 0, false);
    if (m_nKind == 2 || m_nKind == 3) {
        if (m_nApertureMin == saved.m_nApertureMin && m_nApertureMax == saved.m_nApertureMax &&
            m_nFocalMin == saved.m_nFocalMin && m_nFocalMax == saved.m_nFocalMax)
            return 0;
        UpdatePosition(port);
        return 1;
    }
    // Nothing usable came back: the old lens stays, but for where it now stands.
    const int32_t focus = m_nFocus, aperture = m_nAperture, zoom = m_nZoom;
    *this = saved;
    m_nFocus = focus;
    m_nAperture = aperture;
    m_nZoom = zoom;
    return 0;
}

void CMotorLens::WriteConfig(const _LENS_CFG* cfg) {
    m_nFocalMin = static_cast<int32_t>(cfg->nFocalMin);
    m_nFocalMax = static_cast<int32_t>(cfg->nFocalMax);
    m_nApertureMin = ApertureOfFNumber(cfg->nFNumberMin);
    m_nApertureMax = ApertureOfFNumber(cfg->nFNumberMax);
}

void CMotorLens::ReadConfig(_LENS_CFG* cfg) const {
    std::memset(cfg->anReserved, 0, sizeof cfg->anReserved);
    cfg->nFocalMin = static_cast<uint32_t>(m_nFocalMin);
    cfg->nFocalMax = static_cast<uint32_t>(m_nFocalMax);
    cfg->nFNumberMin = static_cast<uint32_t>(FNumberOfAperture(m_nApertureMin));
    cfg->nFNumberMax = static_cast<uint32_t>(FNumberOfAperture(m_nApertureMax));
}
