/*
 * Runs the checks over one catalog and hands their diagnostics on in file and line order. Checks
 * that need a shape, a language or the English catalog run only when the context supplies it.
 */
#include <algorithm>

#include "checker/language_rules.h"
#include "checker/rules.h"

namespace txc::cat {

void lint(const Catalog& cat, const Context& ctx, Diagnostics& diags) {
    if (!cat.rules) {
        diags.error(cat.dir + "/catalog.txt", 0,
                    "'" + cat.name +
                        "' is not one of the catalogs: it has no line in the checker's "
                        "rules table (tools/checker/catalogs.cpp)");
        return;
    }
    // Collected apart from diags, so that the sort leaves what the caller already had there in its
    // place.
    Diagnostics found;
    if (ctx.shape) check_shape(cat, *ctx.shape, ctx.complete, found);
    check_texts(cat, found);
    check_groups(cat, ctx, found);
    if (ctx.language) check_language(cat, *ctx.language, found);
    if (cat.translated() && ctx.english) check_translation(cat, *ctx.english, ctx.shape, found);
    if (!cat.translated()) check_prompt_letters(cat, found);
    warn_style(cat, ctx, found);
    if (cat.translated() && ctx.english) check_stale(cat, ctx, found);
    // In the order of the files and lines, as an editor lists them.
    std::vector<Diagnostic> list = found.list();
    // Stable, so that findings on the same line keep the order they have in the list.
    std::stable_sort(list.begin(), list.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (Diagnostic& d : list) diags.add(std::move(d));
}

}  // namespace txc::cat
