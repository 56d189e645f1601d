// The PO reader: what it takes from each entry, the syntax errors that it
// reports with their lines, and strings written by quote() read back.
#include "po/po_file.h"

#include <gtest/gtest.h>

namespace txc::po {
namespace {

// Feeds small PO texts held in string literals to parse() and checks both of its results: the
// entries it returns and the problems it adds to the caller's Diagnostics. Both come from one
// call, and an error does not empty the result, so the tests look at the entries that survive as
// well as at the errors. The file name passed on is fixed, which leaves the line numbers to tell
// where an error lies. Fresh Diagnostics for each text keep the counts apart. The last test joins
// quote() to parse() in a round trip.
std::vector<Entry> read(const std::string& text, Diagnostics& diags) {
    return parse(text, "t.po", diags);
}

TEST(PoFile, ReadsEntriesAsGettextWritesThem) {
    const std::string text =
        "# translator's note\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Language: fr\\n\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\n"
        "#. # Group 54: events\n"
        "#.  two blanks\n"
        "#.\n"
        "#: file.c:12\n"
        "#, fuzzy, no-c-format\n"
        "#| msgid \"old\"\n"
        "msgctxt \"54.1\"\n"
        "msgid \"\"\n"
        "\"The list \"\n"
        "  \"is \\\"empty\\\".\"\n"
        "msgstr \"La liste \\\\ est vide.\"\n"
        "#, no-c-format\n"  // no blank line between entries
        "msgctxt \"54.2\" msgid \"x\" msgstr \"y\"\n"
        "msgid \"%d\"\n"
        "msgstr \"\"\n"
        "\n"
        "msgctxt \"54.3\"\n"
        "msgid \"%d\"\n"
        "msgstr \"\\t\\101\\x42\"\n"
        "\n"
        "#~ msgctxt \"54.9\"\n"
        "#~ msgid \"gone\"\n"
        "#~ msgstr \"parti\"\n";
    Diagnostics diags;
    const auto entries = read(text, diags);
    // "msgctxt \"54.2\" msgid ..." on one line is not PO: the string is followed by text.
    ASSERT_EQ(diags.errors(), 1) << Diagnostics::format(diags.list().front());
    EXPECT_EQ(diags.list()[0].line, 19);
    // The header, 54.1 and 54.3: neither the broken 54.2 nor the obsolete 54.9 gives an entry.
    ASSERT_EQ(entries.size(), 3u);

    EXPECT_TRUE(entries[0].header());
    EXPECT_EQ(header_field(entries[0].str, "Language"), "fr");
    EXPECT_EQ(header_field(entries[0].str, "Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(header_field(entries[0].str, "Plural-Forms"), "");

    const Entry& e = entries[1];
    EXPECT_FALSE(e.header());
    // An entry's line is that of its first comment, 7 here, while its msgctxt stands at 13.
    EXPECT_EQ(e.line, 7);
    EXPECT_EQ(e.context, "54.1");
    EXPECT_EQ(e.id, "The list is \"empty\".");
    EXPECT_EQ(e.str, "La liste \\ est vide.");
    EXPECT_EQ(e.context_line, 13);
    EXPECT_EQ(e.id_line, 14);
    EXPECT_EQ(e.str_line, 17);
    // Just one blank after the marker is dropped, so a second one survives, and a bare marker
    // still gives an item.
    EXPECT_EQ(e.extracted, (std::vector<std::string>{"# Group 54: events", " two blanks", ""}));
    EXPECT_EQ(e.flags, (std::set<std::string>{"fuzzy", "no-c-format"}));

    // The broken entry is left out whole; the next one reads.
    EXPECT_EQ(entries[2].context, "54.3");
    EXPECT_EQ(entries[2].id, "%d");
    // Octal 101 is 65, an A, and hexadecimal 42 is 66, a B.
    EXPECT_EQ(entries[2].str, "\tAB");
}

TEST(PoFile, KeepsTranslatorCommentsAndThePreviousMsgid) {
    const std::string text =
        "# the header's own comment\n"
        "msgid \"\"\nmsgstr \"\"\n\n"
        "# A note,\n"
        "#   indented.\n"
        "#\n"
        "#. extracted\n"
        "#, fuzzy, no-c-format, some-flag-of-another-tool\n"
        "#| msgctxt \"54.1\"\n"
        "#| msgid \"The old \"\n"
        "#| \"text.\"\n"
        "msgctxt \"54.1\"\nmsgid \"The new text.\"\nmsgstr \"x\"\n\n"
        "# A note of an obsolete entry.\n"
        "#~ msgctxt \"54.9\"\n#~ msgid \"gone\"\n#~ msgstr \"parti\"\n\n"
        "#| msgid \"unterminated\n"  // a previous string that does not read is only information
        "msgctxt \"54.2\"\nmsgid \"y\"\nmsgstr \"z\"\n";
    Diagnostics diags;
    const auto entries = read(text, diags);
    // Counts the whole list and not just the errors, so the unterminated previous string may not
    // raise a warning either.
    EXPECT_EQ(diags.list().size(), 0u);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].comments, std::vector<std::string>{"the header's own comment"});
    const Entry& e = entries[1];
    EXPECT_EQ(e.comments, (std::vector<std::string>{"A note,", "  indented.", ""}));
    EXPECT_EQ(e.extracted, std::vector<std::string>{"extracted"});
    // The two strings are joined as those of a msgid are; the previous msgctxt above them does not
    // get in.
    EXPECT_EQ(e.previous_id, "The old text.");
    EXPECT_EQ(e.flags, (std::set<std::string>{"fuzzy", "no-c-format", "some-flag-of-another-tool"}));
    // The obsolete entry's comment is its own, not the next entry's.
    EXPECT_EQ(entries[2].context, "54.2");
    EXPECT_TRUE(entries[2].comments.empty());
    EXPECT_FALSE(entries[2].previous_id);
}

TEST(PoFile, ReportsEachSyntaxErrorAtItsLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"msgid \"a\"\nmsgstr \"b\n", 2, "unterminated string"},
        {"msgid \"a\"\nmsgstr b\n", 2, "a string in quotation marks must follow"},
        {"msgid \"a\\q\"\nmsgstr \"\"\n", 1, "unknown escape '\\q'"},
        {"msgid \"a\"\n\nmsgctxt \"1.1\"\n", 1, "msgid without a msgstr"},
        {"msgstr \"b\"\n", 1, "msgstr without a msgid"},
        {"msgid \"a\"\nmsgstr \"b\"\nmsgstr \"c\"\n", 3, "a second msgstr"},
        {"\"stray\"\nmsgid \"a\"\nmsgstr \"\"\n", 1, "a string continues nothing"},
        {"msgid \"a\"\nmsgtxt \"b\"\n", 2, "unknown keyword 'msgtxt'"},
        {"msgctxt \"1.1\"\nmsgstr \"b\"\n", 2, "msgstr without a msgid"},
        {"msgid \"a\"\nmsgstr \"b\"\nmsgid_plural \"c\"\n", 3, "msgid_plural stands right after a msgid"},
    };
    for (const Case& c : cases) {
        Diagnostics diags;
        read(c.text, diags);
        // Must stop the test before front(), which needs a list that is not empty. Further errors
        // after the first are allowed.
        ASSERT_GE(diags.errors(), 1) << c.text;
        const Diagnostic& d = diags.list().front();
        EXPECT_EQ(d.line, c.line) << c.text;
        EXPECT_NE(d.message.find(c.message), std::string::npos) << c.text << "\n" << d.message;
    }
}

