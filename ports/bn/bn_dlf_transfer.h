// The frame transfer of the BN cameras on a link of its own: the host asks for
// a frame ("#AADLF n U"), the camera sends its bytes in chunks, each answered by
// an acknowledgement ("#AADLF U"), and once the frame's bytes are all there the
// next datagram is the frame's 1024-byte border (big-endian, not acknowledged).
//
// Every receive is bounded by the room the frame has left, plus one byte: an
// overlong chunk, a chunk beyond the frame or a border of another size is seen
// and fails the transfer instead of being cut or written past the frame. The
// frame's bytes stay in the transfer's own buffer (kept from one transfer to the
// next) until the caller takes them after a complete transfer.
//
// Each receive waits the first or the next wait, and all of them together at
// most the transfer's allowance (DlfAllowanceUs: what the frame takes in whole
// chunks): a camera that keeps answering in small chunks, or trickles them,
// times the transfer out as a silent one does. The time spent between the
// receives (acknowledging, copying) is not counted.
//
// The frame's bytes come in row pairs: each 1024 bytes carry two 512-byte rows
// as groups of four bytes, two of the first row, then two of the second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/trace.h"
#include "ports/common/command_channel.h"

struct DlfWaits {
    uint64_t firstUs = 5000000;  // for the first chunk
    uint64_t nextUs = 100000;    // for each datagram after it
};

class CDlfTransfer {
public:
    static constexpr size_t kChunkBytes = 24576;  // the most one data datagram may carry
    static constexpr size_t kBorderBytes = 1024;
    static constexpr size_t kRowBytes = 512;

    // Results of Run.
    static constexpr int kComplete = 1;
    static constexpr int kFailed = -1;    // the wait or the receive failed
    static constexpr int kTimedOut = -2;  // nothing came within a wait, or the allowance ran out
    static constexpr int kNotSent = -4;   // a request or acknowledgement did not go out whole
    static constexpr int kOverlong = -6;  // a chunk beyond the frame, or a border of another size

    // Asks the camera for absolute frame `frame` and receives `expected` bytes
    // and the border over `channel`. The waits are the nominal ones (trace lines
    // print them); each wait is taken through the test setting of the exchange.
    int Run(CCommandChannel& channel, uint8_t address, uint32_t frame, uint32_t expected, const DlfWaits& waits,
            CXTrace& trace, uint32_t traceId);

    // The frame's bytes as they came, and the border (big-endian): whole only
    // after Run gave kComplete.
    std::span<const uint8_t> Frame() const { return {m_frame.data(), m_expected}; }
    std::span<const uint8_t> Border() const { return {m_border.data(), kBorderBytes}; }

private:
    std::vector<uint8_t> m_frame;  // expected + 1 bytes: room for the byte that tells a chunk is too long
    std::vector<uint8_t> m_border = std::vector<uint8_t>(kBorderBytes + 1);
    size_t m_expected = 0;
};

// The longest the transfer of `expected` bytes waits for its datagrams in all:
// the first wait for the first chunk, then the next wait for each further
// datagram of the frame sent in whole chunks (the other chunks, the border).
uint64_t DlfAllowanceUs(const DlfWaits& waits, uint32_t expected);

// The rows of `rowCount` rows (an even number) from the bytes as they came:
// bytes 4k and 4k + 1 of a pair go to positions 2k and 2k + 1 of its first row,
// bytes 4k + 2 and 4k + 3 to the same positions of its second row. `rows`
// receives rowCount x 512 bytes.
void RebuildRowPairs(const uint8_t* wire, uint8_t* rows, uint32_t rowCount);
