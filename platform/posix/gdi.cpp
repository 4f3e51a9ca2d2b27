// Graphics objects as state: fonts and brushes remember what they were made from, device
// contexts their colours, background mode and selected objects. Nothing is drawn.
#include "platform/posix/gdi.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/posix/user.h"

namespace {

enum class Kind { Font, Brush, Dc };

struct Object {
    Kind kind;
    bool stock = false;
    LOGFONTA font{};
    LOGBRUSH brush{};
    // Device contexts only.
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    HGDIOBJ font_ = nullptr;
    HGDIOBJ brush_ = nullptr;
};

// Stock objects and the system colour brushes have fixed handles below the created ones.
constexpr uintptr_t kStockBase = 0x00030000;
constexpr uintptr_t kSysBrushBase = 0x00031000;
constexpr uintptr_t kFirstCreated = 0x00040000;
constexpr int kStockCount = 20;
constexpr int kSysColorCount = 31;

// The default colour scheme of the Windows the smoke test runs on (Wine's), by COLOR_ index.
constexpr COLORREF kSysColors[kSysColorCount] = {
    0xffffff, 0x956f25, 0xfa9632, 0x808080, 0xffffff, 0xffffff, 0x9e9e9e, 0x000000,
    0x000000, 0x000000, 0xffffff, 0xffffff, 0x808080, 0xfa9630, 0xffffff, 0xf5f5f5,
    0xa6a6a6, 0xa6a6a6, 0x000000, 0xc8c8c8, 0xffffff, 0x6a6a6a, 0xe3e3e3, 0x000000,
    0xffffff, 0xffffff, 0xe0e0e0, 0xfa9632, 0x808080, 0xfa9630, 0xffffff,
};

LOGFONTA MakeFont(LONG height, LONG weight, BYTE charset, BYTE pitch, const char* face) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    lf.lfPitchAndFamily = pitch;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Object> objects;
    uintptr_t next = kFirstCreated;

    Table() {
        auto brush = [&](int index, UINT style, COLORREF color) {
            Object o{Kind::Brush};
            o.stock = true;
            o.brush = LOGBRUSH{style, color, 0};
            objects.emplace(kStockBase + 4 * index, o);
        };
        brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
        brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
        brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
        brush(NULL_BRUSH, BS_NULL, 0);
        auto font = [&](int index, const LOGFONTA& lf) {
            Object o{Kind::Font};
            o.stock = true;
            o.font = lf;
            objects.emplace(kStockBase + 4 * index, o);
        };
        font(ANSI_VAR_FONT,
             MakeFont(12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
        font(SYSTEM_FONT, MakeFont(16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "System"));
        font(DEFAULT_GUI_FONT,
             MakeFont(-11, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg"));
        for (int i = 0; i < kSysColorCount; ++i) {
            Object o{Kind::Brush};
            o.stock = true;
            o.brush = LOGBRUSH{BS_SOLID, kSysColors[i], 0};
            objects.emplace(kSysBrushBase + 4 * i, o);
        }
    }

    HGDIOBJ Add(const Object& o) {
        uintptr_t handle = next;
        next += 4;
        objects.emplace(handle, o);
        return reinterpret_cast<HGDIOBJ>(handle);
    }

    Object* Find(const void* handle, Kind kind) {
        auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
        return it != objects.end() && it->second.kind == kind ? &it->second : nullptr;
    }
};

// Never destroyed, like the window table.
Table& Objects() {
    static Table* table = new Table;
    return *table;
}

HGDIOBJ Stock(int index) {
    return reinterpret_cast<HGDIOBJ>(kStockBase + 4 * index);
}

}  // namespace

QWIN_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                  int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                  DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                  DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    LOGFONTA lf{};
    lf.lfHeight = cHeight;
    lf.lfWidth = cWidth;
    lf.lfEscapement = cEscapement;
    lf.lfOrientation = cOrientation;
    lf.lfWeight = cWeight;
    lf.lfItalic = static_cast<BYTE>(bItalic);
    lf.lfUnderline = static_cast<BYTE>(bUnderline);
    lf.lfStrikeOut = static_cast<BYTE>(bStrikeOut);
    lf.lfCharSet = static_cast<BYTE>(iCharSet);
    lf.lfOutPrecision = static_cast<BYTE>(iOutPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(iClipPrecision);
    lf.lfQuality = static_cast<BYTE>(iQuality);
    lf.lfPitchAndFamily = static_cast<BYTE>(iPitchAndFamily);
    if (pszFaceName != nullptr) std::strncpy(lf.lfFaceName, pszFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

QWIN_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf) {
    if (lplf == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Object o{Kind::Font};
    o.font = *lplf;
    o.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    std::lock_guard<std::mutex> lock(Objects().mutex);
    return static_cast<HFONT>(Objects().Add(o));
}

QWIN_API HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    Object o{Kind::Brush};
    o.brush = LOGBRUSH{BS_SOLID, color & 0x00FFFFFF, 0};
    std::lock_guard<std::mutex> lock(Objects().mutex);
    return static_cast<HBRUSH>(Objects().Add(o));
}

QWIN_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv) {
    std::lock_guard<std::mutex> lock(Objects().mutex);
    auto it = Objects().objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == Objects().objects.end() || it->second.kind == Kind::Dc) return 0;
    const Object& o = it->second;
    const void* data = o.kind == Kind::Font ? static_cast<const void*>(&o.font) : &o.brush;
    const int size = o.kind == Kind::Font ? static_cast<int>(sizeof(LOGFONTA))
                                          : static_cast<int>(sizeof(LOGBRUSH));
    if (pv == nullptr) return size;
    if (c <= 0) return 0;
    const int n = c < size ? c : size;
    std::memcpy(pv, data, static_cast<size_t>(n));
    return n;
}

QWIN_API DWORD WINAPI GetObjectType(HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(Objects().mutex);
    auto it = Objects().objects.find(reinterpret_cast<uintptr_t>(h));
    if (it == Objects().objects.end()) return 0;
    switch (it->second.kind) {
        case Kind::Font:
            return OBJ_FONT;
        case Kind::Brush:
            return OBJ_BRUSH;
        case Kind::Dc:
            return OBJ_DC;
    }
    return 0;
}

QWIN_API BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    std::lock_guard<std::mutex> lock(Objects().mutex);
    auto it = Objects().objects.find(reinterpret_cast<uintptr_t>(ho));
    if (it == Objects().objects.end() || it->second.kind == Kind::Dc) return FALSE;
    if (!it->second.stock) Objects().objects.erase(it);
    return TRUE;
}

QWIN_API HGDIOBJ WINAPI GetStockObject(int i) {
    std::lock_guard<std::mutex> lock(Objects().mutex);
    if (i < 0 || i >= kStockCount) return nullptr;
    return Objects().objects.count(kStockBase + 4 * static_cast<uintptr_t>(i)) != 0 ? Stock(i)
                                                                                    : nullptr;
}

QWIN_API DWORD WINAPI GetSysColor(int nIndex) {
    return nIndex >= 0 && nIndex < kSysColorCount ? kSysColors[nIndex] : 0;
}

QWIN_API HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    if (nIndex < 0 || nIndex >= kSysColorCount) return nullptr;
    Objects();  // the brushes are made with the table
    return reinterpret_cast<HBRUSH>(kSysBrushBase + 4 * static_cast<uintptr_t>(nIndex));
}

