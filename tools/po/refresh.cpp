// Refresh: the translated catalog's fingerprints brought up to the English
// text of now, and the copies of English texts of before with them.
#include <map>
#include <set>

#include "checker/fingerprints.h"
#include "checker/workspace.h"
#include "common/atomic_file.h"
#include "po/catalogs.h"
#include "po/group_lines.h"
#include "po/po_catalog.h"
#include "source/source.h"

namespace fs = std::filesystem;

namespace txc::po {

using namespace detail;
using cat::Catalog;
using txc::read_file;

// Only plans the refresh: the result holds new file contents with counts, and the caller passes
// them to write_group_files. Gives nullopt, with the reasons in diags, when either catalog or a
// group file cannot be read, so nothing is then planned by halves.
std::optional<Refreshed> refresh_fingerprints(const fs::path& catalog_dir, const fs::path& english_dir,
                                              Diagnostics& diags) {
    const int errors_before = diags.errors();
    SourceRead read = read_catalog(catalog_dir, diags);
    if (!read.clean()) return std::nullopt;
    if (!translated_catalog(read.source.name, (catalog_dir / "catalog.txt").string(), diags)) return std::nullopt;
    // Copied before the source is moved into the analysis; the fingerprints file is written under
    // this name at the end.
    const std::string name = read.source.name;
    const auto translation = cat::analyse(std::move(read.source));
    const cat::Fingerprints now = cat::read_fingerprints(catalog_dir, diags);
    std::set<int> groups;
    for (const auto& [g, texts] : translation->groups) groups.insert(g);
    cat::Workspace ws{fs::path()};
    const Catalog* english = read_english(ws, english_dir, groups, diags);
    // The error count also covers read_fingerprints, whose result is not tested by itself.
    if (!english || diags.errors() != errors_before) return std::nullopt;

    Refreshed r;
    std::map<cat::TextKey, std::string> after;
    std::map<std::string, std::map<int, std::pair<int, std::string>>> copies;  // file -> line -> number, English
    for (const cat::Text& t : translation->texts) {
        const cat::Text* e = english->find(t.group(), t.number());
        // A text skipped here gets no entry in `after`, so a fingerprint it still had is dropped
        // and counted as removed.
        if (!e || !cat::needs_fingerprint(t.text(), e->text())) continue;
        const std::string* from = now.find(t.group(), t.number());
        // Judged against the old fingerprints; `after` is built apart so that no text's standing
        // shifts during the loop.
        const cat::Standing standing = cat::standing(t, e, &now);
        switch (standing) {
            case cat::Standing::kept_behind: copies[t.message.file][t.message.line] = {t.number(), e->text()}; break;
            case cat::Standing::untracked: ++r.recorded; break;
            case cat::Standing::stale: ++r.updated; break;
            case cat::Standing::kept:
                // The bools add 0 or 1: no fingerprint counts as recorded, a differing one as
                // updated, an equal one as neither.
                r.recorded += !from;
                r.updated += from && *from != e->text();
                break;
            default: break;
        }
        r.translated += standing != cat::Standing::kept && standing != cat::Standing::kept_behind;
        after[{t.group(), t.number()}] = e->text();
    }
    // With old fingerprints for 54.3 and 54.9 and only 54.3 in `after`, one is removed.
    for (const auto& [k, text] : now.texts) r.removed += !after.count(k);
    // The copies of English texts of before take the English text of now:
    // their lines alone change.
    for (const auto& [file, lines] : copies) {
        std::string content;
        if (!read_file(file, content)) {
            diags.error(file, 0, "cannot read the group file again");
            return std::nullopt;
        }
        Lines l = split(content);
        for (const auto& [line, copy] : lines) {
            // Message lines count from 1, the vector from 0. Each line is replaced one for one, so
            // the later line numbers stay right.
            l.lines[static_cast<size_t>(line) - 1] = message_line(copy.first, copy.second);
            ++r.copies;
        }
        r.files.push_back({file, join(l), true, false});
    }
    GroupFile sidecar;
    sidecar.path = now.file;
    sidecar.content = cat::format_fingerprints(name, after);
    sidecar.fingerprints = true;
    std::string old;
    // A fingerprints file that cannot be read counts as changed. The entry is pushed either way,
    // with `changed` telling whether the content differs.
    sidecar.changed = !read_file(now.file, old) || old != sidecar.content;
    r.files.push_back(std::move(sidecar));
    return r;
}

}  // namespace txc::po
