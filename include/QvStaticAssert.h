/* Compile-time checks of the public headers, usable from C99, C11 and C++.
 *
 * QV_STATIC_ASSERT(name, condition) fails the build when the condition is
 * false. The name must be unique within the headers of one translation unit:
 * a C99 compiler has no static assertion, so there the check becomes a typedef
 * of an array whose size is negative when the condition is false. */
#ifndef QV_STATIC_ASSERT_H
#define QV_STATIC_ASSERT_H

#if defined(__cplusplus)
#define QV_STATIC_ASSERT(name, condition) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QV_STATIC_ASSERT(name, condition) _Static_assert(condition, #name)
#else
#define QV_STATIC_ASSERT(name, condition) typedef char qv_static_assert_##name[(condition) ? 1 : -1]
#endif

#endif /* QV_STATIC_ASSERT_H */
