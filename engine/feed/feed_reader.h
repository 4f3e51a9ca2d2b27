// Reading an RSS document (0.91, 0.92, 2.0, the RDF layout, or any root element) or an Atom 1.0
// feed into the feed model, from a text or a local file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/feed/feed_model.h"

namespace engine {

class XmlDocument;

// The engine's whole Reset, which every read starts with. Empty: the model's Reset followed by
// preparing the XML document object.
using FeedReset = std::function<int32_t()>;

// Resets the model, parses `text` (up to its first zero byte) with `xml`, keeps it as the
// document text and fills the model from the tree. The root's namespace declarations reach the
// model through FeedModel::Declare. Result: 0, or the first failure's code with its text in
// the model's error text. The text is taken, not copied (a large body must not be kept twice);
// a caller that keeps its own passes a copy.
// An RSS document of any layout or an Atom 1.0 feed (read as the RSS 2.0 feed it becomes);
// `address`, where the document came from, resolves the relative links of an Atom feed.
int32_t ReadFeedText(FeedModel& model, XmlDocument& xml, std::string&& text,
                     const FeedReset& reset = {}, std::string_view address = {});

// Reads the whole file, then reads its contents as ReadFeedText does. 302 when the file cannot
// be opened, 5, 6 or 10 when it cannot be read to its end.
int32_t ReadFeedFile(FeedModel& model, XmlDocument& xml, const std::string& path,
                     const FeedReset& reset = {});

// Brings the document text up to date as the FeedDocument read does, then writes it to the
// file. 302 when the file cannot be created, 128 when the text cannot be written, or the
// production's code.
int32_t WriteFeedFile(FeedModel& model, const std::string& path);

}  // namespace engine
