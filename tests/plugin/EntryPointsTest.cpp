// Drives the built Quorv.nbp through its exported entry points, with recording callbacks in
// place of the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "plugin/NbAbi.h"
#include "plugin/Quorv.h"

namespace {

const std::string kModule = std::string(QUORV_BIN_DIR) + "/Quorv.nbp";

struct Row {
    int32_t number;
    std::string name;
    std::string hint;
    std::vector<uint8_t> types;
    int32_t count;
    bool operator==(const Row&) const = default;
};

// What the plug-in did to the host during one test.
struct Recorder {
    std::vector<Row> rows;
    std::vector<std::optional<std::string>> errorWrites;  // [QuorvError] only
    std::vector<std::string> otherWrites;
    std::vector<std::pair<int32_t, std::string>> requests;
    bool grantAccess = true;
    std::string handleAnswer = "0";
};
Recorder* rec = nullptr;

void AddAction(NB_ADD_ACTION_PARAMS(number, name, hint, typeList, lastIndex, count)) {
    rec->rows.push_back(
        Row{number, name, hint, std::vector<uint8_t>(typeList, typeList + lastIndex + 1), count});
}

void SetVariable(const char* name, const char* value) {
    if (std::string(name) == "[QuorvError]")
        rec->errorWrites.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    else
        rec->otherWrites.push_back(name);
}

void PutText(nbabi::Slot* slot, const char* text) {
    if (*slot) GlobalFree(*slot);
    *slot = static_cast<char*>(GlobalAlloc(GMEM_FIXED, std::strlen(text) + 1));
    std::strcpy(*slot, text);
}

void InterfaceAccess(int32_t request, nbabi::Slot* slot) {
    rec->requests.emplace_back(request, *slot ? *slot : "<null>");
    if (request == nbabi::kRequestObjectAccess && rec->grantAccess) PutText(slot, "1");
    if (request == nbabi::kRequestWindowHandle) PutText(slot, rec->handleAnswer.c_str());
}

struct Module {
    void* handle = nullptr;
    nbabi::InitPlugInProc init;
    nbabi::RegisterPlugInProc registerPlugIn;
    nbabi::RegisterInterfaceAccessProc registerAccess;
    nbabi::RegisterScriptProcessorProc registerScript;
    nbabi::EditActionProc edit;
    nbabi::ExecActionProc exec;
    nbabi::MessageProc message;

    template <class T>
    void Find(T& target, const char* name) {
        void* p = dlsym(handle, name);
        ASSERT_NE(p, nullptr) << name;
        target = reinterpret_cast<T>(p);
    }
};

class EntryPoints : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        module_ = new Module();
        module_->handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_->handle, nullptr) << dlerror();
        module_->Find(module_->init, "nbInitPlugIn");
        module_->Find(module_->registerPlugIn, "nbRegisterPlugIn");
        module_->Find(module_->registerAccess, "nbRegisterInterfaceAccess");
        module_->Find(module_->registerScript, "nbRegisterScriptProcessor");
        module_->Find(module_->edit, "nbEditAction");
        module_->Find(module_->exec, "nbExecAction");
        module_->Find(module_->message, "nbMessage");
    }
    static void TearDownTestSuite() {
        if (module_->handle) dlclose(module_->handle);
        delete module_;
    }
    void SetUp() override {
        rec = &recorder_;
        m().registerPlugIn(&AddAction, nullptr, nullptr, &SetVariable);
        m().registerAccess(&InterfaceAccess);
        recorder_ = Recorder();
    }
    void TearDown() override { rec = nullptr; }
    Module& m() { return *module_; }

    // Runs an action with the given slot texts (nullopt: a null slot) and frees the slots.
    bool Exec(int32_t number, std::vector<std::optional<std::string>> texts) {
        std::vector<nbabi::Slot> slots(texts.size() + 1, nullptr);
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i]) PutText(&slots[i], texts[i]->c_str());
        bool result = m().exec(number, slots.data());
        for (nbabi::Slot s : slots)
            if (s) GlobalFree(s);
        return result;
    }

    static Module* module_;
    Recorder recorder_;
};
Module* EntryPoints::module_ = nullptr;

