// The text helpers the HTTP client's parsers use: names in the protocol compare without regard
// to ASCII case, and numbers are read with an overflow check, since a server or an address may
// carry any number of digits. Both are shared with the other layers.
#pragma once

#include "engine/base/AsciiCase.h"
#include "engine/base/NumberParse.h"
