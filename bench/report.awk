# Turns the suite's results.tsv into report.md: every figure (median, and
# lowest to highest in brackets) beside the peers', with ratios between the
# medians of the same run. Also writes the charts' data files into
# chart_dir. Run by bench/run.sh.
BEGIN { FS = "\t" }
$1 == "NOTE" { notes[$2] = $3; next }
$1 == "RESULT" {
    k = $2 SUBSEP $3 SUBSEP $4
    med[k] = $5; lo[k] = $6; hi[k] = $7; cnt[k] = $8; unit[$2] = $9
    if (!(($2 SUBSEP $3) in seen_set)) { seen_set[$2 SUBSEP $3] = 1; sets[$2, ++nsets[$2]] = $3 }
}

function has(s, set, what) { return (s SUBSEP set SUBSEP what) in med }
function num(v) {
    if (v == "") return "–"
    v += 0
    if (v < 10) return sprintf("%.2f", v)
    if (v < 100) return sprintf("%.1f", v)
    return sprintf("%.0f", v)
}
function fig(s, set, what,    k) {
    k = s SUBSEP set SUBSEP what
    if (!(k in med)) return "–"
    if (cnt[k] <= 1 || lo[k] == hi[k]) return num(med[k])
    return num(med[k]) " (" num(lo[k]) "–" num(hi[k]) ")"
}
function ratio(s, set, a, b,    ka, kb) {
    ka = s SUBSEP set SUBSEP a; kb = s SUBSEP set SUBSEP b
    if (!(ka in med) || !(kb in med) || med[kb] + 0 == 0) return "–"
    return sprintf("%.2f×", med[ka] / med[kb])
}
function bytes(v) { return sprintf("%d", v) }
function size_of(set, what) { return med["size" SUBSEP set SUBSEP what] + 0 }
function repeats(s, set, what) { return cnt[s SUBSEP set SUBSEP what] }

