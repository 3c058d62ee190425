// The parts of a port object, grouped by who writes them and when: the camera's
// identity words copied at open, what the driver last sent (so the settings
// writer sends only what changed), the lookup table with its sent copy, the
// register constraints, the state of the memory card, the link's counters, the
// trace log, the announcement target, and the count-1 locks. Each says which
// lock or thread guards it; only the locks hold an operating-system resource.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "QvPort.h"
#include "camera/card_open.h"
#include "camera/firmware_info.h"
#include "camera/models/model_table.h"
#include "platform/os_sem.h"
#include "platform/trace.h"
#include "platform/turn_queue.h"

// A count-1 semaphore made once and destroyed with its owner. Without one
// yet, waiting succeeds at once and releasing does nothing. The threads of this
// process that wait for it have it in the order they asked (TurnQueue): a
// thread that keeps taking it for call after call lets the others in between
// its calls.
class CPortLock {
public:
    CPortLock() = default;
    ~CPortLock() { Destroy(); }
    CPortLock(const CPortLock&) = delete;
    CPortLock& operator=(const CPortLock&) = delete;

    // Makes the semaphore (free) unless it exists; true when it exists.
    bool Create() {
        if (m_hSem == nullptr) m_hSem = OS_SemCreate(1, nullptr);
        return m_hSem != nullptr;
    }
    void Destroy() {
        if (m_hSem != nullptr) OS_SemDestroy(m_hSem);
        m_hSem = nullptr;
    }
    bool Exists() const { return m_hSem != nullptr; }
    // OS_RESULT_OK, or OS_RESULT_TIMEOUT when the lock stayed taken.
    int Wait(uint32_t milliseconds) {
        if (m_hSem == nullptr) return OS_RESULT_OK;
        return m_turns.InTurn(milliseconds, [&](uint32_t left) { return OS_SemWait(m_hSem, left); });
    }
    void Release() {
        if (m_hSem != nullptr) OS_SemRelease(m_hSem);
    }

private:
    OS_SEM_HANDLE m_hSem = nullptr;
    TurnQueue m_turns;
};

// The camera's identity as the port knows it: words of the enumeration record
// the transport copies when it opens, and the firmware information block read
// from the camera. Owner: the transport's open writes it before the handle
// exists; afterwards only the firmware block is read again, under the port lock.
struct PortIdentity {
    uint32_t m_nFwVersion = 0;                   // item word 32
    uint32_t m_nHwVer = 0;                       // item word 280
    uint32_t m_bNewGeneration = 0;               // item word 84
    uint32_t m_bColorSensor = 0;                 // 1 when item word 12 is 1 (Bayer sensor)
    uint32_t m_nModel = 0;                       // item word 8, QV_MODEL
    uint32_t m_nCapsWord = 0;                    // item word 76
    uint32_t m_nSubModelCode = 0;                // item word 60
    uint32_t m_nSensorVariant = 0;               // first value of camera information item 25, read at open
    uint32_t m_nClockHz = 0;                     // item word 52, sensor master clock
    uint32_t m_bSlowLink = 0;                    // interface type 5: more tries, long commands split
    uint32_t m_bCamXdr = 0;                      // the camera merges exposure mode 2 itself (kFwMergesExposureMode2)
    uint32_t m_bCamExdr = 0;                     // ... exposure mode 3 (kFwMergesExposureMode3)
    uint8_t m_abFwInfoBlock[kFwInfoBytes] = {};  // all zero after a failed read

    // What selects the camera's row and overrides in the model table. The port
    // keeps no hardware revision: the columns that overrides change by revision
    // (the read-out, the register revision) are none of the port's business.
    constexpr CameraTraitsKey TraitsKey() const {
        return {.model = m_nModel,
                .subModel = m_nSubModelCode,
                .sensorVariant = m_nSensorVariant,
                .firmware = m_nFwVersion,
                .newGen = m_bNewGeneration != 0};
    }
};

