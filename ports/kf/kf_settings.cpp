// The settings record translated into text commands, and rebuilt from queries.
#include "ports/kf/kf_port.h"

bool CKFPort::WriteData2(void*, uint32_t) { return false; }

int CKFPort::ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) { return 0; }
