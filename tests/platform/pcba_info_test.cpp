/*
 * Tests a 256-byte block that holds a blank-padded comment (bytes 0 to 63), the tag "pCb" (64 to
 * 66), an item count (67) and 47 slots of 4 bytes (68 to 255). The tests change a CPcbaInfo
 * through its item and comment calls or load it from a made-up camera block, then read the whole
 * block back with GetList and compare raw bytes or decoded items. So they pin the byte layout as
 * well as the return values.
 */
#include "platform/pcba_info.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Block = std::array<uint8_t, 256>;

// The decoded form of one 4-byte slot. The defaulted comparison lets whole item vectors be
// compared in one expectation.
struct Item {
    uint16_t id;
    uint8_t value1, value2;
    bool operator==(const Item&) const = default;
};

Block ListOf(const CPcbaInfo& info) {
    Block block;
    // The filler makes a byte that GetList fails to write show up as 0xEE instead of passing for a
    // zero.
    block.fill(0xEE);
    EXPECT_EQ(info.GetList(block.data()), 1);
    return block;
}

// The items of a block: count at byte 67, 4-byte items from byte 68, id low byte first.
std::vector<Item> ItemsOf(const Block& b) {
    std::vector<Item> items;
    // The second condition stops at the end of the block whatever the count byte says: i = 46 ends
    // at byte 68 + 184 + 3 = 255, so at most 47 items come back. A count that is too high must
    // therefore be checked on byte 67 itself.
    for (int i = 0; i < b[67] && 68 + 4 * i + 3 < 256; ++i) {
        const uint8_t* p = &b[68 + 4 * i];
        items.push_back({static_cast<uint16_t>(p[0] | p[1] << 8), p[2], p[3]});
    }
    return items;
}

std::string CommentOf(const CPcbaInfo& info) {
    // Room for 64 characters and a terminator. If the terminator were missing, the '#' filler
    // would end up in the result and strnlen would still stop at 65.
    char out[65];
    memset(out, '#', sizeof out);
    EXPECT_EQ(info.GetComment(out), 1);
    return std::string(out, strnlen(out, sizeof out));
}

// Takes all 64 bytes, zeros included, so it shows the stored padding that CommentOf does not.
std::string RawComment(const Block& b) { return std::string(b.begin(), b.begin() + 64); }

// A block as a camera sends it, with the tag unless asked otherwise.
Block CameraBlock(const std::string& comment, uint8_t count, bool tagged = true) {
    // Starts from zeros, so a comment shorter than 64 characters is followed by terminators here,
    // not by blanks.
    Block b{};
    memcpy(b.data(), comment.data(), std::min<size_t>(comment.size(), 64));
    if (tagged) b[64] = 'p', b[65] = 'C', b[66] = 'b';
    b[67] = count;
    // All 47 slots are filled whatever count is, which leaves real items past the count for the
    // tests to probe. Slot 2, for example, holds id 0x0112 with values 2 and 4.
    for (int i = 0; i < 47; ++i) {
        b[68 + 4 * i] = static_cast<uint8_t>(0x10 + i);  // ids 0x0110, 0x0111, ...
        b[69 + 4 * i] = 0x01;
        b[70 + 4 * i] = static_cast<uint8_t>(i);
        b[71 + 4 * i] = static_cast<uint8_t>(2 * i);
    }
    return b;
}

