#include "viewer/Main.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/win32.h"
#include "ui/SysUtils.h"

namespace viewer {

namespace {

// Ends a list update however the filling ends.
class ListUpdate {
  public:
    ListUpdate(ui::TListView& list, int expectedRows) : list_(list) {
        list_.BeginUpdate(expectedRows);
    }
    ~ListUpdate() { list_.EndUpdate(); }
    ListUpdate(const ListUpdate&) = delete;
    ListUpdate& operator=(const ListUpdate&) = delete;

  private:
    ui::TListView& list_;
};

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

void AppendFeedListLine(std::string& out, int32_t number, std::string_view title,
                        std::string_view date) {
    // As "%.4d" writes it, without the cost of a formatted print on every line of a long list.
    char digits[16];
    const std::to_chars_result end = std::to_chars(std::begin(digits), std::end(digits), number);
    std::string_view text(digits, static_cast<size_t>(end.ptr - digits));
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const size_t zeros = text.size() < 4 ? 4 - text.size() : 0;
    // A long title is not cut; a short one is padded so that the dates line up.
    const size_t padding = title.size() < 40 ? 40 - title.size() : 0;
    const size_t length = (negative ? 1 : 0) + zeros + text.size() + 1 + title.size() + padding +
                          (date.empty() ? 0 : 1 + date.size());
    // One growth and plain copies: this runs once for every item of a feed.
    const size_t at = out.size();
    out.resize(at + length, '0');
    char* p = out.data() + at;
    if (negative) *p++ = '-';
    p += zeros;  // the zeros are there already
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = ' ';
    if (!title.empty()) std::memcpy(p, title.data(), title.size());
    p += title.size();
    std::memset(p, ' ', padding);
    p += padding;
    if (!date.empty()) {
        *p++ = '|';
        std::memcpy(p, date.data(), date.size());
    }
}

std::string FeedListLine(int32_t number, const std::string& title, const std::string& date) {
    std::string line;
    AppendFeedListLine(line, number, title, date);
    return line;
}

TFormMain::TFormMain(ui::TComponent* AOwner, PublishFn publish)
    : ui::TForm(AOwner, 517, 328), publish_(std::move(publish)) {
    SetName("FormMain");

    labfeed = Place(new ui::TLabel(this), "labfeed", 230, 174, 35, 13);
    labfeed->SetCaption("labfeed");
    labfeed->Hide();
    recname = Place(new ui::TLabel(this), "recname", 240, 184, 3, 13);
    recname->Hide();
    Memo1 = Place(new ui::TMemo(this), "Memo1", 124, 200, 689, 89);
    Memo1->SetTabOrder(3);

    lvwItems = Place(new ui::TListView(this), "lvwItems", 0, 29, 517, 299);
    lvwItems->SetAlign(ui::alClient);
    lvwItems->SetTabOrder(0);
    lvwItems->SetColumns({{"Title", 500}, {"Date", 200}});
    lvwItems->OnClick = [this](ui::TObject* Sender) { lvwItemsClick(Sender); };

    Panel1 = Place(new ui::TPanel(this, ui::clWhite), "Panel1", 0, 0, 517, 29);
    Panel1->SetAlign(ui::alTop);
    Panel1->SetTabOrder(2);

    labURL = Place(new ui::TLabel(Panel1), "labURL", 5, 7, 52, 13);
    labURL->SetCaption("Feed URL:");
    labnum = Place(new ui::TLabel(Panel1), "labnum", 226, 6, 6, 13);
    labnum->SetCaption("0");
    labnum->Hide();
    Button1 = Place(new ui::TButton(Panel1), "Button1", 478, 5, 76, 21);
    Button1->SetAnchors(ui::akTop | ui::akRight);
    Button1->SetCaption("Get Feed");
    Button1->SetTabOrder(2);
    Button1->OnClick = [this](ui::TObject* Sender) { Button1Click(Sender); };
    Button1->Hide();
    txtURL = Place(new ui::TEdit(Panel1), "txtURL", 80, 3, 352, 21);
    txtURL->SetAnchors(ui::akLeft | ui::akTop | ui::akRight);
    txtURL->SetTabOrder(0);
    bRefresh = Place(new ui::TButton(Panel1), "bRefresh", 436, 3, 76, 21);
    bRefresh->SetAnchors(ui::akTop | ui::akRight);
    bRefresh->SetCaption("Get Feed");
    bRefresh->SetTabOrder(1);
    bRefresh->OnClick = [this](ui::TObject* Sender) { bRefreshClick(Sender); };
    Button2 = Place(new ui::TButton(Panel1), "Button2", 475, -3, 76, 21);
    Button2->SetAnchors(ui::akTop | ui::akRight);
    Button2->SetCaption("Get Feed");
    Button2->SetTabOrder(3);
    Button2->OnClick = [this](ui::TObject* Sender) { Button2Click(Sender); };
    Button2->Hide();

    RSS1 = new component::TkvlRSS(this);
    RSS1->SetName("RSS1");
    RSS1->SetFirewallPort(80);
    // The host works in the system's ANSI code page; feeds arrive in UTF-8 and others.
    try {
        RSS1->Config("TextCodePage=" + std::to_string(GetACP()));
    } catch (...) {
        // Without an engine instance there are no texts to convert.
    }
}

TFormMain::~TFormMain() = default;

void TFormMain::Release() {
    if (busy_ > 0) {
        released_ = true;
        Hide();
        return;
    }
    delete this;
}

TFormMain::BusyScope::~BusyScope() {
    if (--form_.busy_ == 0 && form_.released_) delete &form_;
}

void TFormMain::Publish(const char* suffix, const char* value) {
    if (!publish_) return;
    std::string name = "[";
    name += recname->Caption();
    name += suffix;
    publish_(name, *value ? value : nullptr);
}

void TFormMain::EmptyFeedVariables() {
    // The failure path of a handler: nothing may leave it.
    try {
        for (const char* suffix :
             {kChannelTitle, kChannelDescription, kChannelLanguage, kChannelRawData, kFeedList,
              kItemTitle, kItemDate, kItemDescription})
            PublishEmpty(suffix);
    } catch (...) {
    }
}

void TFormMain::bRefreshClick(ui::TObject*) {
    BusyScope busy(*this);
    try {
        const std::string address = txtURL->Text();
        if (address.empty()) return;
        Memo1->Clear();
        EmptyFeedVariables();
        Retrieve(address);
    } catch (...) {
        // A click handler returns to the window procedure; nothing may escape into it.
    }
}

void TFormMain::Button1Click(ui::TObject*) {
    BusyScope busy(*this);
    try {
        const std::string address = labfeed->Caption();
        if (address.empty()) return;
        Memo1->Clear();
        Retrieve(address);
    } catch (...) {
    }
}

void TFormMain::Retrieve(const std::string& address) {
    try {
        lvwItems->ClearItems();
        {
            ui::TScreen::HourGlass hourglass;
            RSS1->FetchFeed(address);
        }
        // Let go of while the fetch ran: what it brought belongs to no one now, and its
        // variables may already be a new viewer's.
        if (released_) return;
        // The list is filled before the channel's variables are written, in the same order
        // as ever: the host copies the whole document into its variable, and that copy would
        // push the item records the fetch has just built out of the cache before they are read.
        const int32_t count = RSS1->ItemCount();
        {
            ListUpdate update(*lvwItems, count);
            // The engine's own texts, read where they lie: the list and the store copy them.
            std::string_view title, date;
            for (int32_t n = 1; n <= count; ++n) {
                // Numbers within the count just read, with nothing between that could change
                // the feed: no index check is needed.
                RSS1->ReadListedItem(n, title, date);
                const int row = lvwItems->AddItem(title);
                if (!date.empty()) lvwItems->SetSubItem(row, 1, date);
                Memo1->AppendLine(
                    [&](std::string& text) { AppendFeedListLine(text, n, title, date); });
            }
        }
        Publish(kChannelTitle, RSS1->ChannelTitle());
        Publish(kChannelDescription, RSS1->ChannelDescription());
        Publish(kChannelLanguage, RSS1->ChannelLanguage());
        // The host keeps its own copy of the document; this side makes none.
        Publish(kChannelRawData, RSS1->FeedDocumentText());
        Publish(kFeedList, Memo1->Text());
    } catch (...) {
        if (released_) return;
        EmptyFeedVariables();
    }
}

void TFormMain::Button2Click(ui::TObject*) {
    BusyScope busy(*this);
    try {
        const std::string text = labnum->Caption();
        if (text.empty() || text == "0") return;
        const std::optional<int32_t> number = ui::StrToInt32(text);
        if (!number) throw std::invalid_argument("'" + text + "' is not a valid integer value");
        PublishItem(*number);
    } catch (...) {
        EmptyFeedVariables();
    }
}

void TFormMain::lvwItemsClick(ui::TObject*) {
    BusyScope busy(*this);
    try {
        const int row = lvwItems->Selected();
        if (row < 0) throw std::out_of_range("no row is selected");
        PublishItem(row + 1);
    } catch (...) {
        EmptyFeedVariables();
    }
}

void TFormMain::PublishItem(int32_t number) {
    Publish(kFeed, RSS1->ChannelLink());
    Publish(kLink, RSS1->ItemLinkAt(number));
    Publish(kItemDescription, RSS1->ItemDescriptionAt(number));
    Publish(kItemTitle, RSS1->ItemTitleAt(number));
    Publish(kItemDate, RSS1->ItemPubDateAt(number));
}

}  // namespace viewer
