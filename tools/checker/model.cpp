#include "model.h"

#include <algorithm>
#include <cstdio>

#include "text.h"

namespace txc::cat {

const Directive* Text::opening() const {
    const Directive* d = first();
    return d && d->pos == 0 && d->opening() ? d : nullptr;
}

const Text* Catalog::find(int g, int n) const {
    auto it = groups.find(g);
    if (it == groups.end()) return nullptr;
    auto t = std::lower_bound(it->second.begin(), it->second.end(), n,
                              [](const Text* x, int k) { return x->number() < k; });
    return t != it->second.end() && (*t)->number() == n ? *t : nullptr;
}

const std::vector<const Text*>* Catalog::group(int g) const {
    auto it = groups.find(g);
    return it == groups.end() ? nullptr : &it->second;
}

std::string Catalog::group_file(int g) const {
    if (auto* texts = group(g); texts && !texts->empty()) return texts->front()->message.file;
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", g);
    return dir + "/" + name;
}

std::unique_ptr<Catalog> analyse(const CatalogSource& source) {
    auto cat = std::make_unique<Catalog>();
    cat->name = source.name;
    cat->dir = source.dir.string();
    while (!cat->dir.empty() && cat->dir.back() == '/') cat->dir.pop_back();
    cat->rules = rules_for(source.name);
    const bool core = cat->core();
    for (const Message& m : source.messages) {
        Text t;
        t.message = m;
        t.scan = scan_directives(m.text, core && m.group == quoted_percent_group);
        t.chars = characters(m.text);
        cat->texts.push_back(std::move(t));
    }
    std::stable_sort(cat->texts.begin(), cat->texts.end(), [](const Text& a, const Text& b) {
        return a.group() != b.group() ? a.group() < b.group() : a.number() < b.number();
    });
    for (const Text& t : cat->texts) cat->groups[t.group()].push_back(&t);
    return cat;
}

}  // namespace txc::cat
