// MultiByteToWideChar and WideCharToMultiByte for the code pages the system converts with.
// Single-byte pages are tables here; code page 932 is built, on first use, from the C
// library's own CP932 converter (the same mapping Windows uses), one table each way.
#include <iconv.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/kernel.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// 0x80 to 0x9F of Windows-1252; the five bytes it leaves undefined map to the same code points,
// as Windows maps them.
constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Best fit: a letter with a mark becomes the letter without it, typographic quotes and dashes
// their plain forms. What is not listed has no fit and becomes the default character.
constexpr char kLatin1Fit[] = "AAAAAAACEEEEIIIIDNOOOOO?OUUUUY?saaaaaaaceeeeiiiidnooooo?ouuuuy?y";
constexpr char kLatinAFit[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRr"
    "SsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof(kLatin1Fit) == 64 + 1 && sizeof(kLatinAFit) == 128 + 1);

// Windows' 932 fits only the Latin-1 letters; the Western pages fit more.
char BestFit(UINT codePage, char32_t c) {
    if (c >= 0xC0 && c <= 0xFF) return kLatin1Fit[c - 0xC0];
    if (codePage == 932) return c == 0xA0 ? ' ' : '?';
    if (c >= 0x100 && c <= 0x17F) return kLatinAFit[c - 0x100];
    switch (c) {
        case 0xA0:
            return ' ';
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x2032:
            return '\'';
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x2033:
            return '"';
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2212:
            return '-';
        default:
            return '?';
    }
}

// Code page 932: the two tables, or none when the C library cannot convert it.
struct Cp932 {
    std::array<char16_t, 65536> decode{};  // lead byte * 256 + trail byte (single bytes < 256)
    std::array<uint16_t, 65536> encode{};  // code unit to one or two bytes; 0: none
    bool ok = false;
};

constexpr char16_t k932Default = 0x30FB;  // what Windows gives for bytes 932 does not define

bool IsLead932(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool Convert(iconv_t cd, const char* in, size_t inLength, char* out, size_t outSize,
             size_t& produced) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = inLength, room = outSize;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return false;
    produced = outSize - room;
    return true;
}

std::unique_ptr<Cp932> Build932() {
    auto t = std::make_unique<Cp932>();
    iconv_t toWide = iconv_open("UTF-16LE", "CP932");
    iconv_t fromWide = iconv_open("CP932", "UTF-16LE");
    if (toWide == reinterpret_cast<iconv_t>(-1) || fromWide == reinterpret_cast<iconv_t>(-1)) {
        if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
        if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
        return t;
    }
    char out[8];
    size_t n = 0;
    for (unsigned code = 0; code < 65536; ++code) {
        const uint8_t lead = static_cast<uint8_t>(code >> 8);
        const uint8_t trail = static_cast<uint8_t>(code);
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char16_t unit = k932Default;
        if (code < 256) {
            if (Convert(toWide, in + 1, 1, out, sizeof out, n) && n == 2) {
                unit = static_cast<char16_t>(static_cast<uint8_t>(out[0]) |
                                             static_cast<uint8_t>(out[1]) << 8);
            } else if (code == 0x80) {
                unit = 0x80;
            } else if (code == 0xA0) {
                unit = 0xF8F0;
            } else if (code >= 0xFD) {
                unit = static_cast<char16_t>(0xF8F1 + (code - 0xFD));
            }
        } else if (IsLead932(lead)) {
            if (Convert(toWide, in, 2, out, sizeof out, n) && n == 2)
                unit = static_cast<char16_t>(static_cast<uint8_t>(out[0]) |
                                             static_cast<uint8_t>(out[1]) << 8);
        }
        t->decode[code] = unit;
    }
    for (unsigned unit = 1; unit < 65536; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        if (!Convert(fromWide, in, 2, out, sizeof out, n)) continue;
        uint16_t code = 0;
        if (n == 1) {
            code = static_cast<uint8_t>(out[0]);
        } else if (n == 2) {
            code = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 |
                                         static_cast<uint8_t>(out[1]));
        }
        // Only what decodes back to the same character: the C library also takes a few
        // look-alikes (U+2014 for the bytes of U+2015) that Windows leaves to its default.
        if (code != 0 && t->decode[code] == unit) t->encode[unit] = code;
    }
    iconv_close(toWide);
    iconv_close(fromWide);
    t->ok = true;
    return t;
}

const Cp932* Table932() {
    static const std::unique_ptr<Cp932> table = Build932();
    return table->ok ? table.get() : nullptr;
}

UINT Resolve(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_THREAD_ACP ? GetACP() : codePage;
}

bool Supported(UINT codePage) {
    switch (codePage) {
        case CP_UTF8:
        case 28591:
        case 1252:
            return true;
        case 932:
            return Table932() != nullptr;
        default:
            return false;
    }
}

// Decodes into `out`; false when MB_ERR_INVALID_CHARS meets an invalid sequence.
bool DecodeUtf8(const uint8_t* s, size_t n, bool strict, std::u16string& out) {
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        size_t need = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07, min = 0x10000;
        }
        size_t k = 1;
        bool valid = need != 0;
        for (; valid && k <= need; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (s[i + k] & 0x3F);
            // A sequence that can only end overlong, as a surrogate or beyond the last code
            // point is cut off at this byte, as the maximal invalid part ends there.
            if (k == 1 && need >= 2) {
                const char32_t top = c << (6 * (need - 1));
                if (top < min || (top >= 0xD800 && top <= 0xDFFF) || top > 0x10FFFF) {
                    valid = false;
                    break;
                }
            }
        }
        if (!valid) {
            if (strict) return false;
            out.push_back(kReplacement);
            i += k == 0 ? 1 : k;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += need + 1;
    }
    return true;
}