// What the driver last sent, so that only changes go to the camera again.
// Lock: the port lock; the driver calls every operation that changes it
// under that lock.
struct SentSettings {
    static constexpr int kSettingsBytes = 1024;
    static constexpr int kCcmWords = 9;

    SentSettings() { Forget(); }
    // Nothing counts as sent: every setting differs from these and is sent.
    void Forget() {
        std::memset(m_abLastSettings, 0xFF, sizeof m_abLastSettings);
        std::fill(std::begin(m_anLastCcm), std::end(m_anLastCcm), 0xFFFFFFFFu);
    }

    uint8_t m_abLastSettings[kSettingsBytes];  // the last settings record written; all 0xFF: none
    uint32_t m_bSavePending = 0;               // a Save Configuration is owed before the next Start Grab
    uint32_t m_anLastCcm[kCcmWords];           // the last Set CCMC words; all 0xFFFFFFFF: none
    uint32_t m_nReg1111 = 0;                   // register 0x1111, kept here and never sent
    uint32_t m_anPreRead[3] = {};              // the three values of the last PreReadImage
};

// The port's lookup table and the copy last uploaded with Set Lookup Table.
// Lock: the port lock, as for the sent settings.
struct LookupTables {
    static constexpr int kLutEntries = 4096;

    LookupTables() {
        for (int i = 0; i < kLutEntries; ++i) m_anLut[i] = static_cast<uint16_t>(i);
        std::fill(std::begin(m_anLutSent), std::end(m_anLutSent), 0xFFFF);
    }

    uint16_t m_anLut[kLutEntries];      // the identity until the driver writes one
    uint16_t m_anLutSent[kLutEntries];  // all 0xFFFF: none uploaded
};

// Bits the camera's registers must keep whatever the driver writes. Lock: the
// port lock, as for the sent settings.
struct RegisterConstraints {
    uint32_t m_bHasConstraints = 0;                                      // 1 while the map is not empty
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> m_RegConstraints;  // register -> {clear, set}
};

// The memory card behind the camera registers. Lock: the port lock, which
// the driver holds across a card transaction.
struct CardState {
    uint32_t m_nFlashMode = FLASH_MODE_SPI;  // access mode of the last OpenFlashMemory
    uint32_t m_nFlashOption = 1;             // its second argument, passed again on reopening
    uint32_t m_nSdRca = 0;                   // relative card address in bits 16-31
    // The card's CSD register, least significant byte first, as the last SD-mode
    // open read it; all 0xFF (no card answered) until one does.
    uint8_t m_abCardCsd[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// The link's own words. Owner: the transport. The sequence id changes only
// under the transport's command lock; the network performance value moves
// between the value last written and 0xFFFE as the transport throttles.
struct LinkState {
    uint16_t m_nSeqId = 0;           // of the next binary command, wrapping at 65536
    uint32_t m_nConnectionFlag = 0;  // value stored by SetConnectionFlag
    uint32_t m_nNetPerfBase = 0;     // network performance of the last settings record written
    uint32_t m_nNetPerf = 0;         // network performance in force
};

// Image segments counted by the transport's image receiver, read as port
// parameters by the driver's threads: atomics.
struct LinkStatistics {
    std::atomic<uint64_t> m_nSegsReceived{0};
    std::atomic<uint64_t> m_nSegsResent{0};  // requested again after a loss
};

// The port's own trace log; the log keeps its own lock.
struct PortTrace {
    CXTrace m_Trace;
    uint32_t m_nTraceId = 0;  // camera id printed in this port's trace lines
};

// Where the transport's announcement listener hands camera announcements.
// Set by the driver before announcements are enabled.
struct AnnouncementTarget {
    QvAnnouncementCallback m_pfnAnnounceCb = nullptr;  // void(void* context, char* text)
    void* m_pAnnounceUser = nullptr;
};
