// The viewer form as windows: its layout, how it follows its parent, and what its handlers
// publish and show while and after they fetch.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "component/engine_module.h"
#include "platform/win32.h"
#include "ui/SysUtils.h"
#include "viewer/NeoRSS.h"

namespace {

using scripted::HttpReply;
using scripted::Replies;
using scripted::ScriptedServer;

// WM_SETCURSOR's hit-test code for the client area (HTCLIENT).
constexpr LPARAM kHitClient = 1;

// Runs once per message the fetch pumps to the test's parent window.
std::function<void()> duringPump;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP && duringPump) {
        std::function<void()> work = std::move(duringPump);
        duringPump = nullptr;
        work();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeParent(int width, int height) {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ViewerTestRectangle";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "ViewerTestRectangle", "", WS_POPUP | WS_VISIBLE, 10, 10, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// A window's place within its parent's client area.
RECT PlaceOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

struct Box {
    int left, top, width, height;
    bool operator==(const Box&) const = default;
};

Box BoxOf(HWND window) {
    RECT r = PlaceOf(window);
    return Box{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void PrintTo(const Box& b, std::ostream* os) {
    *os << b.left << "," << b.top << " " << b.width << "x" << b.height;
}

std::string Feed(const std::string& items) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Chan</title>"
           "<link>http://127.0.0.1/chan</link><description>About</description>"
           "<language>en</language>" +
           items + "</channel></rss>";
}

std::string Item(const std::string& title, const std::string& date, const std::string& link) {
    std::string item = "<item><title>" + title + "</title><link>" + link + "</link>";
    item += "<description>about " + title + "</description>";
    if (!date.empty()) item += "<pubDate>" + date + "</pubDate>";
    return item + "</item>";
}

class ViewerForm : public ::testing::Test {
  protected:
    void SetUp() override {
        parent_ = MakeParent(517, 328);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        duringPump = nullptr;
        if (form_) form_->Release();
        DestroyWindow(parent_);
    }

    viewer::TNeoRSS& Embed(const std::string& name = "Rect1", const std::string& address = "") {
        form_ = viewer::TNeoRSS::Embed(
            parent_, name, address, [this](const std::string& variable, const char* value) {
                writes_.push_back(variable + "=" + (value ? value : "<null>"));
                vars_[variable] = value ? value : "";
            });
        return *form_;
    }
    void Resize(int width, int height, LPARAM notification) {
        SetWindowPos(parent_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        SendMessageA(form_->Handle(), viewer::kResizeMessage, 0, notification);
    }

    HWND parent_ = nullptr;
    viewer::TNeoRSS* form_ = nullptr;
    std::vector<std::string> writes_;
    std::map<std::string, std::string> vars_;
};

TEST_F(ViewerForm, EmbeddedAsDesignedAndFittedToItsParent) {
    viewer::TNeoRSS& v = Embed("Rect1", "http://127.0.0.1:9/first.xml");
    EXPECT_EQ(GetParent(v.Handle()), parent_);
    EXPECT_TRUE(GetWindowLongA(v.Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_FALSE(GetWindowLongA(v.Handle(), GWL_STYLE) & (WS_CAPTION | WS_BORDER));
    EXPECT_TRUE(IsWindowVisible(v.Handle()));
    EXPECT_EQ(BoxOf(v.Handle()), (Box{0, 0, 517, 328}));
    EXPECT_EQ(GetWindow(parent_, GW_CHILD), v.Handle()) << "on top of its siblings";
    EXPECT_EQ(v.ObjectName(), "Rect1");

    struct Control {
        const char* name;
        ui::TWinControl* control;
        const char* windowClass;
        HWND parent;
        Box box;
        std::string caption;
        bool visible;
    };
    const HWND panel = v.Panel1->Handle();
    const Control controls[] = {
        {"labfeed", v.labfeed, "Static", v.Handle(), {230, 174, 35, 13}, "labfeed", false},
        {"recname", v.recname, "Static", v.Handle(), {240, 184, 3, 13}, "Rect1", false},
        {"lvwItems", v.lvwItems, "SysListView32", v.Handle(), {0, 29, 517, 299}, "", true},
        {"Panel1", v.Panel1, "QuorvWhitePanel", v.Handle(), {0, 0, 517, 29}, "", true},
        {"labURL", v.labURL, "Static", panel, {5, 7, 52, 13}, "Feed URL:", true},
        {"labnum", v.labnum, "Static", panel, {226, 6, 6, 13}, "0", false},
        {"Button1", v.Button1, "Button", panel, {478, 5, 76, 21}, "Get Feed", false},
        {"txtURL", v.txtURL, "Edit", panel, {80, 3, 352, 21}, "http://127.0.0.1:9/first.xml", true},
        {"bRefresh", v.bRefresh, "Button", panel, {436, 3, 76, 21}, "Get Feed", true},
        {"Button2", v.Button2, "Button", panel, {475, -3, 76, 21}, "Get Feed", false},
    };
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(v.labURL->Handle(), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTA logFont{};
    ASSERT_NE(GetObjectA(font, sizeof logFont, &logFont), 0);
    EXPECT_EQ(logFont.lfHeight, -11);
    EXPECT_STREQ(logFont.lfFaceName, "MS Sans Serif");
    for (const Control& c : controls) {
        const HWND w = c.control->Handle();
        EXPECT_EQ(c.control->Name(), c.name);
        EXPECT_EQ(ClassOf(w), c.windowClass) << c.name;
        EXPECT_EQ(GetParent(w), c.parent) << c.name;
        EXPECT_EQ(BoxOf(w), c.box) << c.name;
        EXPECT_EQ(TextOf(w), c.caption) << c.name;
        EXPECT_EQ(IsWindowVisible(w) != FALSE, c.visible) << c.name;
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)), font) << c.name;
    }
    EXPECT_EQ(v.Memo1->Text(), "");
    EXPECT_FALSE(v.Memo1->Visible());
    EXPECT_EQ(v.RSS1->FirewallPort(), 80);

    // The list: report view, whole rows, "Title" 500 and "Date" 200, headers shown.
    const HWND list = v.lvwItems->Handle();
    EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & LVS_REPORT);
    EXPECT_FALSE(GetWindowLongA(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
    EXPECT_TRUE(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT);
    EXPECT_EQ(v.lvwItems->ColumnCount(), 2);
    EXPECT_EQ(v.lvwItems->ColumnCaption(0), "Title");
    EXPECT_EQ(v.lvwItems->ColumnCaption(1), "Date");
    EXPECT_EQ(v.lvwItems->ColumnWidth(0), 500);
    EXPECT_EQ(v.lvwItems->ColumnWidth(1), 200);

    // The tab order of the visible controls follows their windows' order.
    EXPECT_EQ(GetWindow(v.txtURL->Handle(), GW_HWNDNEXT), v.bRefresh->Handle());

    // Backgrounds: the form the button face, the panel (and its labels) white.
    EXPECT_EQ(ClassOf(v.Handle()), "QuorvForm");
    WNDCLASSA formClass{};
    ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "QuorvForm", &formClass));
    EXPECT_EQ(formClass.hbrBackground, GetSysColorBrush(COLOR_BTNFACE));
    const LRESULT labelBrush =
        SendMessageA(panel, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(v.labURL->Handle()));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(labelBrush), GetStockObject(WHITE_BRUSH));
}

TEST_F(ViewerForm, FollowsTheResizeNotificationWithFourOnly) {
    viewer::TNeoRSS& v = Embed();
    Resize(400, 200, 3);
    EXPECT_EQ(BoxOf(v.Handle()), (Box{0, 0, 517, 328})) << "3 moves nothing";

    Resize(400, 200, viewer::kResizeFit);
    EXPECT_EQ(BoxOf(v.Handle()), (Box{0, 0, 400, 200}));
    EXPECT_EQ(BoxOf(v.Panel1->Handle()), (Box{0, 0, 400, 29}));
    EXPECT_EQ(BoxOf(v.lvwItems->Handle()), (Box{0, 29, 400, 171}));
    // The address edit gives and takes width; the buttons keep their distance to the right.
    EXPECT_EQ(BoxOf(v.txtURL->Handle()), (Box{80, 3, 235, 21}));
    EXPECT_EQ(BoxOf(v.bRefresh->Handle()), (Box{319, 3, 76, 21}));
    EXPECT_EQ(BoxOf(v.Button1->Handle()), (Box{361, 5, 76, 21}));
    EXPECT_EQ(BoxOf(v.labURL->Handle()), (Box{5, 7, 52, 13}));

    Resize(900, 600, viewer::kResizeFit);
    EXPECT_EQ(BoxOf(v.lvwItems->Handle()), (Box{0, 29, 900, 571}));
    EXPECT_EQ(BoxOf(v.txtURL->Handle()), (Box{80, 3, 735, 21}));
    EXPECT_EQ(BoxOf(v.bRefresh->Handle()), (Box{819, 3, 76, 21}));

    // Narrower than the edit's margins: the edit has no width left, never a negative one.
    Resize(100, 50, viewer::kResizeFit);
    EXPECT_EQ(BoxOf(v.txtURL->Handle()).width, 0);

    Resize(0, 0, viewer::kResizeFit);
    EXPECT_EQ(BoxOf(v.Handle()), (Box{0, 0, 0, 0})) << "an empty parent: nothing to cover";
}

TEST_F(ViewerForm, WithThePanelHiddenTheListTakesTheWholeViewer) {
    viewer::TNeoRSS& v = Embed();
    v.Panel1->Hide();
    EXPECT_FALSE(IsWindowVisible(v.Panel1->Handle()));
    EXPECT_EQ(BoxOf(v.lvwItems->Handle()), (Box{0, 0, 517, 328}));
    Resize(300, 100, viewer::kResizeFit);
    EXPECT_EQ(BoxOf(v.lvwItems->Handle()), (Box{0, 0, 300, 100}));
    v.Panel1->Show();
    EXPECT_EQ(BoxOf(v.lvwItems->Handle()), (Box{0, 29, 300, 71}));
}

TEST_F(ViewerForm, ColumnHeadersAndCaptionsChangeOnTheirWindows) {
    viewer::TNeoRSS& v = Embed();
    v.lvwItems->SetShowColumnHeaders(false);
    EXPECT_TRUE(GetWindowLongA(v.lvwItems->Handle(), GWL_STYLE) & LVS_NOCOLUMNHEADER);
    EXPECT_FALSE(v.lvwItems->ShowColumnHeaders());
    v.lvwItems->SetShowColumnHeaders(true);
    EXPECT_TRUE(v.lvwItems->ShowColumnHeaders());
    v.lvwItems->SetColumnCaption(1, "When");
    EXPECT_EQ(v.lvwItems->ColumnCaption(1), "When");
    EXPECT_THROW(v.lvwItems->SetColumnCaption(2, "none"), std::exception);
    EXPECT_THROW(v.lvwItems->SetColumnWidth(2, 10), std::exception);
    v.labURL->SetCaption("Address:");
    EXPECT_EQ(TextOf(v.labURL->Handle()), "Address:");
}

TEST_F(ViewerForm, TheButtonPathFetchesWhatIsTypedAndShowsTheHourglassMeanwhile) {
    ScriptedServer server(Replies({HttpReply(Feed(Item("A", "d1", "http://127.0.0.1/a") +
                                                  Item("B", "", "http://127.0.0.1/b") +
                                                  Item("C", "d3", "http://127.0.0.1/c")))},
                                  200),
                          scripted::kRefuseMore);
    viewer::TNeoRSS& v = Embed("Rect1", server.Url("/feed.xml"));
    std::optional<HCURSOR> during;
    std::optional<LRESULT> setCursorAnswer;
    duringPump = [&] {
        // The mouse moving over the viewer does not take the hourglass away.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        setCursorAnswer = SendMessageA(v.Handle(), WM_SETCURSOR,
                                       reinterpret_cast<WPARAM>(v.Handle()), kHitClient);
        during = GetCursor();
    };
    PostMessageA(parent_, WM_APP, 0, 0);
    SendMessageA(v.bRefresh->Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(during.has_value()) << "the fetch pumped no message";
    EXPECT_EQ(*during, LoadCursorA(nullptr, IDC_WAIT));
    EXPECT_EQ(setCursorAnswer, TRUE);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));

    // Everything emptied first, then the channel, then the list.
    ASSERT_EQ(writes_.size(), 13u);
    EXPECT_EQ(writes_[0], "[Rect1.QuorvChannelTitle]=<null>");
    EXPECT_EQ(writes_[7], "[Rect1.QuorvItemDescription]=<null>");
    EXPECT_EQ(writes_[8], "[Rect1.QuorvChannelTitle]=Chan");
    EXPECT_EQ(writes_[9], "[Rect1.QuorvChannelDescription]=About");
    EXPECT_EQ(writes_[10], "[Rect1.QuorvChannelLanguage]=en");
    EXPECT_EQ(writes_[11].rfind("[Rect1.QuorvChannelRawData]=<?xml", 0), 0u);
    const std::string pad(39, ' ');
    EXPECT_EQ(writes_[12], "[Rect1.QuorvFeedList]=0001 A" + pad + "|d1\r\n0002 B" + pad +
                               "\r\n0003 C" + pad + "|d3\r\n");
    EXPECT_EQ(v.lvwItems->ItemCount(), 3);
    EXPECT_EQ(v.lvwItems->ItemText(1, 0), "B");
    EXPECT_EQ(v.lvwItems->ItemText(1, 1), "");
    EXPECT_EQ(v.lvwItems->ItemText(2, 1), "d3");

    // A click on the third row publishes the third item.
    writes_.clear();
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(
        SendMessageA(v.lvwItems->Handle(), LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row)));
    const LPARAM at = MAKELPARAM(row.left + 5, (row.top + row.bottom) / 2);
    SendMessageA(v.lvwItems->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(v.lvwItems->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(writes_, (std::vector<std::string>{
                           "[Rect1.QuorvFeed]=http://127.0.0.1/chan",
                           "[Rect1.QuorvLink]=http://127.0.0.1/c",
                           "[Rect1.QuorvItemDescription]=about C",
                           "[Rect1.QuorvItemTitle]=C",
                           "[Rect1.QuorvItemDate]=d3",
                       }));

    // An empty address: nothing at all.
    writes_.clear();
    v.txtURL->SetText("");
    SendMessageA(v.bRefresh->Handle(), BM_CLICK, 0, 0);
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(v.lvwItems->ItemCount(), 3);
}

TEST_F(ViewerForm, AClickOffTheRowsEmptiesTheVariables) {
    viewer::TNeoRSS& v = Embed();
    SendMessageA(v.lvwItems->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 200));
    SendMessageA(v.lvwItems->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 200));
    ASSERT_EQ(writes_.size(), 8u);
    EXPECT_EQ(writes_.front(), "[Rect1.QuorvChannelTitle]=<null>");
    EXPECT_EQ(writes_.back(), "[Rect1.QuorvItemDescription]=<null>");
}

