// Replaces a file in one step: the content goes to a temporary file beside
// it, which is flushed and then renamed over the target. A failed or
// interrupted run leaves the old file (or no file) in place, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace txc {

// Returns an empty string on success, otherwise what went wrong.
std::string write_file_atomically(const std::filesystem::path& path, std::string_view content);

// Reads a whole file as bytes. Returns false when it cannot be read.
bool read_file(const std::filesystem::path& path, std::string& content);

}  // namespace txc
