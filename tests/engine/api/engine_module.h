// The engine module loaded the way the component loads it (LoadLibraryA, entry points by
// name), plus small helpers to drive it by number.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/kvlrss_api.h"
#include "platform/win32.h"

namespace engine_api_test {

struct EngineExports {
    decltype(&RSS_Create) Create = nullptr;
    decltype(&RSS_Destroy) Destroy = nullptr;
    decltype(&RSS_Get) Get = nullptr;
    decltype(&RSS_Set) Set = nullptr;
    decltype(&RSS_Do) Do = nullptr;
    decltype(&RSS_CheckIndex) CheckIndex = nullptr;
    decltype(&RSS_GetLastError) GetLastError = nullptr;
    decltype(&RSS_GetLastErrorCode) GetLastErrorCode = nullptr;
    decltype(&RSS_StaticInit) StaticInit = nullptr;
    decltype(&RSS_StaticDestroy) StaticDestroy = nullptr;
};

inline std::string ModulePath() {
    return std::string(QUORV_BIN_DIR) + "/libkvlrss.so";
}

template <typename Proc>
void LookUp(HMODULE module, Proc& slot, const char* name) {
    slot = reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once for the whole test program, as the plug-in loads it once.
inline const EngineExports& Engine() {
    static EngineExports exports = [] {
        EngineExports e;
        HMODULE module = LoadLibraryA(ModulePath().c_str());
        if (!module) return e;
        LookUp(module, e.Create, "RSS_Create");
        LookUp(module, e.Destroy, "RSS_Destroy");
        LookUp(module, e.Get, "RSS_Get");
        LookUp(module, e.Set, "RSS_Set");
        LookUp(module, e.Do, "RSS_Do");
        LookUp(module, e.CheckIndex, "RSS_CheckIndex");
        LookUp(module, e.GetLastError, "RSS_GetLastError");
        LookUp(module, e.GetLastErrorCode, "RSS_GetLastErrorCode");
        LookUp(module, e.StaticInit, "RSS_StaticInit");
        LookUp(module, e.StaticDestroy, "RSS_StaticDestroy");
        return e;
    }();
    return exports;
}

using P = kvlrss::Property;
using M = kvlrss::Method;
using kvlrss::Number;

// One engine instance for one test.
class Instance {
  public:
    explicit Instance(RSS_EventCallback callback = nullptr, intptr_t owner = 0)
        : handle_(Engine().Create ? Engine().Create(callback, owner, 0) : 0) {}
    ~Instance() {
        if (Engine().Destroy) Engine().Destroy(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    intptr_t Handle() const { return handle_; }
    // After the instance was destroyed some other way.
    void Forget() { handle_ = 0; }

    // By name, and by raw number for the numbers outside the tables.
    std::string Text(P property, int32_t index = 0) const { return Text(Number(property), index); }
    std::string Text(int32_t property, int32_t index = 0) const {
        const char* text = reinterpret_cast<const char*>(Engine().Get(handle_, property, index, 0));
        return text ? text : "";
    }
    intptr_t Value(P property, int32_t index = 0) const { return Value(Number(property), index); }
    intptr_t Value(int32_t property, int32_t index = 0) const {
        return Engine().Get(handle_, property, index, 0);
    }
    int32_t SetText(P property, const std::string& text, int32_t index = 0) {
        return SetText(Number(property), text, index);
    }
    int32_t SetText(int32_t property, const std::string& text, int32_t index = 0) {
        return Engine().Set(handle_, property, index, reinterpret_cast<intptr_t>(text.c_str()), 0);
    }
    int32_t SetValue(P property, intptr_t value, int32_t index = 0) {
        return SetValue(Number(property), value, index);
    }
    int32_t SetValue(int32_t property, intptr_t value, int32_t index = 0) {
        return Engine().Set(handle_, property, index, value, 0);
    }
    // Runs a method with text arguments; `result` receives the text a method puts into the
    // entry after its inputs.
    int32_t Do(M method, const std::vector<std::string>& inputs = {},
               std::string* result = nullptr) {
        return Do(Number(method), inputs, result);
    }
    int32_t Do(int32_t method, const std::vector<std::string>& inputs = {},
               std::string* result = nullptr) {
        std::vector<intptr_t> args;
        for (const std::string& input : inputs)
            args.push_back(reinterpret_cast<intptr_t>(input.c_str()));
        args.push_back(0);
        std::vector<int32_t> lengths(args.size(), 0);
        const int32_t code = Engine().Do(handle_, method, static_cast<int32_t>(inputs.size()),
                                         args.data(), lengths.data());
        if (result) {
            const char* text = reinterpret_cast<const char*>(args.back());
            *result = text ? text : "";
        }
        return code;
    }
    std::string Config(const std::string& setting, int32_t* code = nullptr) {
        std::string value;
        const int32_t rc = Do(M::Config, {setting}, &value);
        if (code) *code = rc;
        return value;
    }
    std::string LastError() const { return Engine().GetLastError(handle_); }
    int32_t LastErrorCode() const { return Engine().GetLastErrorCode(handle_); }

  private:
    intptr_t handle_;
};

inline std::string FixturePath(const std::string& name) {
    return std::string(QUORV_FIXTURES_DIR) + "/engine_api/" + name;
}

inline std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

}  // namespace engine_api_test
