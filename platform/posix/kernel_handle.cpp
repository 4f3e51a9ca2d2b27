// The kernel object table and CloseHandle.
#include "platform/posix/kernel_handle.h"

#include <mutex>
#include <unordered_map>

#include "platform/posix/kernel.h"
#include "platform/posix/kernel_internal.h"

namespace qwin {
namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x100;
};

HandleTable& Table() {
    static auto* table = new HandleTable;  // handles may be closed from late destructors
    return *table;
}

uintptr_t Key(HANDLE handle) {
    return reinterpret_cast<uintptr_t>(handle);
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    uintptr_t value;
    do {
        value = table.next;
        table.next += 4;
        if (table.next >= 0x7ffffff0u) table.next = 0x100;  // stay within 32 bits
    } while (table.objects.count(value) != 0);
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(Key(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.objects.find(Key(handle));
    if (it == table.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

}  // namespace qwin

using namespace qwin;

QWIN_API BOOL WINAPI CloseHandle(HANDLE hObject) {
    std::shared_ptr<KernelObject> object = RemoveHandle(hObject);
    if (object == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    return object->Close() ? TRUE : FALSE;
}
