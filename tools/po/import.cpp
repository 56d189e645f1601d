// The import's plan: the PO file read and checked, each group planned,
// the fuzzy entries and fingerprints settled, and the whole checked as
// the catalog would be, before anything is written.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "checker/fingerprints.h"
#include "checker/rules.h"
#include "checker/workspace.h"
#include "common/atomic_file.h"
#include "po/catalogs.h"
#include "po/group_rewrite.h"
#include "po/import_entries.h"
#include "po/po_catalog.h"
#include "po/po_file.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc::po {

namespace {

using namespace detail;
using cat::Catalog;
using txc::read_file;

// A fuzzy entry imports only where its text is stale: the translator has
// seen that English changed and not finished the new translation. Its
// msgstr is kept as a draft, and the text stays stale. A fuzzy entry of a
// number that the catalog does not hold is a guess (msgmerge makes them):
// it is left out, with a warning. Any other fuzzy entry is refused.
void check_fuzzy(int g, const PoGroup& group, const GroupTexts& p, const Catalog& english,
                 const cat::Fingerprints& fingerprints, const std::string& po_file, Diagnostics& diags) {
    for (const auto& [n, t] : group.numbers) {
        if (!t.fuzzy) continue;
        const cat::Text* e = english.find(g, n);
        auto now = p.before.find(n);
        const bool stale = now != p.before.end() && cat::standing(now->second, e ? &e->text() : nullptr,
                                                                  fingerprints.find(g, n)) == cat::Standing::stale;
        if (now == p.before.end()) {
            if (!t.text.empty())
                diags.warning(po_file, t.entry_line,
                              "the entry is marked fuzzy, and " + key(g, n) +
                                  " is not translated yet: its msgstr is not taken; check it, then remove the flag");
        } else if (!stale) {
            diags.error(po_file, t.entry_line, "the entry is marked fuzzy: check the translation, then remove the flag");
        }
    }
}

// The fingerprints of group `g` after the import: each text that the PO
// file gives, not fuzzy, and each text kept in English, is made from the
// English text of now; an empty text has none; the others stay as they
// were. Returns whether any changed.
bool update_fingerprints(int g, const PoGroup& group, const std::map<int, std::string>& after, const Catalog& english,
                         std::map<cat::TextKey, std::string>& fingerprints) {
    bool changed = false;
    for (const auto& [n, text] : after) {
        const cat::Text* e = english.find(g, n);
        if (!e || !cat::needs_fingerprint(text, e->text())) {
            changed |= fingerprints.erase({g, n}) != 0;
            continue;
        }
        auto t = group.numbers.find(n);
        if (text == e->text() || (t != group.numbers.end() && !t->second.fuzzy && !t->second.text.empty())) {
            auto [it, fresh] = fingerprints.try_emplace({g, n}, e->text());
            changed |= fresh || it->second != e->text();
            it->second = e->text();
        }
    }
    // Texts that the group no longer holds.
    for (auto it = fingerprints.lower_bound({g, std::numeric_limits<int>::min()});
         it != fingerprints.end() && it->first.first == g;) {
        if (after.count(it->first.second)) {
            ++it;
        } else {
            it = fingerprints.erase(it);
            changed = true;
        }
    }
    return changed;
}

// Where each group of the catalog is written: the file that holds it now,
// else NNN.txt.
std::map<int, fs::path> group_paths(const fs::path& dir) {
    std::map<int, fs::path> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const int g = group_of_file(entry.path().filename());
        if (g >= 0 && !paths.count(g)) paths[g] = entry.path();
    }
    return paths;
}

fs::path path_for(const std::map<int, fs::path>& existing, const fs::path& dir, int g) {
    if (auto it = existing.find(g); it != existing.end()) return it->second;
    char name[16];
    std::snprintf(name, sizeof name, "%03d.txt", g);
    return dir / name;
}

}  // namespace

