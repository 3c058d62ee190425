// The hexadecimal and decimal text codec of the text command protocol of the KF
// and BN cameras. Reply fields sit at fixed character positions and are read
// with hex2c (2 digits), hex2s (4 digits) and hex2i (8 digits). The readers keep
// the cameras' own arithmetic: a bad digit gives a wrong value, never an error,
// so the callers check the reply's length before they read a field.
#pragma once

#include <cstdint>

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', -1 for anything else.
int hex(char digit);

// Two decimal digits as a byte: 10 x c0 + c1 - 528 ("42" gives 42).
uint8_t dec2c(const char* digits);

// Two hex digits as 16 x hex(c0) + hex(c1); a bad digit makes it negative ("G0" gives -16).
int hex2c(const char* digits);

// Four hex digits; each digit's value is taken as its low 8 bits.
uint16_t hex2s(const char* digits);

// Eight hex digits; the first two digit values are taken whole, the other six as
// their low 8 bits.
uint32_t hex2i(const char* digits);

// The writers return the length of the text they wrote. Their buffers must hold
// 9 bytes for i2hex (at least four digits, up to eight), 5 for s2hex and 3 for
// c2hex (at least two digits).
int i2hex(uint32_t value, char* text);
int s2hex(uint16_t value, char* text);
int c2hex(uint8_t value, char* text);
