// Description tables of the trace log (to be completed).
#include "platform/trace.h"
