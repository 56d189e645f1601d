// PO files, the translators' exchange format of gettext: entries of
// comments, an optional msgctxt, a msgid and a msgstr, each a quoted string
// with C escapes that may continue on the following lines.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"

namespace txc::po {

struct Entry {
    int line = 0;                            // where the entry begins
    std::vector<std::string> comments;       // translators' "# ..." comments, without "#" and one blank
    std::vector<std::string> extracted;      // "#. ..." comments, without "#." and one blank
    std::optional<std::string> previous_id;  // "#| msgid ...": the msgid that the translation was made for
    std::set<std::string> flags;             // "#, fuzzy, no-c-format"
    std::optional<std::string> context;      // msgctxt
    std::string id;                          // msgid
    std::string str;                         // msgstr
    int context_line = 0, id_line = 0, str_line = 0;
    bool plural = false;  // has msgid_plural or msgstr[N]

    // The header entry: an empty msgid without a context.
    bool header() const { return !context && id.empty(); }
};

// Reads a PO file. Obsolete entries ("#~", with the comments before them)
// and references ("#:") are skipped; of the previous strings ("#|") the
// msgid is kept, and a previous string that does not read is skipped too:
// it is information, never a reason to refuse. Every syntax error of the
// entries goes to `diags` as file:line; the entries that read cleanly are
// returned all the same.
std::vector<Entry> parse(std::string_view content, const std::string& file, Diagnostics& diags);

// The same, entry by entry: `take` gets each entry that reads cleanly as
// soon as it is read, so that a large file never stands in memory twice.
void read_entries(std::string_view content, const std::string& file, Diagnostics& diags,
                  const std::function<void(Entry&&)>& take);

// A string as a PO file writes it: in quotation marks, with \" \\ and C
// escapes for control characters.
std::string quote(std::string_view text);

// Reads one field of a header entry's msgstr ("Language: fr\n..."); empty
// when the field is absent.
std::string header_field(std::string_view header, std::string_view name);

}  // namespace txc::po
