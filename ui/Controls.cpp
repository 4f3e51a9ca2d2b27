#include "ui/Controls.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "ui/SysUtils.h"

namespace ui {

namespace {

constexpr const char* kFormClass = "QuorvForm";
constexpr const char* kPanelClass = "QuorvPanel";
constexpr const char* kWhitePanelClass = "QuorvWhitePanel";

// Our classes are registered under our own module, so that they go with it when the host
// unloads it.
HINSTANCE OwnInstance() {
    return OwnModule();
}

// Windows keeps a library's classes after the library is gone; a class whose procedure points
// into an unloaded module would crash the next load. Unregister them at unload.
struct OwnClasses {
    std::vector<std::string> names;
    ~OwnClasses() {
        for (const std::string& name : names) UnregisterClassA(name.c_str(), OwnInstance());
    }
};

OwnClasses ownClasses;

std::string WindowText(HWND window) {
    int length = GetWindowTextLengthA(window);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

}  // namespace

// ---- TControl -------------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {}

TControl::~TControl() {
    if (parent_) parent_->Remove(this);
}

void TControl::SetParent(TWinControl* AParent) {
    if (parent_ == AParent) return;
    if (parent_) parent_->Remove(this);
    if (AParent) AParent->Insert(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    left_ = ALeft;
    top_ = ATop;
    width_ = std::max(AWidth, 0);
    height_ = std::max(AHeight, 0);
    BoundsChanged();
    RememberAnchorDistances();
}

void TControl::RememberAnchorDistances() {
    if (!parent_) return;
    rightDistance_ = parent_->ClientWidth() - (left_ + width_);
    bottomDistance_ = parent_->ClientHeight() - (top_ + height_);
}

void TControl::SetVisible(bool Value) {
    if (visible_ == Value) return;
    visible_ = Value;
    VisibleChanged();
    if (parent_ && align_ != alNone) parent_->Realign();
}

void TControl::SetAlign(TAlign Value) {
    align_ = Value;
    if (parent_) parent_->Realign();
}

void TControl::SetAnchors(TAnchors Value) {
    anchors_ = Value;
    RememberAnchorDistances();
}

void TControl::SetCaption(const std::string& Value) {
    caption_ = Value;
    CaptionChanged();
}

// ---- TWinControl ----------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // The children are owned by the form and may outlive this window by a moment; their
    // windows go with ours.
    ForgetWindowTree();
    DestroyHandle();
}

void TWinControl::ForgetWindowTree() {
    for (TControl* child : controls_) {
        child->parent_ = nullptr;
        if (TWinControl* win = child->WindowControl()) {
            win->ForgetWindowTree();
            if (win->handle_) SetWindowLongPtrA(win->handle_, GWLP_USERDATA, 0);
            win->handle_ = nullptr;
        }
    }
    controls_.clear();
}

void TWinControl::DestroyHandle() {
    if (!handle_) return;
    HWND window = handle_;
    handle_ = nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void TWinControl::Insert(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
}

void TWinControl::Remove(TControl* control) {
    auto it = std::find(controls_.begin(), controls_.end(), control);
    if (it != controls_.end()) controls_.erase(it);
    control->parent_ = nullptr;
}

void TWinControl::SetParent(TWinControl* AParent) {
    TControl::SetParent(AParent);
    if (handle_ && AParent && AParent->handle_) ::SetParent(handle_, AParent->handle_);
}

TWinControl* TWinControl::ChildByHandle(HWND window) const {
    for (TControl* child : controls_)
        if (TWinControl* win = child->WindowControl(); win && win->handle_ == window) return win;
    return nullptr;
}

int TWinControl::ClientWidth() const {
    RECT r{};
    if (!handle_ || !GetClientRect(handle_, &r)) return Width();
    return r.right - r.left;
}

int TWinControl::ClientHeight() const {
    RECT r{};
    if (!handle_ || !GetClientRect(handle_, &r)) return Height();
    return r.bottom - r.top;
}

std::string TWinControl::Caption() const {
    return handle_ ? WindowText(handle_) : TControl::Caption();
}

HFONT TWinControl::Font() const {
    for (const TWinControl* c = this; c; c = c->Parent())
        if (auto* form = dynamic_cast<const TForm*>(c)) return form->FormFont();
    return nullptr;
}

void TWinControl::CreateHandle(const char* className, DWORD style, DWORD exStyle) {
    HWND parentWindow = Parent() ? Parent()->Handle() : nullptr;
    style |= parentWindow ? WS_CHILD : WS_POPUP;
    if (Visible()) style |= WS_VISIBLE;
    // The identifier is the one WM_COMMAND and WM_NOTIFY carry; any value unique among the
    // siblings does.
    HMENU id = parentWindow
                   ? reinterpret_cast<HMENU>(static_cast<intptr_t>(Parent()->ControlCount() + 100))
                   : nullptr;
    handle_ = CreateWindowExA(exStyle, className, TControl::Caption().c_str(), style, Left(), Top(),
                              Width(), Height(), parentWindow, id, OwnInstance(), nullptr);
    if (!handle_) throw std::runtime_error(std::string("cannot create a ") + className + " window");
    SetWindowLongPtrA(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (HFONT font = Font()) SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    RememberAnchorDistances();
}

void TWinControl::BoundsChanged() {
    if (handle_) MoveWindow(handle_, Left(), Top(), Width(), Height(), TRUE);
}

void TWinControl::VisibleChanged() {
    if (handle_) ShowWindow(handle_, Visible() ? SW_SHOW : SW_HIDE);
}

void TWinControl::CaptionChanged() {
    if (handle_) SetWindowTextA(handle_, TControl::Caption().c_str());
}

void TWinControl::Realign() {
    const int width = ClientWidth();
    const int height = ClientHeight();
    RECT rest{0, 0, width, height};
    auto place = [](TControl* c, int left, int top, int w, int h) {
        c->left_ = left;
        c->top_ = top;
        c->width_ = std::max(w, 0);
        c->height_ = std::max(h, 0);
        c->BoundsChanged();
    };
    for (TControl* c : controls_) {
        if (c->Visible() && c->Align() == alTop) {
            place(c, rest.left, rest.top, rest.right - rest.left, c->Height());
            rest.top += c->Height();
        }
    }
    for (TControl* c : controls_) {
        if (c->Visible() && c->Align() == alClient)
            place(c, rest.left, rest.top, rest.right - rest.left,
                  std::max<int>(rest.bottom - rest.top, 0));
    }
    for (TControl* c : controls_) {
        if (c->Align() != alNone) continue;
        const TAnchors a = c->Anchors();
        int left = c->Left(), top = c->Top(), w = c->Width(), h = c->Height();
        if (a & akRight) {
            if (a & akLeft)
                w = width - c->rightDistance_ - left;
            else
                left = width - c->rightDistance_ - w;
        }
        if (a & akBottom) {
            if (a & akTop)
                h = height - c->bottomDistance_ - top;
            else
                top = height - c->bottomDistance_ - h;
        }
        if (left != c->Left() || top != c->Top() || w != c->Width() || h != c->Height())
            place(c, left, top, w, h);
    }
}

LRESULT TWinControl::WndProc(UINT Msg, WPARAM WParam, LPARAM LParam) {
    return DefWindowProcA(handle_, Msg, WParam, LParam);
}

LRESULT CALLBACK TWinControl::OwnClassProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
    auto* self = reinterpret_cast<TWinControl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_SIZE:
            self->Realign();
            return 0;
        // The system's default procedure keeps no font; ours keep it as the controls do.
        case WM_SETFONT:
            self->windowFont_ = reinterpret_cast<HFONT>(wParam);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(self->windowFont_);
        case WM_SETCURSOR:
            // The hourglass stays while busy, whatever the mouse passes over.
            if (TScreen::SetBusyCursor()) return TRUE;
            break;
        case WM_COMMAND:
            if (TWinControl* child = self->ChildByHandle(reinterpret_cast<HWND>(lParam))) {
                // The handler may destroy this window and its controls: touch nothing after.
                child->ParentCommand(HIWORD(wParam));
                return 0;
            }
            break;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (header)
                if (TWinControl* child = self->ChildByHandle(header->hwndFrom))
                    return child->ParentNotify(header);
            break;
        }
        case WM_CTLCOLORSTATIC:
            if (HBRUSH brush = self->LabelBrush(reinterpret_cast<HDC>(wParam)))
                return reinterpret_cast<LRESULT>(brush);
            break;
        default:
            break;
    }
    return self->WndProc(message, wParam, lParam);
}

void TWinControl::RegisterOwnClass(const char* className, HBRUSH background) {
    WNDCLASSA existing{};
    if (GetClassInfoA(OwnInstance(), className, &existing)) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &TWinControl::OwnClassProc;
    wc.hInstance = OwnInstance();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.lpszClassName = className;
    if (!RegisterClassA(&wc)) throw std::runtime_error("cannot register a window class");
    ownClasses.names.push_back(className);
}

// ---- TScreen --------------------------------------------------------------------------------

int TScreen::busy_ = 0;

bool TScreen::SetBusyCursor() {
    if (busy_ <= 0) return false;
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    return true;
}

TScreen::HourGlass::HourGlass() {
    if (busy_++ == 0) SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

TScreen::HourGlass::~HourGlass() {
    if (--busy_ == 0) SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// ---- TForm ----------------------------------------------------------------------------------

TForm::TForm(TComponent* AOwner, int clientWidth, int clientHeight) : TWinControl(AOwner) {
    RegisterOwnClass(kFormClass, GetSysColorBrush(COLOR_BTNFACE));
    // 8 points at 96 dots per inch; without it the system font is wider and cuts captions.
    font_ = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    SetVisible(false);
    SetBounds(0, 0, clientWidth, clientHeight);
    try {
        CreateHandle(kFormClass, WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT);
    } catch (...) {
        if (font_) DeleteObject(font_);
        throw;
    }
}

TForm::~TForm() {
    // Children before the window they live in, then the font they were drawn with.
    DestroyComponents();
    DestroyHandle();
    if (font_) DeleteObject(font_);
}

void TForm::SetParentWindow(HWND parent) {
    if (parent && !IsWindow(parent)) throw std::invalid_argument("no window to embed the form in");
    parentWindow_ = parent;
    DWORD style = static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE));
    style = parent ? (style & ~static_cast<DWORD>(WS_POPUP)) | WS_CHILD
                   : (style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP;
    SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>(style));
    ::SetParent(Handle(), parent);
}

// ---- TPanel ---------------------------------------------------------------------------------

TPanel::TPanel(TWinControl* AParent, TPanelColor color) : TWinControl(AParent), color_(color) {
    const bool white = color == clWhite;
    RegisterOwnClass(
        white ? kWhitePanelClass : kPanelClass,
        white ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)) : GetSysColorBrush(COLOR_BTNFACE));
    SetParent(AParent);
    CreateHandle(white ? kWhitePanelClass : kPanelClass, WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                 WS_EX_CONTROLPARENT);
}

