/*
 * Turns PO text into entries line by line, writes strings in PO form, and looks up single fields
 * in a header entry's text. read_entries cuts the content into numbered lines and feeds them to
 * one Reader, which gathers an entry piece by piece and hands it to the callback once a later line
 * shows that it is over. Nothing follows the last entry, so finish() has to be called after the
 * last line or that entry would be lost. A syntax error goes to the diagnostics and costs at most
 * the entry being read; reading goes on after it. What quote writes, unquote reads back unchanged.
 */
#include "po/po_file.h"

#include <cstdio>

namespace txc::po {

namespace {

// A carriage return is cut at the end only, which lets files with CRLF line ends read like the
// others.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one quoted string, the whole of `s`; appends it to `out`.
bool unquote(std::string_view s, std::string& out, std::string& problem) {
    if (s.empty() || s.front() != '"') {
        problem = "a string in quotation marks must follow";
        return false;
    }
    // The loop stops at the closing quote or at the end of `s`; the test after it tells the two
    // apart. On failure `out` may already hold part of the string, so callers decode into a text
    // of their own and use it only on success.
    size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A backslash as the last character has nothing to escape; leaving here with i at the end
        // reports an unterminated string.
        if (++i == s.size()) break;
        const char e = s[i];
        switch (e) {
            case '"':
            case '\\':
            case '\'':
            case '?': out += e; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                int value = 0, digits = 0;
                // Takes two digits at most: \x41b gives 4 * 16 + 1 = 65, an "A", and the b then
                // stands for itself.
                for (; digits < 2 && i + 1 < s.size() && hex_digit(s[i + 1]) >= 0; ++digits)
                    value = value * 16 + hex_digit(s[++i]);
                if (digits == 0) {
                    problem = "\\x takes hex digits";
                    return false;
                }
                out += static_cast<char>(value);
                break;
            }
            default:
                // One to three octal digits: \101 goes 1, then 1 * 8 + 0 = 8, then 8 * 8 + 1 = 65,
                // an "A".
                if (e >= '0' && e <= '7') {
                    int value = e - '0', digits = 1;
                    while (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && digits < 3)
                        value = value * 8 + (s[++i] - '0'), ++digits;
                    out += static_cast<char>(value);
                    break;
                }
                problem = std::string("unknown escape '\\") + e + "'";
                return false;
        }
    }
    if (i >= s.size()) {
        problem = "unterminated string: it ends with '\"' on its own line";
        return false;
    }
    if (!trim(s.substr(i + 1)).empty()) {
        problem = "text after the string's closing '\"'";
        return false;
    }
    return true;
}

// Which string of the entry a keyword line, and the lines that continue it, fill.
enum class Field { none, context, id, str, plural };  // plural strings are kept nowhere

// Holds the one entry being read. The order of the lines decides where it ends: a msgid or msgctxt
// that it can no longer take, or a comment once it has a msgstr. Keeps references to the file
// name, the diagnostics and the callback, which must outlive it.
class Reader {
public:
    Reader(const std::string& file, Diagnostics& diags, const std::function<void(Entry&&)>& take)
        : file_(file), diags_(diags), take_(take) {}

    void line(std::string_view raw, int lineno) {
        std::string_view s = trim(raw);
        // A blank line does not end an entry, and a string after it still continues the field
        // before it.
        if (s.empty()) return;
        if (s[0] == '#') {
            comment(s, lineno);
            return;
        }
        if (s[0] == '"') {
            if (field_ == Field::none) {
                error(lineno,
                      "a string continues nothing: it follows a keyword line (msgctxt, msgid, msgstr) "
                      "or another string");
                return;
            }
            append(s, lineno);
            return;
        }
        keyword(s, lineno);
    }

    void finish() { close(); }

private:
    // Marks the open entry bad, so that close() withholds it from the callback.
    void error(int lineno, const std::string& message) {
        diags_.error(file_, lineno, message);
        bad_ = true;
    }

