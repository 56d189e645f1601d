# Turns the suite's results.tsv into report.md: every figure (median, and
# lowest to highest in brackets) beside the peers', and the ratios taken
# within each round of one process. A program that ran several times gives
# one result line a run for the same figure: the median shown is the median
# of the runs' medians, the range runs from the lowest to the highest sample
# of any run, and the runs' own medians follow where they matter. Also
# writes the charts' data files into chart_dir. Run by bench/run.sh.
BEGIN { FS = "\t" }
$1 == "NOTE" { notes[$2] = $3; next }
$1 == "RESULT" {
    k = $2 SUBSEP $3 SUBSEP $4
    n = ++runs[k]
    run_med[k, n] = $5
    if (n == 1 || $6 + 0 < lo[k] + 0) lo[k] = $6
    if (n == 1 || $7 + 0 > hi[k] + 0) hi[k] = $7
    cnt[k] += $8; unit[$2] = $9
    if (!(($2 SUBSEP $3) in seen_set)) { seen_set[$2 SUBSEP $3] = 1; sets[$2, ++nsets[$2]] = $3 }
}

function median_of(k,    n, i, j, t, v) {
    n = runs[k]
    for (i = 1; i <= n; i++) v[i] = run_med[k, i] + 0
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
}
function has(s, set, what) { return (s SUBSEP set SUBSEP what) in runs }
function med(s, set, what,    k) { k = s SUBSEP set SUBSEP what; return (k in runs) ? median_of(k) : "" }
function num(v) {
    if (v == "") return "–"
    v += 0
    if (v < 10) return sprintf("%.2f", v)
    if (v < 100) return sprintf("%.1f", v)
    return sprintf("%.0f", v)
}
function fig(s, set, what,    k) {
    k = s SUBSEP set SUBSEP what
    if (!(k in runs)) return "–"
    if (cnt[k] <= 1 || lo[k] == hi[k]) return num(median_of(k))
    return num(median_of(k)) " (" num(lo[k]) "–" num(hi[k]) ")"
}
# The runs' own medians, in the order they ran.
function per_run(s, set, what,    k, i, out) {
    k = s SUBSEP set SUBSEP what
    if (!(k in runs)) return "–"
    out = num(run_med[k, 1])
    for (i = 2; i <= runs[k]; i++) out = out ", " num(run_med[k, i])
    return out
}
# A ratio across two processes, from their figures in cycles: run by run,
# the ratio of the two medians; the median of those, lowest to highest.
function cross_ratio(s, set, a, b,    ka, kb, n, i, j, t, v, m) {
    ka = s SUBSEP set SUBSEP a; kb = s SUBSEP set SUBSEP b
    if (!(ka in runs) || !(kb in runs)) return "–"
    n = runs[ka] < runs[kb] ? runs[ka] : runs[kb]
    for (i = 1; i <= n; i++) v[i] = run_med[ka, i] / run_med[kb, i]
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    return n == 1 ? num(m) "×" : num(m) "× (" num(v[1]) "–" num(v[n]) ")"
}
function times(s, set, what,    k) {
    k = s SUBSEP set SUBSEP what
    if (!(k in runs)) return "–"
    if (cnt[k] <= runs[k] || lo[k] == hi[k]) return num(median_of(k)) "×"
    return num(median_of(k)) "× (" num(lo[k]) "–" num(hi[k]) ")"
}
function bytes(v) { return sprintf("%d", v) }
function load_ratio(set,    b) {
    b = med("load", set, "ours.load")
    return b + 0 ? sprintf("%.2f×", med("load", set, "msgtable.load") / b) : "–"
}
function size_of(set, what) { return med("size", set, what) + 0 }
function clock_of(set,    out) {
    if (!has("clock", set, "rounds")) return "–"
    return "before " per_run("clock", set, "before") "; after " per_run("clock", set, "after") \
           "; over the rounds " num(lo["clock" SUBSEP set SUBSEP "rounds"]) " to " num(hi["clock" SUBSEP set SUBSEP "rounds"])
}

