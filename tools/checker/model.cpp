/*
 * Builds the checker's view of a catalog and answers lookups in it. analyse moves the messages
 * into a deque of texts, scans each for directives, sorts them and only then fills groups with
 * pointers into the deque; find and group depend on that order and those pointers. Characters
 * decodes UTF-8 while it is walked.
 */
#include "checker/model.h"

#include <algorithm>
#include <cstdio>

#include "checker/text.h"

namespace txc::cat {

const Directive* Text::opening() const {
    const Directive* d = first();
    return d && d->pos == 0 && d->opening() ? d : nullptr;
}

const Text* Catalog::find(int g, int n) const {
    auto it = groups.find(g);
    if (it == groups.end()) return nullptr;
    // A binary search, which works because the group was filled from sorted texts. With numbers 1,
    // 4 and 9, asking for 5 lands on 9, which is not equal, so the result is null.
    auto t =
        std::lower_bound(it->second.begin(), it->second.end(), n, [](const Text* x, int k) { return x->number() < k; });
    return t != it->second.end() && (*t)->number() == n ? *t : nullptr;
}

const std::vector<const Text*>* Catalog::group(int g) const {
    auto it = groups.find(g);
    return it == groups.end() ? nullptr : &it->second;
}

std::string Catalog::group_file(int g) const {
    // A group without texts has no message to take the path from, so its name is built from the
    // number.
    if (auto* texts = group(g); texts && !texts->empty()) return texts->front()->message.file;
    return dir + "/" + group_file_name(g);
}

char32_t Characters::iterator::operator*() const {
    const unsigned char c = static_cast<unsigned char>(p_[0]);
    if (c < 0x80) return c;
    auto tail = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(p_[i]) & 0x3F); };
    // The lead byte tells the length. For the bytes C3 A9 this gives (0x03 << 6) | 0x29 = 0xE9.
    if (c < 0xE0) return (static_cast<char32_t>(c & 0x1F) << 6) | tail(1);
    if (c < 0xF0) return (static_cast<char32_t>(c & 0x0F) << 12) | (tail(1) << 6) | tail(2);
    return (static_cast<char32_t>(c & 0x07) << 18) | (tail(1) << 12) | (tail(2) << 6) | tail(3);
}

Characters::iterator& Characters::iterator::operator++() {
    const unsigned char c = static_cast<unsigned char>(*p_);
    p_ += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return *this;
}

size_t Characters::size() const {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) add nothing, so each character counts once, by its lead byte.
    for (char c : *text_) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

size_t Characters::find(char32_t c) const {
    size_t i = 0;
    for (char32_t x : *this) {
        if (x == c) return i;
        ++i;
    }
    return npos;
}

std::unique_ptr<Catalog> analyse(const CatalogSource& source) {
    // The other form empties the source it is given, so the caller's own is copied first.
    CatalogSource copy = source;
    return analyse(std::move(copy));
}

std::unique_ptr<Catalog> analyse(CatalogSource&& source) {
    auto cat = std::make_unique<Catalog>();
    cat->name = source.name;
    cat->dir = source.dir.string();
    while (!cat->dir.empty() && cat->dir.back() == '/') cat->dir.pop_back();
    cat->rules = rules_for(source.name);
    const bool core = cat->core();
    // Each message leaves the source as soon as it is taken over, so the texts are not held twice.
    for (; !source.messages.empty(); source.messages.pop_front()) {
        Text t;
        t.message = std::move(source.messages.front());
        t.scan = scan_directives(t.message.text, core && t.message.group == quoted_percent_group);
        cat->texts.push_back(std::move(t));
    }
    auto before = [](const Text& a, const Text& b) {
        return a.group() != b.group() ? a.group() < b.group() : a.number() < b.number();
    };
    // Sources are mostly written in order already; sorting them needs a buffer as large as the texts.
    if (!std::is_sorted(cat->texts.begin(), cat->texts.end(), before))
        std::stable_sort(cat->texts.begin(), cat->texts.end(), before);
    // Has to come after the sort, which moves texts between the places these pointers name.
    for (const Text& t : cat->texts) cat->groups[t.group()].push_back(&t);
    return cat;
}

}  // namespace txc::cat
