#include "fuzz/config/ConfigFuzzEntry.h"

#include <string>
#include <string_view>

#include "engine/base/ResultCodes.h"
#include "engine/http/HttpClient.h"
#include "engine/net/Config.h"
#include "fuzz/common/FuzzCheck.h"

namespace configfuzz {
namespace {

using engine::ConfigRequest;

[[noreturn]] void Broken(const char* what, std::string_view detail) {
    fuzzcheck::Broken("config", what, detail);
}

void CheckParse(std::string_view text, const ConfigRequest& request) {
    const size_t equals = text.find('=');
    if (request.read != (equals == std::string_view::npos)) Broken("read or write", text);
    if (request.name != text.substr(0, equals)) Broken("name", text);
    if (!request.read && request.value != text.substr(equals + 1)) Broken("value", text);
    if (request.read && !request.value.empty()) Broken("a read with a value", text);
}

int Call(engine::HttpClient& client, ConfigRequest& request) {
    const int code = client.Config(request);
    if (code == engine::kConfigUnknown) {
        if (!request.value.empty()) Broken("unknown setting with a value", request.name);
    } else if (code != 0 && code != engine::kOutOfMemory) {
        Broken("code", std::to_string(code) + " for " + request.name);
    }
    return code;
}

std::string Read(engine::HttpClient& client, const std::string& name, int& code) {
    ConfigRequest request{name, {}, true};
    code = Call(client, request);
    return request.value;
}

}  // namespace

int FuzzConfigInput(const uint8_t* data, size_t size) {
    engine::HttpClient client;
    for (std::string_view text : fuzzcheck::Lines(fuzzcheck::AsText(data, size), 32)) {
        ConfigRequest request = engine::ParseConfigRequest(text);
        CheckParse(text, request);
        const bool write = !request.read;
        if (Call(client, request) != 0 || !write) continue;
        // Write-only settings read as empty.
        if (engine::ConfigNameIs(request, "FirewallData")) continue;
        int code = 0;
        const std::string first = Read(client, request.name, code);
        if (code != 0) Broken("a written setting cannot be read", request.name);
        ConfigRequest again{request.name, first, false};
        if (Call(client, again) != 0) Broken("what was read cannot be written", request.name);
        const std::string second = Read(client, request.name, code);
        if (second != first)
            Broken("not a fixed point", request.name + ": " + first + " vs " + second);
    }
    return 0;
}

}  // namespace configfuzz