QWIN_API HDC WINAPI GetDC(HWND hWnd) {
    if (hWnd != nullptr && !IsWindow(hWnd)) return nullptr;
    Object o{Kind::Dc};
    o.font_ = Stock(SYSTEM_FONT);
    o.brush_ = Stock(WHITE_BRUSH);
    std::lock_guard<std::mutex> lock(Objects().mutex);
    return static_cast<HDC>(Objects().Add(o));
}

QWIN_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
    (void)hWnd;
    std::lock_guard<std::mutex> lock(Objects().mutex);
    return Objects().Find(hDC, Kind::Dc) != nullptr &&
                   Objects().objects.erase(reinterpret_cast<uintptr_t>(hDC))
               ? 1
               : 0;
}

QWIN_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    std::lock_guard<std::mutex> lock(Objects().mutex);
    Object* dc = Objects().Find(hdc, Kind::Dc);
    if (dc == nullptr) return nullptr;
    HGDIOBJ* slot = nullptr;
    if (Objects().Find(h, Kind::Font) != nullptr)
        slot = &dc->font_;
    else if (Objects().Find(h, Kind::Brush) != nullptr)
        slot = &dc->brush_;
    if (slot == nullptr) return nullptr;
    HGDIOBJ previous = *slot;
    *slot = h;
    return previous;
}

namespace {

// Reads or replaces one colour or mode of a device context; `fail` when it is none.
template <typename T, typename Field>
T DcField(HDC hdc, Field field, const T* value, T fail) {
    std::lock_guard<std::mutex> lock(Objects().mutex);
    Object* dc = Objects().Find(hdc, Kind::Dc);
    if (dc == nullptr) return fail;
    T previous = dc->*field;
    if (value != nullptr) dc->*field = *value;
    return previous;
}

}  // namespace

QWIN_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color) {
    return DcField<COLORREF>(hdc, &Object::bkColor, &color, CLR_INVALID);
}

QWIN_API COLORREF WINAPI GetBkColor(HDC hdc) {
    return DcField<COLORREF>(hdc, &Object::bkColor, nullptr, CLR_INVALID);
}

QWIN_API int WINAPI SetBkMode(HDC hdc, int mode) {
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DcField<int>(hdc, &Object::bkMode, &mode, 0);
}

QWIN_API int WINAPI GetBkMode(HDC hdc) {
    return DcField<int>(hdc, &Object::bkMode, nullptr, 0);
}

QWIN_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
    return DcField<COLORREF>(hdc, &Object::textColor, &color, CLR_INVALID);
}

QWIN_API COLORREF WINAPI GetTextColor(HDC hdc) {
    return DcField<COLORREF>(hdc, &Object::textColor, nullptr, CLR_INVALID);
}

QWIN_API int WINAPI GetDeviceCaps(HDC hdc, int index) {
    (void)hdc;
    return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0;
}
