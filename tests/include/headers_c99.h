/* What the C99 compilation of the public headers sees, for the C++ test. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvCLayout {
    size_t enumItem;
    size_t enumItemEx;
    size_t linkInit;
    size_t settings;
    size_t wifiCmd;
    size_t wifiAp;
    size_t vendorInfo;
    size_t frame;
    size_t frameResult;
    size_t enumItemExAdapterMaskText;
    size_t settingsPeriodNs;
    size_t settingsShock;
    size_t portEntries;
} QvCLayout;

const QvCLayout* QvHeadersC99Layout(void);

#ifdef __cplusplus
}
#endif
