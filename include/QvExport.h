/* Export macro shared by every Quavern deliverable.
 *
 * Everything is built with hidden visibility; QV_EXPORT marks the few names a
 * library offers to applications or to the other deliverables. QV_EXTERN_C gives
 * those names C linkage when a header is compiled as C++. */
#ifndef QV_EXPORT_H
#define QV_EXPORT_H

#if defined(__GNUC__)
#define QV_EXPORT __attribute__((visibility("default")))
#else
#define QV_EXPORT
#endif

#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#define QV_BEGIN_C extern "C" {
#define QV_END_C }
#else
#define QV_EXTERN_C
#define QV_BEGIN_C
#define QV_END_C
#endif

#endif /* QV_EXPORT_H */
