// The port base class on its own: construction values, the identity words
// copied at open, the port lock, the error code mapping, the defaults of a port
// without a binary link, the lookup table and the register constraints.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ports/common/cam_port.h"

namespace {

// A port with no link of its own: every binary command fails.
class CBarePort : public CCamPort {
public:
    int ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) override { return 0; }
    // Lets a test decide when the lock exists. Until this is called, Lock succeeds at once and
    // holds nothing.
    bool MakeLock() { return CreatePortLock(); }
    // Runs the copying of the identity words on a hand-made item, with no device to open.
    void Adopt(const _QV_ENUMITEM& item) { AdoptIdentity(item); }
};

TEST(PortBase, ConstructionValues) {
    CBarePort port;
    EXPECT_EQ(port.GetErrorCode(), 0u);
    EXPECT_EQ(port.m_Card.m_nFlashOption, 1u);
    EXPECT_FALSE(port.m_PortLock.Exists());
    // The copies of what was last sent start with all bits set, as nothing has been sent yet.
    for (uint8_t byte : port.m_Sent.m_abLastSettings) ASSERT_EQ(byte, 0xFF);
    for (uint32_t word : port.m_Sent.m_anLastCcm) ASSERT_EQ(word, 0xFFFFFFFFu);
    // The table starts as identity, with values up to kLutEntries - 1, while the sent copy below
    // holds 0xFFFF throughout. With 4096 entries no value can equal its sent copy, so the whole
    // table counts as different.
    for (int i = 0; i < CCamPort::kLutEntries; ++i) ASSERT_EQ(port.m_Lut.m_anLut[i], i);
    for (uint16_t entry : port.m_Lut.m_anLutSent) ASSERT_EQ(entry, 0xFFFF);
    EXPECT_EQ(port.m_Constraints.m_bHasConstraints, 0u);
    EXPECT_EQ(port.m_Link.m_nSeqId, 0);

    // Starts at a value other than 0 to prove that the call writes its result. The block below is
    // filled with 0x5A for the same reason.
    uint16_t trash = 7;
    EXPECT_TRUE(port.GetBufferTrashSize(&trash));
    EXPECT_EQ(trash, 0);
    std::array<uint8_t, 128> block;
    block.fill(0x5A);
    EXPECT_TRUE(port.ReadFwInfo(block.data(), 128));
    for (uint8_t byte : block) ASSERT_EQ(byte, 0);
}

TEST(PortBase, OpenCopiesTheIdentityWordsAndClearsTheErrorAndCounters) {
    struct Case {
        uint32_t color, interfaceType;
        uint32_t colorSensor, slowLink;
    };
    // Colour only for a word of exactly 1; the 10/100 link is interface type 5.
    constexpr Case kCases[] = {{1, 1, 1, 0}, {2, 5, 0, 1}, {0, 6, 0, 0}};
    for (const Case& c : kCases) {
        CBarePort port;
        // Leaves an old error and old counts behind, so the zeros checked after Adopt can only
        // come from Adopt.
        port.SetErrorCode(PO_ERR_GE_DISCONNECTED);
        port.m_Stats.m_nSegsReceived = 7;
        port.m_Stats.m_nSegsResent = 8;
        // Zeroes the members that are not set below, so no indeterminate value is copied.
        _QV_ENUMITEM item{};
        item.nModelCode = 28;
        item.nFirmware = 180;
        item.nHwVersion = 220;
        item.bColor = c.color;
        item.bNewGen = 1;
        item.nCapabilities = 0x4200;
        item.nSubModel = 2;
        item.nClockHz = 100000000;
        item.nInterface = c.interfaceType;
        port.Adopt(item);
        EXPECT_EQ(port.ErrorCode(), 0u);
        EXPECT_EQ(port.m_Id.m_nModel, 28u);
        EXPECT_EQ(port.m_Id.m_nFwVersion, 180u);
        EXPECT_EQ(port.m_Id.m_nHwVer, 220u);
        EXPECT_EQ(port.m_Id.m_bColorSensor, c.colorSensor) << "colour word " << c.color;
        EXPECT_EQ(port.m_Id.m_bNewGeneration, 1u);
        EXPECT_EQ(port.m_Id.m_nCapsWord, 0x4200u);
        EXPECT_EQ(port.m_Id.m_nSubModelCode, 2u);
        EXPECT_EQ(port.m_Id.m_nClockHz, 100000000u);
        EXPECT_EQ(port.m_Id.m_bSlowLink, c.slowLink) << "interface " << c.interfaceType;
        EXPECT_EQ(port.m_Stats.m_nSegsReceived.load(), 0u);
        EXPECT_EQ(port.m_Stats.m_nSegsResent.load(), 0u);
    }
}