HBRUSH TPanel::LabelBrush(HDC dc) {
    const bool white = color_ == clWhite;
    SetBkColor(dc, white ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return white ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                 : GetSysColorBrush(COLOR_BTNFACE);
}

// ---- TLabel, TEdit, TButton -----------------------------------------------------------------

TLabel::TLabel(TWinControl* AParent) : TWinControl(AParent) {
    SetParent(AParent);
    // A caption stays on one line, as a label that does not wrap words: where the system's
    // font is wider than the one the layout was made for, the end is clipped rather than the
    // whole second word dropping below the label's height.
    CreateHandle("STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX);
}

TEdit::TEdit(TWinControl* AParent) : TWinControl(AParent) {
    SetParent(AParent);
    CreateHandle("EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE);
}

TButton::TButton(TWinControl* AParent) : TWinControl(AParent) {
    SetParent(AParent);
    CreateHandle("BUTTON", WS_TABSTOP | BS_PUSHBUTTON);
}

bool TButton::ParentCommand(WORD code) {
    if (code != BN_CLICKED) return false;
    // A copy: the handler may destroy the button, and the handler with it.
    TNotifyEvent handler = OnClick;
    if (handler) handler(this);
    return true;
}

// ---- TListView ------------------------------------------------------------------------------

TListView::TListView(TWinControl* AParent) : TWinControl(AParent) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
    SetParent(AParent);
    CreateHandle(WC_LISTVIEWA,
                 WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDATA,
                 WS_EX_CLIENTEDGE);
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                 LVS_EX_FULLROWSELECT);
}

void TListView::SetColumns(const std::vector<TListColumn>& columns) {
    while (SendMessageA(Handle(), LVM_DELETECOLUMN, 0, 0)) {
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = columns[i].Width;
        column.pszText = const_cast<char*>(columns[i].Caption.c_str());
        column.iSubItem = static_cast<int>(i);
        SendMessageA(Handle(), LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    columns_ = static_cast<int>(columns.size());
    if (rows_ == 0) stride_ = std::max<std::size_t>(1, columns.size());
}

int TListView::ColumnCount() const {
    int count = 0;
    LVCOLUMNA column{};
    column.mask = LVCF_WIDTH;
    while (SendMessageA(Handle(), LVM_GETCOLUMNA, count, reinterpret_cast<LPARAM>(&column)))
        ++count;
    return count;
}

void TListView::SetColumnCaption(int index, const std::string& caption) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = const_cast<char*>(caption.c_str());
    if (!SendMessageA(Handle(), LVM_SETCOLUMNA, index, reinterpret_cast<LPARAM>(&column)))
        throw std::out_of_range("no such column");
}

std::string TListView::ColumnCaption(int index) const {
    char buffer[1024] = {};
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = sizeof buffer;
    if (!SendMessageA(Handle(), LVM_GETCOLUMNA, index, reinterpret_cast<LPARAM>(&column)))
        throw std::out_of_range("no such column");
    return std::string(buffer);
}

void TListView::SetColumnWidth(int index, int width) {
    if (index >= ColumnCount()) throw std::out_of_range("no such column");
    SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, index, MAKELPARAM(width, 0));
}

int TListView::ColumnWidth(int index) const {
    return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, index, 0));
}

