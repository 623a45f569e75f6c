// SPDX-License-Identifier: MIT
// The HUD's text formats, one byte per character, each digit '0' plus its value.
// Minutes take one character: ten minutes or more show the code after '9'.
#pragma once

#include <cstdint>

#include "fxmath/Fixed.h"

// "m:ss"; "0:00" while the clock is below 0.
void FormatRaceClock(Fixed clock, char out[5]);
// "m:ss:mmm".
void FormatFinishTime(Fixed time, char out[9]);
// Kilometres per hour for a speed in metres per second, three digits with leading zeros.
void FormatSpeed(Fixed speed, char out[4]);
// "n/L" with n = currentLap + 1.
void FormatLap(uint8_t currentLap, int8_t lapCount, char out[4]);
