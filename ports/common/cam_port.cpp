// The port base class: construction, the port lock, the error code, and the
// defaults of the operations that need no camera command.
#include "ports/common/cam_port.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kInterfaceSlowEthernet = 5;  // the 10/100 link

}  // namespace

CCamPort::CCamPort() = default;

// The parts release what they hold; a port whose open failed half-way still
// holds its lock, which goes with it.
CCamPort::~CCamPort() = default;

int CCamPort::Lock(uint32_t milliseconds) { return m_PortLock.Wait(milliseconds); }

void CCamPort::Unlock() { m_PortLock.Release(); }

// Hands the request to the trace part, which belongs to this port object.
void CCamPort::EnableTrace(uint32_t serial, const char* path, int mode) {
    m_Log.m_Trace.EnableTrace(serial, path, mode);
}

namespace {

// The hardware error codes a camera answers Get Hardware Error Code with, and the
// port error each one is reported as; any other code is no error.
struct CameraErrorRow {
    // The number in the camera's answer, which is compared exactly.
    uint32_t cameraCode;
    uint32_t portError;
};

// 10004 and 10005 share one port error. 10002 has no row and therefore converts to PO_ERR_NONE.
constexpr CameraErrorRow kCameraErrors[] = {
    {10000, PO_ERR_EEPROM_READ},    {10001, PO_ERR_HDMI_INIT},      {10003, PO_ERR_FLASH_BLACK_BLOCKS},
    {10004, PO_ERR_SSD_SPEED_TEST}, {10005, PO_ERR_SSD_SPEED_TEST}, {10006, PO_ERR_DDR_CALIBRATION},
};

}  // namespace

// Only translates: the port's stored error code is not changed, so a caller that wants it kept
// must pass the result to SetErrorCode.
uint32_t CCamPort::ConvertHwErrorCode(uint32_t cameraCode) {
    for (const auto& row : kCameraErrors)
        if (row.cameraCode == cameraCode) return row.portError;
    return PO_ERR_NONE;
}

namespace {

// One body serves both enumeration record types, which name these fields alike; a field used here
// must exist in both.
template <typename Item>
void AdoptItem(CCamPort& port, const Item& item) {
    // Adopting an identity also clears the last error, so a failure from before does not show up
    // as one of this connection.
    port.SetErrorCode(PO_ERR_NONE);
    port.m_Id.m_nModel = item.nModelCode;
    port.m_Id.m_nFwVersion = item.nFirmware;
    port.m_Id.m_nHwVer = item.nHwVersion;
    // Only the value 1 counts as colour; any other value gives 0.
    port.m_Id.m_bColorSensor = item.bColor == 1 ? 1 : 0;
    port.m_Id.m_bNewGeneration = item.bNewGen;
    port.m_Id.m_nCapsWord = item.nCapabilities;
    port.m_Id.m_nSubModelCode = item.nSubModel;
    port.m_Id.m_nClockHz = item.nClockHz;
    // Reduces the interface code to a flag: code 5 gives 1, any other 0.
    port.m_Id.m_bSlowLink = item.nInterface == kInterfaceSlowEthernet ? 1 : 0;
    // Both segment counters restart together, so that they describe the same connection.
    port.m_Stats.m_nSegsReceived = 0;
    port.m_Stats.m_nSegsResent = 0;
}

}  // namespace

void CCamPort::AdoptIdentity(const _QV_ENUMITEM& item) { AdoptItem(*this, item); }

void CCamPort::AdoptIdentity(const _QV_ENUMITEMEX& item) { AdoptItem(*this, item); }

// ---- defaults that need no camera command ----

bool CCamPort::WiFiEnumAccessPoints(_QV_ENUMITEMEX*, void*) { return false; }
bool CCamPort::WiFiSendCommand(_QV_ENUMITEMEX*, uint32_t, void*) { return false; }
bool CCamPort::SetIpAddress(_QV_ENUMITEMEX*, uint32_t, uint32_t) { return false; }
bool CCamPort::GetIpAddress(_QV_ENUMITEMEX*, uint32_t*, uint32_t*) { return false; }
bool CCamPort::SetDefaultGw(_QV_ENUMITEMEX*, uint32_t) { return false; }
bool CCamPort::SetCmdPort(_QV_ENUMITEMEX*, uint32_t) { return false; }
// The memory card code reaches the card through these register calls, so a transport that keeps
// these defaults has its card operations fail.
bool CCamPort::ReadRegister(uint8_t, uint8_t*) { return false; }
bool CCamPort::WriteRegister(uint8_t, uint8_t) { return false; }
bool CCamPort::WriteRegisterBlock(uint8_t, uint8_t*, int, int) { return false; }
bool CCamPort::ReadRegisterBlock(uint8_t, uint8_t*, int, int) { return false; }

