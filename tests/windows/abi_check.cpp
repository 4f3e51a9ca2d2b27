// Calls the real Quorv.nbp exactly as a Delphi host would, from hand-written machine code, so
// that a mistake shared by our host and our plug-in (both are built from plugin/NbAbi.h) cannot
// hide: register arguments in EAX, EDX, ECX, further arguments pushed left to right, the callee
// removes them, truth values in AL. The callbacks are machine code too and read their
// arguments the same way.
//
//   quorv-abi-check [PATH-TO-Quorv.nbp]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {

// One call: the target, the three register values, up to four stack values in declaration
// order; back come EAX and how many stack bytes the callee failed to remove.
struct DelphiCallArgs {
    // The assembly below reads and writes these fields by the byte offsets noted here, which hold
    // for 4-byte pointers, so reordering or resizing a field means changing the offsets in
    // DelphiCall too.
    void* fn;             // 0
    uint32_t eax;         // 4
    uint32_t edx;         // 8
    uint32_t ecx;         // 12
    uint32_t stackCount;  // 16
    // Pushed from index 0 upward, so the first declared argument ends deepest on the stack. At
    // most four values fit.
    uint32_t stack[4];    // 20
    uint32_t result;      // 36
    // Zero when the callee removed what was pushed; one forgotten argument gives 4, and removing
    // too much gives a negative number.
    int32_t leftOnStack;  // 40
};
void DelphiCall(DelphiCallArgs* args);

// Callbacks with the host's convention; each hands its arguments to a C recorder.
void DelphiAddAction();
// Takes the name in EAX and the value in EDX, with nothing on the stack, so it returns with a
// plain ret.
void DelphiSetVariable();
void DelphiInterfaceAccess();

struct ActionRow {
    int32_t number;
    std::string name, hint;
    std::vector<uint8_t> types;
    int32_t count;
};
// Filled by the recorders while a plug-in call runs and inspected by main afterwards; main decides
// when to clear them.
std::vector<ActionRow> gRows;
std::vector<std::string> gWrites;
std::vector<int32_t> gRequests;

// DelphiAddAction pushes the registers and re-pushes the three stack arguments so that they arrive
// here in C order.
void RecordAction(int32_t number, const char* name, const char* hint, const uint8_t* typeList,
                  int32_t lastIndex, int32_t count) {
    ActionRow row{number, name ? name : "?", hint ? hint : "?", {}, count};
    // The list comes with its last index, not its length, so index 2 means three bytes and index 0
    // still means one. The upper limit keeps a misread argument from copying wild memory.
    if (typeList != nullptr && lastIndex >= 0 && lastIndex < 16)
        row.types.assign(typeList, typeList + lastIndex + 1);
    gRows.push_back(row);
}

// A null value is recorded as <null>, which keeps it distinct from an empty string in the
// comparisons in main.
void RecordVariable(const char* name, const char* value) {
    gWrites.push_back(std::string(name ? name : "?") + "=" + (value ? value : "<null>"));
}

// Replaces the text a slot owns. GMEM_FIXED makes the returned handle the pointer itself, so the
// same value serves for strcpy and GlobalFree. The old block goes first, so text must not point
// into it.
void PutText(char** slot, const char* text) {
    if (*slot) GlobalFree(*slot);
    *slot = static_cast<char*>(GlobalAlloc(GMEM_FIXED, std::strlen(text) + 1));
    std::strcpy(*slot, text);
}

void RecordAccess(int32_t request, char** slot) {
    gRequests.push_back(request);
    if (request == 6) PutText(slot, "1");
    if (request == 7) PutText(slot, "0");
}
}

// DelphiCall keeps in EDI the stack pointer as it was before the pushes. With one argument, a
// callee ending in ret $4 brings ESP back to EDI and yields 0, while a plain ret yields 4.
// Restoring ESP from EBP lets the caller survive either outcome. In DelphiAddAction each push
// moves ESP by 4, so offsets 4, 12 and 20 reach the originals at 4, 8 and 12: count, last index,
// type list.
asm(R"(
    .text
    .globl _DelphiCall
_DelphiCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %esi
    movl 16(%esi), %ecx
    xorl %ebx, %ebx
1:  cmpl %ecx, %ebx
    jae 2f
    pushl 20(%esi,%ebx,4)
    incl %ebx
    jmp 1b
2:  leal (%esp,%ecx,4), %edi
    movl 4(%esi), %eax
    movl 8(%esi), %edx
    movl 12(%esi), %ecx
    call *(%esi)
    movl 8(%ebp), %esi
    movl %eax, 36(%esi)
    movl %edi, %eax
    subl %esp, %eax
    movl %eax, 40(%esi)
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret

    .globl _DelphiAddAction
_DelphiAddAction:
    pushl 4(%esp)
    pushl 12(%esp)
    pushl 20(%esp)
    pushl %ecx
    pushl %edx
    pushl %eax
    call _RecordAction
    addl $24, %esp
    ret $12

    .globl _DelphiSetVariable
_DelphiSetVariable:
    pushl %edx
    pushl %eax
    call _RecordVariable
    addl $8, %esp
    ret

    .globl _DelphiInterfaceAccess
_DelphiInterfaceAccess:
    pushl %edx
    pushl %eax
    call _RecordAccess
    addl $8, %esp
    ret
)");

namespace {

int passed = 0, failed = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    (ok ? passed : failed)++;
}

