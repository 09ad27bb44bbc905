// An output buffer filled with a guard pattern, to show which bytes a call
// wrote and that none lies past the size it was given.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace xotest {

class GuardedBuffer {
public:
    static constexpr char kGuard = static_cast<char>(0xA5);

    GuardedBuffer() { bytes_.fill(kGuard); }
    char* data() { return bytes_.data(); }
    char operator[](std::size_t i) const { return bytes_[i]; }

    // The text at the start, up to its terminator (all of it when none).
    std::string Text() const {
        const void* end = std::memchr(bytes_.data(), '\0', bytes_.size());
        const std::size_t length =
            end ? static_cast<const char*>(end) - bytes_.data() : bytes_.size();
        return std::string(bytes_.data(), length);
    }
    // Whether every byte from `from` on still holds the guard.
    bool UntouchedFrom(std::size_t from) const {
        for (std::size_t i = from; i < bytes_.size(); ++i) {
            if (bytes_[i] != kGuard) return false;
        }
        return true;
    }
    bool Untouched() const { return UntouchedFrom(0); }
    // Fills the start with a text of its own (terminator included).
    void Preset(const char* text) { std::memcpy(bytes_.data(), text, std::strlen(text) + 1); }

private:
    std::array<char, 64> bytes_;
};

}  // namespace xotest
