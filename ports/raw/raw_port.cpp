#include "ports/raw/raw_port.h"

#include <cstring>

void CRawPort::LinkInit(const _QV_LINKINIT& record) {
    // The record's folder need not be terminated: at most its 511 characters count.
    size_t length = strnlen(record.szFolder, sizeof record.szFolder - 1);
    memcpy(m_szFld, record.szFolder, length);
    if (length > 0 && m_szFld[length - 1] != '/') m_szFld[length++] = '/';
    m_szFld[length] = '\0';
}

int CRawPort::SendCmdAndGetRsp(uint8_t*, uint8_t*, int responseSize, int, int, int) {
    return responseSize > 0 ? responseSize : 0;
}
