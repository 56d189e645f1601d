// Internal to txcpocore: the PO file's entries as the import takes them,
// and the checks of them against the catalog's header and the English core
// catalog.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "checker/model.h"
#include "common/diagnostics.h"
#include "po/po_file.h"

namespace txc::po::detail {

// One translated text of the PO file, and the line that it comes from.
struct Translation {
    std::string text;
    int line = 0;          // of its msgstr
    int entry_line = 0;    // where its entry begins
    int context_line = 0;  // of its msgctxt
    bool fuzzy = false;
    std::vector<std::string> comments;  // the translator's
};

struct PoGroup {
    std::map<int, Translation> numbers;
    int first_line = 0;  // of its first entry, for problems of the whole group
    // Whether it gives a text to take: a fuzzy entry of a number that the
    // catalog does not translate is a guess (msgmerge's), never taken.
    bool any_text() const {
        return std::any_of(numbers.begin(), numbers.end(),
                           [](const auto& n) { return !n.second.text.empty() && !n.second.fuzzy; });
    }
};

// A msgid of the PO file, to be compared with the English text of its
// GROUP.NUMBER once English is read.
struct PoId {
    int group = 0, number = 0;
    int line = 0;  // of the msgid
    std::string id;
};

// The PO file's entries as the import takes them, gathered entry by entry
// while the file is read: the first header entry, the translations by group
// and number, and the msgid of every entry with a GROUP.NUMBER. Problems go
// to `problems`, in the order of the entries, for the caller to report after
// those of the header entry.
struct PoEntries {
    std::optional<Entry> header;
    std::map<int, PoGroup> groups;
    std::vector<PoId> ids;
    Diagnostics problems;

    void take(Entry&& e, const std::string& po_file);
};

void check_header_entry(const std::optional<Entry>& header, const std::string& po_file, const std::string& name,
                        Diagnostics& diags);

// Every number of an English group stands in the PO file, as the export
// writes it: an entry that is missing is not "untranslated" but lost.
void check_whole_groups(const std::map<int, PoGroup>& groups, const cat::Catalog& english, const std::string& po_file,
                        Diagnostics& diags);

void check_english_ids(const std::vector<PoId>& ids, const cat::Catalog& english, const std::string& po_file,
                       Diagnostics& diags);

}  // namespace txc::po::detail
