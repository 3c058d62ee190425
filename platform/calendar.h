// Gregorian calendar arithmetic, for the dates of time stamps.
#pragma once

// Gregorian leap years from year 0 up to and including year: y / 4 - y / 100 + y / 400.
constexpr int LeapYearCount(int year) { return year / 4 - year / 100 + year / 400; }

// 1 for a Gregorian leap year, else 0.
constexpr int IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }
