// The nine operations behind the actions. Each one empties [QuorvError], does its work inside a
// handler that catches every failure, writes exactly one code (the delete operation: a code only
// when it deleted something) and returns true exactly when the work completed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "plugin/HostServices.h"
#include "plugin/ViewerRegistry.h"

namespace plugin {

inline constexpr const char* kErrorVariable = "[QuorvError]";
inline constexpr const char* kErrOk = "Quorverr-000";
inline constexpr const char* kErrNoViewer = "Quorverr-001";
inline constexpr const char* kErrLook = "Quorverr-013";
inline constexpr const char* kErrNoAccess = "Quorverr-014";
inline constexpr const char* kErrCreate = "Quorverr-015";
inline constexpr const char* kErrGetFeed = "Quorverr-017";
inline constexpr const char* kErrReadProperties = "Quorverr-018";

// Decimal text with an optional sign that fits 32 bits; nothing else is a number.
std::optional<int32_t> ParseInt32(std::string_view text);

class ViewerActions {
  public:
    ViewerActions(HostServices& host, ViewerRegistry& registry, ViewerFactory factory);

    // Runs action `number` with its parameter texts (as many as the catalogue lists). An
    // unknown number is false and writes nothing.
    bool Run(int32_t number, std::span<const std::string> params);

    bool Create(const std::string& objectName, const std::string& initialAddress);
    bool Delete(const std::string& objectName);
    bool ShowAddressPanel(const std::string& objectName, const std::string& flag);
    bool ShowGridHeaders(const std::string& objectName, const std::string& flag);
    bool SetGridColsWidths(const std::string& objectName, const std::string& titleWidth,
                           const std::string& dateWidth);
    bool SetAddressPanelCaptions(const std::string& objectName, const std::string& labelCaption,
                                 const std::string& buttonCaption);
    bool SetGridColsTitles(const std::string& objectName, const std::string& titleHeading,
                           const std::string& dateHeading);
    bool GetFeed(const std::string& objectName, const std::string& address);
    bool ReadFeedProperties(const std::string& objectName, const std::string& itemNumber);

    void SetFactory(ViewerFactory factory) { factory_ = std::move(factory); }

  private:
    template <class Work>
    bool OnViewer(const std::string& objectName, const char* failureCode, Work work);
    void Report(const char* code) { host_.SetVariable(kErrorVariable, code); }

    HostServices& host_;
    ViewerRegistry& registry_;
    ViewerFactory factory_;
};

}  // namespace plugin
