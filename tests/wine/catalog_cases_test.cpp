// Lookups whose answers the catalogs fix, across the deliverables: texts
// that must be found (whole or by their start), and lookups that must fail.
//
//   catalog_cases_test IMAGE_DIR
#include <map>
#include <string>

#include "host/host.h"
#include "tests/wine/check.h"

namespace {

// Each value picks how main judges a lookup. text_is compares the whole text, text_starts compares
// the first strlen(text) characters and also demands a non-empty answer, text_cjk asks for at
// least one byte from E4 to E9, and fails demands both the return value -1 and a null pointer.
enum Expect { text_is, text_starts, text_cjk, fails };

struct Case {
    const char* image;
    int32_t group, number;
    Expect expect;
    // Rows marked fails leave this out, which makes it null, so it may be read only in the text_is
    // and text_starts branches.
    const char* text;
};

// Many rows come in pairs around an edge: 54.20 is found and 54.21 is not, and 205.2 is a hole
// between 205.1 and 205.3. Number 65537 is 65536 + 1, so a lookup that kept just the low 16 bits
// would wrongly answer with message 54.1.
const Case cases[] = {
    {"txc004en", 54, 1, text_is, "The application is at the end of the event list."},
    {"txc004en", 756, 1, text_is, "- cannot open resource"},
    {"txc004en", 757, 1, fails},
    {"txc004en", -1, 1, fails},
    {"txc004en", 0, 1, fails},
    {"txc004en", 53, 1, fails},
    {"txc004en", 54, 20, text_starts, ""},
    {"txc004en", 54, 21, fails},
    {"txc004en", 54, 0, fails},
    {"txc004en", 54, -1, fails},
    {"txc004en", 54, 65537, fails},
    {"txc004en", 58, 37, text_starts, ""},
    {"txc004en", 58, 38, fails},
    {"txc004en", 58, 65, text_starts, ""},
    {"txc004en", 664, 99, fails},
    {"txc004en", 664, 100, text_starts, ""},
    {"txc004en", 205, 1, text_starts, ""},
    {"txc004en", 205, 2, fails},
    {"txc004en", 205, 3, text_starts, "%1z"},
    {"txc004en", 613, 918, text_is, "Large Icons"},
    {"txc004en", 614, 810, text_is, "Large Icons"},
    {"txc163en", 823, 1, text_is, "Unspecified Metauser"},
    {"txc163en", 823, 551, text_is, "this range of messages is not used"},
    {"txc163en", 822, 1, fails},
    {"txc163en", 824, 1, fails},
    {"txc163en", 54, 1, fails},
    {"txc004en", 756, 4608, text_starts, ""},
    {"txc004en", 614, 967, fails},
    {"txc163en", 823, 5, fails},
    {"txc004zt", 615, 1, text_cjk, ""},
    {"txc004zt", 615, 79, text_cjk, ""},
    {"txc004zt", 615, 80, fails},
    {"txc004zt", 205, 2, fails},
    {"txc004fr", 205, 2, fails},
    {"txc004fr", 205, 3, text_starts, "%1z"},
    {"txc004de", 205, 2, fails},
    {"txc004de", 205, 3, text_starts, "%1z"},
    {"txc004it", 205, 2, fails},
    {"txc004it", 205, 3, text_starts, "%1z"},
    {"txc004pl", 205, 2, fails},
    {"txc004pl", 205, 3, text_starts, "%1z"},
    {"txc004ko", 205, 2, fails},
    {"txc004ko", 205, 3, text_starts, "%1z"},
    {"txc004zt", 54, 1, fails},
    {"txc004zt", 740, 1, fails},
    {"txc054en", 542, 1024, text_is, "########"},
    {"txc054en", 542, 1025, fails},
    {"txc054en", 542, 2000, text_is, "Graphs, Charts, and Diagrams"},
    {"txc054en", 542, 2013, text_is, "Miscellaneous"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: catalog_cases_test IMAGE_DIR\n");
        return 2;
    }
    std::map<std::string, host::Image> images;
    int context = 0;
    for (const Case& c : cases) {
        // An image is loaded at the first row that names it and reused afterwards, so rows may
        // stand in any order.
        auto [it, fresh] = images.try_emplace(c.image);
        if (fresh) {
            std::string problem = host::load_image(std::string(argv[1]) + "/" + c.image + ".dll", &context, it->second);
            CHECK_EQ(problem, std::string());
        }
        const host::Image& image = it->second;
        // Without a routine to call, the rows of this image are skipped instead of calling through
        // null.
        if (!image.lookup) continue;
        // The pointer starts non-null so that a failed lookup that forgets to store null shows up
        // as "text".
        const char* text = reinterpret_cast<const char*>(1);
        int rc = image.lookup(c.group, c.number, &text);
        // The same prefix goes on both sides of the comparisons below, so it never changes the
        // result but names the case in a failure message.
        std::string where = std::string(c.image) + " " + std::to_string(c.group) + "." + std::to_string(c.number);
        if (c.expect == fails) {
            CHECK_EQ(where + " " + std::to_string(rc) + " " + (text ? "text" : "null"), where + " -1 null");
        } else if (c.expect == text_cjk) {
            // A CJK ideograph (U+4E00 to U+9FFF) begins with a byte E4 to E9.
            bool cjk = false;
            // A failed lookup scans an empty string and so reports no CJK. UTF-8 continuation
            // bytes run from 80 to BF, so a match here can't come from the middle of a character.
            // The casts matter because plain char may be signed.
            for (const char* p = rc == 0 ? text : ""; *p; ++p)
                cjk |= static_cast<unsigned char>(*p) >= 0xE4 && static_cast<unsigned char>(*p) <= 0xE9;
            CHECK_EQ(where + (cjk ? " CJK" : " no CJK"), where + " CJK");
        } else {
            std::string got = rc == 0 && text ? std::string(text) : std::string("<not found>");
            // For "%1z" three characters are kept. The "<empty>" suffix spoils the match for a
            // failed lookup or an empty text, which a prefix of length zero would otherwise
            // accept.
            if (c.expect == text_starts) got = got.substr(0, std::strlen(c.text)) + (rc == 0 && *text ? "" : "<empty>");
            CHECK_EQ(where + " " + got, where + " " + c.text);
        }
    }
    // Identical texts share one address.
    const host::Image& en = images["txc004en"];
    const char *a = nullptr, *b = nullptr;
    if (en.lookup) {
        en.lookup(613, 918, &a);
        en.lookup(614, 810, &b);
        // The null test comes first because two failed lookups would also compare equal.
        CHECK(a != nullptr && a == b);
    }
    return check::report();
}
