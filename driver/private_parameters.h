// The driver's own names of parameter ids (the PRIVATE lines of
// QvParameters.def): ids that store and read camera-object words and camera
// settings that applications are not told about. They live here, not in the
// public QvTypes.h, which names only the public ids.
#pragma once

#include "QvTypes.h"

#define QVP_NAME_PUBLIC(name, id)
#define QVP_NAME_PRIVATE(name, id) name = id,
#define QVP_NAME_UNNAMED(name, id)
#define QV_PARAMETER(id, name, scope, ...) QVP_NAME_##scope(name, id)
enum : QV_PARAM {
#include "QvParameters.def"
};
#undef QV_PARAMETER
#undef QVP_NAME_PUBLIC
#undef QVP_NAME_PRIVATE
#undef QVP_NAME_UNNAMED
