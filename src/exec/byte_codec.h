#pragma once
// Plain bytes in and out: what a shard file, a checkpoint and a message between ranks are
// made of. Values are written as they lie in memory (these files are read back by the
// same program on the same kind of machine; the header of each file says which).

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace pairscreen {

// Bytes that end too soon or hold an impossible count.
class ByteFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteWriter {
 public:
  template <typename T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  template <typename T>
  void PutVector(const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    Put<std::uint64_t>(values.size());
    bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
  }
  void PutString(const std::string& text) {
    Put<std::uint64_t>(text.size());
    bytes_ += text;
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

class ByteReader {
 public:
  ByteReader(const char* data, std::size_t size) : next_(data), end_(data + size) {}
  explicit ByteReader(const std::string& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  template <typename T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  template <typename T>
  std::vector<T> GetVector() {
    const std::uint64_t count = Get<std::uint64_t>();
    if (count > Left() / sizeof(T)) throw ByteFormatError("a count runs past the end");
    std::vector<T> values(count);
    const char* bytes = Take(count * sizeof(T));
    // An empty vector's data() may be null, which memcpy must not be given.
    if (count > 0) std::memcpy(values.data(), bytes, count * sizeof(T));
    return values;
  }
  std::string GetString() {
    const std::uint64_t size = Get<std::uint64_t>();
    if (size > Left()) throw ByteFormatError("a text runs past the end");
    return std::string(Take(size), size);
  }
  std::size_t Left() const { return static_cast<std::size_t>(end_ - next_); }

 private:
  const char* Take(std::size_t size) {
    if (size > Left()) throw ByteFormatError("the bytes end too soon");
    const char* at = next_;
    next_ += size;
    return at;
  }

  const char* next_;
  const char* end_;
};

// The CRC-32 of the bytes (zlib's).
std::uint32_t Checksum(const char* data, std::size_t size);

}  // namespace pairscreen