bool Decode(UINT codePage, const uint8_t* s, size_t n, bool strict, std::u16string& out) {
    switch (codePage) {
        case CP_UTF8:
            return DecodeUtf8(s, n, strict, out);
        case 28591:
            for (size_t i = 0; i < n; ++i) out.push_back(s[i]);
            return true;
        case 1252:
            for (size_t i = 0; i < n; ++i)
                out.push_back(s[i] >= 0x80 && s[i] < 0xA0 ? k1252High[s[i] - 0x80] : s[i]);
            return true;
        default: {
            const Cp932& t = *Table932();
            for (size_t i = 0; i < n; ++i) {
                if (IsLead932(s[i])) {
                    if (i + 1 >= n) {
                        if (strict) return false;
                        out.push_back(k932Default);
                        continue;
                    }
                    const char16_t unit = t.decode[s[i] << 8 | s[i + 1]];
                    if (unit == k932Default && strict && (s[i] << 8 | s[i + 1]) != 0x8145)
                        return false;
                    out.push_back(unit);
                    ++i;
                } else {
                    out.push_back(t.decode[s[i]]);
                }
            }
            return true;
        }
    }
}

// One code unit (or a pair) to the single- or double-byte page; false when it has no byte.
bool EncodeUnit(UINT codePage, char32_t c, std::string& out) {
    switch (codePage) {
        case 28591:
            if (c < 0x100) {
                out.push_back(static_cast<char>(c));
                return true;
            }
            return false;
        case 1252:
            if (c < 0x80 || (c >= 0xA0 && c < 0x100)) {
                out.push_back(static_cast<char>(c));
                return true;
            }
            for (int k = 0; k < 32; ++k) {
                if (k1252High[k] == c) {
                    out.push_back(static_cast<char>(0x80 + k));
                    return true;
                }
            }
            return false;
        default: {
            if (c == 0) {
                out.push_back('\0');
                return true;
            }
            if (c >= 0x10000) return false;
            const uint16_t code = Table932()->encode[c];
            if (code == 0) return false;
            if (code > 0xFF) out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
            return true;
        }
    }
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

template <typename Unit>
int Deliver(const std::basic_string<Unit>& result, Unit* out, int room) {
    if (result.size() > 0x7FFFFFFF) return Fail(ERROR_INVALID_PARAMETER);
    const int need = static_cast<int>(result.size());
    if (room == 0) return need;
    if (room < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(out, result.data(), result.size() * sizeof(Unit));
    return need;
}

}  // namespace

QWIN_API BOOL WINAPI IsValidCodePage(UINT CodePage) {
    return CodePage != CP_ACP && CodePage != CP_THREAD_ACP && Supported(CodePage);
}

QWIN_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr,
                                        int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar) {
    const UINT page = Resolve(CodePage);
    if (!Supported(page) || lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 ||
        cchWideChar < 0 || (cchWideChar > 0 && lpWideCharStr == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    const size_t n =
        cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    std::u16string wide;
    try {
        if (!Decode(page, reinterpret_cast<const uint8_t*>(lpMultiByteStr), n,
                    (dwFlags & MB_ERR_INVALID_CHARS) != 0, wide))
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        return Deliver(wide, lpWideCharStr, cchWideChar);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

QWIN_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr,
                                        int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                        LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    const UINT page = Resolve(CodePage);
    if (!Supported(page) || lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 ||
        cbMultiByte < 0 || (cbMultiByte > 0 && lpMultiByteStr == nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 has a byte for everything: a default character makes no sense there.
    if (page == CP_UTF8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr))
        return Fail(ERROR_INVALID_PARAMETER);
    size_t n = 0;
    if (cchWideChar == -1) {
        while (lpWideCharStr[n] != 0) ++n;
        ++n;
    } else {
        n = static_cast<size_t>(cchWideChar);
    }
    const char fallback = lpDefaultChar != nullptr ? lpDefaultChar[0] : '?';
    const bool bestFit = (dwFlags & WC_NO_BEST_FIT_CHARS) == 0;
    bool usedDefault = false;
    std::string bytes;
    try {
        for (size_t i = 0; i < n; ++i) {
            char32_t c = lpWideCharStr[i];
            const bool high = c >= 0xD800 && c <= 0xDBFF;
            if (high && i + 1 < n && lpWideCharStr[i + 1] >= 0xDC00 &&
                lpWideCharStr[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                // A lone surrogate stands for no character.
                if (page == CP_UTF8 && (dwFlags & WC_ERR_INVALID_CHARS) != 0)
                    return Fail(ERROR_NO_UNICODE_TRANSLATION);
                c = kReplacement;
            }
            if (page == CP_UTF8) {
                AppendUtf8(bytes, c);
                continue;
            }
            if (EncodeUnit(page, c, bytes)) continue;
            const char fit = bestFit ? BestFit(page, c) : '?';
            if (fit != '?') {
                bytes.push_back(fit);
            } else {
                bytes.push_back(fallback);
                usedDefault = true;
            }
        }
        if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? 1 : 0;
        return Deliver(bytes, lpMultiByteStr, cbMultiByte);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}
