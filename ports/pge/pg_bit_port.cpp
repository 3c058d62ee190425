#include "ports/pge/pg_bit_port.h"

void CPGBitPort::LinkInit(const _QV_LINKINIT& record) {
    m_nEnumIPAdd = record.nEnumIPAdd;
    CmdPortApply(record.nCmdPort);
}
