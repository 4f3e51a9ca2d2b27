// Reading an Atom 1.0 feed into the feed model, which then holds the same feed as an RSS 2.0
// document would: writing it afterwards converts the feed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/feed/feed_model.h"

namespace engine {

class RecordTree;

inline constexpr std::string_view kAtomNamespaceURI = "http://www.w3.org/2005/Atom";

// The root is Atom's feed element: local name "feed" in the Atom namespace.
bool IsAtomFeed(const RecordTree& tree, uint32_t root);

// Fills the model (already reset, with the root's declarations handed over) from the feed at
// `root`. `source` is the text that was parsed: xhtml text is taken from it as written.
// `address` is where the document came from (empty for a file): relative links are resolved
// against it and the xml:base attributes. Result: 0, or 229 with its text in the model.
int32_t ReadAtomFeed(FeedModel& model, const RecordTree& tree, uint32_t root,
                     std::string_view source, std::string_view address);

// `reference` resolved against the absolute address `base` (the path's "." and ".." steps
// removed); `reference` itself when it has a scheme or `base` is empty.
std::string ResolveReference(std::string_view base, std::string_view reference);

}  // namespace engine
