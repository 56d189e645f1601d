// The --stamp-time option of txcbuild and txcver: the time of a new build,
// in seconds since 1970 UTC, written in decimal digits and nothing else.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace txc {

// A new build's file time follows its build time this many seconds later
// (but stays on the build's day, see override_stamps).
inline constexpr std::uint32_t file_time_delay = 5;

// Both times are 32-bit fields of the image, so the latest build time leaves
// room for the file time's delay.
inline constexpr std::uint32_t max_stamp_time = 0xFFFFFFFFu - file_time_delay;

// The build time that `text` gives; none for an empty text, a sign, a blank
// or anything else that is not a decimal number up to `max_stamp_time`.
inline std::optional<std::uint32_t> parse_stamp_time(std::string_view text) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > max_stamp_time) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

// What the tools say when they refuse a --stamp-time.
inline std::string stamp_time_rule() {
    return "give the seconds since 1970 UTC in decimal digits, at most " + std::to_string(max_stamp_time);
}

}  // namespace txc