// No lock was made here. If the first call took anything, the second would wait ten seconds and
// fail. Unlock has to cope with the absent lock too.
TEST(PortBase, LockBeforeOpenSucceedsAtOnce) {
    CBarePort port;
    EXPECT_EQ(port.Lock(10000), 0);
    EXPECT_EQ(port.Lock(10000), 0);
    port.Unlock();
}

TEST(PortBase, HeldLockTimesOutWithTheBusyState) {
    CBarePort port;
    ASSERT_TRUE(port.MakeLock());
    EXPECT_EQ(port.Lock(100), OS_RESULT_OK);
    const auto started = std::chrono::steady_clock::now();
    // The lock is not recursive: a second request from the thread that holds it waits for the full
    // time and then gives 3.
    EXPECT_EQ(port.Lock(50), 3) << "3 is what the driver reads as a busy camera";
    // Asks for 45 ms and not 50, which leaves some room for the timer's resolution.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));
    // The result is the same whether this thread asks before or after the Unlock below, since its
    // wait of two seconds covers both orders.
    std::thread other([&] { EXPECT_EQ(port.Lock(2000), OS_RESULT_OK); });
    port.Unlock();
    other.join();
    // Releases what the other thread took and never gave back, so the lock may be released by a
    // thread other than the one that acquired it.
    port.Unlock();
}