TEST(PoFile, ReportsEveryBrokenEntryAndKeepsTheOthers) {
    Diagnostics diags;
    const auto entries = read(
        "msgid \"a\\q\"\nmsgstr \"\"\n\n"
        "msgctxt \"1.2\"\nmsgid \"b\"\nmsgstr \"B\"\n\n"
        "msgid \"c\"\nmsgstr \"C\n",
        diags);
    ASSERT_EQ(diags.errors(), 2);
    EXPECT_EQ(diags.list()[0].line, 1);
    EXPECT_EQ(diags.list()[1].line, 9);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].str, "B");
}

TEST(PoFile, PluralEntriesAreMarked) {
    Diagnostics diags;
    const auto entries = read("msgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"un\"\nmsgstr[1] \"des\"\n", diags);
    ASSERT_EQ(diags.errors(), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].plural);
    // The forms in msgstr[0] and msgstr[1] are not copied to str, so a caller has to look at the
    // plural mark.
    EXPECT_EQ(entries[0].str, "");
}

TEST(PoFile, QuotedStringsReadBack) {
    const std::string texts[] = {
        "",
        "plain",
        "Say \"yes\" or 'no'.",
        "a \\ b \\\\ c\\",
        "%1z50%% \\Y",
        std::string("\x01\x1f\x7f\t\n\r", 6),
        "\xe9\x81\xb8\xe5\x8f\x96 (&N):",
    };
    for (const std::string& t : texts) {
        Diagnostics diags;
        // The msgctxt keeps an entry with an empty msgid apart from the PO header, which has none.
        const auto entries = read("msgctxt \"1.1\"\nmsgid " + quote(t) + "\nmsgstr " + quote(t) + "\n", diags);
        ASSERT_EQ(diags.errors(), 0) << quote(t);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].id, t);
        EXPECT_EQ(entries[0].str, t);
    }
    // A round trip cannot show a mistake that quote() and parse() make alike, so the written form
    // is checked too: 5 characters become 9, with two backslashes and two quotation marks added.
    EXPECT_EQ(quote("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

}  // namespace
}  // namespace txc::po
