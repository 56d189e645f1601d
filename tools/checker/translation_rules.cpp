// A translated core catalog against the English core catalog, text by text.
#include <algorithm>
#include <cctype>

#include "checker/rules.h"
#include "checker/text.h"

namespace txc::cat {

namespace {

// The directives that keep their place: all but "%m" and "%%".
std::vector<std::string> fixed_directives(const Text& t) {
    std::vector<std::string> out;
    for (const Directive& d : t.scan.directives)
        if (!d.is("%m") && !d.is("%%")) out.push_back(d.form);
    return out;
}

long marks(const Text& t) {
    return std::count_if(t.scan.directives.begin(), t.scan.directives.end(),
                         [](const Directive& d) { return d.is("%m"); });
}

std::string joined(const std::vector<std::string>& forms) {
    if (forms.empty()) return "none";
    std::string out;
    for (const std::string& f : forms) out += (out.empty() ? "" : " ") + f;
    return out;
}

std::string where(const Text& english) {
    return english.message.file + ":" + std::to_string(english.message.line);
}

void check_directives(const Text& t, const Text& e, Diagnostics& diags) {
    const Message& m = t.message;
    const auto want = fixed_directives(e), have = fixed_directives(t);
    if (want != have)
        diags.error(m.file, m.line,
                    "the directives differ from the English text (" + where(e) + "): English has " + joined(want) +
                        ", this text " + joined(have) + " (only %m and %% may move)");
    if (marks(t) != marks(e))
        diags.error(m.file, m.line,
                    "the English text holds %m " + std::to_string(marks(e)) + " time(s), this text " +
                        std::to_string(marks(t)));
    const Directive* eo = e.opening();
    const Directive* to = t.opening();
    if (eo && (!to || to->form != eo->form))
        diags.error(m.file, m.line, "the English text opens with " + eo->form + "; so does its translation");
    else if (!eo && to)
        diags.error(m.file, m.line,
                    "this text opens with " + to->form + ", but the English text opens with no opening directive");
}

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void check_marker(const Catalog& cat, const Text& t, const Text& e, Diagnostics& diags) {
    const Message& m = t.message;
    const std::string& s = t.text();
    const auto markers = marker_positions(s);
    if (!label_with_marker(e.text())) {
        if (e.text().find('&') == std::string::npos && label_with_marker(s))
            diags.error(m.file, m.line, "a mnemonic marker where the English text has none");
        return;
    }
    const std::string& locale = cat.rules->locale;
    if (markers.size() != 1) {
        diags.error(m.file, m.line,
                    "the English label carries a mnemonic marker; its translation carries exactly one (" +
                        std::to_string(markers.size()) + " here)");
        return;
    }
    const size_t paren = parenthesized_marker(s);
    if (cat.rules->markers == MarkerStyle::on_letter) {
        if (paren != std::string::npos)
            diags.error(m.file, m.line,
                        "a " + locale + " label carries its marker before a letter of the label, not as \"" +
                            s.substr(paren, 4) + "\"");
        return;
    }
    const char letter = e.text()[marker_positions(e.text()).front() + 1];
    const std::string form = std::string("(&") + upper(letter) + ")";
    if (paren == std::string::npos || paren != markers.front() - 1) {
        diags.error(m.file, m.line,
                    "a " + locale + " label carries its marker as \"" + form + "\", with the English letter");
        return;
    }
    if (upper(s[paren + 2]) != upper(letter))
        diags.error(m.file, m.line,
                    "a " + locale + " label keeps the English label's letter: \"" + form + "\", not \"" +
                        s.substr(paren, 4) + "\"");
    const std::string_view after = std::string_view(s).substr(paren + 4);
    if (!(after.empty() || after == ":" || after == "..." || after == ">"))
        diags.error(m.file, m.line,
                    "\"" + s.substr(paren, 4) + "\" ends the label, or stands before a trailing \":\", \"...\" or \">\"");
}

// The first letters of the Latin words of a choice's name: "yta" for "Yes to All".
std::string initials(std::string_view name) {
    std::string out;
    bool in_word = false;
    for (char32_t c : characters(name)) {
        const char base = latin_base(c);
        if (base && !in_word) out += base;
        in_word = base != 0 || c == '\'';
    }
    return out;
}

std::string choice(char marker, char letter) {
    return std::string(1, marker) + letter;
}

// The choice letters of a translated prompt. Every choice written as a
// letter and a name takes the first letter of the word it names, without
// case and accents, or in a name of several words ("Yes to All") of one of
// them. The catalogs whose labels keep the English access letter ("(&N)")
// keep the English choice letters as well, each before its translated word
// (a name in Latin letters agrees with its letter there too). No two choices of one prompt share a letter. A choice named in running text
// ("Press /K to keep your values") is checked for the last two only: which of
// its words it names is the sentence's business.
void check_choice_letters(const Catalog& cat, const Text& t, const Text& e, char marker, Diagnostics& diags) {
    const Message& m = t.message;
    const auto choices = prompt_choice_list(t.text(), marker);
    const auto english = prompt_choice_list(e.text(), marker);
    const bool english_letters = cat.rules->markers == MarkerStyle::parenthesized;
    if (english_letters && choices.size() == english.size()) {
        std::string want, have;
        for (size_t k = 0; k < choices.size(); ++k) {
            want += (k ? " " : "") + choice(marker, upper(english[k].letter));
            have += (k ? " " : "") + choice(marker, choices[k].letter);
        }
        if (want != have)
            diags.error(m.file, m.line,
                        "a " + cat.rules->locale + " prompt keeps the English choice letters: " + want + ", not " + have);
    }
    std::string seen;
    for (const PromptChoice& c : choices) {
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c.letter)));
        if (seen.find(letter) != std::string::npos)
            diags.error(m.file, m.line,
                        "two choices of the prompt share the letter " + std::string(1, upper(c.letter)) +
                            ": each choice has a letter of its own");
        seen += letter;
        const std::string words = initials(c.name);
        if (words.empty() || !std::isalpha(static_cast<unsigned char>(c.letter)) ||
            words.find(letter) != std::string::npos)
            continue;
        diags.error(m.file, m.line,
                    "the choice " + choice(marker, c.letter) + " names '" + c.name +
                        "': a choice's letter is the first letter of the word it names (" +
                        choice(marker, upper(words[0])) + " " + c.name + ")");
    }
}

