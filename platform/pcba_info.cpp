/*
 * Edits a fixed-layout block directly in its bytes, so loading and handing it out are plain
 * copies. Item lookups scan from the front up to the count byte, which adding and loading both
 * keep within the block's room.
 */
#include "platform/pcba_info.h"

#include <cstring>

#include "platform/byte_order.h"

CPcbaInfo::CPcbaInfo() {
    memset(m_abBlock, 0, sizeof m_abBlock);
    StoreComment("", 0);
    memcpy(m_abBlock + kTagOffset, PCBA_TAG, sizeof PCBA_TAG);
}

// length must lie in 0 to 64: a larger one would make the padding size negative and, after the
// cast, huge. Callers bound it with strnlen.
void CPcbaInfo::StoreComment(const char* text, int length) {
    memcpy(m_abBlock + kCommentOffset, text, static_cast<size_t>(length));
    memset(m_abBlock + kCommentOffset + length, ' ', static_cast<size_t>(kCommentBytes - length));
}

int CPcbaInfo::SetComment(const char* text) {
    StoreComment(text ? text : "", text ? static_cast<int>(strnlen(text, kCommentBytes)) : 0);
    return 1;
}

int CPcbaInfo::GetComment(char* out) const {
    if (out == nullptr) return 0;
    memcpy(out, m_abBlock + kCommentOffset, kCommentBytes);
    out[kCommentBytes] = '\0';
    // Inner blanks stay, and an all-blank comment becomes an empty string.
    for (int i = kCommentBytes - 1; i >= 0 && out[i] == ' '; --i) out[i] = '\0';
    return 1;
}

int CPcbaInfo::IndexOf(uint16_t id) const {
    for (int i = 0; i < Count(); ++i)
        if (LoadLE16(Item(i)) == id) return i;
    return -1;
}

int CPcbaInfo::AddItem(uint16_t id, int value1, int value2) {
    // Looking for the id before testing for room lets a full list still take new values for an id
    // it holds.
    if (FindItem(id)) return EditItem(id, value1, value2);
    if (Count() >= kMaxItems) return 0;
    uint8_t* item = Item(Count());
    StoreLE16(item, id);
    item[kItemValue1At] = static_cast<uint8_t>(value1);
    item[kItemValue2At] = static_cast<uint8_t>(value2);
    ++m_abBlock[kCountOffset];
    return 1;
}

int CPcbaInfo::EditItem(uint16_t id, int value1, int value2) {
    const int index = IndexOf(id);
    if (index < 0) return 0;
    uint8_t* item = Item(index);
    item[kItemValue1At] = static_cast<uint8_t>(value1);
    item[kItemValue2At] = static_cast<uint8_t>(value2);
    return 1;
}

int CPcbaInfo::FindItem(uint16_t id) const { return IndexOf(id) >= 0 ? 1 : 0; }

int CPcbaInfo::RemoveItem(uint16_t id) {
    const int index = IndexOf(id);
    if (index < 0) return 0;
    // Removing index 1 of 4 items moves (4 - 1 - 1) * 4 = 8 bytes; removing the last moves none.
    // The ranges can overlap, hence memmove.
    memmove(Item(index), Item(index + 1), static_cast<size_t>((Count() - 1 - index) * kItemBytes));
    --m_abBlock[kCountOffset];
    return 1;
}

int CPcbaInfo::GetList(void* out) const {
    if (out == nullptr) return 0;
    memcpy(out, m_abBlock, sizeof m_abBlock);
    return 1;
}

int CPcbaInfo::SetList(const void* in) {
    if (in == nullptr) return 0;
    const auto* block = static_cast<const uint8_t*>(in);

    // The comment is taken even from a block without a list. The camera's text
    // need not be terminated: at most 64 bytes of it count.
    const auto* text = reinterpret_cast<const char*>(block + kCommentOffset);
    StoreComment(text, static_cast<int>(strnlen(text, kCommentBytes)));

    if (memcmp(block + kTagOffset, PCBA_TAG, sizeof PCBA_TAG) != 0) return 0;
    // This also replaces the comment stored above with the block's raw 64 bytes, so the blank
    // padding made there lasts only when the tag is missing.
    memcpy(m_abBlock, block, sizeof m_abBlock);
    // The count comes from the camera: a list never holds more items than the
    // block has room for, so no walk over it leaves the block.
    if (m_abBlock[kCountOffset] > kMaxItems) m_abBlock[kCountOffset] = kMaxItems;
    return 1;
}
