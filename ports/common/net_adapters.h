// The host's network adapters as the network plug-ins see them: the system's
// IPv4 interfaces, loopback left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One element of OS_NetGetAdaptersInfo's list.
struct _OS_ADAPTER_INFO {
    _OS_ADAPTER_INFO* pNext;  // null in the last element
    uint8_t abReserved[4];    // not written
    uint32_t nAddressLength;  // 6
    uint8_t abAddress[6];
    char szName[64];
    char szIpAddress[16];  // dotted, no brackets
    char szIpMask[16];
    char szDescription[130];  // "Network interface"
};
static_assert(sizeof(_OS_ADAPTER_INFO) == 248);
static_assert(offsetof(_OS_ADAPTER_INFO, nAddressLength) == 12);
static_assert(offsetof(_OS_ADAPTER_INFO, abAddress) == 16);
static_assert(offsetof(_OS_ADAPTER_INFO, szName) == 22);
static_assert(offsetof(_OS_ADAPTER_INFO, szIpAddress) == 86);
static_assert(offsetof(_OS_ADAPTER_INFO, szIpMask) == 102);
static_assert(offsetof(_OS_ADAPTER_INFO, szDescription) == 118);

// One element of OS_GetAdaptersAddresses's list.
struct _OS_ADAPTER_ADDRESSES {
    uint32_t nIndex;  // position in the list: 0, 1, ...
    _OS_ADAPTER_ADDRESSES* pNext;
    uint8_t abAddress[6];
    uint32_t nAddressLength;  // 6
    uint32_t nMtu;
    uint32_t nIfType;  // 71 for an interface whose name begins with "wl", else 6
};
static_assert(sizeof(_OS_ADAPTER_ADDRESSES) == 40);
static_assert(offsetof(_OS_ADAPTER_ADDRESSES, pNext) == 8);
static_assert(offsetof(_OS_ADAPTER_ADDRESSES, abAddress) == 16);
static_assert(offsetof(_OS_ADAPTER_ADDRESSES, nAddressLength) == 24);
static_assert(offsetof(_OS_ADAPTER_ADDRESSES, nMtu) == 28);
static_assert(offsetof(_OS_ADAPTER_ADDRESSES, nIfType) == 32);

// One host adapter, as discovery and the transports use it.
struct _NET_AD_DESCR {
    char name[256];     // the adapter's description, cut at the first " - "
    char ip_text[128];  // "[a.b.c.d]"
    uint32_t ip;
    char mac_text[128];   // "XX:XX:XX:XX:XX:XX"
    char mask_text[128];  // "[a.b.c.d]"
    uint32_t mtu;         // 0 until known; 1500 when the system reports 0 or 0xFFFFFFFF
};

enum : int {
    OS_ADAPTERS_OK = 0,
    OS_ADAPTERS_FAILED = 1,
    OS_ADAPTERS_BUFFER_TOO_SMALL = 4,
};

// Fill the caller's buffer of *length bytes with a linked list of the system's
// IPv4 interfaces, loopback ("lo..." names) skipped. 0: *length holds the bytes
// used (0 for an empty list); 4: the buffer is too small, *length holds the size
// needed and nothing was written; 1: a system query failed.
int OS_NetGetAdaptersInfo(void* buffer, uint32_t* length);
int OS_GetAdaptersAddresses(void* buffer, uint32_t* length);

// At most *count adapters (the caller's capacity) into descr; *count and the
// result: the number filled, 0 when the list cannot be read.
int EnumerateNetworkAdapters(_NET_AD_DESCR* descr, int* count);
// The MTU of the adapter with that address, never below 1500.
void FindAdapterMTU(uint32_t ip, uint32_t* mtu);
int IPAddressFromMACAddress(const char* macText, uint32_t* ip);
void FindAdapterAddresses(uint32_t ip, uint32_t* ipOut, uint32_t* mask, uint32_t* macLow, uint32_t* macHigh);

namespace qvport {

// What the system tells about one interface.
struct InterfaceFacts {
    std::string name;
    uint32_t ip = 0;  // first octet in the top byte
    uint32_t mask = 0;
    uint8_t mac[6] = {};
    uint32_t mtu = 0;
};

// The system's interface list: 0 and the facts (every interface, loopback
// included), or 1 after a message on standard error.
using InterfaceQuery = std::function<int(std::vector<InterfaceFacts>& out)>;
int QuerySystemInterfaces(std::vector<InterfaceFacts>& out);

// For tests only: lists these facts instead of the system's (an empty function
// restores the system). The product never calls it.
void SetInterfaceQueryForTests(InterfaceQuery query);

}  // namespace qvport
