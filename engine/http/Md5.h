// MD5 message digest (RFC 1321), used for Digest authentication.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::http {

class Md5 {
  public:
    Md5();
    void Update(const void* data, std::size_t length);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // Ends the computation; the object must not be updated afterwards.
    std::array<std::uint8_t, 16> Final();

  private:
    void Block(const std::uint8_t* block);

    std::uint32_t state_[4];
    std::uint64_t bitCount_ = 0;
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
};

// The digest of `text` as 32 lowercase hexadecimal digits, as Digest authentication writes it.
std::string Md5Hex(std::string_view text);

}  // namespace engine::http
