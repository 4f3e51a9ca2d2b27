// Settings by name: the request a `Config` call is parsed into, and the value forms every
// handler of the chain shares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// One `Config` call. For a read the handler that knows the name puts the value's text into
// `value`; for a write `value` holds the text given after the first "=".
struct ConfigRequest {
    std::string name;
    std::string value;
    bool read = true;
};

// Text up to the first "=" is the name; without "=" the request is a read, otherwise a write
// of everything after it (further "=" included, possibly empty).
ConfigRequest ParseConfigRequest(std::string_view text);

// Setting names compare without regard to ASCII letter case; nothing is trimmed.
bool ConfigNameIs(const ConfigRequest& request, std::string_view name);

// "true", "yes" and "1" (any case) are true; every other text is false.
bool ConfigTruthValue(std::string_view text);
// An optional "-", then decimal digits up to the first other character; no digits gives 0.
// Values beyond 32 bits saturate instead of wrapping.
std::int32_t ConfigIntegerValue(std::string_view text);
// "True" / "False".
std::string ConfigTruthText(bool value);
// Decimal, as "%d" writes it.
std::string ConfigIntegerText(std::int32_t value);

// The answer of the end of the chain: -1 with "Unknown config setting.".
inline constexpr int kConfigUnknown = -1;
inline constexpr const char* kConfigUnknownText = "Unknown config setting.";

}  // namespace engine
