// A thin form library over real Win32 windows: every visible control is a window of a standard
// class (or of our own form and panel classes), laid out the way the form library it stands in
// for lays out its controls: top-aligned controls first, then the client-aligned one, and
// anchors that keep a control's distances to its parent's edges.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32.h"
#include "ui/TComponent.h"

namespace ui {

using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TAlign { alNone, alTop, alClient };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

class TWinControl;

// A control with a position within its parent, a caption and a visibility. The base keeps the
// state; window-backed controls push it to their window.
class TControl : public TComponent {
  public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Places the control in `AParent`'s client area (the design position is taken as it is).
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    bool Visible() const { return visible_; }
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors Value);

    // The caption of a label or button, the text of an edit.
    virtual std::string Caption() const { return caption_; }
    virtual void SetCaption(const std::string& Value);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int Value) { tabOrder_ = Value; }

    TNotifyEvent OnClick;

  protected:
    // Moves the window (when there is one) to the control's bounds.
    virtual void BoundsChanged() {}
    virtual void VisibleChanged() {}
    virtual void CaptionChanged() {}
    void RememberAnchorDistances();

  private:
    friend class TWinControl;
    // This control as a window-backed one, or null: a look-up per notification cannot afford
    // a dynamic_cast per child.
    virtual TWinControl* WindowControl() { return nullptr; }

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    TAlign align_ = alNone;
    TAnchors anchors_ = akLeft | akTop;
    int tabOrder_ = -1;
    std::string caption_;
    // The distances to the parent's right and bottom edges when the anchors were set.
    int rightDistance_ = 0, bottomDistance_ = 0;
};

// A control that is a window and can hold other controls.
class TWinControl : public TControl {
  public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    HWND Handle() const { return handle_; }
    bool HandleAllocated() const { return handle_ != nullptr; }

    void SetParent(TWinControl* AParent) override;
    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int Index) const { return controls_.at(static_cast<std::size_t>(Index)); }

    int ClientWidth() const;
    int ClientHeight() const;

    std::string Caption() const override;

    // Arranges the children in this control's client area.
    void Realign();

    // The font every control of a form gets (the form's; null before a form gave one).
    HFONT Font() const;

  protected:
    // Creates the window of `className` with `style` inside the parent's window (or, without a
    // parent, as a hidden top-level window). Derived classes call it once, from their
    // constructor, after SetParent.
    void CreateHandle(const char* className, DWORD style, DWORD exStyle = 0);
    void DestroyHandle();

    void BoundsChanged() override;
    void VisibleChanged() override;
    void CaptionChanged() override;

    // A message for a window of our own classes; the default passes it to DefWindowProcA.
    virtual LRESULT WndProc(UINT Msg, WPARAM WParam, LPARAM LParam);
    // A WM_COMMAND or WM_NOTIFY that this control's window sent to its parent, handed back to
    // the control it came from.
    virtual bool ParentCommand(WORD code) {
        (void)code;
        return false;
    }
    // The answer to WM_NOTIFY is the control's: 0 unless a notification asks for another.
    virtual LRESULT ParentNotify(NMHDR* header) {
        (void)header;
        return 0;
    }

    // The background brush for WM_CTLCOLORSTATIC of child labels; null: the system's default.
    virtual HBRUSH LabelBrush(HDC dc) {
        (void)dc;
        return nullptr;
    }

    // The window procedure of the form and panel classes.
    static LRESULT CALLBACK OwnClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Registers one of our classes (once) for the module this code is in.
    static void RegisterOwnClass(const char* className, HBRUSH background);

  private:
    friend class TControl;
    TWinControl* WindowControl() override { return this; }
    TWinControl* ChildByHandle(HWND window) const;
    void Insert(TControl* control);
    void Remove(TControl* control);
    // Forgets the windows of this control and its children: DestroyWindow takes them all.
    void ForgetWindowTree();

    HWND handle_ = nullptr;
    HFONT windowFont_ = nullptr;  // what WM_SETFONT gave a window of our own classes
    std::vector<TControl*> controls_;
};

// The hourglass over the plug-in's windows while something blocks. Nested uses keep it until
// the outermost one ends; the pointer then goes back to the arrow.
class TScreen {
  public:
    static bool Busy() { return busy_ > 0; }
    // For WM_SETCURSOR: sets the hourglass and answers true while busy.
    static bool SetBusyCursor();

