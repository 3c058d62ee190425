// libQvPortRAW: the exported entry points, bound to this plug-in's transport.
#include "ports/raw/raw_port.h"

#define QV_PORT_TRANSPORT CRawPort
#include "ports/common/port_exports.inc"