END {
    split("ours branching formatmessage blockwalk floor gettext", ways, " ")
    label["ours"] = "`catalog_lookup` through the descriptor (Wine)"
    label["branching"] = "earlier branching search, same tables (Wine)"
    label["formatmessage"] = "message-table DLL, FormatMessageW (Wine)"
    label["blockwalk"] = "message-table DLL, blocks walked directly (Wine)"
    label["floor"] = "floor: text pointers indexed directly (Wine)"
    label["gettext"] = "GNU gettext, pgettext on a .mo (native)"
    short["ours"] = "ours"; short["branching"] = "branching"; short["formatmessage"] = "FormatMessageW"
    short["blockwalk"] = "block walk"; short["floor"] = "floor"; short["gettext"] = "gettext"

    print "# Benchmark report"
    print ""
    printf "Run: %s. Machine: %s. %s; %s.\n", notes["mode"], notes["machine"], notes["wine"], notes["gettext"]
    print ""
    print "Each figure is the median of the repeated samples, with the lowest and highest in brackets."
    print "Ratios divide medians of this run. Wine figures come from one process; gettext runs natively,"
    print "on the same keys, in the same run of the suite."
    print ""

    # --- lookup, mixed keys
    print "## Lookup, mixed keys (ns a lookup)"
    print ""
    print "80 % held numbers, 8 % numbers the group lacks, 4 % empty entries (where the catalog has them), 4 % groups"
    print "without entries, 4 % groups outside 0 to the bound; the same fixed keys for every contender."
    print ""
    line = "| | "; sep = "|---|"
    for (i = 1; i <= nsets["lookup"]; i++) {
        set = sets["lookup", i]
        if (set ~ /^size\./) continue
        mixed[++nmixed] = set
        title = set; sub(/\./, " group ", title)
        line = line title " | ratio to ours | "; sep = sep "---|---|"
    }
    print line; print sep
    for (w = 1; w <= 6; w++) {
        line = "| " label[ways[w]] " | "
        for (i = 1; i <= nmixed; i++)
            line = line fig("lookup", mixed[i], ways[w]) " | " ratio("lookup", mixed[i], ways[w], "ours") " | "
        print line
    }
    line = "| ours against the floor (target: at most 8×) | "
    for (i = 1; i <= nmixed; i++) line = line ratio("lookup", mixed[i], "ours", "floor") " | | "
    print line
    print ""
    printf "Samples: %s a contender.\n\n", repeats("lookup", mixed[1], "ours")

    # --- lookup by group size
    print "## Lookup by group size (ns a lookup)"
    print ""
    print "Catalog txcsizes: one group of each size, numbers 1, 2, ... skipping every tenth; 90 % held numbers, 10 % lacked."
    print ""
    line = "| entries | "; sep = "|---:|"
    for (w = 1; w <= 6; w++) { line = line short[ways[w]] " | "; sep = sep "---:|" }
    line = line "ours / floor | FormatMessageW / ours | gettext / ours |"; sep = sep "---:|---:|---:|"
    print line; print sep
    out = chart_dir "/lookup_by_group_size.dat"
    printf "# entries" > out
    for (w = 1; w <= 6; w++) printf " %s", ways[w] > out
    printf "\n" > out
    for (i = 1; i <= nsets["lookup"]; i++) {
        set = sets["lookup", i]
        if (set !~ /^size\./) continue
        entries = substr(set, 6)
        line = "| " entries " | "
        printf "%s", entries > out
        for (w = 1; w <= 6; w++) {
            line = line num(med["lookup" SUBSEP set SUBSEP ways[w]]) " | "
            k = "lookup" SUBSEP set SUBSEP ways[w]
            printf " %s", (k in med ? med[k] : "?") > out
        }
        printf "\n" > out
        line = line ratio("lookup", set, "ours", "floor") " | " ratio("lookup", set, "formatmessage", "ours") " | " \
               ratio("lookup", set, "gettext", "ours") " |"
        print line
    }
    close(out)
    print ""
    print "Chart: `lookup_by_group_size.png`."
    print ""

    # --- builder
    print "## Catalog builder against msgfmt (ms, one core)"
    print ""
    print "All ten catalogs, one run of each tool a catalog: txcbuild on the sources, msgfmt on PO files made from the same"
    print "messages. Scaled sets hold every catalog that many times over (groups and numbers moved, texts made distinct)."
    print ""
    print "| set | messages | txcbuild | msgfmt | msgfmt / txcbuild |"
    print "|---|---:|---:|---:|---:|"
    out = chart_dir "/builder.dat"
    print "# messages txcbuild msgfmt" > out
    for (i = 1; i <= nsets["builder"]; i++) {
        set = sets["builder", i]
        m = med["builder" SUBSEP set SUBSEP "messages"]
        printf "| %s | %d | %s | %s | %s |\n", (set == "x1" ? "the ten catalogs" : set), m, fig("builder", set, "txcbuild"),
               fig("builder", set, "msgfmt"), ratio("builder", set, "msgfmt", "txcbuild")
        print m, med["builder" SUBSEP set SUBSEP "txcbuild"], med["builder" SUBSEP set SUBSEP "msgfmt"] > out
    }
    close(out)
    print ""
    print "Chart: `builder.png`."
    print ""

    # --- size
    print "## Size (bytes)"
    print ""
    print "Payload: the distinct texts with their NULs, 8 bytes an entry and 8 a group row. Limit: payload + 8 KiB."
    print ""
    print "| image | file | payload | file − payload | within the limit | message-table DLL | / image | .mo | / image |"
    print "|---|---:|---:|---:|:---:|---:|---:|---:|---:|"
    for (i = 1; i <= nsets["size"]; i++) {
        set = sets["size", i]
        f = size_of(set, "file"); p = size_of(set, "payload")
        printf "| %s | %d | %d | %d | %s | %d | %.2f× | %d | %.2f× |\n", set, f, p, f - p, (f <= p + 8192 ? "yes" : "no"),
               size_of(set, "msgtable"), size_of(set, "msgtable") / f, size_of(set, "mo"), size_of(set, "mo") / f
    }
    print ""
    print "Where the rest of each image file lies (bytes): headers, padding of sections to the 512-byte file alignment,"
    print "code, base relocations (one 2-byte fix-up a text address, in 4 KiB page blocks), the version resource,"
    print "exports and imports, and records and other data outside the payload. Mapped: the size in memory,"
    print "with every section on its own 4 KiB page."
    print ""
    print "| image | headers | file alignment | code | relocations | resources | exports, imports | records, other | mapped |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= nsets["size"]; i++) {
        set = sets["size", i]
        printf "| %s | %d | %d | %d | %d | %d | %d | %d | %d |\n", set, size_of(set, "headers"), size_of(set, "alignment"),
               size_of(set, "code"), size_of(set, "relocations"), size_of(set, "resources"), size_of(set, "links"),
               size_of(set, "records"), size_of(set, "mapped")
    }
    print ""

    # --- load
    print "## Load (µs)"
    print ""
    print "LoadLibrary, the first lookup and FreeLibrary, in turns with the message-table DLL built from the same catalog."
    print "Our first lookup includes the binding: mcn_main, the record, the descriptor; the message table's is one FormatMessageW."
    print ""
    print "| image | LoadLibrary | first lookup | FreeLibrary | message table: LoadLibrary | first lookup | FreeLibrary | load / ours |"
    print "|---|---:|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= nsets["load"]; i++) {
        set = sets["load", i]
        printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", set, fig("load", set, "ours.load"), fig("load", set, "ours.first"),
               fig("load", set, "ours.free"), fig("load", set, "msgtable.load"), fig("load", set, "msgtable.first"),
               fig("load", set, "msgtable.free"), ratio("load", set, "msgtable.load", "ours.load")
    }
    print ""

    # --- build
    print "## Build of the ten images from a clean tree (s, two cores)"
    print ""
    print "Configure and build in a new build folder, with -j2 on two processors: `--target images` (the tools the images"
    print "need, then the ten images), and the whole default build (also the catalog checker). Target: under 30 s of wall time."
    print ""
    print "| build | wall | CPU (user + system) |"
    print "|---|---:|---:|"
    if (has("build", "images", "wall"))
        printf "| the ten images (`--target images`) | %s | %s |\n", fig("build", "images", "wall"), fig("build", "images", "cpu")
    if (has("build", "all", "wall"))
        printf "| everything by default (`TXC_TESTS=OFF`) | %s | %s |\n", fig("build", "all", "wall"), fig("build", "all", "cpu")
}
