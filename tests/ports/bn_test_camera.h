// A scripted BN camera for the transport's tests, in process: it answers the
// BN texts from a few values, logs every text it receives (command link and
// frame transfers alike), and serves frames over a transfer link with
// scriptable faults. The port under test gets its links from here, so nothing
// leaves the process.
//
// Replies are built as a BN camera writes them: "#", the address, status "01",
// the command's two code characters ("WB" for the white-balance query), then
// the data at character 7.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "ports/bn/bn_port.h"
#include "ports/common/command_channel.h"
#include "tests/sim/receive_pause.h"

namespace qvtest {

constexpr const char* kBNCameraIpText = "198.18.0.3";

// One recorded frame: rows of 512 bytes in row order, and its border as sent
// (big-endian).
struct BNTestFrame {
    std::vector<uint8_t> rows;
    std::array<uint8_t, 1024> borderWire{};
};

// Frame bytes as the camera sends them: each two rows as groups of four bytes,
// two of the first row, then two of the second.
inline std::vector<uint8_t> InterleavedRows(const std::vector<uint8_t>& rows) {
    std::vector<uint8_t> wire(rows.size());
    for (size_t pair = 0; pair < rows.size() / 1024; ++pair)
        for (size_t k = 0; k < 256; ++k) {
            const uint8_t* first = &rows[pair * 1024];
            const uint8_t* second = first + 512;
            uint8_t* to = &wire[pair * 1024 + 4 * k];
            to[0] = first[2 * k];
            to[1] = first[2 * k + 1];
            to[2] = second[2 * k];
            to[3] = second[2 * k + 1];
        }
    return wire;
}

// Faults of the next transfers.
struct BNTransferFaults {
    size_t chunkBytes = 24576;
    int oversizeChunk = -1;   // this chunk carries one byte more than the frame has left
    bool extraChunk = false;  // one more chunk of 100 bytes after the frame
    size_t borderBytes = 1024;
    int loseChunk = -1;       // this chunk is never sent
    int faultyTransfers = 1;  // how many transfers the faults above apply to
};

class CBNTestCamera {
public:
    // Values as the camera keeps them (its own state codes).
    uint8_t address = 0x01;
    uint8_t typeCode = 4;
    uint8_t firmware = 12;
    uint8_t cameraType = 2;  // 1 colour
    uint8_t state = 1;
    uint8_t split = 1;
    uint32_t highestRate = 2000;
    uint8_t rateIndex = 6;
    uint16_t exposureUs = 500;
    uint16_t sessionFrames = 100, capacity = 1000, postTrigger = 99;
    uint8_t videoOutput = 2, hdmi = 0;
    std::array<uint16_t, 3> whiteBalance{0x120, 0x100, 0x0E0};
    uint16_t firstFrame = 0, lastFrame = 0;

    // Codes (the two characters) the camera does not answer, and codes it
    // answers with another status, or only after the wait (late).
    std::set<std::string> silent;
    std::map<std::string, std::string> status;
    std::set<std::string> late;
    BNTransferFaults faults;
    std::map<uint32_t, BNTestFrame> frames;  // by absolute number
    // How late each reply of the command link, and the first datagram of each
    // transfer, comes.
    qvsim::ReceivePause answerPause{qvsim::kAnswerPause};
    qvsim::ReceivePause transferPause{qvsim::kFramePause};

    // Changes the values above while the port's keep-alive may be asking the
    // camera: under the lock the camera answers under.
    template <class Changer>
    void Change(Changer&& change) {
        std::lock_guard lock(m_mutex);
        change(*this);
    }

    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }
    void ClearTexts() {
        std::lock_guard lock(m_mutex);
        m_texts.clear();
    }
    int TransfersAsked() {
        std::lock_guard lock(m_mutex);
        return m_transfers;
    }

    // The camera's answer to one text of the command link: replies now, and
    // replies that come after the wait they were meant for.
    void Answer(const std::string& text, std::vector<std::string>& now, std::vector<std::string>& later) {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
        const bool addressed = !text.empty() && text[0] == '#';
        const std::string code = text.substr(addressed ? 3 : 0, 2);
        const std::string args = addressed && text.size() > 7 ? text.substr(5, text.size() - 7) : "";
        if (silent.count(code)) return;
        const std::string data = Execute(code, args);
        char head[8];
        snprintf(head, sizeof head, "#%02X", address);
        const auto it = status.find(code);
        const std::string reply = std::string(head) + (it != status.end() ? it->second : "01") + code + data + "\r\n";
        (late.count(code) ? later : now).push_back(reply);
    }

