// txchost: the host stand-in. Loads a message image, binds to it the way the
// host does and answers from it.
//
//   txchost IMAGE.dll info            the record, the descriptor, the version resource
//   txchost IMAGE.dll GROUP NUMBER    the text, as UTF-8; exit 1 when the lookup fails
//   txchost IMAGE.dll version         the Version-Control Record, word by word
//
// Exit status: 0 done, 1 no text for the key, 2 wrong arguments, 3 not a
// message image or a damaged one (an address that leads outside the image's
// sections; each is checked before it is followed), 4 the image's own code
// faulted.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

// The Host Context that this host hands to mcn_main: the bridge stub's
// dispatch and flag records, with a service routine that only answers.
struct Service {
    // The members are laid out for the image, not for this program: the routine's address follows
    // two 32-bit slots.
    int32_t slots[2];
    int32_t (*routine)();
};
int32_t answer_service() {
    return 1;
}
// This and the records below have static storage, so an address that the image keeps from mcn_main
// stays valid until the process ends.
Service service = {{0, 0}, answer_service};
struct Dispatch {
    int32_t reserved;
    Service* service_table;
} dispatch = {0, &service};
unsigned char flags[4];
struct HostContext {
    Dispatch* dispatch;
    unsigned char* flag_record;
} host_context = {&dispatch, flags};

// Scripts can tell a missing text (1) from a damaged image (3), so these values must agree with
// the list at the top.
constexpr int exit_not_found = 1, exit_usage = 2, exit_damaged = 3, exit_faulted = 4;

// Kept global because report_fault, called by the system, can be handed no path; damaged and
// version use it as well.
std::string image_path;
// Null until main points it at its Image, which report_fault tests before using it.
const host::Image* loaded_image = nullptr;

// The last word on a fault inside the image's routines: one line, not the
// system's crash report.
LONG WINAPI report_fault(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    // A vectored handler sees every exception before any frame's own handler does, including ones
    // that are raised and caught in normal running. Only these processor faults end the program;
    // the rest are passed on.
    if (r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION && r->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION &&
        r->ExceptionCode != EXCEPTION_PRIV_INSTRUCTION && r->ExceptionCode != EXCEPTION_INT_DIVIDE_BY_ZERO &&
        r->ExceptionCode != EXCEPTION_STACK_OVERFLOW && r->ExceptionCode != EXCEPTION_DATATYPE_MISALIGNMENT)
        return EXCEPTION_CONTINUE_SEARCH;
    // ExceptionAddress is the faulting instruction, not the data it touched. Inside the image's
    // code it means that the image's own routine faulted; elsewhere the message puts it down to a
    // read of the image.
    const bool in_code = loaded_image && host::in_image(*loaded_image, r->ExceptionAddress, 1, true);
    std::fprintf(stderr, "txchost: %s: damaged image: %s (exception 0x%08lX at 0x%08lX)\n", image_path.c_str(),
                 in_code ? "its code faulted" : "a read of it faulted", static_cast<unsigned long>(r->ExceptionCode),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r->ExceptionAddress)));
    // Flushed by hand, as ExitProcess does not go through the C library's exit.
    std::fflush(stderr);
    // Ending here, instead of returning, keeps the system's crash handling from running.
    ExitProcess(exit_faulted);
}

// Returns the exit status, so that a caller can report and leave in one statement.
int damaged(const std::string& what) {
    std::fprintf(stderr, "txchost: %s: damaged image: %s\n", image_path.c_str(), what.c_str());
    return exit_damaged;
}

int usage() {
    std::fprintf(stderr,
                 "usage: txchost IMAGE.dll info\n"
                 "       txchost IMAGE.dll GROUP NUMBER\n"
                 "       txchost IMAGE.dll version\n");
    return exit_usage;
}

