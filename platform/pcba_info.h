// The camera's 256-byte comment and board-list block, kept in the user flash of
// the cameras that have one: a free-text comment, then the list of the boards
// built into the camera, each with two small values. The ports move the block
// as one opaque unit; this class holds one copy and edits it.
#pragma once

#include <cstdint>

// Marks a block that holds a board list (three bytes, no terminator).
inline constexpr char PCBA_TAG[3] = {'p', 'C', 'b'};

class CPcbaInfo {
public:
    // Layout of the block.
    static constexpr int kBlockBytes = 256;
    static constexpr int kCommentOffset = 0;  // blank-padded, no terminator
    static constexpr int kCommentBytes = 64;
    static constexpr int kTagOffset = 64;  // PCBA_TAG
    static constexpr int kCountOffset = 67;
    static constexpr int kItemsOffset = 68;  // packed, in insertion order
    static constexpr int kItemBytes = 4;     // u16 board id (little-endian), value 1, value 2
    static constexpr int kItemValue1At = 2;  // in an item
    static constexpr int kItemValue2At = 3;
    static constexpr int kMaxItems = 47;

    // All zero, then a blank comment, the tag and no items.
    CPcbaInfo();
    ~CPcbaInfo() = default;

    // Stores the text's first 64 characters, padded with blanks (null: all blanks). Returns 1.
    int SetComment(const char* text);
    // Copies the comment into out (kCommentBytes + 1 bytes), its trailing
    // blanks turned into terminators. Returns 1 (0 for a null out).
    int GetComment(char* out) const;

    // Replaces the values of an item with the id, or appends one; values keep
    // their low 8 bits. Returns 0 when the list is full and the id is new.
    int AddItem(uint16_t id, int value1, int value2);
    // Replaces the values of the first item with the id; 0 when there is none.
    int EditItem(uint16_t id, int value1, int value2);
    // 1 when an item with the id is in the list.
    int FindItem(uint16_t id) const;
    // Removes the first item with the id, moving the later ones down; 0 when
    // there is none. The freed last slot keeps its old bytes.
    int RemoveItem(uint16_t id);

    // The items the block holds: its count, which SetList holds to kMaxItems.
    int ItemCount() const { return Count(); }
    // The items' bytes, ItemCount() x kItemBytes of them.
    const uint8_t* Items() const { return m_abBlock + kItemsOffset; }

    // Copies the whole block into out (kBlockBytes bytes). Returns 1 (0 for a null out).
    int GetList(void* out) const;
    // Takes a block read from the camera (kBlockBytes bytes). Its comment is
    // always taken; the rest only when it carries the tag (result 1, else 0).
    int SetList(const void* in);

private:
    int Count() const { return m_abBlock[kCountOffset]; }
    int IndexOf(uint16_t id) const;  // -1 when absent
    uint8_t* Item(int index) { return m_abBlock + kItemsOffset + index * kItemBytes; }
    const uint8_t* Item(int index) const { return m_abBlock + kItemsOffset + index * kItemBytes; }
    void StoreComment(const char* text, int length);

    uint8_t m_abBlock[kBlockBytes];
};
static_assert(sizeof(CPcbaInfo) == CPcbaInfo::kBlockBytes);
static_assert(CPcbaInfo::kItemsOffset + CPcbaInfo::kMaxItems * CPcbaInfo::kItemBytes == CPcbaInfo::kBlockBytes);
static_assert(CPcbaInfo::kTagOffset + static_cast<int>(sizeof PCBA_TAG) == CPcbaInfo::kCountOffset);
