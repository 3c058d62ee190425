// The object behind a port handle: what every camera connection needs whatever
// its link, and a default for every camera operation. Most defaults build a
// binary command and hand it to SendCmdAndGetRsp, which only the binary
// transports provide; a transport overrides what its link does differently.
//
// Its state is kept in parts (cam_port_parts.h), each with its owner or lock:
// the identity words copied at open, what the driver last sent, the lookup
// table, the register constraints, the card state, the link's words and
// counters, the trace log, the announcement target and the port lock. The
// layers built on this class (settings writer, card layer, transports) reach
// the state through those parts. A transport keeps the state of its own link
// (sockets, receive buffers, its threads, what it has received) in classes of
// its own, not as more members here.
#pragma once

#include <atomic>
#include <cstdint>

#include "QvPort.h"
#include "QvTypes.h"
#include "camera/firmware_info.h"
#include "ports/common/cam_port_parts.h"
#include "ports/common/cmd_protocol.h"

class CCamPort {
public:
    static constexpr int kSettingsBytes = SentSettings::kSettingsBytes;
    static constexpr int kLutEntries = LookupTables::kLutEntries;
    static constexpr int kCcmWords = SentSettings::kCcmWords;
    static constexpr int kNameBytes = 128;  // the name field of an enumeration record
    static constexpr int kDebugDataBytes = 1024;

    // Made and destroyed out of line, so that the parts' library code stays in
    // this library and out of each plug-in's exports.
    CCamPort();
    // Transports release in their destructor whatever their Close would, so that a
    // port object can be deleted after a failed open without leaking.
    virtual ~CCamPort();
    CCamPort(const CCamPort&) = delete;
    CCamPort& operator=(const CCamPort&) = delete;

    // The port lock of the driver's transactions. Without a lock yet (the port is
    // not open) Lock succeeds at once.
    int Lock(uint32_t milliseconds);
    void Unlock();
    void EnableTrace(uint32_t serial, const char* path, int mode);
    static uint32_t ConvertHwErrorCode(uint32_t cameraCode);

    // The PO_ERR_* code of the last failure with a known reason; 0 at first.
    // Any thread may set or read it.
    uint32_t ErrorCode() const { return m_nErrorCode.load(); }
    void SetErrorCode(uint32_t code) { m_nErrorCode.store(code); }

    // Parameter writes with retries and caching.
    bool SendParameterEx(uint32_t id, uint32_t value);
    bool CheckAndSendParameter(uint32_t id, uint32_t value, uint32_t cachedValue);
    uint32_t ApplyRegisterConstraint(uint32_t reg, uint32_t value) const;

    // The camera-side image processing that follows a settings write (the
    // settings writer calls it before it replaces its copy of the last record):
    // colour-correction matrix, lookup table and noise tables, each sent when it
    // differs from what the camera holds. `owed` tells which noise tables were
    // wanted but did not reach the camera.
    struct FilterTablesOwed {
        bool tnk = false;  // from the dynamic noise-reduction level
        bool dnr = false;  // from the second level
    };
    bool SetFilter(_QV_SETTINGS* settings, FilterTablesOwed* owed = nullptr);
    // Uploads `count` quarters of a 4096-entry table unless the camera holds it.
    bool SendLookupTable(uint16_t* table, uint32_t channelMask, int count);
    bool ReadRecordedSegmentCount(uint32_t* count);

    // Identity and capabilities of the camera (enumeration item words).
    void ReadMiscCapabilities(_QV_ENUMITEM* item, uint32_t vendorWord, uint32_t pivFlag);
    void ReadMiscCapabilities(_QV_ENUMITEMEX* item, uint32_t vendorWord, uint32_t pivFlag);
    static uint32_t DetectSensorModel(uint32_t model, uint32_t subModel, uint32_t variant);
    static uint32_t DetectBayerPattern(uint32_t model, uint32_t subModel, uint32_t firmware);
    static void MACStringToNumber(const char* text, uint32_t* low, uint32_t* high);
    static void IPStringToNumber(const char* text, uint32_t* address);
    static void ComputerMemory(uint32_t* low, uint32_t* high);

