#include "ports/kf/kf_port.h"

void CKFPort::LinkInit(const _QV_LINKINIT& record) { m_nEnumIPAdd = record.nEnumIPAdd; }
