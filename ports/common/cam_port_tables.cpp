// The port's lookup table and register constraints: kept in the port object,
// applied to later camera writes.
#include <algorithm>
#include <cstring>

#include "ports/common/cam_port.h"

bool CCamPort::ReadWriteLookupTable(uint32_t write, void* table, uint32_t entries) {
    const uint32_t count = std::min<uint32_t>(entries, kLutEntries);
    if (count == 0) return true;
    if (table == nullptr) return false;
    if (write)
        memcpy(m_Lut.m_anLut, table, count * sizeof(uint16_t));
    else
        memcpy(table, m_Lut.m_anLut, count * sizeof(uint16_t));
    return true;
}

bool CCamPort::SetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t count) {
    m_Constraints.m_RegConstraints.clear();
    if (list != nullptr) {
        // A later element for the same register replaces the earlier one.
        for (uint32_t i = 0; i < count; ++i)
            m_Constraints.m_RegConstraints[list[i].nRegister] = {list[i].nClearMask, list[i].nSetMask};
    }
    m_Constraints.m_bHasConstraints = m_Constraints.m_RegConstraints.empty() ? 0 : 1;
    return true;
}

bool CCamPort::GetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t* count) {
    if (count == nullptr) return false;
    if (list == nullptr) {
        *count = static_cast<uint32_t>(m_Constraints.m_RegConstraints.size());
        return true;
    }
    uint32_t copied = 0;
    for (auto it = m_Constraints.m_RegConstraints.begin();
         it != m_Constraints.m_RegConstraints.end() && copied < *count; ++it, ++copied)
        list[copied] = {it->first, it->second.first, it->second.second};
    *count = copied;
    return true;
}

uint32_t CCamPort::ApplyRegisterConstraint(uint32_t reg, uint32_t value) const {
    const auto it = m_Constraints.m_RegConstraints.find(reg);
    if (it == m_Constraints.m_RegConstraints.end()) return value;
    // The clear mask wins where both name a bit.
    return (value | it->second.second) & ~it->second.first;
}
