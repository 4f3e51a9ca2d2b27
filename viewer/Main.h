// The viewer's form: an address panel over a two-column item list, a few hidden stores that
// carry the actions' arguments and results, and the feed component that fetches the feed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "component/kvlrss.h"
#include "ui/Controls.h"

namespace viewer {

// Writes a host variable; a null value is an empty one.
using PublishFn = std::function<void(const std::string& name, const char* value)>;

// Suffixes of the variables a viewer writes: "[" + object name + suffix.
inline constexpr const char* kChannelTitle = ".QuorvChannelTitle]";
inline constexpr const char* kChannelDescription = ".QuorvChannelDescription]";
inline constexpr const char* kChannelLanguage = ".QuorvChannelLanguage]";
inline constexpr const char* kChannelRawData = ".QuorvChannelRawData]";
inline constexpr const char* kFeedList = ".QuorvFeedList]";
inline constexpr const char* kItemTitle = ".QuorvItemTitle]";
inline constexpr const char* kItemDate = ".QuorvItemDate]";
inline constexpr const char* kItemDescription = ".QuorvItemDescription]";
inline constexpr const char* kFeed = ".QuorvFeed]";
inline constexpr const char* kLink = ".QuorvLink]";

// One line of the feed list for item `number` (from 1): the number with at least four digits,
// a blank, the title padded to 40 characters, and "|" and the date when there is a date.
// Without the line end.
std::string FeedListLine(int32_t number, const std::string& title, const std::string& date);
// The same line appended to `out`.
void AppendFeedListLine(std::string& out, int32_t number, std::string_view title,
                        std::string_view date);

class TFormMain : public ui::TForm {
  public:
    // Lays the form out as designed and creates its feed component, which throws when the feed
    // engine is unavailable; the form then does not exist.
    TFormMain(ui::TComponent* AOwner, PublishFn publish);
    ~TFormMain() override;

    ui::TLabel* labfeed;
    ui::TLabel* recname;
    ui::TMemo* Memo1;
    ui::TListView* lvwItems;
    ui::TPanel* Panel1;
    ui::TLabel* labURL;
    ui::TLabel* labnum;
    ui::TButton* Button1;
    ui::TEdit* txtURL;
    ui::TButton* bRefresh;
    ui::TButton* Button2;
    component::TkvlRSS* RSS1;

    // The visible button: fetches the address typed into txtURL.
    void bRefreshClick(ui::TObject* Sender);
    // The get-feed action's retrieval of the address in labfeed.
    void Button1Click(ui::TObject* Sender);
    // The read-properties action's publication of the item numbered in labnum.
    void Button2Click(ui::TObject* Sender);
    // A click on the list publishes the selected row's item.
    void lvwItemsClick(ui::TObject* Sender);

    // Destroys the form now, or, while one of its handlers is still running (a retrieval pumps
    // messages, so the host can ask for it), as soon as the outermost one has returned. A form
    // released that way publishes nothing more.
    void Release();
    bool Busy() const { return busy_ > 0; }

  protected:
    void Publish(const char* suffix, const std::string& value) { Publish(suffix, value.c_str()); }
    // `value` is never null; an empty one is written as null.
    void Publish(const char* suffix, const char* value);
    void PublishEmpty(const char* suffix) { Publish(suffix, std::string()); }

  private:
    // Counts a running handler; the last one out destroys a released form.
    class BusyScope {
      public:
        explicit BusyScope(TFormMain& form) : form_(form) { ++form_.busy_; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

      private:
        TFormMain& form_;
    };

    void Retrieve(const std::string& address);
    void PublishItem(int32_t number);
    void EmptyFeedVariables();

    PublishFn publish_;
    int busy_ = 0;
    bool released_ = false;
};

}  // namespace viewer
