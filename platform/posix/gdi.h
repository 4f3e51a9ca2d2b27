// Part of the Windows API subset on POSIX; see platform/win32.h.
//
// Graphics objects as state only: nothing is ever drawn. Fonts and brushes keep what they were
// created with, so that GetObjectA answers with it; device contexts keep their colours, mode and
// selected objects.
#pragma once
// These stand in for the system's headers, so the Windows-style macros they define (casts in
// MAKEWORD, INVALID_SOCKET ...) are judged as a system header's are, not as our own code.
#pragma GCC system_header

#include "platform/posix/types.h"

struct HDC__;
typedef HDC__* HDC;
struct HFONT__;
typedef HFONT__* HFONT;
struct HPEN__;
typedef HPEN__* HPEN;
typedef void* HGDIOBJ;
typedef DWORD COLORREF;
typedef DWORD* LPCOLORREF;

#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
#define CLR_INVALID 0xFFFFFFFF
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

#define LF_FACESIZE 32

typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *PLOGFONTA, *LPLOGFONTA;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

// Font weights.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900

// Character sets, precisions, qualities and pitches.
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30

// Brush styles.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Object kinds, by GetObjectType.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6

// Device capabilities.
#define LOGPIXELSX 88
#define LOGPIXELSY 90

QWIN_API HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation,
                                  int cWeight, DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut,
                                  DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                                  DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
QWIN_API HFONT WINAPI CreateFontIndirectA(const LOGFONTA* lplf);
QWIN_API HBRUSH WINAPI CreateSolidBrush(COLORREF color);
// The object's description (LOGFONTA, LOGBRUSH): the bytes copied, or the size needed when
// `pv` is NULL; 0 for what is not one of ours.
QWIN_API int WINAPI GetObjectA(HANDLE h, int c, LPVOID pv);
QWIN_API DWORD WINAPI GetObjectType(HGDIOBJ h);
// Stock objects are never deleted; deleting one still succeeds.
QWIN_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
QWIN_API HGDIOBJ WINAPI GetStockObject(int i);

// A window's device context: GetDC gives a fresh one, ReleaseDC ends it.
QWIN_API HDC WINAPI GetDC(HWND hWnd);
QWIN_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
QWIN_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
QWIN_API COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
QWIN_API COLORREF WINAPI GetBkColor(HDC hdc);
QWIN_API int WINAPI SetBkMode(HDC hdc, int mode);
QWIN_API int WINAPI GetBkMode(HDC hdc);
QWIN_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
QWIN_API COLORREF WINAPI GetTextColor(HDC hdc);
// 96 dots per inch, the screen Windows assumes by default.
QWIN_API int WINAPI GetDeviceCaps(HDC hdc, int index);
