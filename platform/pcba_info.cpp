#include "platform/pcba_info.h"

#include <cstring>

CPcbaInfo::CPcbaInfo() { memset(m_abBlock, 0, sizeof m_abBlock); }