void TListView::SetShowColumnHeaders(bool show) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE));
    style = show ? style & ~static_cast<DWORD>(LVS_NOCOLUMNHEADER) : style | LVS_NOCOLUMNHEADER;
    SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>(style));
}

bool TListView::ShowColumnHeaders() const {
    return (static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE)) & LVS_NOCOLUMNHEADER) == 0;
}

void TListView::BeginUpdate(int expectedRows) {
    if (updating_++ == 0) SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
    if (expectedRows > 0)
        cells_.reserve(cells_.size() + static_cast<std::size_t>(expectedRows) * stride_);
}

void TListView::EndUpdate() {
    if (updating_ <= 0 || --updating_ > 0) return;
    SendMessageA(Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(rows_), LVSICF_NOSCROLL);
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
}

std::string_view TListView::CellText(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || static_cast<std::size_t>(column) >= stride_)
        return {};
    const Cell& cell =
        cells_[static_cast<std::size_t>(row) * stride_ + static_cast<std::size_t>(column)];
    return std::string_view(texts_).substr(cell.offset, cell.length);
}

void TListView::SetCell(int row, int column, std::string_view text) {
    const auto c = static_cast<std::size_t>(column);
    if (c >= stride_) {
        // Columns added after rows: every row gets room for them.
        std::vector<Cell> wider(static_cast<std::size_t>(rows_) * (c + 1));
        for (std::size_t r = 0; r < static_cast<std::size_t>(rows_); ++r)
            for (std::size_t k = 0; k < stride_; ++k)
                wider[r * (c + 1) + k] = cells_[r * stride_ + k];
        cells_.swap(wider);
        stride_ = c + 1;
    }
    Cell& cell = cells_[static_cast<std::size_t>(row) * stride_ + c];
    cell.offset = texts_.size();
    cell.length = text.size();
    texts_.append(text);
}