END {
    split("ours branching formatmessage blockwalk floor inline gettext", ways, " ")
    nways = 7
    label["ours"] = "`catalog_lookup` through the descriptor (Wine)"
    label["branching"] = "earlier branching search, same tables (Wine)"
    label["formatmessage"] = "message-table DLL, FormatMessageW (Wine)"
    label["blockwalk"] = "message-table DLL, blocks walked directly (Wine)"
    label["floor"] = "floor: text pointers indexed behind the lookup's call (Wine)"
    label["inline"] = "floor: text pointers indexed inline (Wine)"
    label["gettext"] = "GNU gettext, pgettext on a .mo (native)"
    short["ours"] = "ours"; short["branching"] = "branching"; short["formatmessage"] = "FormatMessageW"
    short["blockwalk"] = "block walk"; short["floor"] = "floor, called"; short["inline"] = "floor, inline"
    short["gettext"] = "gettext"

    print "# Benchmark report"
    print ""
    printf "Run: %s. Machine: %s. %s; %s. Load: %s.\n", notes["mode"], notes["machine"], notes["wine"], notes["gettext"],
           notes["load"]
    print ""
    printf "Each lookup program ran %s times; each run timed its contenders in %s interleaved rounds, the clock read\n",
           notes["runs"], notes["rounds"]
    print "before every round and after the last. A figure is the median of the runs' medians, with the lowest and highest"
    print "sample of any run in brackets. A ratio is taken within each round of one process; shown is the median of the"
    print "runs' medians, the lowest and highest round in brackets, and each run's median. gettext runs natively, in its"
    print "own process: its ratio to ours divides figures in cycles (ns times the round's clock), run by run."
    print ""

    # --- lookup, mixed keys
    for (i = 1; i <= nsets["lookup"]; i++) {
        set = sets["lookup", i]
        if (set !~ /^size\./) mixed[++nmixed] = set
    }
    print "## Lookup, mixed keys"
    print ""
    print "80 % held numbers, 8 % numbers the group lacks, 4 % empty entries (where the catalog has them), 4 % groups"
    print "without entries, 4 % groups outside 0 to the bound; the same fixed keys for every contender. Throughput: the keys"
    print "independent; latency: each key made to depend on the result before it."
    for (i = 1; i <= nmixed; i++) {
        set = mixed[i]
        title = set; sub(/\./, ", group ", title)
        print ""
        print "### " title
        print ""
        print "| contender | ns a lookup | cycles | latency, ns | latency, cycles |"
        print "|---|---:|---:|---:|---:|"
        for (w = 1; w <= nways; w++)
            printf "| %s | %s | %s | %s | %s |\n", label[ways[w]], fig("lookup", set, ways[w]), fig("lookup.cycles", set, ways[w]),
                   fig("latency", set, ways[w]), fig("latency.cycles", set, ways[w])
        print ""
        print "| ratio, within each round | throughput | runs' medians | latency | runs' medians |"
        print "|---|---:|---|---:|---|"
        split("ours/floor ours/inline floor/inline branching/ours formatmessage/ours blockwalk/ours", rs, " ")
        rlabel["ours/floor"] = "ours / floor behind the call"; rlabel["ours/inline"] = "ours / floor inline"
        rlabel["floor/inline"] = "floor behind the call / inline"; rlabel["branching/ours"] = "branching search / ours"
        rlabel["formatmessage/ours"] = "FormatMessageW / ours"; rlabel["blockwalk/ours"] = "block walk / ours"
        for (r = 1; r <= 6; r++)
            printf "| %s | %s | %s | %s | %s |\n", rlabel[rs[r]], times("ratio", set, rs[r]), per_run("ratio", set, rs[r]),
                   times("latency.ratio", set, rs[r]), per_run("latency.ratio", set, rs[r])
        printf "| gettext / ours, in cycles, across processes | %s | | %s | |\n",
               cross_ratio("lookup.cycles", set, "gettext", "ours"), cross_ratio("latency.cycles", set, "gettext", "ours")
        print ""
        printf "Clock, GHz (Wine process): %s. Native process: %s.\n", clock_of(set), clock_of(set ".native")
        printf "Samples: %s a contender over all runs.\n", cnt["lookup" SUBSEP set SUBSEP "ours"]
    }
    print ""

    # --- lookup by group size
    print "## Lookup by group size"
    print ""
    print "Catalog txcsizes: one group of each size, numbers 1, 2, ... skipping every tenth; 90 % held numbers, 10 % lacked."
    print "ns a lookup (medians), then the ratios within each round (median, lowest and highest round)."
    print ""
    line = "| entries | "; sep = "|---:|"
    for (w = 1; w <= nways; w++) { line = line short[ways[w]] " | "; sep = sep "---:|" }
    line = line "ours / floor, called | ours / floor, inline | latency: ours / floor, called | FormatMessageW / ours | gettext / ours (cycles) |"
    sep = sep "---:|---:|---:|---:|---:|"
    print line; print sep
    out = chart_dir "/lookup_by_group_size.dat"
    printf "# entries" > out
    for (w = 1; w <= nways; w++) printf " %s", ways[w] > out
    printf "\n" > out
    for (i = 1; i <= nsets["lookup"]; i++) {
        set = sets["lookup", i]
        if (set !~ /^size\./) continue
        entries = substr(set, 6)
        line = "| " entries " | "
        printf "%s", entries > out
        for (w = 1; w <= nways; w++) {
            m = med("lookup", set, ways[w])
            line = line num(m) " | "
            printf " %s", (m == "" ? "?" : m) > out
        }
        printf "\n" > out
        line = line times("ratio", set, "ours/floor") " | " times("ratio", set, "ours/inline") " | " \
               times("latency.ratio", set, "ours/floor") " | " times("ratio", set, "formatmessage/ours") " | " \
               cross_ratio("lookup.cycles", set, "gettext", "ours") " |"
        print line
    }
    close(out)
    print ""
    print "Chart: `lookup_by_group_size.png`."
    print ""

    # --- builder
    print "## Catalog builder against msgfmt (ms, one core)"
    print ""
    print "All ten catalogs, from sources to tables ready for use: txcbuild writes the object file that the image links as it"
    print "is (checked to be the same bytes as the build's), msgfmt the .mo that gettext reads, made from PO files of the same"
    print "messages. Rounds alternate which tool goes first; the ratio is taken within each round. Scaled sets hold every"
    print "catalog that many times over (groups and numbers moved, texts made distinct)."
    print ""
    print "| set | messages | txcbuild | msgfmt | msgfmt / txcbuild, within each round | clock, GHz, before and after |"
    print "|---|---:|---:|---:|---:|---|"
    out = chart_dir "/builder.dat"
    print "# messages txcbuild msgfmt" > out
    for (i = 1; i <= nsets["builder"]; i++) {
        set = sets["builder", i]
        m = med("builder", set, "messages")
        printf "| %s | %d | %s | %s | %s | %s, %s |\n", (set == "x1" ? "the ten catalogs" : set), m, fig("builder", set, "txcbuild"),
               fig("builder", set, "msgfmt"), times("builder.ratio", set, "msgfmt/txcbuild"),
               num(med("clock", "builder." set, "before")), num(med("clock", "builder." set, "after"))
        print m, med("builder", set, "txcbuild"), med("builder", set, "msgfmt") > out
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
               fig("load", set, "msgtable.free"), load_ratio(set)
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
