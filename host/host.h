// The host's side of a message image, as the host stand-in and the Wine
// tests use it: load the library, bind through mcn_main, follow the record's
// catalog list to the descriptor and its lookup routine.
#pragma once

#include <windows.h>

#include <string>

#include "image/image.h"

namespace host {

using LookupRoutine = int32_t (*)(int32_t group, int32_t number, const char** text_out);
using McnMain = const ImageInformationRecord* (*)(void* host_context, uint32_t word);
using Tkvercn1 = int32_t (*)(uint32_t* buffer);

struct Image {
    HMODULE module = nullptr;
    McnMain mcn_main = nullptr;
    Tkvercn1 tkvercn1 = nullptr;
    const ImageInformationRecord* record = nullptr;
    const CatalogDescriptor* descriptor = nullptr;
    LookupRoutine lookup = nullptr;
};

// Loads the library at `path` (by its full path, so that the loader takes
// exactly this file and searches nowhere) and binds it with `host_context`.
// Every address followed on the way (mcn_main, the record, the catalog list,
// the descriptor, the lookup routine, the copyright text) is checked against
// the loaded image's sections before it is used. Returns an empty string, or
// a one-line reason why the file is not a usable message image.
std::string load_image(const std::string& path, void* host_context, Image& image);

// True when all `length` bytes at `address` lie inside one section of the
// loaded image (with `code`, an executable one).
bool in_image(const Image& image, const void* address, size_t length, bool code = false);

// True when `text` lies inside one section of the image with its NUL.
bool text_in_image(const Image& image, const char* text);

// A fixed-width text field up to its first NUL.
std::string field_text(const char* field, size_t width);

// The text of the last Windows error.
std::string last_error_text();

}  // namespace host