    class HourGlass {
      public:
        HourGlass();
        ~HourGlass();
        HourGlass(const HourGlass&) = delete;
        HourGlass& operator=(const HourGlass&) = delete;
    };

  private:
    static int busy_;
};

class TForm : public TWinControl {
  public:
    // A borderless, captionless form with the button-face background and the form font.
    TForm(TComponent* AOwner, int clientWidth, int clientHeight);
    ~TForm() override;

    // Makes the form a child window of a window that is not ours.
    void SetParentWindow(HWND parent);
    HWND ParentWindow() const { return parentWindow_; }

    HFONT FormFont() const { return font_; }

  private:
    HFONT font_ = nullptr;
    HWND parentWindow_ = nullptr;
};

// The colours a panel can have; each is a window class of its own whose background brush the
// system owns, so that no brush outlives or precedes the panels drawn with it.
enum TPanelColor { clBtnFace, clWhite };

class TPanel : public TWinControl {
  public:
    TPanel(TWinControl* AParent, TPanelColor color = clBtnFace);
    TPanelColor Color() const { return color_; }

  protected:
    // Labels on the panel are drawn on its colour.
    HBRUSH LabelBrush(HDC dc) override;

  private:
    TPanelColor color_;
};

class TLabel : public TWinControl {
  public:
    explicit TLabel(TWinControl* AParent);
};

class TEdit : public TWinControl {
  public:
    explicit TEdit(TWinControl* AParent);
    std::string Text() const { return Caption(); }
    void SetText(const std::string& Value) { SetCaption(Value); }
};

class TButton : public TWinControl {
  public:
    explicit TButton(TWinControl* AParent);

  protected:
    bool ParentCommand(WORD code) override;
};

// A multi-line text that is never shown: its lines are kept in one buffer, each followed by CR
// LF, so that a long list of lines costs one allocation growing, not one per line.
class TMemo : public TControl {
  public:
    explicit TMemo(TComponent* AOwner) : TControl(AOwner) { SetVisible(false); }
    void Clear() { text_.clear(); }
    void Append(std::string_view line) {
        text_ += line;
        text_ += "\r\n";
    }
    // A line that `write` appends to the text it is given, without a copy of its own.
    template <class Write>
    void AppendLine(Write&& write) {
        write(text_);
        text_ += "\r\n";
    }
    const std::string& Text() const { return text_; }
    std::string Caption() const override { return text_; }
    void SetCaption(const std::string& Value) override { text_ = Value; }

  private:
    std::string text_;
};

struct TListColumn {
    std::string Caption;
    int Width;
};

class TListView : public TWinControl {
  public:
    explicit TListView(TWinControl* AParent);

    // Report view with whole-row selection; `columns` in order.
    void SetColumns(const std::vector<TListColumn>& columns);
    int ColumnCount() const;
    void SetColumnCaption(int index, const std::string& caption);
    std::string ColumnCaption(int index) const;
    void SetColumnWidth(int index, int width);
    int ColumnWidth(int index) const;

    void SetShowColumnHeaders(bool show);
    bool ShowColumnHeaders() const;

    // Rows: a caption and the texts of the further columns. Between BeginUpdate and EndUpdate
    // the window hears of the new rows once, at the end.
    void BeginUpdate(int expectedRows);
    void EndUpdate();
    int AddItem(std::string_view caption);
    void SetSubItem(int row, int column, std::string_view text);
    // As the window answers it.
    std::string ItemText(int row, int column) const;
    void ClearItems();
    int ItemCount() const;
    // The selected row, -1 with none.
    int Selected() const;

  protected:
    LRESULT ParentNotify(NMHDR* header) override;

  private:
    // The window keeps only the rows' states (LVS_OWNERDATA); their texts are here, all in one
    // buffer, so that a row costs no message and no allocation of its own.
    struct Cell {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    std::string_view CellText(int row, int column) const;
    void SetCell(int row, int column, std::string_view text);
    void AnswerText(LVITEMA& item) const;

    std::string texts_;
    std::vector<Cell> cells_;  // row by row, `stride_` cells a row
    std::size_t stride_ = 1;
    int columns_ = 0;
    int rows_ = 0;
    int updating_ = 0;
};

}  // namespace ui
