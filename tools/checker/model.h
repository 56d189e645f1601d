// A catalog source as the checker reads it: every message with its
// directives and characters, sorted by group and number, with the rules of
// its catalog. Lint and stats both work on this.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checker/catalogs.h"
#include "checker/directives.h"
#include "source/source.h"

namespace txc::cat {

// The characters of a text, decoded from its UTF-8 bytes while they are
// walked (a text that the source reader accepted is valid UTF-8): iterates
// as char32_t, with size() and find() as a std::u32string has them.
class Characters {
public:
    explicit Characters(const std::string* text) : text_(text) {}

    class iterator {
    public:
        using value_type = char32_t;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(const char* p) : p_(p) {}
        char32_t operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return p_ == o.p_; }

    private:
        const char* p_ = nullptr;
    };

    iterator begin() const { return iterator(text_->data()); }
    iterator end() const { return iterator(text_->data() + text_->size()); }
    size_t size() const;  // the number of characters
    bool empty() const { return text_->empty(); }
    size_t find(char32_t c) const;                           // its index, or npos
    std::u32string str() const { return {begin(), end()}; }  // a copy, where a string is needed
    static constexpr size_t npos = std::u32string::npos;

private:
    const std::string* text_;
};

struct Text {
    Message message;
    DirectiveScan scan;
    Characters chars{&message.text};  // always those of this Text's own message

    Text() = default;
    Text(const Text& o) : message(o.message), scan(o.scan) {}
    Text(Text&& o) noexcept : message(std::move(o.message)), scan(std::move(o.scan)) {}
    Text& operator=(const Text& o) {
        message = o.message;
        scan = o.scan;
        return *this;
    }
    Text& operator=(Text&& o) noexcept {
        message = std::move(o.message);
        scan = std::move(o.scan);
        return *this;
    }

    int group() const { return message.group; }
    int number() const { return message.number; }
    const std::string& text() const { return message.text; }
    bool empty() const { return message.text.empty(); }
    const Directive* first() const { return scan.directives.empty() ? nullptr : &scan.directives.front(); }
    // The directive that opens the text, if one stands at its very start.
    const Directive* opening() const;
};

struct Catalog {
    std::string name;
    std::string dir;                      // the catalog folder, for diagnostics
    const CatalogRules* rules = nullptr;  // null for a name that is not one of the ten
    std::deque<Text> texts;               // by group, then number (a deque: it grows without copies)
    std::map<int, std::vector<const Text*>> groups;

    const Text* find(int group, int number) const;
    const std::vector<const Text*>* group(int g) const;
    bool core() const { return rules && rules->core; }
    bool translated() const { return rules && rules->translated; }
    // Where a problem of a whole group is reported: its group file.
    std::string group_file(int g) const;
};

// The catalog of a source; the second form takes the messages over.
std::unique_ptr<Catalog> analyse(const CatalogSource& source);
std::unique_ptr<Catalog> analyse(CatalogSource&& source);

}  // namespace txc::cat