bool CCamPort::GetBufferTrashSize(uint16_t* size) {
    // Without a place for the answer the call fails; otherwise it reports 0 bytes.
    if (size == nullptr) return false;
    *size = 0;
    return true;
}

bool CCamPort::ReadData(void*, uint32_t) { return false; }
void CCamPort::BackupSizeY() {}
void CCamPort::RestoreSizeY() {}
bool CCamPort::EraseMemory() { return false; }
bool CCamPort::ReadADCMemory(void*, uint32_t) { return false; }
bool CCamPort::WriteADCMemory(void*, uint32_t) { return false; }
// The preparing and stopping defaults do nothing yet return true, so a sequence that calls them
// can go on over a link with no such step.
bool CCamPort::PrepareForRead(int) { return true; }
bool CCamPort::PrepareForRead() { return true; }
bool CCamPort::StopReading(int, int) { return true; }
bool CCamPort::WriteGZ58Register(uint16_t) { return true; }
bool CCamPort::GetStatus1(uint8_t*) { return false; }
bool CCamPort::GetStatus2(uint32_t*) { return false; }
bool CCamPort::WriteData1(void*, uint32_t) { return false; }
bool CCamPort::SetFrameSize(uint32_t, uint32_t) { return true; }

// Stores the function and its context as a pair; the context pointer is kept as given, so what it
// points to must outlive its use.
bool CCamPort::SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) {
    m_Announce.m_pfnAnnounceCb = callback;
    m_Announce.m_pAnnounceUser = context;
    return true;
}

// Sends nothing; the three words are only kept in the record of what was last sent.
int CCamPort::PreReadImage(uint32_t value1, uint32_t value2, uint32_t value3) {
    m_Sent.m_anPreRead[0] = value1;
    m_Sent.m_anPreRead[1] = value2;
    m_Sent.m_anPreRead[2] = value3;
    return PO_ERR_NONE;
}

// Succeeds without touching the buffer. The byte count of 0, not the result, tells the caller that
// no image data arrived.
int CCamPort::ReadImage(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int, uint32_t, uint32_t* bytes) {
    if (bytes != nullptr) *bytes = 0;
    return PO_ERR_NONE;
}

bool CCamPort::OpenGrab(uint32_t, int, int) { return true; }
bool CCamPort::CloseGrab(int) { return true; }
bool CCamPort::WriteDACs(uint32_t*, uint32_t) { return true; }
bool CCamPort::ReadWriteEEPROM(uint32_t, void*, uint32_t) { return false; }
bool CCamPort::ReadWriteSensorRegs(uint32_t, void*, uint32_t) { return false; }
bool CCamPort::FlushSensor() { return false; }

// Only remembers the flag; nothing goes to the camera.
bool CCamPort::SetConnectionFlag(uint32_t flag) {
    m_Link.m_nConnectionFlag = flag;
    return true;
}

bool CCamPort::GetAddressList(uint32_t, uint32_t, uint32_t*) { return false; }
bool CCamPort::GetTotRecFrames(uint32_t*) { return false; }
bool CCamPort::ConfigureWriteToDisk(uint32_t, const char*, const char*, uint32_t) { return false; }
bool CCamPort::ReadBkgAndPSCBuffers(uint16_t**, uint32_t, uint32_t, uint16_t**, uint32_t, uint32_t, uint32_t) {
    return false;
}

bool CCamPort::ReadFwInfo(void* block, uint32_t length) {
    // Tested before the pointer, so a null block with length 0 succeeds.
    if (length == 0) return true;
    if (block == nullptr) return false;
    // Copies from the block held in memory, without asking the camera. A length above kFwInfoBytes
    // is cut, and the rest of the caller's buffer stays as it was while the result is still true.
    memcpy(block, m_Id.m_abFwInfoBlock, std::min<uint32_t>(length, kFwInfoBytes));
    return true;
}

// The virtual way to the same value ErrorCode gives, which a transport can override.
uint32_t CCamPort::GetErrorCode() { return ErrorCode(); }

// A result of 0 means no answer, so over a transport without an override each operation that goes
// through Exchange fails.
int CCamPort::SendCmdAndGetRsp(uint8_t*, uint8_t*, int, int, int, int) { return 0; }

bool CCamPort::Exchange(qvport::CCmdRecord& command, qvport::CRspRecord& response, int timeout) {
    // The time-out passes through in units of 0.2 microseconds, so 5000000 is one second. The two
    // zeros ask for a reply and no bypass.
    const int received = SendCmdAndGetRsp(command.Bytes(), response.Bytes(), response.Capacity(), timeout, 0, 0);
    // Set before the check, so that the response knows its true length after a failed exchange as
    // well.
    response.SetReceived(received);
    // Anything shorter than the 8-byte header is a failure. The cast keeps the comparison signed,
    // so a negative count cannot pass as a large one.
    return received >= static_cast<int>(qvport::kHeaderBytes);
}
