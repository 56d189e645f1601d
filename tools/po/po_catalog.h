// A translated core catalog as a PO file, and back.
//
// Export writes a header entry (the usual fields, derived from the catalogs'
// stamps, so that an export is reproducible) and then one entry for each
// number of each English group that the translation holds, in group and
// number order: msgctxt "GROUP.NUMBER", msgid the English text, msgstr the
// translation, every entry flagged no-c-format. The comment lines of the
// group file right before a message are its translator comments ("# ...").
// Extracted comments ("#.") carry the group file's header comment, each line
// as it stands ("#. # Group 54: ..."), on the group's first entry, and these
// notes:
//   "empty entry: stays empty"  the English entry is empty; msgstr stays empty
//   "kept in English"           msgstr equals msgid, left in English so far
//   "not translated yet"        the translation lacks the number; msgstr is empty
// A stale text (its English changed since it was translated, by the
// catalog's fingerprints) is flagged fuzzy, with the English text of then as
// its previous msgid ("#| msgid").
//
// Import takes the PO file's groups back into their group files, and only
// when the result passes the catalog checker (the rules of `txccat lint` for
// the groups written); otherwise nothing is written and every problem is
// reported at its PO entry. It writes only what translators own: msgstr and
// translator comments; extracted comments, references and the header are
// the exporting tool's. A msgstr with a text sets the text. An empty msgstr
// means "untranslated": the group file keeps what it holds at that number
// (its text, its empty entry, or nothing, for a group still being written);
// a group that then holds every English text also takes English's empty
// entries. A fuzzy entry is taken only where the text is stale (a draft; the
// text stays stale); one of a number not translated yet is left out. Each
// other entry that gives a text makes it current: its fingerprint becomes
// the English text of now. Refused, besides what the checker refuses: a PO
// file that lacks an entry of one of its English groups, other fuzzy
// entries, a msgid that is no longer the English text, plural entries, a
// msgctxt given twice or not of the form GROUP.NUMBER, and a PO file for
// another language. A group file keeps its layout: only the lines of texts
// and comments that change are rewritten, new numbers go after the number
// before them; a file that does not read is written anew.
//
// Export and template are in export.cpp; import in import.cpp, with the PO
// file's entries in import_entries.cpp and the group-file rewrite in
// group_rewrite.cpp; refresh in refresh.cpp; what they share in catalogs.cpp
// and group_lines.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"

namespace txc::po {

inline constexpr std::string_view empty_note = "empty entry: stays empty";
inline constexpr std::string_view english_note = "kept in English";
inline constexpr std::string_view missing_note = "not translated yet";

// The PO language code of a translated core catalog ("fr", "zh_TW" for
// txc004zt); empty for any other catalog.
std::string language(std::string_view catalog_name);

// The PO file of the translated core catalog in `catalog_dir`, against the
// English core catalog in `english_dir`. Null, with the problems in `diags`,
// when either cannot be read.
std::optional<std::string> export_catalog(const std::filesystem::path& catalog_dir,
                                          const std::filesystem::path& english_dir, Diagnostics& diags);

struct GroupFile {
    std::filesystem::path path;
    std::string content;
    bool changed = false;       // differs from the file there now, or there is none
    bool fingerprints = false;  // the catalog's english.fingerprints, not a group file
};

// The PO template of the English core catalog in `english_dir`: every
// number of every group, msgstr empty, from which a new translation starts.
std::optional<std::string> export_template(const std::filesystem::path& english_dir, Diagnostics& diags);

// The fingerprints of the translated catalog brought up to date: every
// text made from the English text of now, after an English change that
// needs no new translation; a text kept in English that is still a copy of
// the English text of before takes the English text of now (its line alone
// changes). Null, with the problems in `diags`, when either catalog does not
// read cleanly.
struct Refreshed {
    std::vector<GroupFile> files;  // the group files of the copies, then english.fingerprints
    int translated = 0;            // translated texts (not kept in English), each with a fingerprint now
    int recorded = 0;              // fingerprints that were not there
    int updated = 0;               // fingerprints of texts that were stale
    int copies = 0;                // texts kept in English brought up to the English text of now
    int removed = 0;               // fingerprints of texts that are no more
    int touched() const { return recorded + updated + copies + removed; }
};
std::optional<Refreshed> refresh_fingerprints(const std::filesystem::path& catalog_dir,
                                              const std::filesystem::path& english_dir, Diagnostics& diags);

// The group files that importing `po_content` (read from `po_file`) would
// write, one for each group of the PO file; null, with every problem in
// `diags`, when the import is refused. The shapes are found through
// `data_dir` (checker/shape.h). Nothing is written. The content is taken
// over and let go once read, so that a large PO file is never held beside
// all that the import makes of it.
std::optional<std::vector<GroupFile>> plan_import(const std::string& po_file, std::string po_content,
                                                  const std::filesystem::path& catalog_dir,
                                                  const std::filesystem::path& english_dir,
                                                  const std::filesystem::path& data_dir, Diagnostics& diags);

// Writes the files that changed, all together: a failure leaves every one
// as it was, and a run killed while they are put in place leaves a journal
// that the next run's finish_interrupted_writes() completes. Call it holding
// the lock on the catalog folder.
bool write_group_files(const std::vector<GroupFile>& files, Diagnostics& diags);

}  // namespace txc::po