    // The memory card of the older families, driven byte by byte through camera
    // registers 96-100 (card_frames.h) with the transport's ReadRegister,
    // WriteRegister and WriteRegisterBlock. Every register access is checked: a
    // transport whose register access fails makes each of these fail. The
    // driver holds the port lock across a card transaction (open, blocks, close).
    //
    // The CRC byte of a command frame: CRC-7 continued from `initial`, shifted
    // left by one, OR 1.
    static uint8_t CRC7(uint8_t initial, const uint8_t* data, int length);
    // Sends one command frame in the mode of the last open and reads the byte
    // then shifted in (SPI: the R1 answer) into *answer.
    bool WriteFlashCommand(uint8_t command, uint32_t argument, uint8_t* answer);
    // Sends a command and fills `response` with 6 bytes, or 17 when
    // `longResponse` is non-zero, then clocks the card 8 bytes on.
    bool WriteFlashSDCommand(uint8_t command, uint32_t argument, uint8_t* response, int longResponse);
    // An application command: CMD55 with the card's address first.
    bool WriteFlashSDACommand(uint8_t command, uint32_t argument, uint8_t* response, int longResponse);
    // `mode` FLASH_MODE_SD or SPI (any other value); `option` is a number carried
    // in the pointer, kept for reopening. The last two arguments are not used.
    bool OpenFlashMemory(uint32_t mode, void* option, uint32_t unused1, uint32_t unused2);
    bool CloseFlashMemory();
    // The card size in MB, 16 to 1024 (0 on failure).
    bool ReadFlashMemorySize(uint32_t* megabytes);
    // Writes the 512 bytes at `data` to the block at byte `address`; `count` is not used.
    bool WriteFlashMemoryBlocks(uint32_t address, uint32_t count, void* data);
    // The system block's value (kind 0: a u32 at `out`), name (kind 1: `out`
    // holds 128 bytes) or comment (kind 2: 372 bytes). Without a readable, signed
    // block: false with 0 in the first u32 of `out`.
    bool ReadSysDataFromFlash(uint32_t kind, void* out);
    // Kind 0 stores the number carried in `in` itself; kinds 1 and 2 copy the
    // text, cut to its field. Nothing is written when block 0 cannot be read.
    bool WriteSysDataToFlash(uint32_t kind, void* in);
    // Opens the card of an enumerated camera, reads its name into the item and closes it.
    bool ReadName(_QV_ENUMITEM* item);