void check_prompt(const Catalog& cat, const Text& t, const Text& e, Diagnostics& diags) {
    const Message& m = t.message;
    const char em = prompt_marker(e.text()), tm = prompt_marker(t.text());
    if (!em && !tm) return;
    if (em != tm) {
        diags.error(m.file, m.line,
                    em ? std::string("the English text is a prompt text opened by '") + em + "'; so is its translation"
                       : "this text opens as a prompt text, but the English text is none");
        return;
    }
    const int want = prompt_choices(e.text(), em), have = prompt_choices(t.text(), tm);
    if (want != have)
        diags.error(m.file, m.line,
                    "the English prompt names " + std::to_string(want) + " choices, this one " + std::to_string(have));
    check_choice_letters(cat, t, e, tm, diags);
}

}  // namespace

const Text* english_text(const Text& t, const Catalog& english, const Shape* shape) {
    if (shape && !shape->holds(t.group(), t.number())) return nullptr;
    const Text* e = english.find(t.group(), t.number());
    return e && !e->empty() ? e : nullptr;
}

void check_translation(const Catalog& cat, const Catalog& english, const Shape* shape, Diagnostics& diags) {
    for (const Text& t : cat.texts) {
        if (t.empty()) continue;
        const Text* e = english_text(t, english, shape);
        if (!e) continue;  // not written yet, or a shape error reported already
        check_directives(t, *e, diags);
        check_marker(cat, t, *e, diags);
        check_prompt(cat, t, *e, diags);
    }
}

void check_prompt_letters(const Catalog& cat, Diagnostics& diags) {
    for (const Text& t : cat.texts)
        if (const char marker = prompt_marker(t.text())) check_choice_letters(cat, t, t, marker, diags);
}

}  // namespace txc::cat
