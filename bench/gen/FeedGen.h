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

// Feeds shaped like the ones readers meet, for comparing parsers on more than one kind of text.
enum class Shape {
    kPlain,       // GenerateFeed's items: short escaped descriptions
    kEntities,    // long HTML descriptions, escaped, full of named and numeric references
    kCdata,       // long HTML descriptions and content:encoded inside CDATA sections
    kNamespaced,  // many namespaced extras: dc:, content:encoded, media: with attributes, atom:
};

inline constexpr Shape kShapes[] = {Shape::kPlain, Shape::kEntities, Shape::kCdata,
                                    Shape::kNamespaced};

// A short lower-case name for tables and file names ("plain", "entities", ...).
const char* ShapeName(Shape shape);

// A whole feed of `shape` whose size is `bytes` or a little more (whole items are added until
// it reaches that size). Deterministic, as GenerateFeed.
std::string GenerateFeedOfSize(Shape shape, size_t bytes);

// The number of <item> elements a feed from GenerateFeedOfSize holds, for checking readers.
size_t ItemCountOf(const std::string& feed);

}  // namespace feedgen