uint32_t U(const void* p) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// Registers not given are passed as zero, and the returned copy carries EAX and the stack balance.
DelphiCallArgs Call(FARPROC fn, uint32_t eax, uint32_t edx = 0, uint32_t ecx = 0,
                    std::vector<uint32_t> stack = {}) {
    DelphiCallArgs a{};
    a.fn = reinterpret_cast<void*>(fn);
    a.eax = eax;
    a.edx = edx;
    a.ecx = ecx;
    a.stackCount = static_cast<uint32_t>(stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i) a.stack[i] = stack[i];
    DelphiCall(&a);
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "Quorv.nbp";
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        std::printf("FAIL: cannot load %s\nabi: 0 passed, 1 failed\n", path);
        return 1;
    }
    // A missing export is counted as a failure but still returned as null, so one run reports the
    // whole set of names.
    auto entry = [&](const char* name) {
        FARPROC p = GetProcAddress(module, name);
        Check(p != nullptr, std::string("entry point ") + name);
        return p;
    };
    FARPROC init = entry("nbInitPlugIn"), reg = entry("nbRegisterPlugIn"),
            regAccess = entry("nbRegisterInterfaceAccess"),
            regScript = entry("nbRegisterScriptProcessor"), edit = entry("nbEditAction"),
            exec = entry("nbExecAction"), message = entry("nbMessage");
    // Going on would mean calling through a null pointer.
    if (failed > 0) return 1;

    char* name = nullptr;
    char* author = nullptr;
    char* description = nullptr;
    // The three out slots start null, so the null tests below show whether they were filled before
    // any string is built from them.
    DelphiCallArgs r = Call(init, 0x12345678, U(&name), U(&author), {U(&description)});
    Check(r.leftOnStack == 0, "nbInitPlugIn removes its 4 stack bytes");
    Check(name && author && description && std::string(name) == "Quorv" &&
              std::string(author) == "Quorv" && std::string(description) == "Quorv vs 1.01",
          "nbInitPlugIn fills name, author and description from EDX, ECX and the stack");

    r = Call(reg, U(reinterpret_cast<void*>(&DelphiAddAction)), 0, 0,
             {U(reinterpret_cast<void*>(&DelphiSetVariable))});
    Check(r.leftOnStack == 0, "nbRegisterPlugIn removes its 4 stack bytes");
    // Expected number and parameter count by call order; index 5, for instance, is action 6 with
    // three parameters.
    const int32_t numbers[] = {0, 1, 2, 0, 3, 6, 4, 5, 7, 0, 8, 9};
    const int32_t counts[] = {0, 2, 1, 0, 2, 3, 2, 3, 3, 0, 2, 2};
    bool rowsOk = gRows.size() == 12;
    for (std::size_t i = 0; rowsOk && i < 12; ++i) {
        const ActionRow& row = gRows[i];
        // A count of 3 expects the types 1,1,1. A count of 0 still expects a single 0 byte,
        // because a last index of 0 covers one element.
        std::vector<uint8_t> types(counts[i] > 0 ? counts[i] : 1, counts[i] > 0 ? 1 : 0);
        rowsOk = row.number == numbers[i] && row.count == counts[i] && row.types == types;
    }
    Check(rowsOk,
          "twelve add-action calls with number, type list, last index and count in "
          "the host's stack order");
    Check(gRows.size() > 5 && gRows[1].name == "QuorvCreate" &&
              gRows[5].name == "QuorvSetAddressPanelCaptions" &&
              gRows[5].hint == "Set captions for the Label and the Get button.",
          "names and hints arrive in EDX and ECX");

    r = Call(regAccess, U(reinterpret_cast<void*>(&DelphiInterfaceAccess)));
    Check(r.leftOnStack == 0, "nbRegisterInterfaceAccess removes nothing");
    r = Call(regScript, 0);
    Check(r.leftOnStack == 0, "nbRegisterScriptProcessor removes nothing");

    // The fourth slot should stay null, which exposes a plug-in that fills more than three.
    char* slots[4] = {nullptr, nullptr, nullptr, nullptr};
    PutText(&slots[0], "Rect1");
    r = Call(edit, 5, U(slots));
    // Only the low byte of EAX holds the truth value; the upper bits may be anything.
    Check(r.leftOnStack == 0 && (r.result & 0xFF) == 1, "nbEditAction 5 answers true in AL");
    Check(slots[0] && std::string(slots[0]) == "Rect1" && slots[1] && slots[2] && !slots[3],
          "nbEditAction 5 hands back exactly three slots");
    r = Call(edit, 10, U(slots));
    Check(r.leftOnStack == 0 && (r.result & 0xFF) == 0, "nbEditAction 10 answers false in AL");

    gWrites.clear();
    r = Call(exec, 0, U(slots));
    Check(r.leftOnStack == 0 && (r.result & 0xFF) == 0 && gWrites.empty(),
          "nbExecAction 0 answers false and writes nothing");
    PutText(&slots[1], "1");
    r = Call(exec, 3, U(slots));
    Check(
        r.leftOnStack == 0 && (r.result & 0xFF) == 0 &&
            gWrites == std::vector<std::string>{"[QuorvError]=<null>", "[QuorvError]=Quorverr-001"},
        "nbExecAction 3 writes the empty value, then Quorverr-001, through the callback");
    gWrites.clear();
    r = Call(exec, 1, U(slots));
    // gRequests has not been cleared since the start, so this exact match also shows that the
    // earlier calls asked for nothing.
    Check(gRequests == std::vector<int32_t>{6, 7} && !gWrites.empty() &&
              gWrites.back() == "[QuorvError]=Quorverr-001",
          "nbExecAction 1 asks for access, then for the window handle");

    r = Call(message, 2);
    Check(r.leftOnStack == 0, "nbMessage removes nothing");

    // The blocks are global memory whether PutText or the plug-in allocated them, so the host side
    // frees them here.
    for (char* s : slots)
        if (s) GlobalFree(s);
    for (char* s : {name, author, description})
        if (s) GlobalFree(s);
    FreeLibrary(module);
    std::printf("abi: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
