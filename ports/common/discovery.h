// Discovery of the network cameras: one request on every host adapter, sent to
// the adapter's subnet, and a reply collector that turns each answer into an
// enumeration record. The four flavours of the system's network cameras differ
// in request, destination and answer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvTypes.h"
#include "ports/common/net_adapters.h"

namespace qvport {

// The `mode` of GEEnumerate.
enum DiscoveryMode : uint32_t {
    kDiscoverJ = 0,          // binary request, J camera types
    kDiscoverP = 1,          // binary request, P and later camera types
    kDiscoverText = 2,       // the text request of the KF and BN cameras, to every host
    kDiscoverBigEndian = 3,  // the big-endian request, to every host
};

// Where the records of one discovery go, and the judge of every reply: it keeps
// a reply that a camera of the mode's kind sent from the adapter's subnet, once
// per camera, while the caller's list has room.
class CDiscoveryCollector {
public:
    CDiscoveryCollector(uint32_t mode, _QV_ENUMITEMEX* list, uint32_t capacity)
        : m_mode(mode), m_list(list), m_capacity(capacity) {}

    // One datagram of `length` bytes from `sender` on the socket of `adapter`.
    void Take(const _NET_AD_DESCR& adapter, const uint8_t* datagram, size_t length, uint32_t sender);
    // The records written so far.
    uint32_t Found() const { return m_found; }

private:
    bool Listed(const char* ipText) const;
    // The next record, cleared and carrying the sender and the adapter's texts;
    // null when the list is full.
    _QV_ENUMITEMEX* NextRecord(const _NET_AD_DESCR& adapter, uint32_t sender);
    void TakeBinary(const _NET_AD_DESCR& adapter, const uint8_t* reply, size_t length, uint32_t sender);
    void TakeText(const _NET_AD_DESCR& adapter, const uint8_t* reply, size_t length, uint32_t sender);
    void TakeBigEndian(const _NET_AD_DESCR& adapter, const uint8_t* reply, size_t length, uint32_t sender);

    uint32_t m_mode;
    _QV_ENUMITEMEX* m_list;
    uint32_t m_capacity;
    uint32_t m_found = 0;
};

// The request a mode sends (into `out`, at least kDiscoveryRequestBytes) and its length.
inline constexpr size_t kDiscoveryRequestBytes = 2048;
size_t BuildDiscoveryRequest(uint32_t mode, uint8_t* out);

// Whether a discovery limited to `adapterIp` (0 and 0xFFFFFFFF mean all) asks on
// this adapter: it has an address, and it is the one chosen or all are.
bool AdapterAsked(const _NET_AD_DESCR& adapter, uint32_t adapterIp);

// `text` by limited broadcast to `port`, from each adapter a discovery limited
// to `adapterIp` asks on, so that an adapter filter keeps it off every other
// network. No reply is read; failures are silent.
void BroadcastFromAskedAdapters(const char* text, uint16_t port, uint32_t adapterIp);

}  // namespace qvport

// Finds the cameras of one flavour on every host adapter (or only the one with
// address `adapterIp`; 0 and 0xFFFFFFFF mean all): `list` holds *count records on
// entry; on return *count is the number of records written, also the result.
// `port` is the cameras' UDP port for the request.
uint32_t GEEnumerate(_QV_ENUMITEMEX* list, uint32_t* count, uint32_t mode, uint32_t port, uint32_t adapterIp);
