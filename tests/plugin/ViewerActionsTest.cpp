// The registry and the nine operations, with a fake host and a fake viewer in place of the
// real ones.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/ViewerActions.h"

namespace {

using plugin::ViewerActions;
using plugin::ViewerRegistry;

struct FakeHost : plugin::HostServices {
    std::map<std::string, std::string> vars;
    std::vector<std::string> log;  // every write, "name=value" or "name=<null>"
    bool access = true;
    std::string handle = "77";

    void SetVariable(const std::string& name, const char* value) override {
        log.push_back(name + "=" + (value ? value : "<null>"));
        vars[name] = value ? value : "";
    }
    bool HasObjectAccess() override { return access; }
    std::string WindowHandleText(const std::string&) override { return handle; }
    std::string Error() { return vars["[QuorvError]"]; }
};

// Records what was asked of it; `failWith` makes the next call throw.
struct FakeViewer : plugin::Viewer {
    std::string name;
    HWND parent;
    std::vector<std::string>* events;
    std::function<void()> duringGetFeed;
    bool fail = false;

    FakeViewer(std::string n, HWND p, std::vector<std::string>* e)
        : name(std::move(n)), parent(p), events(e) {}
    ~FakeViewer() override { events->push_back("destroy " + name); }
    void Note(const std::string& what) {
        if (fail) throw std::runtime_error("viewer failure");
        events->push_back(what + " " + name);
    }
    void Close() override { Note("close"); }
    void ShowAddressPanel(bool show) override { Note(std::string("panel ") + (show ? "1" : "0")); }
    void ShowColumnHeaders(bool show) override {
        Note(std::string("headers ") + (show ? "1" : "0"));
    }
    void SetColumnWidths(int32_t t, int32_t d) override {
        Note("widths " + std::to_string(t) + "," + std::to_string(d));
    }
    void SetAddressPanelCaptions(const std::string& l, const std::string& b) override {
        Note("captions " + l + "," + b);
    }
    void SetColumnHeadings(const std::string& t, const std::string& d) override {
        Note("headings " + t + "," + d);
    }
    void GetFeed(const std::string& address) override {
        Note("get " + address);
        if (duringGetFeed) duringGetFeed();
        events->push_back("get done " + name);
    }
    void ReadFeedProperties(const std::string& item) override { Note("read " + item); }
};

class Actions : public ::testing::Test {
  protected:
    Actions()
        : actions(host, registry,
                  [this](plugin::HostServices&, HWND parent, const std::string& name,
                         const std::string& address) -> std::shared_ptr<plugin::Viewer> {
                      if (factoryFails) throw std::runtime_error("no engine");
                      events.push_back("create " + name + " " + address);
                      auto v = std::make_shared<FakeViewer>(name, parent, &events);
                      last = v;
                      return v;
                  }) {}

