// Reading the conventions of one text: its characters, blanks, mnemonic
// markers, prompt choices and markup tags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace txc::cat {

// The characters of a UTF-8 text (one that the source reader accepted).
std::u32string characters(std::string_view text);
std::string utf8(char32_t c);
// "U+00E9" and, for a visible character, "'é' (U+00E9)".
std::string code_point(char32_t c);
std::string describe(char32_t c);

size_t leading_blanks(std::string_view text);
size_t trailing_blanks(std::string_view text);

// Mnemonic markers: each "&" that stands directly before a letter or digit,
// other than a doubled "&&" and an entity of markup ("&amp;", "&#38;").
std::vector<size_t> marker_positions(std::string_view text);

// A label with a marker: a text that carries a marker and reads as a label,
// not as a message or markup: it does not begin with "<", its first letter is
// not a lower-case one ("&foo" is a macro variable of sample code), and it
// does not end with a sentence's full stop ("..." may end a label).
bool label_with_marker(std::string_view text);

// "(&X)": the marker form of the Korean and Traditional Chinese labels.
// Returns the position of "(" or npos.
size_t parenthesized_marker(std::string_view text);

// The choice marker of a prompt text ('/' or '\\'), or 0 for another text.
char prompt_marker(std::string_view text);
// The choices that a prompt text names: the marker followed by a letter or
// digit, after the opening marker. `stray` receives markers that name none.
int prompt_choices(std::string_view text, char marker, std::vector<size_t>* stray = nullptr);

// One choice of a prompt text: its marker's position and letter, and the
// name written after it. A choice written as a letter and a name ("/Y Yes",
// "/A Yes to All", or a Korean word after "/Y ") has its name: what follows
// one blank, where that begins with a capital or with a letter of a script
// without case, up to the next choice, without trailing blanks. A choice named
// in running text ("Press /Y to cancel", "/K, um ...", "/R" with a Korean
// particle attached) has an empty name.
struct PromptChoice {
    size_t pos = 0;
    char letter = 0;
    std::string name;
};
std::vector<PromptChoice> prompt_choice_list(std::string_view text, char marker);

// A Latin letter without its case and accents ('e' for e, E, e-acute and
// E-acute, 'l' for the Polish l-stroke), or 0 for another character;
// `capital` tells whether it is written as a capital. The letters are ASCII's
// and the accented ones of Latin-1 and of the Latin-script catalogs.
char latin_base(char32_t c, bool* capital = nullptr);

// The items of a keyword-list row: the pieces between its commas.
std::vector<std::string> keyword_items(std::string_view text);
// The item that closes a keyword list: three to eight "#", perhaps one digit.
bool closing_item(std::string_view item);

bool markup(std::string_view text);           // begins with "<"
bool view_definition(std::string_view text);  // begins with "VIEWROOT" or ";VIEWROOT"
// The tags of a markup text with their attribute names, in order:
// "<GetMetadata>", "</Metadata>", "<Item Id Name>", "<Br/>".
std::vector<std::string> markup_tags(std::string_view text);

// The end of a text as the closing-punctuation warning compares it:
// "ellipsis", "colon", "full stop", "question mark" or "" (none). Trailing
// blanks and line breaks ("%n") are not looked at.
std::string closing_punctuation(std::string_view text);

}  // namespace txc::cat
