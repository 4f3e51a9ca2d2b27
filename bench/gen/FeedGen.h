// Deterministic RSS 2.0 feeds for benchmarks: the same item count always gives the same bytes.
// About 550 bytes an item: 50 items make about 28 KB, 10,000 about 5.5 MB, 100,000 about 56 MB.
#pragma once

#include <cstddef>
#include <string>

namespace feedgen {

// A whole RSS 2.0 document with `items` items. Every item has a title, a link, an
// entity-escaped HTML description, a pubDate, a guid, a category with a domain, a dc:creator
// and an enclosure with url, length and type.
std::string GenerateFeed(size_t items);

}  // namespace feedgen
