#include "engine/net/Config.h"

#include <cstdio>

#include "engine/base/AsciiCase.h"
#include "engine/base/NumberParse.h"

namespace engine {

ConfigRequest ParseConfigRequest(std::string_view text) {
    ConfigRequest request;
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        request.name.assign(text);
        request.read = true;
    } else {
        request.name.assign(text.substr(0, eq));
        request.value.assign(text.substr(eq + 1));
        request.read = false;
    }
    return request;
}

bool ConfigNameIs(const ConfigRequest& request, std::string_view name) {
    return EqualsNoCase(request.name, name);
}

bool ConfigTruthValue(std::string_view text) {
    return EqualsNoCase(text, "true") || EqualsNoCase(text, "yes") || text == "1";
}

std::int32_t ConfigIntegerValue(std::string_view text) {
    return ParseDecimal(text);
}

std::string ConfigTruthText(bool value) {
    return value ? "True" : "False";
}

std::string ConfigIntegerText(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

}  // namespace engine
