// One named record of the feed model: a value and a list of attributes. The four kinds of block
// (channel, image, text input, item) are built from these, predefined or extra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/feed/packed_string_list.h"

namespace engine {

class FeedElement;

// Version bits of the document layouts an element is written in.
constexpr uint32_t kVersionBit091 = 1;
constexpr uint32_t kVersionBit092 = 2;
constexpr uint32_t kVersionBit200 = 4;
constexpr uint32_t kVersionAll = 7;

// What the model's records share: name matching, which only elements answer.
class FeedNode {
public:
    virtual ~FeedNode() = default;
    virtual bool MatchesName(std::string_view name) const;
    virtual bool MatchesElement(const FeedElement& other) const;
};

class FeedElement final : public FeedNode {
public:
    // Texts up to this length live inside the element itself; longer ones get an allocation of
    // their own with room for half as much again.
    static constexpr size_t kInlineLimit = 99;

    // Makes an element whose name is fixed for its life. `staticName` must outlive the element
    // (the predefined tables); otherwise the name is copied. `valueHint` is the length of the
    // value about to be stored, so that a short one fits in the element without a second
    // allocation. Null when memory runs out.
    static FeedElement* Create(std::string_view name, uint32_t versions, uint32_t required,
                               size_t valueHint, bool staticName);
    ~FeedElement() override;
    static void operator delete(void* p) noexcept;

    FeedElement(const FeedElement&) = delete;
    FeedElement& operator=(const FeedElement&) = delete;

    std::string_view Name() const { return {name_, nameSize_}; }
    uint32_t Versions() const { return versions_; }
    uint32_t Required() const { return required_; }

    // Zero-terminated; stays valid until this element's value changes.
    std::string_view Value() const;
    int32_t SetValue(std::string_view text);

    const PackedStringList& AttributeNames() const { return attrNames_; }
    const PackedStringList& AttributeValues() const { return attrValues_; }
    uint32_t AttributeCount() const { return attrNames_.Count(); }
    // The value of the first attribute of that exact name, or the empty text.
    std::string_view Attribute(std::string_view name) const;
    // Replaces the value of the first attribute of that name, or appends the pair.
    int32_t SetAttribute(std::string_view name, std::string_view value);

    // A value or at least one attribute.
    bool HasContent() const { return size_ != 0 || attrNames_.Count() != 0; }

    bool MatchesName(std::string_view name) const override;
    bool MatchesElement(const FeedElement& other) const override;

private:
    FeedElement(const char* name, uint32_t nameSize, uint32_t versions, uint32_t required,
                uint8_t inlineRoom);
    char* InlineArea() { return reinterpret_cast<char*>(this + 1); }
    const char* InlineArea() const { return reinterpret_cast<const char*>(this + 1); }

    const char* name_;
    char* heap_ = nullptr;  // the value when it does not fit inline
    PackedStringList attrNames_;
    PackedStringList attrValues_;
    uint32_t size_ = 0;
    uint32_t heapRoom_ = 0;
    uint32_t nameSize_;
    uint8_t versions_;
    uint8_t required_;
    uint8_t inlineRoom_;  // bytes after the object kept for a short value and its terminator
};

}  // namespace engine