    std::vector<std::string> events;  // outlives the viewers that write to it
    FakeHost host;
    ViewerRegistry registry;
    std::shared_ptr<FakeViewer> last;
    bool factoryFails = false;
    ViewerActions actions;
};

TEST_F(Actions, CreateRegistersAViewerForTheHandleTheHostGave) {
    EXPECT_TRUE(actions.Create("Rect1", "http://127.0.0.1/a.xml"));
    // The create runs the delete operation first, which empties the variable once more.
    EXPECT_EQ(host.log, (std::vector<std::string>{"[QuorvError]=<null>", "[QuorvError]=<null>",
                                                  "[QuorvError]=Quorverr-000"}));
    ASSERT_EQ(registry.Size(), 1u);
    EXPECT_EQ(registry.At(0).objectName, "Rect1");
    EXPECT_EQ(last->parent, reinterpret_cast<HWND>(intptr_t{77}));
    EXPECT_EQ(events, (std::vector<std::string>{"create Rect1 http://127.0.0.1/a.xml"}));
}

TEST_F(Actions, CreateFailuresLeaveNoViewer) {
    struct Case {
        bool access;
        std::string handle;
        bool factoryFails;
        std::string code;
    };
    const Case cases[] = {
        {false, "77", false, "Quorverr-014"},         {true, "0", false, "Quorverr-001"},
        {true, "7x", false, "Quorverr-015"},          {true, "", false, "Quorverr-015"},
        {true, "99999999999", false, "Quorverr-015"}, {true, "77", true, "Quorverr-015"},
    };
    for (const Case& c : cases) {
        host.access = c.access;
        host.handle = c.handle;
        factoryFails = c.factoryFails;
        EXPECT_FALSE(actions.Create("Rect1", "")) << c.handle;
        EXPECT_EQ(host.Error(), c.code) << c.handle;
        EXPECT_EQ(registry.Size(), 0u);
    }
}

TEST_F(Actions, NoViewerImplementationMeansTheViewerCannotBeCreated) {
    actions.SetFactory(nullptr);
    EXPECT_FALSE(actions.Create("Rect1", ""));
    EXPECT_EQ(host.Error(), "Quorverr-015");
}

TEST_F(Actions, CreatingAgainUnderAnyCaseReplacesTheOldViewer) {
    ASSERT_TRUE(actions.Create("RECT1", "a"));
    ASSERT_TRUE(actions.Create("Rect2", "b"));
    std::weak_ptr<FakeViewer> old = std::static_pointer_cast<FakeViewer>(registry.At(0).viewer);
    last.reset();
    events.clear();
    ASSERT_TRUE(actions.Create("Rect1", "c"));
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(events, (std::vector<std::string>{"close RECT1", "destroy RECT1", "create Rect1 c"}));
    ASSERT_EQ(registry.Size(), 2u);
    EXPECT_EQ(registry.At(1).objectName, "Rect1");  // spelled as the latest create
    events.clear();
    EXPECT_TRUE(actions.ShowAddressPanel("rect1", "1"));
    EXPECT_EQ(events, (std::vector<std::string>{"panel 1 Rect1"}));
}

TEST_F(Actions, ReplacingFailsAfterTheOldViewerIsGone) {
    ASSERT_TRUE(actions.Create("Rect1", "a"));
    host.handle = "junk";
    EXPECT_FALSE(actions.Create("Rect1", "b"));
    EXPECT_EQ(host.Error(), "Quorverr-015");
    EXPECT_EQ(registry.Size(), 0u);
}

TEST_F(Actions, DeleteWritesACodeOnlyWhenItFindsTheViewer) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    last.reset();
    host.log.clear();
    events.clear();
    EXPECT_TRUE(actions.Delete("rect1"));
    EXPECT_EQ(events, (std::vector<std::string>{"close Rect1", "destroy Rect1"}));
    EXPECT_FALSE(actions.Delete("Rect1"));
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"[QuorvError]=<null>", "[QuorvError]=Quorverr-000",
                                        "[QuorvError]=<null>"}));
}

TEST_F(Actions, DeleteThatFailsWritesNothingAfterTheEmptyValue) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    last->fail = true;
    host.log.clear();
    EXPECT_FALSE(actions.Delete("Rect1"));
    EXPECT_EQ(host.log, (std::vector<std::string>{"[QuorvError]=<null>"}));
}

TEST_F(Actions, ViewerOperationsReachTheViewer) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    events.clear();
    struct Case {
        int32_t number;
        std::vector<std::string> params;
        std::string event;
    };
    const Case cases[] = {
        {3, {"Rect1", "1"}, "panel 1"},
        {3, {"Rect1", "true"}, "panel 0"},
        {3, {"Rect1", " 1"}, "panel 0"},
        {3, {"Rect1", ""}, "panel 0"},
        {4, {"Rect1", "1"}, "headers 1"},
        {4, {"Rect1", "01"}, "headers 0"},
        {5, {"Rect1", "120", "80"}, "widths 120,80"},
        {5, {"Rect1", "", "0"}, "widths 50,50"},
        {5, {"Rect1", "00", "-3"}, "widths 0,-3"},
        {5, {"Rect1", "2147483647", "-2147483648"}, "widths 2147483647,-2147483648"},
        {6, {"Rect1", "Address:", "Go"}, "captions Address:,Go"},
        {7, {"Rect1", "Headline", "When"}, "headings Headline,When"},
        {8, {"Rect1", "http://127.0.0.1/f.xml"}, "get http://127.0.0.1/f.xml"},
        {9, {"Rect1", "3"}, "read 3"},
    };
    for (const Case& c : cases) {
        events.clear();
        EXPECT_TRUE(actions.Run(c.number, c.params)) << c.event;
        EXPECT_EQ(host.Error(), "Quorverr-000") << c.event;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), c.event + " Rect1");
    }
}