TEST(Exports, ExactlyTheSevenEntryPointsAndTheSoname) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("nm -D --defined-only '" + kModule + "' 2>&1").c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    std::array<char, 512> line;
    while (std::fgets(line.data(), line.size(), pipe.get())) {
        std::istringstream fields(line.data());
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"nbInitPlugIn", "nbRegisterPlugIn",
                                     "nbRegisterInterfaceAccess", "nbRegisterScriptProcessor",
                                     "nbEditAction", "nbExecAction", "nbMessage"}));

    std::unique_ptr<FILE, int (*)(FILE*)> dyn(
        popen(("objdump -p '" + kModule + "' 2>&1").c_str(), "r"), pclose);
    ASSERT_TRUE(dyn);
    std::string soname;
    while (std::fgets(line.data(), line.size(), dyn.get())) {
        std::istringstream fields(line.data());
        std::string key, value;
        if (fields >> key >> value && key == "SONAME") soname = value;
    }
    EXPECT_EQ(soname, "Quorv.nbp");
}

TEST_F(EntryPoints, RegistersTheTwelveRowsInCatalogueOrder) {
    m().registerPlugIn(&AddAction, nullptr, nullptr, &SetVariable);
    const std::vector<uint8_t> heading{0}, one{1}, two{1, 1}, three{1, 1, 1};
    const std::vector<Row> expected = {
        {0, "Engine Options", "Basic Functions", heading, 0},
        {1, "QuorvCreate", "Attach a RSS engine to an existing NeoBook Rectangle object.", two, 2},
        {2, "QuorvDelete", "Delete a RSS engine previously attached to a Rectangle object.", one,
         1},
        {0, "Config Options", "Config Functions", heading, 0},
        {3, "QuorvShowAddressPanel", "Show/Hide address panel.", two, 2},
        {6, "QuorvSetAddressPanelCaptions", "Set captions for the Label and the Get button.", three,
         3},
        {4, "QuorvShowGridHeaders", "Show/Hide grid header.", two, 2},
        {5, "QuorvSetGridColsWidths", "Set grid cols widths.", three, 3},
        {7, "QuorvSetGridColsTitles", "Set grid cols titles.", three, 3},
        {0, "Feeds Options", "Feeds Functions", heading, 0},
        {8, "QuorvGetFeed", "Retrieve an RSS feed.", two, 2},
        {9, "QuorvReadFeedProperties", "Get feed properties.", two, 2},
    };
    ASSERT_EQ(rec->rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(rec->rows[i], expected[i]) << "row " << i + 1 << " " << expected[i].name;
    EXPECT_TRUE(rec->errorWrites.empty());
}

TEST_F(EntryPoints, InitFillsNullSlotsAndReplacesHostBlocks) {
    nbabi::Slot name = nullptr, author = nullptr, description = nullptr;
    m().init(12345, &name, &author, &description);
    ASSERT_TRUE(name && author && description);
    EXPECT_STREQ(name, "Quorv");
    EXPECT_STREQ(author, "Quorv");
    EXPECT_STREQ(description, "Quorv vs 1.01");

    // Slots that already hold blocks get them freed and replaced (a leak or a double free
    // shows in the sanitizer build).
    PutText(&name, "old name");
    PutText(&author, "old author");
    PutText(&description, "a longer old description text");
    m().init(0, &name, &author, &description);
    EXPECT_STREQ(name, "Quorv");
    EXPECT_STREQ(author, "Quorv");
    EXPECT_STREQ(description, "Quorv vs 1.01");
    for (nbabi::Slot s : {name, author, description}) GlobalFree(s);
}

TEST_F(EntryPoints, EditTouchesExactlyTheActionsSlots) {
    struct Case {
        int32_t number;
        bool result;
        int touched;
    };
    const Case cases[] = {{0, false, 0}, {1, true, 2}, {2, true, 1},   {3, true, 2},
                          {4, true, 2},  {5, true, 3}, {6, true, 3},   {7, true, 3},
                          {8, true, 2},  {9, true, 2}, {10, false, 0}, {-1, false, 0}};
    for (const Case& c : cases) {
        std::array<nbabi::Slot, 4> slots{};
        EXPECT_EQ(m().edit(c.number, slots.data()), c.result) << "action " << c.number;
        for (int i = 0; i < 4; ++i) {
            if (i < c.touched) {
                ASSERT_NE(slots[i], nullptr) << "action " << c.number << " slot " << i + 1;
                EXPECT_STREQ(slots[i], "");
            } else {
                EXPECT_EQ(slots[i], nullptr) << "action " << c.number << " slot " << i + 1;
            }
        }
        for (nbabi::Slot s : slots)
            if (s) GlobalFree(s);
    }
    EXPECT_TRUE(rec->errorWrites.empty());
}

TEST_F(EntryPoints, EditKeepsTheTextsInFreshBlocks) {
    std::array<nbabi::Slot, 4> slots{};
    PutText(&slots[0], "Rect1");
    PutText(&slots[2], "120");
    PutText(&slots[3], "untouched");
    nbabi::Slot fourth = slots[3];
    ASSERT_TRUE(m().edit(5, slots.data()));
    EXPECT_STREQ(slots[0], "Rect1");
    EXPECT_STREQ(slots[1], "");
    EXPECT_STREQ(slots[2], "120");
    EXPECT_EQ(slots[3], fourth);
    EXPECT_STREQ(slots[3], "untouched");
    for (nbabi::Slot s : slots) GlobalFree(s);
}

TEST_F(EntryPoints, ExecWithNoViewerWritesTheEmptyRegistryCodes) {
    using W = std::vector<std::optional<std::string>>;
    const std::optional<std::string> empty;
    struct Case {
        int32_t number;
        std::vector<std::optional<std::string>> params;
        W writes;
    };
    const std::string none = "Quorverr-001";
    const Case cases[] = {
        {2, {"Rect1"}, W{empty}},
        {3, {"Rect1", "1"}, W{empty, none}},
        {4, {"Rect1", "0"}, W{empty, none}},
        {5, {"Rect1", "100", "x"}, W{empty, none}},
        {6, {"Rect1", "URL:", "Go"}, W{empty, none}},
        {7, {"Rect1", "T", "D"}, W{empty, none}},
        {8, {"Rect1", "http://127.0.0.1:1/feed.xml"}, W{empty, none}},
        {9, {"Rect1", "1"}, W{empty, none}},
        // Null slots read as empty texts and the action runs as usual.
        {3, {std::nullopt, std::nullopt}, W{empty, none}},
        {2, {std::nullopt}, W{empty}},
    };
    for (const Case& c : cases) {
        rec->errorWrites.clear();
        EXPECT_FALSE(Exec(c.number, c.params)) << "action " << c.number;
        EXPECT_EQ(rec->errorWrites, c.writes) << "action " << c.number;
    }
    EXPECT_TRUE(rec->otherWrites.empty());
    EXPECT_TRUE(rec->requests.empty());
}

TEST_F(EntryPoints, UnknownActionNumbersWriteNothing) {
    for (int32_t number : {0, 10, -1, 1000}) {
        EXPECT_FALSE(Exec(number, {"Rect1", "x", "y"})) << number;
    }
    EXPECT_TRUE(rec->errorWrites.empty());
    EXPECT_TRUE(rec->requests.empty());
}

TEST_F(EntryPoints, CreateAsksForAccessThenForTheWindowHandle) {
    struct Case {
        bool access;
        std::string handle;
        std::string code;
        std::size_t requests;
    };
    const Case cases[] = {
        {false, "0", "Quorverr-014", 1},
        {true, "0", "Quorverr-001", 2},
        {true, "abc", "Quorverr-015", 2},
        {true, "", "Quorverr-015", 2},
        // A real handle, but no viewer can be built in this module yet.
        {true, "4242", "Quorverr-015", 2},
    };
    for (const Case& c : cases) {
        recorder_ = Recorder();
        rec->grantAccess = c.access;
        rec->handleAnswer = c.handle;
        EXPECT_FALSE(Exec(1, {"Rectangle1", "http://127.0.0.1:1/"})) << c.handle;
        EXPECT_EQ(rec->errorWrites.front(), std::nullopt);
        EXPECT_EQ(rec->errorWrites.back(), c.code) << c.handle;
        ASSERT_EQ(rec->requests.size(), c.requests);
        EXPECT_EQ(rec->requests[0],
                  std::make_pair(nbabi::kRequestObjectAccess, std::string("<null>")));
        if (c.requests > 1) {
            EXPECT_EQ(rec->requests[1],
                      std::make_pair(nbabi::kRequestWindowHandle, std::string("Rectangle1")));
        }
    }
}

TEST_F(EntryPoints, CreateWithoutAnInterfaceAccessCallbackReportsNoAccess) {
    m().registerAccess(nullptr);
    EXPECT_FALSE(Exec(1, {"Rectangle1", ""}));
    EXPECT_EQ(rec->errorWrites,
              (std::vector<std::optional<std::string>>{std::nullopt, "Quorverr-014"}));
}

TEST_F(EntryPoints, ActionsBeforeRegistrationRunAndWriteNothing) {
    m().registerPlugIn(nullptr, nullptr, nullptr, nullptr);
    m().registerAccess(nullptr);
    EXPECT_FALSE(Exec(8, {"Rect1", "x"}));
    EXPECT_FALSE(Exec(1, {"Rect1", "x"}));
    EXPECT_FALSE(Exec(2, {"Rect1"}));
    EXPECT_TRUE(rec->errorWrites.empty());
    EXPECT_TRUE(rec->rows.empty());
}

TEST_F(EntryPoints, MessagesWithoutViewersChangeNothing) {
    m().registerScript(nullptr);
    for (int32_t code : {0, 1, 3, 2, 2}) m().message(code);
    // The plug-in still answers normally afterwards.
    EXPECT_FALSE(Exec(3, {"Rect1", "1"}));
    EXPECT_EQ(rec->errorWrites.back(), "Quorverr-001");
}

}  // namespace