    // ---- virtual operations, with their defaults ----
    virtual bool WiFiEnumAccessPoints(_QV_ENUMITEMEX* item, void* scan);
    virtual bool WiFiSendCommand(_QV_ENUMITEMEX* item, uint32_t command, void* data);
    virtual bool SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask);
    virtual bool GetIpAddress(_QV_ENUMITEMEX* item, uint32_t* address, uint32_t* mask);
    virtual bool SetDefaultGw(_QV_ENUMITEMEX* item, uint32_t gateway);
    virtual bool SetCmdPort(_QV_ENUMITEMEX* item, uint32_t port);
    virtual bool ReadRegister(uint8_t reg, uint8_t* value);
    virtual bool WriteRegister(uint8_t reg, uint8_t value);
    virtual bool WriteRegisterBlock(uint8_t reg, uint8_t* data, int length, int flags);
    virtual bool ReadRegisterBlock(uint8_t reg, uint8_t* data, int length, int flags);
    virtual bool GetBufferTrashSize(uint16_t* size);
    virtual bool ReadData(void* buffer, uint32_t length);
    virtual void BackupSizeY();
    virtual void RestoreSizeY();
    virtual bool GetPortParameter(QV_PARAM parameter, uint32_t* value);
    virtual bool GetPortBrocParameter(QV_PARAM parameter, uint32_t* table);
    virtual bool EraseMemory();
    virtual bool ReadADCMemory(void* data, uint32_t length);
    virtual bool WriteADCMemory(void* data, uint32_t length);
    virtual bool PrepareForRead(int value);
    virtual bool PrepareForRead();
    virtual bool StopReading(int value1, int value2);
    virtual bool WriteGZ58Register(uint16_t value);
    virtual bool GetStatus1(uint8_t* status);
    virtual bool GetStatus2(uint32_t* status);
    virtual bool WriteData1(void* data, uint32_t length);
    virtual bool WriteData2(void* settings, uint32_t length);
    virtual bool SetFrameSize(uint32_t width, uint32_t height);
    // The flash status: qvport::kFlashBlocksRead, or the camera's RSP_FLASH_BLOCK_* status; other values failure.
    virtual int ReadFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) = 0;
    virtual bool SetAnnouncementCallback(QvAnnouncementCallback callback, void* context);
    virtual bool ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2);
    virtual bool WriteCameraInfo(uint32_t item, uint32_t value, uint32_t value2);
    // Default: the name in the memory card's system block (reopening the card
    // with the mode and option of the last open, up to five tries).
    virtual bool WriteCameraName(const char* name);
    // Writes at most kNameBytes bytes, terminator included.
    virtual bool ReadCameraName(char* name);
    virtual bool Attach();
    virtual bool Detach();
    virtual bool GetParameter(int id, int& value);
    virtual bool GetBrocParameter(int item, uint32_t* table);
    virtual bool SetParameter(int id, int value);
    virtual int PreReadImage(uint32_t value1, uint32_t value2, uint32_t value3);
    virtual int ReadImage(uint32_t addressLow, uint32_t addressHigh, uint32_t flags, uint8_t* buffer, uint32_t size,
                          int mode, uint32_t timeout, uint32_t* bytes);
    virtual bool ReadToVideo(uint32_t addressLow, uint32_t addressHigh, uint32_t index);
    virtual bool StartGrab(uint32_t addressLow, uint32_t addressHigh, uint32_t frames, uint32_t preTrigger,
                           uint32_t segment);
    virtual bool StopGrab(uint32_t* frames);
    // The frame index and the trigger time the camera reports.
    virtual bool GetTriggerPos(uint32_t* frameIndex, uint32_t* triggerTime);
    virtual bool GetCameraStatus(uint32_t& status);
    virtual bool Trigger();
    virtual bool Reset();
    virtual bool WriteLongRegister(uint32_t reg, uint32_t value);
    virtual bool ReadLongRegister(uint32_t reg, uint32_t* value);
    virtual bool OpenGrab(uint32_t frames, int value2, int value3);
    virtual bool CloseGrab(int value);
    virtual bool WriteDACs(uint32_t* values, uint32_t count);
    virtual bool ReadWriteEEPROM(uint32_t write, void* block, uint32_t length);
    virtual bool ReadWriteSensorRegs(uint32_t write, void* block, uint32_t length);
    // Default: the comment in the card's system block; `text` holds 372 bytes
    // when read (write 0).
    virtual bool ReadWriteCameraComment(uint32_t write, void* text);
    virtual bool FlashOperation(uint32_t operation, void* block);
    virtual bool FlushSensor();
    virtual bool SetConnectionFlag(uint32_t flag);
    virtual bool GetAddressList(uint32_t first, uint32_t count, uint32_t* list);
    virtual bool GetTotRecFrames(uint32_t* frames);
    virtual bool ConfigureWriteToDisk(uint32_t mode, const char* name, const char* secondText, uint32_t value);
    // Fills the caller's buffers with the calibration a player keeps.
    virtual bool ReadBkgAndPSCBuffers(uint16_t** backgrounds, uint32_t backgroundBytes, uint32_t backgroundCount,
                                      uint16_t** gains, uint32_t gainBytes, uint32_t gainCount, uint32_t option);
    virtual bool WriteClockSpeed(uint32_t multiplier, uint32_t divider, uint32_t* clock);
    virtual bool ReadWriteLookupTable(uint32_t write, void* table, uint32_t entries);
    virtual bool Debug(uint32_t operation, uint32_t length, void* data);
    virtual bool ReadFwInfo(void* block, uint32_t length);
    virtual bool WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag, void* data);
    virtual bool ReadMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* buffer, uint32_t length);
    virtual bool WriteMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data, uint32_t length);
    virtual bool SetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t count);
    virtual bool GetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t* count);
    // The application's playback words: its second and third pass through as they are.
    virtual bool PlayBackVideo(uint32_t value2, uint32_t value3, uint32_t frames, uint32_t mode, uint32_t from,
                               uint32_t to);
    virtual bool PlayBackVideoStatus(uint32_t* frames, uint8_t* active, uint8_t* second);
    virtual bool SetPllPhase(uint32_t value1, uint32_t value2);
    // The step program is the 4808-byte record of the acquisition-step layer.
    virtual bool ConfigureSteps(void* program);
    // The records buffer holds *count records of 1024 bytes.
    virtual bool ReadRecordedSegments(uint8_t* records, uint32_t* count);
    virtual bool SendParameter(uint32_t id, uint32_t value);
    virtual bool SendTiming(void* block);
    // The five words of the camera's clock answer, the second and fourth signed.
    virtual bool GetTime(uint32_t* value1, int32_t* value2, uint32_t* value3, int32_t* value4, uint32_t* value5);
    virtual bool ReadTemperature(uint32_t* t1, uint32_t* t2);
    virtual uint32_t GetErrorCode();
    virtual bool ReadFwInfoStruct();
    // The exchange of one binary command: `command` holds the header (code,
    // flags, length filled) and the payload; `response` offers `responseSize`
    // bytes and receives the answer, header included. The time-out is in units of
    // 0.2 microseconds. Result: the number of answer bytes received (at least the
    // 8-byte header) when an answer passed the accept rule, else 0. Without a
    // binary link it is 0.
    virtual int SendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                                 int bypass);