// Released while its own fetch runs (the host deleting it from inside the pump), the form
// stays until the fetch has returned, then goes without publishing what it fetched.
TEST_F(ViewerForm, ReleasedDuringItsFetchItGoesWhenTheFetchReturns) {
    ScriptedServer server(Replies({HttpReply(Feed(Item("A", "d1", "http://127.0.0.1/a")))}, 200),
                          scripted::kRefuseMore);
    viewer::TNeoRSS& v = Embed("Rect1", server.Url("/feed.xml"));
    HWND window = v.Handle();
    bool aliveInside = false;
    duringPump = [&] {
        form_->Release();
        form_ = nullptr;
        aliveInside = IsWindow(window) && !IsWindowVisible(window);
    };
    PostMessageA(parent_, WM_APP, 0, 0);
    v.labfeed->SetCaption(server.Url("/feed.xml"));
    v.Button1Click(&v);
    EXPECT_TRUE(aliveInside) << "hidden, not destroyed, while the fetch ran";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(server.Received().size(), 1u);
}

TEST_F(ViewerForm, AFailedFetchEmptiesTheVariablesAndRestoresThePointer) {
    ScriptedServer server(Replies({HttpReply("not a feed at all")}), scripted::kRefuseMore);
    viewer::TNeoRSS& v = Embed();
    v.labfeed->SetCaption(server.Url("/feed.xml"));
    v.Button1Click(&v);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_ARROW));
    ASSERT_EQ(writes_.size(), 8u);
    for (const std::string& w : writes_) EXPECT_NE(w.find("=<null>"), std::string::npos) << w;
    EXPECT_EQ(v.lvwItems->ItemCount(), 0);
    EXPECT_EQ(v.Memo1->Text(), "");
}