int TListView::AddItem(std::string_view caption) {
    const int row = rows_;
    if (row == std::numeric_limits<int>::max())
        throw std::runtime_error("cannot add a row to the list");
    cells_.resize(cells_.size() + stride_);
    ++rows_;
    SetCell(row, 0, caption);
    if (updating_ == 0 &&
        !SendMessageA(Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(rows_), LVSICF_NOSCROLL)) {
        --rows_;
        cells_.resize(cells_.size() - stride_);
        throw std::runtime_error("cannot add a row to the list");
    }
    return row;
}

void TListView::SetSubItem(int row, int column, std::string_view text) {
    // As the window would: a row or column it does not have takes nothing.
    if (row < 0 || row >= rows_ || column < 0 || column >= std::max(1, columns_)) return;
    SetCell(row, column, text);
    if (updating_ == 0) SendMessageA(Handle(), LVM_REDRAWITEMS, static_cast<WPARAM>(row), row);
}

void TListView::AnswerText(LVITEMA& item) const {
    if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr ||
        item.pszText == LPSTR_TEXTCALLBACKA || item.cchTextMax <= 0)
        return;
    const std::string_view text = CellText(item.iItem, item.iSubItem);
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(item.cchTextMax) - 1);
    if (n > 0) std::memcpy(item.pszText, text.data(), n);
    item.pszText[n] = '\0';
}

std::string TListView::ItemText(int row, int column) const {
    std::string buffer(256, '\0');
    for (;;) {
        LVITEMA item{};
        item.iSubItem = column;
        item.pszText = buffer.data();
        item.cchTextMax = static_cast<int>(buffer.size());
        auto copied = static_cast<std::size_t>(
            SendMessageA(Handle(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item)));
        if (copied + 1 < buffer.size()) {
            buffer.resize(copied);
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
}

void TListView::ClearItems() {
    texts_.clear();
    cells_.clear();
    rows_ = 0;
    SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
}

int TListView::ItemCount() const {
    return static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0));
}

int TListView::Selected() const {
    return static_cast<int>(
        SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

LRESULT TListView::ParentNotify(NMHDR* header) {
    // The rows carry nothing of ours to let go of, so emptying the list needs no word a row.
    if (header->code == static_cast<UINT>(LVN_DELETEALLITEMS)) return TRUE;
    if (header->code == static_cast<UINT>(LVN_GETDISPINFOA)) {
        AnswerText(reinterpret_cast<NMLVDISPINFOA*>(header)->item);
        return 0;
    }
    if (header->code != static_cast<UINT>(NM_CLICK)) return 0;
    TNotifyEvent handler = OnClick;
    if (handler) handler(this);
    return 0;
}

}  // namespace ui