    // Does nothing while an entry is open, so entry_.line stays at its first line, be it a comment
    // or a keyword. It clears bad_ for a new entry, so it has to run before error(), not after.
    void start(int lineno) {
        if (!open_) {
            open_ = true;
            entry_ = Entry{};
            entry_.line = lineno;
            bad_ = false;
            seen_id_ = seen_str_ = false;
        }
    }

    // Ends the entry being read, if any.
    void close() {
        if (!open_) return;
        // Comments with neither msgctxt, msgid nor msgstr after them, as at the end of a file, are
        // dropped without an error.
        if (seen_id_ && !seen_str_) error(entry_.id_line, "msgid without a msgstr");
        else if (!seen_id_ && (entry_.context || seen_str_)) error(entry_.line, "an entry without a msgid");
        if (!bad_ && seen_id_) take_(std::move(entry_));
        open_ = false;
        field_ = Field::none;
    }

    void comment(std::string_view s, int lineno) {
        // A comment after the msgstr belongs to the next entry; one between msgid and msgstr stays
        // with the current entry.
        if (seen_str_) close();
        field_ = Field::none;
        const char kind = s.size() >= 2 ? s[1] : ' ';
        if (kind == '~') {
            // An obsolete entry: the comments read so far are its own.
            if (open_ && !seen_id_ && !entry_.context) open_ = false;
            return;
        }
        // Returns before start(), so a reference line alone opens no entry and does not count as
        // its first line.
        if (kind == ':') return;
        start(lineno);
        if (kind == '|') {
            previous(s.substr(2));
            return;
        }
        // Whatever has no special second character is a translator comment; a bare "#" gives an
        // empty one.
        if (kind != '.' && kind != ',') {
            std::string_view text = s.substr(1);
            if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
            entry_.comments.emplace_back(text);
            return;
        }
        if (kind == '.') {
            std::string_view text = s.substr(2);
            if (!text.empty() && text[0] == ' ') text.remove_prefix(1);
            entry_.extracted.emplace_back(text);
        } else if (s.size() >= 2 && s[1] == ',') {
            std::string_view rest = s.substr(2);
            // " fuzzy, no-c-format" is cut at the comma into "fuzzy" and "no-c-format", each
            // trimmed. Flags from several such lines add up in the set.
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view flag = trim(rest.substr(0, comma));
                if (!flag.empty()) entry_.flags.emplace(flag);
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
        }
    }

    // A "#| msgid" line, or a string continuing it; other previous strings
    // are information that is not kept.
    void previous(std::string_view rest) {
        rest = trim(rest);
        std::string text, problem;
        // The sixth character is tested too, so that msgid_plural does not match; it falls to the
        // last branch, and the strings continuing it are skipped with it.
        if (rest.substr(0, 6) == "msgid " || rest.substr(0, 6) == "msgid\"") {
            if (unquote(trim(rest.substr(5)), text, problem)) entry_.previous_id = text;
            previous_open_ = entry_.previous_id.has_value();
        } else if (!rest.empty() && rest[0] == '"') {
            if (previous_open_ && unquote(rest, text, problem)) *entry_.previous_id += text;
        } else {
            previous_open_ = false;
        }
    }

