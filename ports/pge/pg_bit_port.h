// The transport of the P family and the later Gigabit-Ethernet cameras: the
// binary command protocol over UDP, with discovery, the camera operations of the
// family, a keep-alive that notices a lost and a returning camera, and the
// listener of the camera's announcements.
//
// A port object is opened once (Open) and closed once (Close). Objects made for
// one call of an entry point (enumeration, address changes, Wi-Fi) are never
// opened: each of their commands goes over a socket of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "QvPort.h"
#include "ports/common/announcement_listener.h"
#include "ports/common/binary_link_port.h"
#include "ports/common/camera_identity.h"
#include "ports/common/image_datagram_source.h"
#include "ports/common/keep_alive.h"
#include "ports/common/net_adapters.h"
#include "ports/common/port_entries.h"
#include "ports/pge/frame_receiver.h"
#include "ports/pge/image_request.h"

class CPGBitPort : public CBinaryLinkPort, protected qvport::CKeepAliveTarget {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::P;

    // Process-wide link settings of this plug-in.
    static inline uint32_t m_nCmdPORT = 1029;  // the cameras' command port; never changed here
    static inline uint32_t m_nEnumIPAdd = 0;   // the adapter discovery uses; 0 = every adapter

    // Where the cameras announce: every port of the host listens to the group.
    static constexpr uint16_t kAnnouncePort = 10506;
    static constexpr uint32_t kAnnounceGroup = 0xE10101C9;  // 225.1.1.201
    // Camera ids this plug-in gives, from its port code.
    static constexpr uint32_t kCameraIdBase = 0xB0000;
    static constexpr uint32_t kLocalListSize = 128;  // cameras one discovery lists

    static void LinkInit(const _QV_LINKINIT& record);
    // This family's command port is fixed.
    static void CmdPortApply(uint32_t) {}

    CPGBitPort();
    // Releases whatever an open left, as Close would.
    ~CPGBitPort() override;

    // ---- life cycle ----
    bool Open(_QV_ENUMITEMEX* item);
    bool Close();
    void Enumerate(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing);
    virtual bool GetEnumInfo(_QV_ENUMITEMEX* item);
    bool GetVendorInfo(_VENDOR_INFO* info);
    // The identity record as the driver's EEPROM read expects it.
    static void AdjustVendorInfo(_VENDOR_INFO* info);
    // The driver's EEPROM read counts model numbers from the old families: the
    // identity record's model number less this.
    static constexpr uint16_t kOldFamilyNumberShift = 6;

    // ---- the command exchange ----
    // Commands that change a camera's address, and every command while the port
    // knows no camera address, go to all cameras of every adapter's subnet.
    int SingleSendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                               int bypass, int* received) override;
    int SingleSendCmdAndGetRspBroadcast(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                                        int* received);
    int CheckStatus(int tries) override;
    uint32_t GetErrorCode() override;

    // ---- camera operations of the family ----
    bool GetStatus2(uint32_t* status) override;
    bool GetLatestFrameIndex(uint32_t* index);
    bool GetTotRecFrames(uint32_t* frames) override;
    // `key` selects the flash area; `value` points at the area's data size, sent
    // and received back; `mode` goes as it is.
    bool OpenFlashMemory(uint32_t key, void* value, uint32_t mode, uint32_t unused);
    bool CloseFlashMemory();
    int ReadFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) override;
    bool WriteFlashMemoryBlocks(uint32_t block, uint32_t length, void* data);
    bool FlushSensor() override;
    bool OpenGrab(uint32_t frames, int value2, int value3) override;
    bool CloseGrab(int value) override;
    bool ReadADCMemory(void* data, uint32_t length) override;
    bool WriteADCMemory(void* data, uint32_t length) override;
    bool WriteDACs(uint32_t* values, uint32_t count) override;
    bool ReadWriteSensorRegs(uint32_t write, void* block, uint32_t length) override;
    bool ReadWriteEEPROM(uint32_t write, void* block, uint32_t length) override;
    bool ReadWriteCameraComment(uint32_t write, void* text) override;
    bool WriteCameraName(const char* name) override;
    bool GetAddressList(uint32_t first, uint32_t count, uint32_t* list) override;
    bool SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask) override;
    bool SetDefaultGw(_QV_ENUMITEMEX* item, uint32_t gateway) override;
    bool WiFiEnumAccessPoints(_QV_ENUMITEMEX* item, void* scan) override;
    bool WiFiSendCommand(_QV_ENUMITEMEX* item, uint32_t command, void* data) override;
    bool ReadRegister(uint8_t reg, uint8_t* value) override;
    bool WriteRegister(uint8_t reg, uint8_t value) override;
    bool ReadLongRegister(uint32_t reg, uint32_t* value) override;
    bool WriteLongRegister(uint32_t reg, uint32_t value) override;
    bool SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) override;

    // ---- image transfer (pg_image_transfer.cpp) ----
    // One image into the caller's buffer: the live image (mode not 0) or a
    // stretch of the recording memory (mode 0); 0 or a PO_ERR_* code. The time-out
    // is not used: the transfer keeps its own waits.
    int ReadImage(uint32_t addressLow, uint32_t addressHigh, uint32_t flags, uint8_t* buffer, uint32_t size, int mode,
                  uint32_t timeout, uint32_t* bytes) override;
    // What the image receiver of this port has seen since the port was made.
    qvport::ReceiverStatistics ImageStatistics() const;

    // While paused the keep-alive sends nothing, so that it does not come between
    // the image datagrams.
    void SetKeepAlivePause(bool paused) { m_KeepAlive.SetPaused(paused); }
    bool KeepAlivePaused() const { return m_KeepAlive.Paused(); }
    uint8_t ImagePortIndex() const { return m_nImagePortIndex; }
    const char* CameraIp() const { return m_szCameraIp; }

