#pragma once
// The SDK's day log: one text file per day of the month and hour
// ("DDHH.log") in a folder the caller names, each call appending one
// time-stamped line. The file names hold only digits, so nothing in a message
// can steer where it is written. Failures to write are not reported: logging
// must never disturb the caller.

#include <ctime>

// Appends "[YYYY-MM-DD HH:MM:SS]Loging - <message>\n" (local time) to the
// hour's file in `folder`. The formatted message is cut to 201 characters.
void LogToFile(const char* folder, const char* format, ...) __attribute__((format(printf, 2, 3)));

// LogToFile at a given local time rather than now.
void LogToFileAt(const char* folder, const std::tm& when, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
