// One reply of a KF camera: the text protocol's reply (ports/common/text_reply.h).
#pragma once

#include "ports/common/text_reply.h"
#include "ports/kf/kf_commands.h"

using KFReply = TextReply;