TEST_F(Actions, BadWidthsChangeNeitherColumn) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    for (auto [title, date] :
         {std::pair{"abc", "10"}, std::pair{"10", "1.5"}, std::pair{"2147483648", "1"},
          std::pair{" 10", "1"}, std::pair{"-", "1"}}) {
        events.clear();
        EXPECT_FALSE(actions.SetGridColsWidths("Rect1", title, date)) << title << " " << date;
        EXPECT_EQ(host.Error(), "Quorverr-013");
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(Actions, FailuresInTheWorkGiveTheOperationsCode) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    last->fail = true;
    struct Case {
        int32_t number;
        std::vector<std::string> params;
        std::string code;
    };
    const Case cases[] = {
        {3, {"Rect1", "1"}, "Quorverr-013"},      {4, {"Rect1", "1"}, "Quorverr-013"},
        {5, {"Rect1", "1", "2"}, "Quorverr-013"}, {6, {"Rect1", "a", "b"}, "Quorverr-013"},
        {7, {"Rect1", "a", "b"}, "Quorverr-013"}, {8, {"Rect1", "u"}, "Quorverr-017"},
        {9, {"Rect1", "1"}, "Quorverr-018"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(actions.Run(c.number, c.params)) << c.number;
        EXPECT_EQ(host.Error(), c.code) << c.number;
    }
}

TEST_F(Actions, UnknownNameWritesNoViewerForEveryViewerOperation) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    for (int32_t number : {3, 4, 5, 6, 7, 8, 9}) {
        EXPECT_FALSE(actions.Run(number, std::vector<std::string>{"Rect2", "1", "1"}));
        EXPECT_EQ(host.Error(), "Quorverr-001") << number;
    }
}

TEST_F(Actions, AViewerDeletedDuringItsOwnRetrievalDiesWhenItReturns) {
    ASSERT_TRUE(actions.Create("Rect1", ""));
    last->duringGetFeed = [this] {
        // The host runs a script while the fetch pumps messages.
        EXPECT_TRUE(actions.Delete("Rect1"));
        EXPECT_TRUE(actions.Create("Rect1", "again"));
    };
    last.reset();
    events.clear();
    EXPECT_TRUE(actions.GetFeed("Rect1", "u"));
    EXPECT_EQ(events, (std::vector<std::string>{"get u Rect1", "close Rect1", "create Rect1 again",
                                                "get done Rect1", "destroy Rect1"}));
    EXPECT_EQ(registry.Size(), 1u);
}

TEST_F(Actions, TearDownClosesAndDestroysInOrderAndStartsAFreshRegistry) {
    ASSERT_TRUE(actions.Create("A", ""));
    ASSERT_TRUE(actions.Create("B", ""));
    last.reset();
    events.clear();
    registry.TearDown();
    EXPECT_EQ(events, (std::vector<std::string>{"close A", "destroy A", "close B", "destroy B"}));
    EXPECT_EQ(registry.Size(), 0u);
    registry.TearDown();
    EXPECT_TRUE(actions.Create("A", ""));
    EXPECT_EQ(registry.Size(), 1u);
    registry.TearDown();
}

TEST(ObjectNames, OnlyAsciiLettersIgnoreCase) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Rect1", "RECT1", true}, {"rect_1", "RECT_1", true},        {"Rect1", "Rect1 ", false},
        {"Rect", "Rect1", false}, {"\xe9t\xe9", "\xc9T\xc9", false}, {"[a]", "{A}", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin::SameObjectName(c.a, c.b), c.same) << c.a;
}

TEST(ParseInt32, DecimalWithinThirtyTwoBits) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"00", 0},
        {"+7", 7},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1 ", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(plugin::ParseInt32(c.text), c.value) << c.text;
}

}  // namespace
