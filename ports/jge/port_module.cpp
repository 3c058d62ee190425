// libQvPortJGE: the exported entry points, bound to this plug-in's transport.
#include "ports/jge/jg_bit_port.h"

#define QV_PORT_TRANSPORT CJGBitPort
#include "ports/common/port_exports.inc"
