// A translated core catalog as a PO file, and back.
//
// Export writes a header entry (Language, UTF-8) and then one entry for each
// number of each English group that the translation holds, in group and
// number order: msgctxt "GROUP.NUMBER", msgid the English text, msgstr the
// translation, every entry flagged no-c-format. Extracted comments ("#.")
// carry the group file's header comment, each line as it stands ("#. # Group
// 54: ..."), on the group's first entry, and these notes:
//   "empty entry: stays empty"  the English entry is empty; msgstr stays empty
//   "kept in English"           msgstr equals msgid, left in English so far
//   "not translated yet"        the translation lacks the number; msgstr is empty
//
// Import takes the PO file's groups back into their group files, and only
// when the result passes the catalog checker (the rules of `txccat lint` for
// the groups written); otherwise nothing is written and every problem is
// reported at its PO entry. A msgstr with a text sets the text. An empty
// msgstr means "untranslated": the group file keeps what it holds at that
// number (its text, its empty entry, or nothing, for a group still being
// written); a group that then holds every English text also takes English's
// empty entries. Refused, besides what the checker refuses: a PO file that
// lacks an entry of one of its English groups, fuzzy entries, a msgid that
// is no longer the English text, plural entries, a msgctxt given twice or not
// of the form GROUP.NUMBER, and a PO file for another language. A group file
// keeps its layout: only the lines of texts that change are rewritten, new
// numbers go after the number before them, and the header comment changes
// only where the PO file gives another one; a file that does not read is
// written anew.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source/diagnostics.h"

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
    bool changed = false;  // differs from the file there now, or there is none
};

// The group files that importing `po_content` (read from `po_file`) would
// write, one for each group of the PO file; null, with every problem in
// `diags`, when the import is refused. the shapes are found
// through `data_dir` (checker/shape.h). Nothing is written.
std::optional<std::vector<GroupFile>> plan_import(const std::string& po_file, std::string_view po_content,
                                                  const std::filesystem::path& catalog_dir,
                                                  const std::filesystem::path& english_dir,
                                                  const std::filesystem::path& data_dir, Diagnostics& diags);

// Writes the files that changed, all together: a failure leaves every one
// as it was, and a run killed while they are put in place leaves a journal
// that the next run's finish_interrupted_writes() completes. Call it holding
// the lock on the catalog folder.
bool write_group_files(const std::vector<GroupFile>& files, Diagnostics& diags);

}  // namespace txc::po