TEST(PcbaInfo, FreshBlockIsBlankTaggedAndEmpty) {
    const CPcbaInfo info;
    const Block b = ListOf(info);
    EXPECT_EQ(RawComment(b), std::string(64, ' '));
    EXPECT_EQ(b[64], 'p');
    EXPECT_EQ(b[65], 'C');
    EXPECT_EQ(b[66], 'b');
    EXPECT_EQ(b[67], 0);
    for (int i = 68; i < 256; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
    EXPECT_EQ(CommentOf(info), "");
    EXPECT_EQ(memcmp(PCBA_TAG, "pCb", 3), 0);
}

enum class Op { Add, Edit, Find, Remove };

// One call and its expected result: 1 when it took effect or found the id, 0 when it did not. Find
// and Remove ignore the values.
struct Step {
    Op op;
    uint16_t id;
    // Wider than the stored bytes on purpose, so that cases can pass values such as 0x1FF or -1
    // and check that only the low 8 bits are kept.
    int value1, value2;
    int result;
};

struct ListCase {
    const char* what;
    std::vector<Step> steps;
    std::vector<Item> items;
};

int Apply(CPcbaInfo& info, const Step& s) {
    switch (s.op) {
    case Op::Add: return info.AddItem(s.id, s.value1, s.value2);
    case Op::Edit: return info.EditItem(s.id, s.value1, s.value2);
    case Op::Find: return info.FindItem(s.id);
    case Op::Remove: return info.RemoveItem(s.id);
    }
    // Matches no expected result, since those are 0 or 1, so an operation without a case would
    // fail its step.
    return -1;
}

TEST(PcbaInfo, ItemOperations) {
    // Each case gives the steps and the items that must remain, in order. In the "find" case, id
    // 0x100 is id 1 with its bytes swapped, so a lookup that mixed up the byte order would wrongly
    // find it.
    const ListCase cases[] = {
        {"add appends in order",
         {{Op::Add, 0x0102, 1, 2, 1}, {Op::Add, 0x0304, 3, 4, 1}},
         {{0x0102, 1, 2}, {0x0304, 3, 4}}},
        {"add of an existing id changes its values, keeps the count",
         {{Op::Add, 5, 1, 2, 1}, {Op::Add, 6, 3, 4, 1}, {Op::Add, 5, 7, 8, 1}},
         {{5, 7, 8}, {6, 3, 4}}},
        {"values keep their low 8 bits",
         {{Op::Add, 9, 0x1FF, -1, 1}, {Op::Add, 10, 256, 0x1234, 1}, {Op::Edit, 9, -2, 0x180, 1}},
         {{9, 0xFE, 0x80}, {10, 0, 0x34}}},
        {"edit of a missing id", {{Op::Add, 1, 1, 1, 1}, {Op::Edit, 2, 5, 5, 0}}, {{1, 1, 1}}},
        {"edit changes values only", {{Op::Add, 1, 1, 1, 1}, {Op::Edit, 1, 5, 6, 1}}, {{1, 5, 6}}},
        {"find",
         {{Op::Find, 1, 0, 0, 0}, {Op::Add, 1, 0, 0, 1}, {Op::Find, 1, 0, 0, 1}, {Op::Find, 0x100, 0, 0, 0}},
         {{1, 0, 0}}},
        {"remove the first of three moves the others down",
         {{Op::Add, 1, 1, 1, 1}, {Op::Add, 2, 2, 2, 1}, {Op::Add, 3, 3, 3, 1}, {Op::Remove, 1, 0, 0, 1}},
         {{2, 2, 2}, {3, 3, 3}}},
        {"remove the middle one",
         {{Op::Add, 1, 1, 1, 1}, {Op::Add, 2, 2, 2, 1}, {Op::Add, 3, 3, 3, 1}, {Op::Remove, 2, 0, 0, 1}},
         {{1, 1, 1}, {3, 3, 3}}},
        {"a removed item is not found in the freed slot",
         {{Op::Add, 1, 1, 1, 1},
          {Op::Add, 2, 2, 2, 1},
          {Op::Remove, 2, 0, 0, 1},
          {Op::Find, 2, 0, 0, 0},
          {Op::Edit, 2, 9, 9, 0},
          {Op::Remove, 2, 0, 0, 0}},
         {{1, 1, 1}}},
        {"remove of a missing id", {{Op::Add, 1, 1, 1, 1}, {Op::Remove, 7, 0, 0, 0}}, {{1, 1, 1}}},
        {"add after remove fills the freed slot",
         {{Op::Add, 1, 1, 1, 1}, {Op::Add, 2, 2, 2, 1}, {Op::Remove, 1, 0, 0, 1}, {Op::Add, 4, 4, 4, 1}},
         {{2, 2, 2}, {4, 4, 4}}},
    };
    for (const auto& c : cases) {
        // A new object for each case keeps items from leaking into the next one.
        CPcbaInfo info;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(Apply(info, c.steps[i]), c.steps[i].result) << c.what << ", step " << i;
        const Block b = ListOf(info);
        EXPECT_EQ(ItemsOf(b), c.items) << c.what;
        EXPECT_EQ(RawComment(b), std::string(64, ' ')) << c.what;
        EXPECT_EQ(memcmp(&b[64], "pCb", 3), 0) << c.what;
    }
}

TEST(PcbaInfo, ItemBytesAreLittleEndianFromOffset68) {
    CPcbaInfo info;
    ASSERT_EQ(info.AddItem(0x0102, 0x03, 0x04), 1);
    ASSERT_EQ(info.AddItem(0xABCD, 0xEF, 0x01), 1);
    const Block b = ListOf(info);
    // The count, two items with the low id byte first, then two zeros from the third slot, which
    // must still be unused.
    const uint8_t expected[] = {2, 0x02, 0x01, 0x03, 0x04, 0xCD, 0xAB, 0xEF, 0x01, 0, 0};
    EXPECT_EQ(memcmp(&b[67], expected, sizeof expected), 0);
}

TEST(PcbaInfo, RemoveKeepsTheFreedSlotBytes) {
    CPcbaInfo info;
    // Values derived from the id make each slot recognizable: id 2 gets 32 and 64, id 3 gets 48
    // and 96.
    for (uint16_t id : {1, 2, 3}) ASSERT_EQ(info.AddItem(id, id * 16, id * 32), 1);
    ASSERT_EQ(info.RemoveItem(1), 1);
    const Block b = ListOf(info);
    EXPECT_EQ(b[67], 2);
    // Items 2 and 3 move down one slot and the last slot is not cleared. Only the count of 2 keeps
    // the leftover copy out of the list.
    const uint8_t slots[] = {2, 0, 32, 64, 3, 0, 48, 96, 3, 0, 48, 96};  // slot 2 still holds item 3
    EXPECT_EQ(memcmp(&b[68], slots, sizeof slots), 0);
}

TEST(PcbaInfo, The48thItemIsRefused) {
    CPcbaInfo info;
    // The ids run from 100 to 146, so 146 is in the last slot and is the one edited below.
    for (int i = 0; i < 47; ++i) ASSERT_EQ(info.AddItem(static_cast<uint16_t>(100 + i), i, i), 1) << i;
    const Block full = ListOf(info);
    EXPECT_EQ(full[67], 47);
    EXPECT_EQ(info.AddItem(999, 1, 1), 0);
    EXPECT_EQ(ListOf(info), full) << "a refused item changes nothing";
    EXPECT_EQ(info.FindItem(999), 0);
    // The search for an existing id has to come before the check for a full list, or this edit
    // would be refused like 999.
    EXPECT_EQ(info.AddItem(146, 7, 8), 1) << "an existing id is still edited when full";
    const auto items = ItemsOf(ListOf(info));
    ASSERT_EQ(items.size(), 47u);
    EXPECT_EQ(items[46], (Item{146, 7, 8}));
}

TEST(PcbaInfo, SetCommentAndGetComment) {
    std::string seventy;  // 70 different characters, none a blank
    for (int i = 0; i < 70; ++i) seventy += static_cast<char>('!' + i);
    struct Case {
        // stored is the raw field, cut or padded with blanks to 64 bytes; read is what GetComment
        // gives, without trailing blanks. Leading and inner blanks stay, and blanks at the end of
        // the given text cannot be told from padding.
        std::string text, stored, read;
    };
    const Case cases[] = {
        {seventy, seventy.substr(0, 64), seventy.substr(0, 64)},
        {"abc", "abc" + std::string(61, ' '), "abc"},
        {"", std::string(64, ' '), ""},
        {"a b  ", "a b" + std::string(61, ' '), "a b"},
        {" lead", " lead" + std::string(59, ' '), " lead"},
        {std::string(63, 'x') + " ", std::string(63, 'x') + " ", std::string(63, 'x')},
        {std::string(64, ' '), std::string(64, ' '), ""},
    };
    for (const auto& c : cases) {
        CPcbaInfo info;
        ASSERT_EQ(info.AddItem(0x4321, 1, 2), 1);
        EXPECT_EQ(info.SetComment(c.text.c_str()), 1);
        const Block b = ListOf(info);
        EXPECT_EQ(RawComment(b), c.stored) << c.text;
        // After the tag come count 1, id 0x4321 as 0x21 0x43, and values 1 and 2. A comment
        // written past its 64 bytes would damage these first.
        EXPECT_EQ(memcmp(&b[64], "pCb\x01\x21\x43\x01\x02", 8), 0) << "tag and list stay: " << c.text;
        EXPECT_EQ(CommentOf(info), c.read) << c.text;
    }
}

TEST(PcbaInfo, SetListTakesTaggedBlocksWhole) {
    CPcbaInfo info;
    Block in = CameraBlock("Line camera 7", 3);
    // Byte 100 is the low id byte of slot 8, well past the count of 3.
    in[100] = 0x5A;  // bytes beyond the list travel too
    EXPECT_EQ(info.SetList(in.data()), 1);
    EXPECT_EQ(ListOf(info), in);
    EXPECT_EQ(CommentOf(info), "Line camera 7") << "the terminator in the camera's comment ends the text";
    EXPECT_EQ(ItemsOf(ListOf(info)), (std::vector<Item>{{0x0110, 0, 0}, {0x0111, 1, 2}, {0x0112, 2, 4}}));
    EXPECT_EQ(info.FindItem(0x0112), 1);
    // Id 0x0113 does lie in slot 3 of the block, but with a count of 3 only slots 0 to 2 belong to
    // the list.
    EXPECT_EQ(info.FindItem(0x0113), 0) << "items past the count are not in the list";
}

TEST(PcbaInfo, SetListWithoutTagTakesOnlyTheComment) {
    struct Case {
        const char* what;
        Block in;
        std::string comment;
    };
    Block untagged64 = CameraBlock(std::string(64, 'q'), 5, false);
    const Case cases[] = {
        {"10 characters, then a terminator", CameraBlock("0123456789", 5, false), "0123456789" + std::string(54, ' ')},
        {"no terminator in the comment", untagged64, std::string(64, 'q')},
        {"empty comment", CameraBlock("", 5, false), std::string(64, ' ')},
    };
    for (const auto& c : cases) {
        CPcbaInfo info;
        // This item must survive the load, while the count of 5 and the slots in the untagged
        // block are ignored. A result of 0 therefore means that the list was not taken, although
        // the comment was.
        ASSERT_EQ(info.AddItem(7, 8, 9), 1);
        EXPECT_EQ(info.SetList(c.in.data()), 0) << c.what;
        const Block b = ListOf(info);
        EXPECT_EQ(RawComment(b), c.comment) << c.what;
        EXPECT_EQ(memcmp(&b[64], "pCb", 3), 0) << c.what;
        EXPECT_EQ(ItemsOf(b), (std::vector<Item>{{7, 8, 9}})) << "list unchanged: " << c.what;
    }

    // A camera block with no zero byte anywhere: the comment is measured inside
    // the block (a heap copy of exactly 256 bytes, so a longer reach is caught).
    auto noZero = std::make_unique<uint8_t[]>(256);
    memset(noZero.get(), 'q', 256);
    CPcbaInfo info;
    EXPECT_EQ(info.SetList(noZero.get()), 0);
    EXPECT_EQ(RawComment(ListOf(info)), std::string(64, 'q'));
    // The count byte of the incoming block is 'q', so 0 here shows that it was not copied.
    EXPECT_EQ(ListOf(info)[67], 0);

    // One wrong tag byte is enough.
    for (int at : {64, 65, 66}) {
        Block in = CameraBlock("x", 2);
        // Flipping bit 0x20 changes only the letter's case, such as 'p' to 'P', so the tag must be
        // compared case-sensitively.
        in[at] ^= 0x20;
        CPcbaInfo info;
        EXPECT_EQ(info.SetList(in.data()), 0) << "byte " << at;
        EXPECT_EQ(ListOf(info)[67], 0) << "byte " << at;
    }
}

// A camera's count byte above 47 would walk the list out of the 256 bytes; the
// block behaves as if it held 47 items. Heap objects, so that any read or write
// past the block is caught by the address sanitizer.
TEST(PcbaInfo, CameraCountAbove47IsClampedTo47) {
    // One above the limit, a value in between, and the largest a byte can hold.
    for (int count : {48, 100, 255}) {
        auto info = std::make_unique<CPcbaInfo>();
        const Block in = CameraBlock("cam", static_cast<uint8_t>(count));
        EXPECT_EQ(info->SetList(in.data()), 1) << count;
        Block out = ListOf(*info);
        EXPECT_EQ(out[67], 47) << count;
        EXPECT_EQ(ItemsOf(out).size(), 47u);
        // Slot 46 holds id 0x0110 + 46 = 0x013E, so a limit set one too low would miss it.
        EXPECT_EQ(info->FindItem(0x0110 + 46), 1) << "the last slot is in the list";
        EXPECT_EQ(info->FindItem(0x7777), 0) << "a miss walks 47 items only";
        EXPECT_EQ(info->EditItem(0x7777, 1, 1), 0);
        EXPECT_EQ(info->AddItem(0x7777, 1, 1), 0) << "the list is full";
        EXPECT_EQ(info->RemoveItem(0x7777), 0);
        // The 46 items after the first take 184 bytes, moving from byte 72 to byte 68. The source
        // ends at byte 255, the last of the block.
        EXPECT_EQ(info->RemoveItem(0x0110), 1) << "removing the first shifts 46 items, inside the block";
        out = ListOf(*info);
        EXPECT_EQ(out[67], 46);
        EXPECT_EQ(ItemsOf(out).front(), (Item{0x0111, 1, 2}));
        EXPECT_EQ(ItemsOf(out).back(), (Item{0x0110 + 46, 46, 92}));
    }
    // The smallest counts and the exact limit, to show that the clamp starts above 47 and not at
    // it.
    for (int count : {0, 1, 47}) {
        CPcbaInfo info;
        EXPECT_EQ(info.SetList(CameraBlock("cam", static_cast<uint8_t>(count)).data()), 1);
        EXPECT_EQ(ListOf(info)[67], count) << "a valid count is kept";
    }
}

}  // namespace