    // The camera's side of one transfer link: what it sends back to one text.
    void Transfer(const std::string& text, std::deque<std::string>& out) {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
        unsigned addressSent = 0;
        int frame = 0;
        if (sscanf(text.c_str(), "#%2XDLF %d U", &addressSent, &frame) == 2) {
            ++m_transfers;
            m_faulty = m_transfers <= faults.faultyTransfers;
            const auto found = frames.find(static_cast<uint32_t>(frame));
            if (found == frames.end()) return;
            m_wire = InterleavedRows(found->second.rows);
            m_border = found->second.borderWire;
            m_sent = 0;
            m_chunk = 0;
            m_done = false;
            Next(out);
        } else if (text.find("DLF U") != std::string::npos && !m_done) {
            Next(out);
        }
    }

private:
    static std::string Hex(const char* format, unsigned value) {
        char text[16];
        snprintf(text, sizeof text, format, value);
        return text;
    }

    std::string Execute(const std::string& code, const std::string& args) {
        auto number = [&](size_t from, size_t digits, int base) {
            return static_cast<unsigned>(strtoul(args.substr(from, digits).c_str(), nullptr, base));
        };
        if (code == "54") return Hex("%02X", address);
        if (code == "48") return Hex("%02X", cameraType);
        if (code == "01") return Hex("%02X", typeCode) + Hex("%02u", firmware);
        if (code == "40") return Hex("%02X", state);
        if (code == "45") return Hex("%04X", firstFrame) + Hex("%04X", lastFrame);
        if (code == "05") return "00" + Hex("%08X", highestRate);
        if (code == "51") return Hex("%04X", capacity);
        if (code == "0E") {
            if (!args.empty()) sessionFrames = static_cast<uint16_t>(number(0, 4, 16));
            return Hex("%04X", sessionFrames) + "0000" + Hex("%04X", capacity);
        }
        if (code == "06") {
            if (!args.empty()) rateIndex = static_cast<uint8_t>(number(0, 2, 10));
            return Hex("%02X", rateIndex);
        }
        if (code == "07") {
            if (args.size() > 2) exposureUs = static_cast<uint16_t>(number(2, 4, 16));
            return "02" + Hex("%04X", exposureUs);
        }
        if (code == "04") {
            if (args.size() > 2) postTrigger = static_cast<uint16_t>(number(2, 4, 16));
            return "02" + Hex("%04X", postTrigger);
        }
        if (code == "65") {
            if (!args.empty()) split = static_cast<uint8_t>(number(0, 2, 10));
            return Hex("%02X", split);
        }
        if (code == "68") {
            if (!args.empty()) videoOutput = static_cast<uint8_t>(number(0, 2, 10));
            return Hex("%02X", videoOutput);
        }
        if (code == "6E") {
            if (!args.empty()) hdmi = static_cast<uint8_t>(number(0, 2, 16));
            return Hex("%02X", hdmi);
        }
        if (code == "WB")
            return "00" + Hex("%04X", whiteBalance[0]) + Hex("%04X", whiteBalance[1]) + Hex("%04X", whiteBalance[2]);
        return "";
    }

