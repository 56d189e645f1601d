#include "host/host.h"

#include <cstring>

namespace host {

std::string last_error_text() {
    DWORD code = GetLastError();
    char buf[256] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) buf[--n] = '\0';
    return n ? std::string(buf) + " (error " + std::to_string(code) + ")" : "error " + std::to_string(code);
}

std::string field_text(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

std::string load_image(const std::string& path, void* host_context, Image& image) {
    image = Image{};
    // A file that is not a library at all should not bring up a dialog.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    image.module = LoadLibraryA(path.c_str());
    if (!image.module) return path + ": cannot load as a library: " + last_error_text();
    image.mcn_main = reinterpret_cast<McnMain>(GetProcAddress(image.module, "mcn_main"));
    image.tkvercn1 = reinterpret_cast<Tkvercn1>(GetProcAddress(image.module, "tkvercn1"));
    if (!image.mcn_main) return path + ": not a message image: it exports no mcn_main";
    image.record = image.mcn_main(host_context, 0);
    const ImageInformationRecord* r = image.record;
    if (!r) return path + ": not a message image: mcn_main returned no record";
    if (std::memcmp(r->marker, "ZOR_Image_Information=\0\0", 24) != 0)
        return path + ": not a message image: the record's marker is wrong";
    if (r->magic != 0xB0BDEBED) return path + ": not a message image: the record's magic is wrong";
    if (!r->catalog_list || !r->catalog_list[0]) return path + ": the image's catalog list is empty";
    image.descriptor = r->catalog_list[0];
    image.lookup = image.descriptor->lookup_routine;
    if (!image.lookup) return path + ": the catalog descriptor has no lookup routine";
    return {};
}

}  // namespace host
