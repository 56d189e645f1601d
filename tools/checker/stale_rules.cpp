// Stale translations: a translated text whose English text has changed
// since it was made, by the fingerprints that the catalog keeps.
#include "checker/fingerprints.h"
#include "checker/rules.h"

namespace txc::cat {

namespace {

std::string key_text(int group, int number) {
    return std::to_string(group) + "." + std::to_string(number);
}

std::string where(const Text& t) {
    return t.message.file + ":" + std::to_string(t.message.line);
}

}  // namespace

// Works in two passes: from the catalog's texts to their fingerprints, then from the fingerprints
// back to the texts. A catalog that is not translated, or a context without English, gives zero
// counts and no warnings.
StaleCounts check_stale(const Catalog& cat, const Context& ctx, Diagnostics& diags) {
    StaleCounts counts;
    if (!cat.translated() || !ctx.english) return counts;
    const Fingerprints* fp = ctx.fingerprints;
    for (const Text& t : cat.texts) {
        const Text* e = ctx.english->find(t.group(), t.number());
        switch (standing(t, e, fp)) {
            // The message dereferences fp, the fingerprint it finds and e without a test, so
            // standing may answer stale only where all three are there.
            case Standing::stale:
                ++counts.stale;
                diags.warning(t.message.file, t.message.line,
                              "stale: " + key_text(t.group(), t.number()) + " was translated from \"" +
                                  encode_text(*fp->find(t.group(), t.number())) + "\", English now reads \"" +
                                  encode_text(e->text()) + "\" (" + where(*e) +
                                  "): translate it again, or run txcpo refresh if the change needs no new translation");
                break;
            case Standing::untracked:
                ++counts.untracked;
                // The count rises even where no fingerprint file exists, but the warning is held
                // back, so a catalog without that file does not get one for every text.
                if (fp && fp->exists)
                    diags.warning(t.message.file, t.message.line,
                                  "untracked: " + key_text(t.group(), t.number()) + " has no fingerprint in " + fp->file +
                                      ", so a change of its English text would go unseen; txcpo refresh "
                                      "or an import records it");
                break;
            default: break;
        }
    }
    if (!fp) return counts;
    // The first pass cannot see a fingerprint whose text is gone, so this one starts from the
    // stored keys. A fingerprint stays without remark while both texts exist and needs_fingerprint
    // accepts the pair.
    for (const auto& [k, english_then] : fp->texts) {
        const Text* t = cat.find(k.first, k.second);
        const Text* e = ctx.english->find(k.first, k.second);
        if (t && e && needs_fingerprint(t->text(), e->text())) continue;
        // A group that did not read is not judged here: its own errors say why.
        if (!cat.group(k.first)) continue;
        // This warning points into the fingerprint file, not the catalog, and enters neither
        // count.
        diags.warning(fp->file, fp->line_of(k),
                      "a fingerprint of " + key_text(k.first, k.second) +
                          ", which the catalog does not hold, or holds empty: txcpo refresh removes it");
    }
    return counts;
}

}  // namespace txc::cat
