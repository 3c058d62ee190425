// libQvPortPGE: the exported entry points, bound to this plug-in's transport.
#include "ports/pge/pg_bit_port.h"

#define QV_PORT_TRANSPORT CPGBitPort
#include "ports/common/port_exports.inc"