std::optional<std::vector<GroupFile>> plan_import(const std::string& po_file, std::string po_content,
                                                  const fs::path& catalog_dir, const fs::path& english_dir,
                                                  const fs::path& data_dir, Diagnostics& diags) {
    // Problems are gathered here and reported in the order of the PO file.
    Diagnostics run;
    auto report = [&] {
        std::vector<Diagnostic> list = run.list();
        // Problems of other files first, as they came; then the PO file's by line.
        auto rank = [&](const Diagnostic& d) {
            return d.file == po_file ? std::make_pair(1, d.line) : std::make_pair(0, 0);
        };
        std::stable_sort(list.begin(), list.end(),
                         [&](const Diagnostic& a, const Diagnostic& b) { return rank(a) < rank(b); });
        for (Diagnostic& d : list) diags.add(std::move(d));
        return run.errors() == 0;
    };
    // The fingerprints first, before the PO file's entries: they last to the
    // end, and the entries, let go group by group, then leave room in one
    // piece for the new group files and the checker's model of them. Their
    // problems are reported below, in their place.
    Diagnostics fingerprint_problems;
    cat::Fingerprints fingerprints = cat::read_fingerprints(catalog_dir, fingerprint_problems);
    // The PO file is read into what the import takes of it, and let go.
    PoEntries po;
    read_entries(po_content, po_file, run, [&](Entry&& e) { po.take(std::move(e), po_file); });
    std::string().swap(po_content);
    auto header = read_catalog_header(catalog_dir, run);
    const fs::path header_path = catalog_dir / "catalog.txt";
    SourceFile header_file{header_path.string(), {}};
    if (!header || !read_file(header_path, header_file.content) ||
        !translated_catalog(header->name, header_file.path, run)) {
        report();
        return std::nullopt;
    }
    check_header_entry(po.header, po_file, header->name, run);
    for (const Diagnostic& d : po.problems.list()) run.add(d);
    std::map<int, PoGroup>& groups = po.groups;
    if (groups.empty() && run.errors() == 0) run.error(po_file, 0, "the PO file holds no entry to import");

    std::set<int> group_numbers;
    for (const auto& [g, group] : groups) group_numbers.insert(g);
    // Held through a pointer, to let the checker's models go before the
    // fingerprints are written out.
    auto ws = std::make_unique<cat::Workspace>(data_dir);
    const Catalog* english = read_english(*ws, english_dir, group_numbers, run);
    if (!english || groups.empty()) {
        report();
        return std::nullopt;
    }
    check_english_ids(po.ids, *english, po_file, run);
    std::vector<PoId>().swap(po.ids);
    check_whole_groups(groups, *english, po_file, run);

    // The group files as they would be, read and checked as the catalog's.
    // A group that the catalog does not hold and that the PO file gives no
    // text of (a merge with the template brings every English group) stays
    // out. Each group's translations are let go once it is planned.
    const std::string folder = folder_name(catalog_dir);
    const auto existing = group_paths(catalog_dir);
    for (const Diagnostic& d : fingerprint_problems.list()) run.add(d);
    bool fingerprints_changed = false;
    std::vector<Planned> planned;
    for (auto& [g, group] : groups) {
        if (existing.count(g) || group.any_text()) {
            GroupTexts texts;
            planned.push_back(
                plan_group(g, group, path_for(existing, catalog_dir, g), header_file, folder, *english, texts));
            check_fuzzy(g, group, texts, *english, fingerprints, po_file, run);
            fingerprints_changed |= update_fingerprints(g, group, texts.after, *english, fingerprints.texts);
        }
        std::map<int, Translation>().swap(group.numbers);
    }
    if (planned.empty() && run.errors() == 0)
        run.error(po_file, 0, "the PO file translates no text of a new group, and holds no group of the catalog");
    {
        std::map<std::string, const Planned*> by_path;
        CatalogSource source = *header;
        source.dir = catalog_dir;
        Diagnostics found;
        for (const Planned& p : planned) {
            by_path[p.file.path.string()] = &p;
            SourceRead one = parse_catalog(folder, {header_file, {p.file.path.string(), p.file.content}}, found);
            if (one.clean())
                source.messages.insert(source.messages.end(), std::make_move_iterator(one.source.messages.begin()),
                                       std::make_move_iterator(one.source.messages.end()));
        }
        const auto catalog = cat::analyse(std::move(source));
        Diagnostics read_again;  // problems of reading what the context holds are not this import's
        cat::Context context = ws->context(catalog_dir, *catalog, read_again, &fingerprints);
        context.english = english;
        cat::lint(*catalog, context, found);

        // The checker's problems, at the PO entries that they come from.
        for (const Diagnostic& d : found.list()) {
            if (d.file == catalog->dir) continue;  // groups that this import does not write
            auto it = by_path.find(d.file);
            if (it == by_path.end()) run.add(d);
            else run.add({po_file, it->second->po_line(d.line), d.severity, d.message});
        }
    }
    english = nullptr;
    ws.reset();
    malloc_trim(0);  // the models' memory goes back before the fingerprints are written out
    if (!report()) return std::nullopt;
    std::vector<GroupFile> files;
    for (Planned& p : planned) files.push_back(std::move(p.file));
    if (fingerprints_changed) {
        GroupFile f;
        f.path = fingerprints.file;
        f.content = cat::format_fingerprints(header->name, fingerprints.texts);
        f.changed = true;
        f.fingerprints = true;
        files.push_back(std::move(f));
    }
    return files;
}

}  // namespace txc::po