// A feed longer than a 16-bit item number reaches: every item is listed as itself.
TEST_F(ViewerForm, AHundredThousandItemsAreAllListed) {
    const int count = 100000;
    std::string items;
    items.reserve(static_cast<std::size_t>(count) * 64);
    for (int i = 1; i <= count; ++i)
        items += "<item><title>t" + std::to_string(i) + "</title><link>l" + std::to_string(i) +
                 "</link></item>";
    ScriptedServer server(Replies({HttpReply(Feed(items))}), scripted::kRefuseMore);
    viewer::TNeoRSS& v = Embed();
    v.labfeed->SetCaption(server.Url("/feed.xml"));
    v.Button1Click(&v);
    ASSERT_EQ(v.lvwItems->ItemCount(), count);
    EXPECT_EQ(v.lvwItems->ItemText(count - 1, 0), "t100000");
    EXPECT_EQ(v.lvwItems->ItemText(65536, 0), "t65537");
    const std::string& list = v.Memo1->Text();
    const std::string last = "100000 t100000" + std::string(33, ' ') + "\r\n";
    ASSERT_GE(list.size(), last.size());
    EXPECT_EQ(list.substr(list.size() - last.size()), last);
    EXPECT_EQ(vars_["[Rect1.QuorvFeedList]"], list);

    // Item 65537 is itself, not item 1.
    v.labnum->SetCaption("65537");
    v.Button2Click(&v);
    EXPECT_EQ(vars_["[Rect1.QuorvLink]"], "l65537");
    EXPECT_EQ(vars_["[Rect1.QuorvItemTitle]"], "t65537");
}

// Without the feed engine there is no viewer, and nothing of one is left in the rectangle.
TEST_F(ViewerForm, WithoutTheEngineNoViewerIsBuilt) {
    component::UnloadEngineModule();
    EXPECT_THROW(Embed(), component::EkvlRSS);
    EXPECT_EQ(form_, nullptr);
    EXPECT_EQ(GetWindow(parent_, GW_CHILD), nullptr);
    ASSERT_TRUE(component::LoadEngineModule(ui::OwnModule()));
    EXPECT_NE(Embed().RSS1, nullptr);
}

TEST_F(ViewerForm, AParentThatIsNoWindowIsRefused) {
    EXPECT_THROW(viewer::TNeoRSS::Embed(reinterpret_cast<HWND>(static_cast<intptr_t>(4242)), "R",
                                        "", nullptr),
                 std::exception);
}

}  // namespace