// The main unit linked in directly, with a viewer implementation installed, so that the path
// from the entry points through the host callbacks to a viewer and back can be followed.
namespace main_unit {

std::vector<std::string>* events = nullptr;
std::vector<std::string> writes;  // "name=value" or "name=<null>"
std::string handleAnswer;
std::vector<std::string> accessRequests;

void SetVariable(const char* name, const char* value) {
    writes.push_back(std::string(name) + "=" + (value ? value : "<null>"));
}

void InterfaceAccess(int32_t request, nbabi::Slot* slot) {
    accessRequests.push_back(std::to_string(request) + ":" + (*slot ? *slot : "<null>"));
    if (request == nbabi::kRequestObjectAccess) PutText(slot, "1");
    if (request == nbabi::kRequestWindowHandle) PutText(slot, handleAnswer.c_str());
}

struct Viewer : plugin::Viewer {
    std::string name;
    plugin::HostServices& host;
    std::function<void()> duringGetFeed;
    Viewer(std::string n, plugin::HostServices& h) : name(std::move(n)), host(h) {}
    ~Viewer() override { events->push_back("destroy " + name); }
    void Close() override { events->push_back("close " + name); }
    void ShowAddressPanel(bool show) override {
        events->push_back("panel " + name + (show ? " 1" : " 0"));
    }
    void ShowColumnHeaders(bool) override {}
    void SetColumnWidths(int32_t, int32_t) override {}
    void SetAddressPanelCaptions(const std::string&, const std::string&) override {}
    void SetColumnHeadings(const std::string&, const std::string&) override {}
    void GetFeed(const std::string& address) override {
        // Publishes through the host the plug-in was given, under the create's spelling.
        host.SetVariable("[" + name + ".QuorvFeedList]", address);
        if (duringGetFeed) duringGetFeed();
        events->push_back("get done " + name);
    }
    void ReadFeedProperties(const std::string&) override {}
};

class MainUnit : public ::testing::Test {
  protected:
    void SetUp() override {
        events = &events_;
        writes.clear();
        accessRequests.clear();
        handleAnswer = "4242";
        plugin::RegisterPlugIn(nullptr, &SetVariable);
        plugin::RegisterInterfaceAccess(&InterfaceAccess);
        plugin::SetViewerFactory(
            [this](plugin::HostServices& host, HWND parent, const std::string& name,
                   const std::string& address) -> std::shared_ptr<plugin::Viewer> {
                events_.push_back("create " + name + " " + address + " in " +
                                  std::to_string(reinterpret_cast<intptr_t>(parent)));
                auto v = std::make_shared<Viewer>(name, host);
                last_ = v;
                return v;
            });
    }
    void TearDown() override {
        plugin::Message(nbabi::kMessageTearDown);
        plugin::SetViewerFactory(nullptr);
        plugin::RegisterPlugIn(nullptr, nullptr);
        plugin::RegisterInterfaceAccess(nullptr);
        last_.reset();
        events = nullptr;
    }
    bool Exec(int32_t number, std::vector<std::string> texts) {
        std::vector<nbabi::Slot> slots(texts.size() + 1, nullptr);
        for (std::size_t i = 0; i < texts.size(); ++i) PutText(&slots[i], texts[i].c_str());
        bool result = plugin::ExecAction(number, slots.data());
        for (nbabi::Slot s : slots)
            if (s) GlobalFree(s);
        return result;
    }

