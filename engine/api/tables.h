// The engine's numbered interface as data: every property with its type, indexing, access and
// default, and every method with its inputs and result entry. The exports look rows up here.
#pragma once

#include <cstdint>

#include "engine/api/kvlrss_api.h"

namespace engine {

class FeedEngine;

enum class ValueType : uint8_t { Text, Integer, Truth, Enumeration };
enum class Indexing : uint8_t { None, Item, Namespace };
enum class Access : uint8_t { ReadWrite, ReadOnly };

// Text reads return the address of a text the engine keeps; other reads return the value.
using PropertyGetter = intptr_t (*)(FeedEngine&, int32_t index);
// `value` is a text's address (null reads as empty) or the value itself.
using PropertySetter = int32_t (*)(FeedEngine&, int32_t index, intptr_t value);

struct PropertyRow {
    kvlrss::Property number;
    const char* name;
    ValueType type;
    Indexing indexing;
    Access access;
    intptr_t defaultValue;    // integers, truth values and enumerations
    const char* defaultText;  // texts
    PropertyGetter get;
    PropertySetter set;  // null for read-only rows
};

// The row for `number`, or null outside 1 to 49.
const PropertyRow* FindProperty(int32_t number);

// `args` holds text addresses (null entries and a null array read as empty texts); a method
// with a result writes the result text's address into the entry after its inputs.
using MethodRunner = int32_t (*)(FeedEngine&, intptr_t* args);

struct MethodRow {
    kvlrss::Method number;
    const char* name;
    int32_t inputs;
    int32_t resultEntry;  // 0-based entry of the result text, -1 when there is none
    MethodRunner run;
};

// The row for `number`, or null outside 1 to 11.
const MethodRow* FindMethod(int32_t number);

// The address stored in entry `i` of an argument array as a text; null reads as empty.
const char* ArgText(const intptr_t* args, int32_t i);

}  // namespace engine
