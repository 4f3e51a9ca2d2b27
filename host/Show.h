// What the host sees of the windows a plug-in put into a rectangle, found only through the
// window functions and the controls' own messages, so that the same code reads our controls
// and the system's. Nothing that may legitimately differ between the two (handles, fonts, row
// heights) is printed, so that a drawing compares byte for byte across targets.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "platform/win32.h"

namespace host {

// A text as the drawing prints it, in double quotes: control bytes as \r, \n, \t or \xNN,
// backslash and double quote with a backslash before them, every other byte as it is.
std::string QuotedText(std::string_view text);

// Prints every window inside `rectangle`, depth first in Z order, one line each (class, text,
// position relative to its parent's client area, size, visibility), indented by depth; a list
// view is followed by its columns, header state, rows and selection, and its own children are
// left out (the system's list view keeps its header in one).
void DrawWindows(std::ostream& out, HWND rectangle);

// The first visible list view inside `rectangle`, the first visible single-line edit, the
// first visible button whose caption is `caption`; null when there is none.
HWND FindListView(HWND rectangle);
HWND FindAddressEdit(HWND rectangle);
HWND FindButton(HWND rectangle, const std::string& caption);

// Clicks row `row` (from 0) with the mouse at the centre of the row's rectangle. False when
// the list has no such row.
bool ClickRow(HWND list, int row);

// Replaces the whole text of an edit as typing would: everything selected, then one WM_CHAR
// per byte.
void TypeText(HWND edit, std::string_view text);

// "wait", "arrow", "none" or "other", for the thread's current cursor.
std::string CursorShape();

}  // namespace host
