// Resources: a process-wide table of (module, type, name) → bytes, filled by the modules
// themselves as they load.
#include "platform/posix/kernel_resource.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/posix/kernel.h"
#include "platform/posix/kernel_internal.h"
#include "platform/posix/kernel_module.h"

namespace qwin {
namespace {

// A resource type or name: a number, or an upper-cased text.
struct ResourceKey {
    WORD id = 0;
    std::string text;

    bool operator==(const ResourceKey& other) const { return id == other.id && text == other.text; }
};

// "#123" is the number 123, as the resource compiler writes numbered names.
ResourceKey KeyOf(LPCSTR value) {
    ResourceKey key;
    if (IS_INTRESOURCE(value)) {
        key.id = LOWORD(value);
        return key;
    }
    if (value[0] == '#' && value[1] != '\0') {
        char* end = nullptr;
        unsigned long number = std::strtoul(value + 1, &end, 10);
        if (*end == '\0' && number > 0 && number <= 0xffff) {
            key.id = static_cast<WORD>(number);
            return key;
        }
    }
    key.text = AsciiUpper(value);
    return key;
}

struct Resource {
    HMODULE module;
    ResourceKey type;
    ResourceKey name;
    const void* data;
    DWORD size;
};

struct ResourceTable {
    std::mutex lock;
    std::vector<std::unique_ptr<Resource>> resources;
};

ResourceTable& Resources() {
    static auto* table = new ResourceTable;  // modules unregister from their destructors
    return *table;
}

// Only pointers found in the table are ever dereferenced.
Resource* Lookup(HRSRC handle) {
    ResourceTable& table = Resources();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& resource : table.resources) {
        if (reinterpret_cast<HRSRC>(resource.get()) == handle) return resource.get();
    }
    return nullptr;
}

}  // namespace
}  // namespace qwin

using namespace qwin;

QWIN_API void QwinRegisterResource(LPCSTR type, LPCSTR name, const void* data, size_t size) {
    if (type == nullptr || name == nullptr || data == nullptr) return;
    HMODULE module = QwinModuleFromAddress(data);
    if (module == nullptr) return;
    auto resource = std::make_unique<Resource>(
        Resource{module, KeyOf(type), KeyOf(name), data, static_cast<DWORD>(size)});
    ResourceTable& table = Resources();
    std::lock_guard<std::mutex> guard(table.lock);
    table.resources.push_back(std::move(resource));
}

QWIN_API void QwinUnregisterResource(const void* data) {
    ResourceTable& table = Resources();
    std::lock_guard<std::mutex> guard(table.lock);
    auto& list = table.resources;
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i]->data == data) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

QWIN_API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    if (lpName == nullptr || lpType == nullptr) {
        return Fail(ERROR_RESOURCE_NAME_NOT_FOUND, HRSRC{});
    }
    if (hModule == nullptr) hModule = MainModule();
    ResourceKey name = KeyOf(lpName);
    ResourceKey type = KeyOf(lpType);
    bool moduleHasAny = false;
    bool typeFound = false;
    ResourceTable& table = Resources();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& resource : table.resources) {
        if (resource->module != hModule) continue;
        moduleHasAny = true;
        if (!(resource->type == type)) continue;
        typeFound = true;
        if (resource->name == name) {
            SetLastError(ERROR_SUCCESS);
            return reinterpret_cast<HRSRC>(resource.get());
        }
    }
    if (!moduleHasAny) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, HRSRC{});
    return Fail(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND, HRSRC{});
}

// The bytes live in the module's image, so "loading" is handing out their address.
QWIN_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo) {
    (void)hModule;
    Resource* resource = Lookup(hResInfo);
    if (resource == nullptr) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, HGLOBAL{});
    return const_cast<void*>(resource->data);
}

QWIN_API LPVOID WINAPI LockResource(HGLOBAL hResData) {
    return hResData;
}

QWIN_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    (void)hModule;
    Resource* resource = Lookup(hResInfo);
    if (resource == nullptr) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND, DWORD{0});
    return resource->size;
}

// Nothing to release; like the 32-bit Windows function it reports FALSE.
QWIN_API BOOL WINAPI FreeResource(HGLOBAL hResData) {
    (void)hResData;
    return FALSE;
}