// Accepts a decimal number only if it takes up the whole string, and leaves `out` alone on
// failure. The value is parsed as 64 bits because long has 32 on Windows: 2147483648 then arrives
// as itself and fails the range test, where a 32-bit parse would clamp it to 2147483647. Input
// beyond 64 bits is clamped to a value that fails as well.
bool parse_number(const char* s, int32_t& out) {
    char* end;
    long long v = std::strtoll(s, &end, 10);
    // An empty string needs its own test: strtoll leaves `end` at its NUL, which looks like a
    // complete parse of 0.
    if (!*s || *end || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Converts from the ANSI code page, the one that main's arguments come in.
std::wstring widen(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    // Given length -1, the call counts the NUL too: "abc" gives n = 4, cut here to 3. A failed
    // conversion gives 0 and so an empty string.
    w.resize(n ? n - 1 : 0);
    return w;
}

// The same two-call pattern as widen, but into UTF-8.
std::string narrow(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    s.resize(n ? n - 1 : 0);
    return s;
}

void print_version_resource(const std::string& path) {
    std::wstring wpath = widen(path);
    DWORD handle = 0, size = GetFileVersionInfoSizeW(wpath.c_str(), &handle);
    std::string data(size, '\0');
    // A missing version resource is reported as a line of output and is no failure; info still
    // returns 0.
    if (!size || !GetFileVersionInfoW(wpath.c_str(), 0, size, data.data())) {
        std::printf("version resource: none (%s)\n", host::last_error_text().c_str());
        return;
    }
    std::printf("version resource: %lu bytes\n", size);
    // VerQueryValueW sets this to an address inside `data`, so the buffer must outlive every use
    // of it.
    VS_FIXEDFILEINFO* fixed;
    UINT len;
    // Each 32-bit half packs two numbers: 0x00010002 in the high half prints as 1.2.
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && len >= sizeof *fixed)
        std::printf("  file version      %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
    for (const wchar_t* key : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                               L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        // The block is named by language 0409 (US English) and code page 04e4 (1252). Strings
        // stored under another pair are not found, and their lines are left out.
        std::wstring q = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
        wchar_t* value;
        if (VerQueryValueW(data.data(), q.c_str(), reinterpret_cast<void**>(&value), &len))
            std::printf("  %-17s \"%s\"\n", narrow(key).c_str(), narrow(value).c_str());
    }
}

// Needs an Image that load_image bound without a problem, as it dereferences record and descriptor
// untested.
int info(const std::string& path, const host::Image& image) {
    const ImageInformationRecord& r = *image.record;
    const CatalogDescriptor& d = *image.descriptor;
    std::printf("record at %p\n", static_cast<const void*>(&r));
    std::printf("  marker            \"%s\"\n", host::field_text(r.marker, sizeof r.marker).c_str());
    std::printf("  magic             0x%08lX\n", static_cast<unsigned long>(r.magic));
    std::printf("  header_word       %lu\n", static_cast<unsigned long>(r.header_word));
    // Fixed-width fields need not end in a NUL, so they go through field_text instead of straight
    // to %s.
    std::printf("  release           \"%s\"\n", host::field_text(r.release, sizeof r.release).c_str());
    std::printf("  build_id          \"%s\"\n", host::field_text(r.build_id, sizeof r.build_id).c_str());
    std::printf("  build_date        \"%s\"\n", host::field_text(r.build_date, sizeof r.build_date).c_str());
    std::printf("  catalog_list      %p\n", static_cast<const void*>(r.catalog_list));
    // Printed directly, since load_image has already found this text's NUL inside the image.
    std::printf("  copyright         \"%s\"\n", r.copyright);
    std::printf("  trailer_text      \"%s\"\n", host::field_text(r.trailer_text, sizeof r.trailer_text).c_str());
    std::printf("descriptor at %p\n", static_cast<const void*>(&d));
    std::printf("  catalog_name      \"%s\"\n", host::field_text(d.catalog_name, sizeof d.catalog_name).c_str());
    std::printf("  lookup_routine    %p\n", reinterpret_cast<void*>(d.lookup_routine));
    std::printf("  catalog_tag       0x%08lX\n", static_cast<unsigned long>(d.catalog_tag));
    std::printf("  fixed fields      %d %d %lu %lu %lu %lu %lu %lu\n", d.fixed0, d.fixed2,
                static_cast<unsigned long>(d.fixed4), static_cast<unsigned long>(d.fixed8),
                static_cast<unsigned long>(d.fixed28), static_cast<unsigned long>(d.fixed32),
                static_cast<unsigned long>(d.fixed40), static_cast<unsigned long>(d.fixed44));
    print_version_resource(path);
    return 0;
}

int version(const host::Image& image) {
    // load_image lets an image without this export pass, so the test falls to this command.
    if (!image.tkvercn1) {
        std::fprintf(stderr, "txchost: %s: not a message image: it exports no tkvercn1\n", image_path.c_str());
        return exit_damaged;
    }
    using namespace txc::image_interface;
    uint32_t words[version_record_words];
    // The result is only printed, not judged. The loop below then checks all words before the
    // first is printed, so a bad address yields an error line and no partial listing.
    int32_t rc = image.tkvercn1(words);
    // Every word but the build time is a text's address or zero.
    for (size_t i = 0; i < version_record_words; ++i)
        if (i != version_word::build_time && words[i] &&
            !host::text_in_image(image, reinterpret_cast<const char*>(words[i])))
            return damaged("word " + std::to_string(i) + " of the Version-Control Record points outside the image");
    std::printf("tkvercn1 returned %ld\n", static_cast<long>(rc));
    for (size_t i = 0; i < version_record_words; ++i) {
        std::printf("  word %2u  0x%08lX", static_cast<unsigned>(i), static_cast<unsigned long>(words[i]));
        if (i == version_word::build_time) std::printf("  build time %lu", static_cast<unsigned long>(words[i]));
        else if (words[i]) std::printf("  \"%s\"", reinterpret_cast<const char*>(words[i]));
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string path = argv[1];
    image_path = path;
    const std::string command = argv[2];
    int32_t group = 0, number = 0;
    // Both key arguments must parse; "txchost x.dll 3 abc" fails here and ends in the usage text.
    bool lookup = argc == 4 && parse_number(argv[2], group) && parse_number(argv[3], number);
    if (!lookup && !(argc == 3 && (command == "info" || command == "version"))) return usage();

    // Installed before the load, because load_image already runs the image's code: its entry point
    // and mcn_main. The 1 puts this handler ahead of the others.
    AddVectoredExceptionHandler(1, report_fault);
    host::Image image;
    // Set before load_image fills the Image, so that a fault during binding can already be placed
    // by its address.
    loaded_image = &image;
    std::string problem = host::load_image(path, &host_context, image);
    if (!problem.empty()) {
        std::fprintf(stderr, "txchost: %s\n", problem.c_str());
        return exit_damaged;
    }
    if (command == "info") return info(path, image);
    if (command == "version") return version(image);

    const char* text = nullptr;
    // An empty entry fails here just like an absent one, as catalog_lookup returns -1 for both.
    if (image.lookup(group, number, &text) != 0) {
        std::fprintf(stderr, "txchost: no text for group %ld, number %ld in %s\n", static_cast<long>(group),
                     static_cast<long>(number),
                     host::field_text(image.descriptor->catalog_name, sizeof image.descriptor->catalog_name).c_str());
        return exit_not_found;
    }
    // The address comes from the image's own routine, so it is checked like the others; the check
    // finds the NUL too, which keeps strlen below inside the section.
    if (!host::text_in_image(image, text))
        return damaged("the text of group " + std::to_string(group) + ", number " + std::to_string(number) +
                       " lies outside the image");
    // In text mode the C library would turn each \n into \r\n; binary mode passes the text's bytes
    // through unchanged.
    _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(text, 1, std::strlen(text), stdout);
    std::fwrite("\n", 1, 1, stdout);
    return 0;
}