    std::vector<std::string> events_;
    std::weak_ptr<Viewer> last_;
};

TEST_F(MainUnit, CreateHandsTheHostsWindowToTheViewerAndReportsSuccess) {
    EXPECT_TRUE(Exec(1, {"Rect1", "http://127.0.0.1:1/a.xml"}));
    EXPECT_EQ(accessRequests, (std::vector<std::string>{"6:<null>", "7:Rect1"}));
    EXPECT_EQ(events_, (std::vector<std::string>{"create Rect1 http://127.0.0.1:1/a.xml in 4242"}));
    EXPECT_EQ(writes.back(), "[QuorvError]=Quorverr-000");

    writes.clear();
    EXPECT_TRUE(Exec(8, {"RECT1", "http://127.0.0.1:1/b.xml"}));
    EXPECT_EQ(writes, (std::vector<std::string>{"[QuorvError]=<null>",
                                                "[Rect1.QuorvFeedList]=http://127.0.0.1:1/b.xml",
                                                "[QuorvError]=Quorverr-000"}));
}

TEST_F(MainUnit, TearDownMessageDestroysEveryViewerAndANewCreateStartsAfresh) {
    ASSERT_TRUE(Exec(1, {"A", ""}));
    ASSERT_TRUE(Exec(1, {"B", ""}));
    events_.clear();
    for (int32_t code : {0, 1, 3}) plugin::Message(code);
    EXPECT_TRUE(events_.empty());
    plugin::Message(nbabi::kMessageTearDown);
    EXPECT_EQ(events_, (std::vector<std::string>{"close A", "destroy A", "close B", "destroy B"}));
    plugin::Message(nbabi::kMessageTearDown);
    EXPECT_EQ(events_.size(), 4u);

    EXPECT_FALSE(Exec(3, {"A", "1"}));
    EXPECT_EQ(writes.back(), "[QuorvError]=Quorverr-001");
    ASSERT_TRUE(Exec(1, {"A", ""}));
    events_.clear();
    EXPECT_TRUE(Exec(3, {"a", "1"}));
    EXPECT_EQ(events_, (std::vector<std::string>{"panel A 1"}));
}

TEST_F(MainUnit, ATearDownDuringAFetchDestroysTheViewerWhenTheFetchReturns) {
    ASSERT_TRUE(Exec(1, {"Rect1", ""}));
    last_.lock()->duringGetFeed = [] { plugin::Message(nbabi::kMessageTearDown); };
    events_.clear();
    EXPECT_TRUE(Exec(8, {"Rect1", "u"}));
    EXPECT_EQ(events_,
              (std::vector<std::string>{"close Rect1", "get done Rect1", "destroy Rect1"}));
    EXPECT_EQ(plugin::Registry().Size(), 0u);
}

}  // namespace main_unit
