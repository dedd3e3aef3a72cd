// Expected file contents built byte by byte, little-endian, independently of the library's
// records; and the bytes of a file on disk.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Corvane::Lumera::Testing {

class Bytes {
public:
    Bytes& u8(uint32_t v) {
        m_Data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    Bytes& f32(float v) {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    // The text, then zero bytes up to `field` bytes.
    Bytes& text(const std::string& s, std::size_t field) {
        for (std::size_t i = 0; i < field; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    Bytes& zeros(std::size_t n) { return text("", n); }
    Bytes& append(const Bytes& other) {
        m_Data.insert(m_Data.end(), other.m_Data.begin(), other.m_Data.end());
        return *this;
    }

    // A DSF block header.
    Bytes& block(const char* tag, std::size_t length) {
        return text(tag, 4).i32(static_cast<int32_t>(length));
    }

    std::size_t size() const { return m_Data.size(); }
    const std::vector<uint8_t>& data() const { return m_Data; }

private:
    std::vector<uint8_t> m_Data;
};

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace Corvane::Lumera::Testing
