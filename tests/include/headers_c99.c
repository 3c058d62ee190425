/* The public headers compiled as strict C99. The checks below fail the build
 * when a C compiler lays a record out differently from the fixed formats; the
 * layout table lets the C++ test compare what C sees with what C++ sees. */
#include "QvDriver.h"
#include "QvImageFilters.h"
#include "QvPort.h"

#include "headers_c99.h"

QV_STATIC_ASSERT(c_enumitem, sizeof(_QV_ENUMITEM) == 356);
QV_STATIC_ASSERT(c_enumitemex, sizeof(_QV_ENUMITEMEX) == 1004);
QV_STATIC_ASSERT(c_enumitemex_open, offsetof(_QV_ENUMITEMEX, bOpen) == 36);
QV_STATIC_ASSERT(c_enumitemex_mac_text, offsetof(_QV_ENUMITEMEX, szMacText) == 356);
QV_STATIC_ASSERT(c_enumitemex_ver_major, offsetof(_QV_ENUMITEMEX, nVerMajor) == 1000);
QV_STATIC_ASSERT(c_linkinit, sizeof(_QV_LINKINIT) == 524);
QV_STATIC_ASSERT(c_linkinit_folder, offsetof(_QV_LINKINIT, szFolder) == 12);
QV_STATIC_ASSERT(c_settings, sizeof(_QV_SETTINGS) == 1024);
QV_STATIC_ASSERT(c_settings_dac, offsetof(_QV_SETTINGS, anDacSets[1]) == 140);
QV_STATIC_ASSERT(c_settings_gamma1, offsetof(_QV_SETTINGS, wGamma1) == 450);
QV_STATIC_ASSERT(c_settings_dac_ex, offsetof(_QV_SETTINGS, anDacExSets[1]) == 612);
QV_STATIC_ASSERT(c_settings_exposure_ns, offsetof(_QV_SETTINGS, nExposureNs) == 820);
QV_STATIC_ASSERT(c_settings_validated, offsetof(_QV_SETTINGS, nValidated) == 920);
QV_STATIC_ASSERT(c_settings_param143, offsetof(_QV_SETTINGS, awParam143) == 976);
QV_STATIC_ASSERT(c_wifi_cmd, sizeof(_QV_WIFI_CMD) == 80);
QV_STATIC_ASSERT(c_wifi_cmd_pass, offsetof(_QV_WIFI_CMD, szPassPhrase) == 48);
QV_STATIC_ASSERT(c_wifi_ap, sizeof(_QV_WIFI_AP) == 44);
QV_STATIC_ASSERT(c_vendor_info, sizeof(_VENDOR_INFO) == 512);
QV_STATIC_ASSERT(c_vendor_info_sub_model, offsetof(_VENDOR_INFO, wSubModel) == 408);
QV_STATIC_ASSERT(c_register_constraint, sizeof(_QV_REGISTER_CONSTRAINT) == 12);
QV_STATIC_ASSERT(c_gpstiming, sizeof(_QV_GPSTIMING) == 32);
QV_STATIC_ASSERT(c_timing, sizeof(_TIMING) == 36);
QV_STATIC_ASSERT(c_statistics, sizeof(_QV_STATISTICS) == 36);
QV_STATIC_ASSERT(c_broc_section, sizeof(_QV_BROC_SECTION) == 16);
QV_STATIC_ASSERT(c_broc, sizeof(_QV_BROC) == 4096);
QV_STATIC_ASSERT(c_acqstep_cfg, sizeof(_ACQSTEP_CFG) == 6004);
QV_STATIC_ASSERT(c_dac_descr, sizeof(_DAC_DESCR) == 32);
QV_STATIC_ASSERT(c_po_entries, PO_ENTRY_COUNT == 80);
QV_STATIC_ASSERT(c_text_frame_request, sizeof(TextFrameRequest) == 12);
QV_STATIC_ASSERT(c_text_frame_request_flags, offsetof(TextFrameRequest, flags) == 8);

/* Counts the entry points of the list; naming one that has no prototype does
 * not compile. sizeof does not evaluate, so nothing needs to be linked. */
enum {
    kPortEntries = 0
#define QV_PORT_ENTRY(result, name, method, kind, params, args) +(sizeof(&name) > 0)
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
};

/* The driver's private parameter names stay out of the public headers: were one
 * of them declared there, these declarations would not compile. */
enum {
    QVP_DOT_CORRECTION = 1005,
    QVP_IMAGE_OFFSET = 1009,
    QVP_J6_FRAMES = 1049,
    QVP_CAL_BANK2 = 1054,
    QVP_PLUS_DUPLICATE = 1057,
    QVP_CAL_ACQUIRING = 1059,
    QVP_CAMERA_PARAM_127 = 2002,
    QVP_DCS_OFFSET = 2003,
    QVP_CAMERA_REG_518 = 2004,
    QVP_EQUALIZE = 2022,
    QVP_DC_MODE = 2034
};

/* Nor do the helpers that expand the lists into the public constants. */
#if defined(QV_PARAMETER) || defined(QVP_NAME_PUBLIC) || defined(QVP_NAME_PRIVATE) || defined(QVP_NAME_UNNAMED) || \
    defined(QV_PORT_ERROR)
#error "a list expansion of the public headers left a macro behind"
#endif

const QvCLayout* QvHeadersC99Layout(void) {
    static const QvCLayout layout = {
        sizeof(_QV_ENUMITEM),
        sizeof(_QV_ENUMITEMEX),
        sizeof(_QV_LINKINIT),
        sizeof(_QV_SETTINGS),
        sizeof(_QV_WIFI_CMD),
        sizeof(_QV_WIFI_AP),
        sizeof(_VENDOR_INFO),
        sizeof(QV_FRAME),
        offsetof(QV_FRAME, nResult),
        offsetof(_QV_ENUMITEMEX, szAdapterMaskText),
        offsetof(_QV_SETTINGS, nPeriodNs),
        offsetof(_QV_SETTINGS, nShock),
        kPortEntries,
    };
    return &layout;
}
