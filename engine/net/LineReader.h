// The receive buffer of a connection, handed upward cut at an end-of-line marker. With a marker
// a complete piece is the unread bytes before its first occurrence, and the marker itself is
// consumed; with none, everything unread is one piece. Incoming bytes go into the free space
// behind the unread ones, so a line longer than the buffer can only leave whole (TakeAll).
//
//   buffer:  [ read and gone | unread .......... | free space ]
//            0               readPos_            readPos_ + unread_    size
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class LineReader {
  public:
    // Room for maxLineLength bytes; a length of 0 still gets one byte, or reading could make no
    // progress at all.
    explicit LineReader(int maxLineLength);

    // Empty: no marker. False when the marker cannot be stored.
    bool SetMarker(std::string_view marker);
    const std::string& Marker() const { return marker_; }

    // A fresh buffer for lines of this length; what was unread is gone. False when memory runs
    // out, the old buffer then staying as it was.
    bool SetMaxLineLength(int maxLineLength);
    // Forgets what is unread.
    void Clear() { readPos_ = unread_ = 0; }
    // A buffer that grew for pushed bytes goes back to the line length's size, empty.
    void DropGrowth();

    // Where the next received bytes go, and how many fit; Received records how many came.
    char* Space() { return buffer_.data() + readPos_ + unread_; }
    std::size_t Room() const { return buffer_.size() - readPos_ - unread_; }
    void Received(std::size_t count) { unread_ += count; }
    bool Full() const { return readPos_ + unread_ >= buffer_.size(); }
    std::size_t Unread() const { return unread_; }

    // The next complete piece, taken off the buffer before the caller hands it on (so that a
    // read nested in the handler sees a consistent buffer). False when none is complete; the
    // unread bytes are then moved to the front to make room.
    bool NextPiece(std::string_view& piece);
    // The same, except that while the layer above takes bytes as they come (`rawWanted` above
    // 0: a body of known length, a chunk's data) the piece is up to that many unread bytes,
    // whatever markers they hold, and false only when nothing is unread.
    bool NextPiece(std::string_view& piece, std::size_t rawWanted);
    // All unread bytes, complete or not: a line the buffer cannot hold, or what is left at a
    // close. The bytes stay where they are until the next receive.
    std::string_view TakeAll();
    // Bytes that belong before whatever the socket brings next (what a firewall received
    // behind its grant). They came out of one receive, so they fit; the buffer grows rather
    // than drop any.
    void Push(std::string_view bytes);

  private:
    void Compact();

    std::vector<char> buffer_;
    std::size_t readPos_ = 0;
    std::size_t unread_ = 0;
    int maxLineLength_;
    std::string marker_;
};

}  // namespace engine