    void Next(std::deque<std::string>& out) {
        const bool faulty = m_faulty;
        const size_t left = m_wire.size() - m_sent;
        if (left == 0) {
            if (faulty && faults.extraChunk && !m_extraSent) {
                m_extraSent = true;
                out.emplace_back(100, '\x55');
                return;
            }
            m_done = true;
            m_extraSent = false;
            std::string border(reinterpret_cast<const char*>(m_border.data()), m_border.size());
            border.resize(faulty ? faults.borderBytes : 1024, '\0');
            out.push_back(border);
            return;
        }
        size_t count = std::min(faults.chunkBytes, left);
        const int index = m_chunk++;
        std::string chunk(reinterpret_cast<const char*>(m_wire.data() + m_sent), count);
        m_sent += count;
        if (faulty && index == faults.oversizeChunk) chunk.push_back('\x77');
        if (faulty && index == faults.loseChunk) return;
        out.push_back(chunk);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    int m_transfers = 0;
    bool m_faulty = false;
    std::vector<uint8_t> m_wire;
    std::array<uint8_t, 1024> m_border{};
    size_t m_sent = 0;
    int m_chunk = 0;
    bool m_done = true;
    bool m_extraSent = false;
};

// The port's command link to the test camera: replies wait in this link's
// queue, from their arrival on; late ones join it once a receive has found
// nothing (as a socket would after the wait), so the NEXT exchange on the kept
// link finds them. A receive with nothing sent its way returns at once: the
// camera has answered all it will.
class CBNTestCommandChannel : public CCommandChannel {
public:
    CBNTestCommandChannel(CBNTestCamera& camera, std::atomic<int>& open) : m_camera(camera), m_open(open) { ++m_open; }
    ~CBNTestCommandChannel() override { --m_open; }
    int Send(const uint8_t* datagram, size_t length) override {
        std::vector<std::string> now, later;
        m_camera.Answer(std::string(reinterpret_cast<const char*>(datagram), length), now, later);
        const auto arrival = m_camera.answerPause.ArrivalOfAnswerSentNow();
        std::lock_guard lock(m_mutex);
        for (auto& r : now) m_queue.Push(r, arrival);
        for (auto& r : later) m_late.push_back(r);
        m_arrived.notify_all();
        return 0;
    }
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override {
        std::unique_lock lock(m_mutex);
        std::optional<std::string> taken;
        if (!m_queue.Empty()) taken = m_queue.Take(lock, m_arrived, waitUs);
        if (!taken) {
            for (auto& r : m_late) m_queue.Push(r, qvsim::ReceivePause::Clock::now());
            m_late.clear();
            return 0;
        }
        const std::string& next = *taken;
        const size_t length = std::min(capacity, next.size());
        memcpy(buffer, next.data(), length);
        return static_cast<int>(length);
    }

private:
    CBNTestCamera& m_camera;
    std::atomic<int>& m_open;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    qvsim::CArrivals<std::string> m_queue;
    std::deque<std::string> m_late;
};

// The link of one frame transfer; it records the largest receive it was asked for.
class CBNTestTransferChannel : public CCommandChannel {
public:
    explicit CBNTestTransferChannel(CBNTestCamera& camera) : m_camera(camera) {}
    int Send(const uint8_t* datagram, size_t length) override {
        m_camera.Transfer(std::string(reinterpret_cast<const char*>(datagram), length), m_queue);
        return 0;
    }
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override {
        if (!m_paused && !m_queue.empty()) {
            m_paused = true;
            if (!m_camera.transferPause.Take(waitUs)) return 0;
        }
        if (m_queue.empty()) return 0;
        const std::string next = m_queue.front();
        m_queue.pop_front();
        const size_t length = std::min(capacity, next.size());
        memcpy(buffer, next.data(), length);
        return static_cast<int>(length);
    }

private:
    CBNTestCamera& m_camera;
    std::deque<std::string> m_queue;
    bool m_paused = false;
};

// A BN port whose links reach the test camera.
class CBNTestPort : public CBNPort {
public:
    explicit CBNTestPort(CBNTestCamera& camera) : m_camera(camera) {}
    // The keep-alive and the kept link end before this object's parts do.
    ~CBNTestPort() override { Close(); }

    // Points the port at the camera without opening it, as enumeration does.
    void Aim(uint8_t address) {
        m_BN.camAddress.store(address);
        strcpy(m_BN.cameraIp, kBNCameraIpText);
    }
    void SetState(uint8_t converted) { m_BN.camState.store(converted); }
    void SetTypeCode(uint8_t code) { m_BN.camTypeCode = code; }
    void SetFirstFrame(int32_t first) { m_BN.firstFrame = first; }
    void SetColour(bool colour) { m_Id.m_bColorSensor = colour ? 1 : 0; }
    bool KeepAliveRunning() const { return m_KeepAlive.Running(); }
    bool CommandLockExists() const { return m_CmdLock.Exists(); }
    bool PortLockExists() const { return m_PortLock.Exists(); }
    bool HasCommandLink() const { return m_pCmdChannel != nullptr; }
    int OpenLinks() const { return m_openLinks.load(); }
    int broadcasts = 0;
    std::vector<std::string> broadcastTexts;

protected:
    std::unique_ptr<CCommandChannel> OpenCommandChannel(const char*) override {
        return std::make_unique<CBNTestCommandChannel>(m_camera, m_openLinks);
    }
    std::unique_ptr<CCommandChannel> OpenTransferChannel(const char*) override {
        return std::make_unique<CBNTestTransferChannel>(m_camera);
    }
    void Broadcast() override { ++broadcasts; }
    void BroadcastCmd(const char* text, uint32_t) override { broadcastTexts.emplace_back(text); }

private:
    CBNTestCamera& m_camera;
    std::atomic<int> m_openLinks{0};
};

// An enumeration record of the test camera.
inline _QV_ENUMITEMEX BNRecord() {
    _QV_ENUMITEMEX item{};
    item.nCameraId = 0x40000;
    strcpy(item.szIpText, kBNCameraIpText);
    return item;
}

}  // namespace qvtest
