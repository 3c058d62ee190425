// libQvPortKF: the exported entry points, bound to this plug-in's transport.
#include "ports/kf/kf_port.h"

#define QV_PORT_TRANSPORT CKFPort
#include "ports/common/port_exports.inc"
