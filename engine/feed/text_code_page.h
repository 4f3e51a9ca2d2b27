// Feed texts between a document's own encoding and the code page the host works in, through
// the platform's code-page functions. Used only when the setting "TextCodePage" names a code
// page; otherwise texts stay the bytes they were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class FeedModel;

inline constexpr unsigned kCodePageUtf8 = 65001;
inline constexpr unsigned kCodePageUtf16LE = 1200;
inline constexpr unsigned kCodePageUtf16BE = 1201;

// The encoding attribute of the document's XML declaration, as written; empty without one.
std::string_view DeclaredEncoding(std::string_view document);

// The code page a document is in: its byte order mark, else the layout of its first bytes
// (UTF-16 without a mark), else its declaration, else UTF-8. An encoding name the system does
// not know counts as UTF-8.
unsigned DocumentCodePage(std::string_view document);

// The document as UTF-8, without a byte order mark: a view of `document` itself when it is
// UTF-8 already, else of `storage`, which receives the conversion. A document the platform
// cannot convert is given as it stands. `ascii`, when given, is set to whether the view is
// known to be ASCII throughout.
std::string_view DecodeDocument(std::string_view document, std::string& storage,
                                bool* ascii = nullptr);

// Whether the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// Whether every byte is below 0x80: such a text is the same in every code page the host can
// work in, so it never needs converting.
bool IsAscii(std::string_view bytes);

// Whether every byte is between 1 and 0x7F: an ASCII text that ends nowhere before its end.
bool IsAsciiWithoutZero(std::string_view bytes);

// Whether the text holds "&#", with which every character reference starts.
bool HasCharacterReference(std::string_view text);

// Text from one code page into another, through UTF-16. A character the target lacks becomes
// its best fit where the platform has one, else "?". False when the platform cannot convert.
bool ConvertText(std::string_view text, unsigned from, unsigned to, std::string& out);

// Appends the UTF-8 form of a code point (one outside Unicode's range becomes U+FFFD).
void AppendUtf8(std::string& out, uint32_t codePoint);

// Every value and attribute value of the model, read as UTF-8, converted to `codePage`.
int32_t ConvertModelTexts(FeedModel& model, unsigned codePage);

}  // namespace engine
