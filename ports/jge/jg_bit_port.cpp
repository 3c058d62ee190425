#include "ports/jge/jg_bit_port.h"

void CJGBitPort::LinkInit(const _QV_LINKINIT& record) {
    m_nEnumIPAdd = record.nEnumIPAdd;
    CmdPortApply(record.nCmdPort);
}

void CJGBitPort::CmdPortApply(uint32_t port) {
    if (port != 0) m_nCmdPORT = port;
}