protected:
    // One exchange of an operation: the command as built, the answer with the
    // number of bytes received. True when the answer was accepted.
    bool Exchange(qvport::CCmdRecord& command, qvport::CRspRecord& response, int timeout);
    bool SendSaveConfiguration();
    // Asks for one recorded segment; true when the exchange went through, with
    // `counts` telling whether the answer is that segment's record.
    bool AskRecordedSegment(uint32_t segment, qvport::CRspRecord& answer, bool& counts);
    // The firmware information block as read from the camera.
    FwInfoView FwInfo() const { return FwInfoView(m_Id.m_abFwInfoBlock); }

    // The port lock, created by the transport when the port opens.
    bool CreatePortLock() { return m_PortLock.Create(); }
    void DestroyPortLock() { m_PortLock.Destroy(); }

    // The identity words the transports copy from the enumeration record at open.
    void AdoptIdentity(const _QV_ENUMITEM& item);
    void AdoptIdentity(const _QV_ENUMITEMEX& item);

public:
    // The parts (cam_port_parts.h).
    CPortLock m_PortLock;  // serialises the driver's transactions; made by the transport at open
    PortIdentity m_Id;
    SentSettings m_Sent;
    LookupTables m_Lut;
    RegisterConstraints m_Constraints;
    CardState m_Card;
    LinkState m_Link;
    LinkStatistics m_Stats;
    PortTrace m_Log;
    AnnouncementTarget m_Announce;

private:
    // One table command of SetFilter, answered by a header.
    bool SendFilterCommand(qvport::CCmdRecord& command);
    bool SendCcmc(const uint32_t* words, uint32_t temperature);
    bool SendNoiseTable(uint32_t selector, float level);

    std::atomic<uint32_t> m_nErrorCode{PO_ERR_NONE};
};
