// GNU gettext's lookup, natively, on the same keys as the Wine benchmarks:
// a .mo made by msgfmt from a PO file with one message a catalog entry,
// msgctxt "GROUP.NUMBER", msgid and msgstr the entry's text (an empty entry
// has none). A key is looked up the way pgettext does it: context and msgid
// joined by EOT, given to dcgettext, and not found when the same string
// comes back. The joined strings are made before the timing starts, as the
// compiler makes pgettext's.
//
//   gettext_bench mixed SET LOCALEDIR DOMAIN DUMP [--group=G] [--keys=N] [settings]
//   gettext_bench groups LOCALEDIR DOMAIN DUMP [--keys=N] [settings]
//
// LOCALEDIR holds C.UTF-8/LC_MESSAGES/DOMAIN.mo. Timed in rounds with the
// clock taken before each (bench/race.h), for throughput and for latency
// (each query waits for the previous result); its figures in cycles are
// what compares with the Wine programs' across the two processes.
#include <libintl.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/keys.h"
#include "bench/race.h"
#include "bench/stats.h"

namespace {

const char* domain;

// What pgettext returns: the translation, or the msgid when there is none.
const char* pgettext_joined(const char* joined, const char* msgid) {
    const char* t = dcgettext(domain, joined, LC_MESSAGES);
    return t == joined ? msgid : t;
}

struct Query {
    std::string joined;  // "GROUP.NUMBER\004MSGID"
    size_t msgid_at;
};

uint32_t sink;
// Always zero, but read through a volatile: the latency pass masks each
// result with it to make the next query depend on it.
volatile uintptr_t zero_mask = 0;

int run(const std::string& set, const catalog_dump::Dump& dump, const std::vector<bench::Key>& keys,
        const bench::Settings& s) {
    std::vector<Query> queries;
    for (const bench::Key& k : keys) {
        std::string ctx = std::to_string(k.group) + "." + std::to_string(k.number);
        std::string msgid = k.entry >= 0 && dump.entries[k.entry].text_id >= 0 ? dump.entries[k.entry].text : ctx;
        queries.push_back({ctx + '\004' + msgid, ctx.size() + 1});
    }
    long wrong = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const char* msgid = queries[i].joined.c_str() + queries[i].msgid_at;
        const char* t = pgettext_joined(queries[i].joined.c_str(), msgid);
        bool found = t != msgid;
        if (found != keys[i].found || (found && dump.entries[keys[i].entry].text != t)) {
            if (wrong++ < 5)
                std::fprintf(stderr, "gettext_bench: group %d number %d: %s\n", keys[i].group, keys[i].number,
                             found ? "found" : "not found");
        }
    }
    if (wrong) return 1;
    std::vector<bench::Contender> contenders{
        {"gettext",
         [&queries] {
             uint32_t x = 0;
             for (const Query& q : queries) {
                 const char* msgid = q.joined.c_str() + q.msgid_at;
                 x += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pgettext_joined(q.joined.c_str(), msgid)));
             }
             sink += x;
         }},
        {"gettext.latency", [&queries] {
             const uintptr_t mask = zero_mask;
             uintptr_t carry = 0;
             for (size_t i = 0; i < queries.size(); ++i) {
                 const Query& q = queries[i + carry];
                 const char* msgid = q.joined.c_str() + q.msgid_at;
                 carry = reinterpret_cast<uintptr_t>(pgettext_joined(q.joined.c_str(), msgid)) & mask;
             }
             sink += static_cast<uint32_t>(carry);
         }}};
    const bench::Rounds rounds = bench::race(std::move(contenders), keys.size(), s);
    bench::print_contender("lookup", set, rounds, rounds.contenders[0], "gettext");
    bench::print_contender("latency", set, rounds, rounds.contenders[1], "gettext");
    bench::print_clock(set + ".native", rounds);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: gettext_bench mixed SET LOCALEDIR DOMAIN DUMP [--group=G] [--keys=N] [settings]\n"
                 "       gettext_bench groups LOCALEDIR DOMAIN DUMP [--keys=N] [settings]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args = bench::parse_args(argc, argv);
    const bench::Settings& s = args.settings;
    const std::vector<std::string>& pos = args.words;
    const int only_group = args.only_group;
    const size_t nkeys = args.keys;
    const bool mixed = pos.size() == 5 && pos[0] == "mixed";
    const bool groups = pos.size() == 4 && pos[0] == "groups";
    if (!mixed && !groups) return usage();
    const size_t at = mixed ? 2 : 1;
    if (!setlocale(LC_ALL, "C.UTF-8")) {
        std::fprintf(stderr, "gettext_bench: no C.UTF-8 locale\n");
        return 1;
    }
    domain = strdup(pos[at + 1].c_str());
    bindtextdomain(domain, pos[at].c_str());
    bind_textdomain_codeset(domain, "UTF-8");
    catalog_dump::Dump dump;
    if (!catalog_dump::read(pos[at + 2].c_str(), dump)) {
        std::fprintf(stderr, "gettext_bench: cannot read %s\n", pos[at + 2].c_str());
        return 1;
    }
    bench::KeyMaker maker(dump);
    if (mixed) return run(pos[1], dump, maker.mixed(nkeys, 20160809, only_group), s);
    int rc = 0;
    for (auto [group, size] : maker.group_sizes())
        rc |= run("size." + std::to_string(size), dump, maker.in_group(group, nkeys, 4242 + group), s);
    return rc;
}
