#include "engine/net/LineReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace engine {

namespace {

std::size_t RoomFor(int maxLineLength) {
    return static_cast<std::size_t>(std::max(maxLineLength, 1));
}

}  // namespace

LineReader::LineReader(int maxLineLength)
    : buffer_(RoomFor(maxLineLength)), maxLineLength_(maxLineLength) {}

bool LineReader::SetMarker(std::string_view marker) {
    try {
        marker_.assign(marker);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool LineReader::SetMaxLineLength(int maxLineLength) {
    try {
        std::vector<char> fresh(RoomFor(maxLineLength));
        buffer_.swap(fresh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    maxLineLength_ = maxLineLength;
    Clear();
    return true;
}

void LineReader::DropGrowth() {
    if (buffer_.size() == RoomFor(maxLineLength_)) return;
    Clear();
    buffer_.resize(RoomFor(maxLineLength_));
}

void LineReader::Compact() {
    if (readPos_ == 0) return;
    if (unread_ > 0) std::memmove(buffer_.data(), buffer_.data() + readPos_, unread_);
    readPos_ = 0;
}

bool LineReader::NextPiece(std::string_view& piece) {
    if (unread_ == 0) {
        readPos_ = 0;
        return false;
    }
    const char* start = buffer_.data() + readPos_;
    if (marker_.empty()) {
        piece = {start, unread_};
        Clear();
        return true;
    }
    const char* end = start + unread_;
    const char* found = std::search(start, end, marker_.begin(), marker_.end());
    if (found == end) {
        Compact();
        return false;
    }
    piece = {start, static_cast<std::size_t>(found - start)};
    const std::size_t used = piece.size() + marker_.size();
    readPos_ += used;
    unread_ -= used;
    return true;
}

bool LineReader::NextPiece(std::string_view& piece, std::size_t rawWanted) {
    if (rawWanted == 0) return NextPiece(piece);
    if (unread_ == 0) {
        readPos_ = 0;
        return false;
    }
    piece = {buffer_.data() + readPos_, std::min(unread_, rawWanted)};
    readPos_ += piece.size();
    unread_ -= piece.size();
    return true;
}

std::string_view LineReader::TakeAll() {
    const std::string_view all(buffer_.data() + readPos_, unread_);
    Clear();
    return all;
}

void LineReader::Push(std::string_view bytes) {
    if (bytes.empty()) return;
    Compact();
    const std::size_t needed = unread_ + bytes.size();
    if (needed > buffer_.size()) buffer_.resize(needed);
    std::memcpy(buffer_.data() + unread_, bytes.data(), bytes.size());
    unread_ = needed;
}

}  // namespace engine
