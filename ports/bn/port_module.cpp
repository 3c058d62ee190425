// libQvPortBN: the exported entry points, bound to this plug-in's transport.
#include "ports/bn/bn_port.h"

#define QV_PORT_TRANSPORT CBNPort
#include "ports/common/port_exports.inc"
