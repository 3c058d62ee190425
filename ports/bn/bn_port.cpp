#include "ports/bn/bn_port.h"

void CBNPort::LinkInit(const _QV_LINKINIT& record) { m_nEnumIPAdd = record.nEnumIPAdd; }