protected:
    // The camera's command port: this plug-in's, or a derived plug-in's own.
    virtual uint32_t CommandPort() const { return m_nCmdPORT; }
    // The adapter this plug-in's discovery asks on (0: every adapter).
    virtual uint32_t EnumerationAdapter() const { return m_nEnumIPAdd; }
    // Discovery's flavour and the camera ids the family's records get.
    virtual uint32_t DiscoveryMode() const;
    virtual uint32_t CameraIdBase() const { return kCameraIdBase; }
    // The identity record as this family's EEPROM read gives it.
    virtual void AdjustIdentity(_VENDOR_INFO* info) const { AdjustVendorInfo(info); }
    // The mode flags of the camera's own merging, from the firmware block read at open.
    virtual void EXDR_Init();

    // ---- how this family transfers images; the J transport changes these ----
    // The read a mode word selects.
    virtual qvport::ImageRead InitFlags(int mode, const qvport::TransferSettings& settings) const;
    // The first local image port: a live read takes base + 2 x index, a memory read one more.
    virtual uint16_t ImagePortBase() const { return kImagePortBase; }
    virtual uint32_t TransferDatagramBytes(const qvport::TransferSettings& settings) const;
    // The segment count of an image of `bytes` before the camera answers.
    virtual uint32_t MaxListSizeCalc(const qvport::ImageRead& read, const qvport::TransferSettings& settings,
                                     uint32_t bytes, uint32_t datagramBytes) const;
    virtual qvport::TransferRules ImageRules(const qvport::ImageRead& read,
                                             const qvport::TransferSettings& settings) const;
    // A read that sends its request and receives nothing: the camera merges an
    // exposure pair (or, on J, the read asks for the request alone).
    virtual int HDMI_XDR_Manage(const qvport::ImageRead& read, const qvport::TransferSettings& settings, uint16_t port,
                                uint32_t addressLow, uint32_t addressHigh, uint32_t flags, uint32_t size,
                                uint32_t* bytes);
    // The image socket of a transfer; a test gives datagrams of its own. Null with
    // the PO_ERR_* reason in `failure`.
    virtual std::unique_ptr<qvport::CImageDatagramSource> OpenImageSource(uint16_t port, uint32_t* failure);

    // The request of an image; may change the image size and the segment count.
    // 0, PO_ERR_TIMEOUT or PO_ERR_GE_SEND_COMMAND (also kept as the port's error).
    int SendGetImageCmd(const qvport::ImageRead& read, const qvport::TransferSettings& settings,
                        const qvport::TransferRules& rules, uint16_t port, uint32_t addressLow, uint32_t addressHigh,
                        uint32_t flags, uint32_t datagramBytes, uint32_t& size, uint32_t& segments);
    // Asks the camera again for segments, 640 per command.
    int SendResendSegCmd(uint32_t count, const uint16_t* list);
    // The camera's network-performance parameter, raised after a loss and lowered
    // after every transfer, between the value last written and 0xFFFE.
    void IncreaseNetPerf();
    void DecreaseNetPerf();
    // The request of a read: the live request, or the memory request with the
    // caller's address words (and the pre-read words when asked).
    qvport::CCmdRecord ImageRequest(const qvport::ImageRead& read, uint16_t port, uint32_t addressLow,
                                    uint32_t addressHigh, uint32_t flags, uint32_t hint, uint8_t headerFlags,
                                    bool withPreRead) const;
    // Sends a request and takes the image size from its answer: 0, or
    // PO_ERR_TIMEOUT / PO_ERR_GE_SEND_COMMAND, also kept as the port's error.
    int AskForImage(const qvport::ImageRead& read, qvport::CCmdRecord& request, uint32_t* cameraSize);
    // Answers the request of a read that receives nothing; its result.
    int AnswerOfRequestOnly(const qvport::ImageRead& read, const qvport::TransferSettings& settings,
                            qvport::CCmdRecord& request, bool compressedSizeOnly, uint32_t size, uint32_t* bytes);

    static constexpr uint16_t kImagePortBase = 1572;
    static constexpr int kImageSocketBufferBytes = 524288;  // a burst of image datagrams while the receiver copies

    // The links the port opens; a test puts other links in their place.
    std::unique_ptr<CCommandChannel> OpenCommandChannel() override;
    // The directed broadcast to every camera of the adapter's subnet; null, with
    // the GE_RC_* reason in `failure`, when the link cannot be made.
    virtual std::unique_ptr<CCommandChannel> OpenSubnetChannel(const _NET_AD_DESCR& adapter, int* failure);
    virtual std::unique_ptr<CDatagramSource> OpenAnnouncementSource();

    // The keep-alive's news, announced to the application.
    void CameraLost() override;
    void CameraBack(bool rebooted) override;

    // The steps of filling an enumeration record from the camera that every
    // family takes: the identity record (with one more try; false, and the
    // record's state 0, when it cannot be read), the extended feature set, the
    // host adapter's words and the camera's subnet mask, sensor, Bayer phase and
    // capabilities, and the name.
    bool ReadIdentityInto(_QV_ENUMITEMEX* item, qvport::VendorIdentity* id);
    bool ReadNewGeneration();
    void FillHostWords(_QV_ENUMITEMEX* item);
    void FillSensorAndCapabilities(_QV_ENUMITEMEX* item, uint32_t vendorWord, uint32_t bayerFirmware);
    void FillName(_QV_ENUMITEMEX* item);

    // Points the port at the camera of an enumeration record.
    void AimAt(const _QV_ENUMITEMEX& item, bool withAdapter);
    // Hands "<text>_[<address>]" to the application's callback, if any.
    void Announce(const char* text, const char* address);

    char m_szCameraIp[32] = "";  // dotted; "0.0.0.0": no address yet, commands go by broadcast
    uint8_t m_nImagePortIndex = 1;
    uint32_t m_nAdapterIp = 0;    // the host adapter that reaches the camera
    uint32_t m_nAdapterMask = 0;  // its subnet mask

private:
    // Undoes what an open did, in the reverse order: threads, the camera's
    // attachment, the command socket, the locks.
    void Release();

    qvport::CKeepAlive m_KeepAlive;
    qvport::CAnnouncementListener m_Announcements;
    bool m_bOpen = false;       // between a successful Open and Close
    bool m_bAttached = false;   // the camera accepted this port (Attach), not yet detached
    std::mutex m_announceLock;  // the callback and its context, set by the driver while the threads announce
    // The receiving side of the image transfers, made at the first one. Used on
    // the thread that reads an image, under the driver's port lock.
    std::unique_ptr<qvport::CFrameReceiver> m_pReceiver;
};