    // The keyword ends at a blank or at a quote, so msgid"x" reads like msgid "x".
    void keyword(std::string_view s, int lineno) {
        size_t end = 0;
        while (end < s.size() && s[end] != ' ' && s[end] != '\t' && s[end] != '"') ++end;
        const std::string_view word = s.substr(0, end);
        const std::string_view value = trim(s.substr(end));
        if (word == "msgctxt") {
            // Comments alone do not close the entry here: they were read for the entry that this
            // msgctxt belongs to.
            if (seen_id_ || entry_.context) close();
            start(lineno);
            // Set even when the string is empty: an entry with msgctxt "" is not a header entry,
            // one without msgctxt may be.
            entry_.context.emplace();
            entry_.context_line = lineno;
            field_ = Field::context;
        } else if (word == "msgid") {
            // Without a msgid yet, the entry holds just comments or a msgctxt, and this msgid
            // completes it.
            if (seen_id_) close();
            start(lineno);
            seen_id_ = true;
            entry_.id_line = lineno;
            field_ = Field::id;
        } else if (word == "msgid_plural") {
            if (!seen_id_ || seen_str_) {
                error(lineno, "msgid_plural stands right after a msgid");
                field_ = Field::none;
                return;
            }
            entry_.plural = true;
            field_ = Field::plural;
        } else if (word == "msgstr" || word.substr(0, 7) == "msgstr[") {
            // The seen flags keep their values after close() until the next start(), so open_ has
            // to be tested as well: a msgstr after a finished entry and a "#:" line is refused
            // here.
            if (!open_ || !seen_id_) {
                start(lineno);
                error(lineno, "msgstr without a msgid before it");
                field_ = Field::none;
                return;
            }
            if (word != "msgstr") entry_.plural = true;
            else if (seen_str_) {
                error(lineno, "a second msgstr in one entry");
                field_ = Field::none;
                return;
            }
            // With msgstr[0], msgstr[1] and so on, the line of the first one is kept.
            if (!seen_str_) entry_.str_line = lineno;
            seen_str_ = true;
            field_ = word == "msgstr" ? Field::str : Field::plural;
        } else {
            start(lineno);
            error(lineno, "unknown keyword '" + std::string(word) + "' (a PO entry has msgctxt, msgid and msgstr)");
            field_ = Field::none;
            return;
        }
        append(value, lineno);
    }

    void append(std::string_view s, int lineno) {
        std::string text, problem;
        if (!unquote(s, text, problem)) {
            error(lineno, problem);
            return;
        }
        switch (field_) {
            case Field::context: *entry_.context += text; break;
            case Field::id: entry_.id += text; break;
            case Field::str: entry_.str += text; break;
            // Plural strings end here: their syntax has been checked, their text is dropped.
            default: break;
        }
    }

    const std::string& file_;
    Diagnostics& diags_;
    const std::function<void(Entry&&)>& take_;
    Entry entry_;
    bool open_ = false, bad_ = false, seen_id_ = false, seen_str_ = false, previous_open_ = false;
    Field field_ = Field::none;
};

}  // namespace

void read_entries(std::string_view content, const std::string& file, Diagnostics& diags,
                  const std::function<void(Entry&&)>& take) {
    Reader reader(file, diags, take);
    int lineno = 0;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        // The last line may lack its newline; it then runs to the end of the content.
        if (nl == std::string_view::npos) nl = content.size();
        reader.line(content.substr(pos, nl - pos), ++lineno);
        pos = nl + 1;
    }
    reader.finish();
}

std::vector<Entry> parse(std::string_view content, const std::string& file, Diagnostics& diags) {
    std::vector<Entry> entries;
    read_entries(content, file, diags, [&](Entry&& e) { entries.push_back(std::move(e)); });
    return entries;
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // Unsigned, because bytes of UTF-8 text above 0x7F would be negative in a signed char and
        // pass the test for control characters; as it is they go out unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char buf[8];
                    // Padded to three digits, the most that unquote takes, so a digit that follows
                    // in the text is not drawn in: byte 1 before a "7" becomes \0017 and reads
                    // back as the same two characters.
                    std::snprintf(buf, sizeof buf, "\\%03o", u);
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// Expects the decoded msgstr, with real newlines. The first line with the name wins, compared with
// its case; a field that is there but blank gives the same empty result as an absent one.
std::string header_field(std::string_view header, std::string_view name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t nl = header.find('\n', pos);
        if (nl == std::string_view::npos) nl = header.size();
        std::string_view line = header.substr(pos, nl - pos);
        pos = nl + 1;
        // Cuts at the first colon only, so a value may hold colons itself: "X: a:b" gives "a:b".
        size_t colon = line.find(':');
        if (colon != std::string_view::npos && trim(line.substr(0, colon)) == name)
            return std::string(trim(line.substr(colon + 1)));
    }
    return {};
}

}  // namespace txc::po