// One thread of the process takes the port for transaction after transaction
// (a download frame by frame), letting it go and asking again at once; another
// thread that asks meanwhile has the port after the transaction in progress and
// at most the one after it (asked for before it), never after the first
// thread's later ones. Counted in transactions, not time; the other thread asks
// a few times, as a lock that lets the thread that just let it go take it back
// keeps the other out at some transactions, not at every one.
TEST(PortBase, AnotherThreadHasThePortAfterAtMostTheTransactionInProgressOfAThreadThatKeepsTakingIt) {
    constexpr uint32_t kPortWaitMs = 10000;  // the driver's wait for the port; it need not run out
    constexpr uint32_t kMostTransactionsWaitedFor = 2;
    constexpr int kRounds = 20;
    CBarePort port;
    ASSERT_TRUE(port.MakeLock());
    std::atomic<uint32_t> begun{0};
    std::atomic<bool> stop{false};
    std::atomic<int> failed{0};
    // Leaves no pause between Unlock and the next Lock, which gives this thread the best chance to
    // take the port back before the waiting one.
    std::thread keepsTaking([&] {
        while (!stop) {
            if (port.Lock(kPortWaitMs) != OS_RESULT_OK) {
                ++failed;
                continue;
            }
            // Counted while the port is held, so the number cannot move while the main thread has
            // the port.
            ++begun;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the transaction's exchange
            port.Unlock();
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        // Asked for as one of the transactions begins.
        const uint32_t next = begun.load() + 1;
        while (begun.load() < next) std::this_thread::yield();
        // The transaction in progress is already included here, so the difference counts only
        // later ones. If at is 7, the port may come after 8 or 9 have begun, but not after 10.
        const uint32_t at = begun.load();
        // EXPECT and not ASSERT: an early return would destroy keepsTaking while it is still
        // joinable, which terminates the program.
        EXPECT_EQ(port.Lock(kPortWaitMs), OS_RESULT_OK);
        // Has to be read before the Unlock below, as the other thread can begin its next
        // transaction right after it.
        EXPECT_LE(begun.load() - at, kMostTransactionsWaitedFor) << "transactions begun while this thread waited";
        port.Unlock();
    }
    // The main thread no longer holds the port at this point, so the other thread finishes its
    // current pass and leaves its loop without a long wait.
    stop = true;
    keepsTaking.join();
    EXPECT_EQ(failed.load(), 0);
}

TEST(PortBase, HardwareErrorCodesMapToPortErrors) {
    struct Case {
        uint32_t camera, port;
    };
    // 9999 and 10007 lie just outside the mapped range and give 0, as does 10002 inside it. 10004
    // and 10005 share one port error, so the mapping cannot be reversed.
    constexpr Case kCases[] = {{10000, 4}, {10001, 5}, {10002, 0}, {10003, 7}, {10004, 8},
                               {10005, 8}, {10006, 9}, {9999, 0},  {0, 0},     {10007, 0}};
    for (const auto& c : kCases) EXPECT_EQ(CCamPort::ConvertHwErrorCode(c.camera), c.port) << c.camera;
}

TEST(PortBase, WithoutABinaryLinkEveryCommandFails) {
    CBarePort port;
    // Starts at 5 to show that a failed read still sets the output to 0.
    uint32_t value = 5;
    EXPECT_FALSE(port.Reset());
    EXPECT_FALSE(port.StartGrab(1, 2, 3, 4, 5));
    EXPECT_FALSE(port.ReadLongRegister(3, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(port.Attach());
    EXPECT_FALSE(port.ReadFwInfoStruct());
    EXPECT_FALSE(port.GetPortParameter(QVP_GAIN, &value));
    EXPECT_FALSE(port.Debug(0x200, 0, nullptr));
    // A caller has to look at the returned bool, since the error code does not reveal these
    // failures.
    EXPECT_EQ(port.GetErrorCode(), 0u) << "failed commands set no port error";
}

// Many calls get null pointers, so the defaults must return without using their arguments. A
// derived port that forgets to override one of them gets the result pinned here.
TEST(PortBase, DefaultsOfOperationsWithoutACommand) {
    CBarePort port;
    uint8_t byte = 0;
    uint32_t word = 0;
    // Operations only some links have: they fail.
    EXPECT_FALSE(port.SetIpAddress(nullptr, 1, 2));
    EXPECT_FALSE(port.GetIpAddress(nullptr, &word, &word));
    EXPECT_FALSE(port.SetDefaultGw(nullptr, 1));
    EXPECT_FALSE(port.SetCmdPort(nullptr, 1));
    EXPECT_FALSE(port.WiFiSendCommand(nullptr, 0, nullptr));
    EXPECT_FALSE(port.WiFiEnumAccessPoints(nullptr, nullptr));
    EXPECT_FALSE(port.ReadRegister(1, &byte));
    EXPECT_FALSE(port.WriteRegister(1, 2));
    EXPECT_FALSE(port.WriteRegisterBlock(1, &byte, 1, 0));
    EXPECT_FALSE(port.ReadRegisterBlock(1, &byte, 1, 0));
    EXPECT_FALSE(port.ReadData(&word, 4));
    EXPECT_FALSE(port.EraseMemory());
    EXPECT_FALSE(port.ReadADCMemory(&word, 4));
    EXPECT_FALSE(port.WriteADCMemory(&word, 4));
    EXPECT_FALSE(port.GetStatus1(&byte));
    EXPECT_FALSE(port.GetStatus2(&word));
    EXPECT_FALSE(port.WriteData1(&word, 4));
    EXPECT_FALSE(port.ReadWriteEEPROM(0, &word, 4));
    EXPECT_FALSE(port.ReadWriteSensorRegs(0, &word, 4));
    EXPECT_FALSE(port.FlushSensor());
    EXPECT_FALSE(port.GetAddressList(0, 1, &word));
    EXPECT_FALSE(port.GetTotRecFrames(&word));
    EXPECT_FALSE(port.ConfigureWriteToDisk(0, "a", "b", 0));
    EXPECT_FALSE(port.ReadBkgAndPSCBuffers(nullptr, 0, 0, nullptr, 0, 0, 0));
    // Operations that have nothing to do on this link: they succeed.
    EXPECT_TRUE(port.PrepareForRead(1));
    EXPECT_TRUE(port.PrepareForRead());
    EXPECT_TRUE(port.StopReading(1, 2));
    EXPECT_TRUE(port.WriteGZ58Register(0x58));
    EXPECT_TRUE(port.SetFrameSize(128, 128));
    EXPECT_TRUE(port.OpenGrab(1, 2, 3));
    EXPECT_TRUE(port.CloseGrab(1));
    EXPECT_TRUE(port.WriteDACs(&word, 1));
    EXPECT_TRUE(port.SetConnectionFlag(3));
    // Success here is more than an empty answer: the flag is kept in the link state.
    EXPECT_EQ(port.m_Link.m_nConnectionFlag, 3u);

    EXPECT_EQ(port.PreReadImage(4, 5, 6), 0);
    // The three arguments are remembered although no command is sent.
    EXPECT_EQ(port.m_Sent.m_anPreRead[0], 4u);
    EXPECT_EQ(port.m_Sent.m_anPreRead[2], 6u);
    // The output has to be set to 0 even though no image is read.
    word = 99;
    EXPECT_EQ(port.ReadImage(0, 0, 0, nullptr, 0, 0, 0, &word), 0);
    EXPECT_EQ(word, 0u);
}

// Passing null is the way to remove a callback and succeeds like any other, so code that calls it
// has to check for null first.
TEST(PortBase, AnnouncementCallbackIsStoredEvenWhenNull) {
    CBarePort port;
    int context = 0;
    auto callback = [](void*, char*) {};
    EXPECT_TRUE(port.SetAnnouncementCallback(callback, &context));
    EXPECT_EQ(port.m_Announce.m_pAnnounceUser, &context);
    EXPECT_TRUE(port.SetAnnouncementCallback(nullptr, nullptr));
    EXPECT_EQ(port.m_Announce.m_pfnAnnounceCb, nullptr);
}

TEST(PortBase, LookupTableIsCopiedInAndOutUpTo4096Entries) {
    CBarePort port;
    std::vector<uint16_t> table(5000);
    // Runs downwards from 4095, so the entries differ from the identity table the port starts
    // with. Entry 4096 is 4095 again.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(4095 - (i % 4096));
    // A first argument of 1 copies into the port and 0 copies out. A count above 4096 is cut
    // without an error, so the call still returns true.
    EXPECT_TRUE(port.ReadWriteLookupTable(1, table.data(), 5000));
    EXPECT_EQ(port.m_Lut.m_anLut[0], 4095);
    EXPECT_EQ(port.m_Lut.m_anLut[4095], 0);
    // 0xEEEE is above 4095 and so cannot come from the table, which makes untouched entries
    // recognisable.
    std::vector<uint16_t> back(5000, 0xEEEE);
    EXPECT_TRUE(port.ReadWriteLookupTable(0, back.data(), 5000));
    EXPECT_EQ(back[4095], 0);
    EXPECT_EQ(back[4096], 0xEEEE) << "only 4096 entries are copied";
}

// Each element names a register, the bits to clear and the bits to set. Setting comes first, so
// clearing wins where both name a bit. For 0x300 the value 0x30 becomes 0x3F with 0x0F set and
// 0x3E with 0x01 cleared; the earlier element would have given 0x3C.
TEST(PortBase, RegisterConstraintsForceBitsClearMaskFirst) {
    CBarePort port;
    _QV_REGISTER_CONSTRAINT list[] = {{0x300, 0x03, 0x0F}, {0x100, 0xFF, 0}, {0x300, 0x01, 0x0F}};
    EXPECT_TRUE(port.SetRegisterConstraints(list, 3));
    EXPECT_EQ(port.m_Constraints.m_bHasConstraints, 1u);
    EXPECT_EQ(port.ApplyRegisterConstraint(0x300, 0x30), 0x3Eu) << "the later element for 0x300 counts";
    EXPECT_EQ(port.ApplyRegisterConstraint(0x100, 0x1234), 0x1200u);
    EXPECT_EQ(port.ApplyRegisterConstraint(0x200, 0x1234), 0x1234u);

    uint32_t count = 0;
    // With a null list the call only reports how many constraints are held. That is 2 for three
    // elements, because the two for 0x300 count as one.
    EXPECT_TRUE(port.GetRegisterConstraints(nullptr, &count));
    EXPECT_EQ(count, 2u);
    std::array<_QV_REGISTER_CONSTRAINT, 2> out{};
    // On input the count is the room in the list, on output the number of elements copied. A
    // smaller room shortens the result without an error.
    count = 1;
    EXPECT_TRUE(port.GetRegisterConstraints(out.data(), &count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out[0].nRegister, 0x100u) << "ascending register order";
    EXPECT_EQ(out[1].nRegister, 0u) << "not more than asked";
    count = 5;
    EXPECT_TRUE(port.GetRegisterConstraints(out.data(), &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[1].nRegister, 0x300u);
    // The mask 0x01 comes from the later element, so the earlier one was replaced and not merged
    // with it.
    EXPECT_EQ(out[1].nClearMask, 0x01u);

    // A count of 0 removes all constraints and resets the flag, even though the list pointer is
    // not null.
    EXPECT_TRUE(port.SetRegisterConstraints(list, 0));
    EXPECT_EQ(port.m_Constraints.m_bHasConstraints, 0u);
    EXPECT_TRUE(port.GetRegisterConstraints(nullptr, &count));
    EXPECT_EQ(count, 0u);
}

TEST(PortBase, ConstraintExampleSetOhFClearThree) {
    CBarePort port;
    _QV_REGISTER_CONSTRAINT constraint{0x2DC, 0x03, 0x0F};
    ASSERT_TRUE(port.SetRegisterConstraints(&constraint, 1));
    // 0x30 with 0x0F set is 0x3F, and clearing 0x03 leaves 0x3C. In the opposite order the result
    // would be 0x3F.
    EXPECT_EQ(port.ApplyRegisterConstraint(0x2DC, 0x30), 0x3Cu);
}

}  // namespace
