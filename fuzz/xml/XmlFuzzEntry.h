// The XML fuzz entry, shared by the libFuzzer target and the corpus regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {
class RecordTree;
}

namespace xmlfuzz {

// Input: a document, then (after its first zero byte) paths separated by line feeds. Parses
// the document whole and one byte at a time (both must give the same code and records),
// checks the record tree's links, sets every path and calls every accessor. Aborts on a
// broken invariant; returns 0.
int FuzzXmlInput(const uint8_t* data, size_t size);

// Walks every record of the tree and checks lengths, kinds and links. False with the reason
// in `why` when something is inconsistent.
bool CheckRecordTree(const engine::RecordTree& tree, std::string* why);

}  // namespace xmlfuzz
