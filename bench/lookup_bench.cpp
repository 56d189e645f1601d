// Lookup benchmarks under Wine, in one process: the image's catalog lookup
// routine reached through its descriptor, the same routine's earlier
// branching search (a separate build of the image), the same catalog as a
// message-table resource read through FormatMessageW and by walking the
// resource's blocks directly, and two floors: an array of text pointers
// indexed inline in the timing loop, and the same load behind a routine of
// the lookup's own signature, called the same way as the lookup. Every way
// is timed twice: for throughput, keys independent of each other, and for
// latency, each key made to depend on the previous lookup's result.
//
//   lookup_bench mixed SET IMAGE.dll BRANCHING.dll MSGTABLE.dll DUMP [--group=G] [--keys=N] [settings]
//   lookup_bench groups IMAGE.dll BRANCHING.dll MSGTABLE.dll DUMP [--keys=N] [settings]
//   lookup_bench load SET IMAGE.dll MSGTABLE.dll DUMP [settings]
//
// `mixed` times the mixed keys over the catalog (or one group's entries);
// `groups` times each group's own keys in turn, one result set a group
// size; both in interleaved rounds (bench/race.h), with the ratios taken
// within each round; `load` times LoadLibrary, the first lookup and FreeLibrary of the
// image and of the message-table library. Every contender's results are
// checked against the dump before anything is timed. Message ids are
// group << 16 | number; keys that no id can carry (a group outside 0 to
// 4095 or a number outside 0 to 65535) are not found in the message table,
// without asking it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/keys.h"
#include "bench/race.h"
#include "bench/stats.h"
#include "host/host.h"

namespace {

using Lookup = host::LookupRoutine;

struct Arg {
    int32_t a, b;
};

// --- the message table ----------------------------------------------------

HMODULE message_module = nullptr;
const MESSAGE_RESOURCE_DATA* message_table = nullptr;
WCHAR message_buffer[4096];

bool message_id(int32_t group, int32_t number, DWORD& id) {
    if (group < 0 || group > 0xFFF || number < 0 || number > 0xFFFF) return false;
    id = static_cast<DWORD>(group) << 16 | static_cast<DWORD>(number);
    return true;
}

int32_t by_format_message(int32_t group, int32_t number, const char** text_out) {
    DWORD id;
    if (message_id(group, number, id) &&
        FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, message_module, id, 0,
                       message_buffer, sizeof message_buffer / sizeof message_buffer[0], nullptr) != 0) {
        *text_out = reinterpret_cast<const char*>(message_buffer);
        return 0;
    }
    *text_out = nullptr;
    return -1;
}

// The blocks in their order, each a range of ids whose entries follow one
// another with their lengths: the way the loader's own search goes.
int32_t by_blocks(int32_t group, int32_t number, const char** text_out) {
    DWORD id;
    if (message_id(group, number, id)) {
        const MESSAGE_RESOURCE_BLOCK* blocks = message_table->Blocks;
        for (DWORD b = 0; b < message_table->NumberOfBlocks; ++b) {
            if (id < blocks[b].LowId || id > blocks[b].HighId) continue;
            const char* at = reinterpret_cast<const char*>(message_table) + blocks[b].OffsetToEntries;
            for (DWORD i = blocks[b].LowId; i < id; ++i)
                at += reinterpret_cast<const MESSAGE_RESOURCE_ENTRY*>(at)->Length;
            *text_out = reinterpret_cast<const char*>(reinterpret_cast<const MESSAGE_RESOURCE_ENTRY*>(at)->Text);
            return 0;
        }
    }
    *text_out = nullptr;
    return -1;
}

bool open_message_table(const char* path, std::string& problem) {
    message_module = LoadLibraryA(path);
    if (!message_module) return problem = std::string(path) + ": " + host::last_error_text(), false;
    HRSRC res = FindResourceA(message_module, MAKEINTRESOURCEA(1), RT_MESSAGETABLE);
    HGLOBAL data = res ? LoadResource(message_module, res) : nullptr;
    message_table = data ? static_cast<const MESSAGE_RESOURCE_DATA*>(LockResource(data)) : nullptr;
    if (!message_table) return problem = std::string(path) + ": no message table", false;
    return true;
}

// --- the floor ------------------------------------------------------------

std::vector<const char*> floor_texts;  // one slot an entry of the dump, and a null slot

int32_t by_index(int32_t slot, int32_t, const char** text_out) {
    const char* t = floor_texts[slot];
    *text_out = t;
    return t ? 0 : -1;
}

// --- the race -------------------------------------------------------------

struct Way {
    const char* name;
    Lookup lookup;
    bool slots;                                           // takes the key's floor slot instead of group and number
    enum { same_address, same_text, found_only } agrees;  // how its texts must agree with the image's
};

uint32_t sink;
// Always zero, but read through a volatile: the latency passes mask each
// result with it to make the next key depend on it.
volatile uintptr_t zero_mask = 0;

// One pass over the keys through `routine`, the keys independent.
std::function<void()> pass_of(Lookup volatile* routine, const std::vector<Arg>* args) {
    return [routine, args] {
        Lookup fn = *routine;
        uint32_t s = 0;
        for (const Arg& a : *args) {
            const char* t;
            s += static_cast<uint32_t>(fn(a.a, a.b, &t)) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
        }
        sink += s;
    };
}

// The same, but each key waits for the result before it: the next
// arguments carry the text address and the return code, masked to zero.
std::function<void()> latency_pass_of(Lookup volatile* routine, const std::vector<Arg>* args) {
    return [routine, args] {
        Lookup fn = *routine;
        const uintptr_t mask = zero_mask;
        uintptr_t carry = 0;
        for (const Arg& a : *args) {
            const char* t;
            const int32_t d = static_cast<int32_t>(carry);
            const int32_t rc = fn(a.a + d, a.b + d, &t);
            carry = (reinterpret_cast<uintptr_t>(t) ^ static_cast<uintptr_t>(rc)) & mask;
        }
        sink += static_cast<uint32_t>(carry);
    };
}

// The inline floor: the text pointers indexed in the loop itself.
std::function<void()> inline_pass_of(const std::vector<Arg>* args) {
    return [args] {
        const char* const* texts = floor_texts.data();
        uint32_t s = 0;
        for (const Arg& a : *args) {
            const char* t = texts[a.a];
            s += static_cast<uint32_t>(t ? 0 : -1) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(t));
        }
        sink += s;
    };
}

std::function<void()> inline_latency_pass_of(const std::vector<Arg>* args) {
    return [args] {
        const char* const* texts = floor_texts.data();
        const uintptr_t mask = zero_mask;
        uintptr_t carry = 0;
        for (const Arg& a : *args) {
            const char* t = texts[a.a + static_cast<int32_t>(carry)];
            carry = reinterpret_cast<uintptr_t>(t) & mask;
        }
        sink += static_cast<uint32_t>(carry);
    };
}

bool check_way(const Way& w, const std::vector<bench::Key>& keys, const std::vector<Arg>& args, Lookup ours) {
    long wrong = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const char* t = reinterpret_cast<const char*>(1);
        const char* expect = reinterpret_cast<const char*>(1);
        int32_t rc = w.lookup(args[i].a, args[i].b, &t);
        ours(keys[i].group, keys[i].number, &expect);
        bool ok = (rc == 0) == keys[i].found && (rc == 0 ? t != nullptr : t == nullptr);
        if (ok && rc == 0 && w.agrees == Way::same_address) ok = t == expect;
        if (ok && rc == 0 && w.agrees == Way::same_text) ok = std::strcmp(t, expect) == 0;
        if (!ok && wrong++ < 5)
            std::fprintf(stderr, "lookup_bench: %s: group %d number %d: result %d, expected %s\n", w.name,
                         keys[i].group, keys[i].number, rc, keys[i].found ? "found" : "not found");
    }
    return wrong == 0;
}

// The inline floor reads the array that the called floor reads; its passes
// must give the same sums as the called floor's over the same slots.
bool check_inline_floor(const std::vector<Arg>& by_slot) {
    static Lookup volatile floor_routine = by_index;
    const uint32_t before = sink;
    pass_of(&floor_routine, &by_slot)();
    const uint32_t called = sink - before;
    const auto inline_pass = inline_pass_of(&by_slot);
    inline_pass();
    const uint32_t inlined = sink - before - called;
    if (called == inlined) return true;
    std::fprintf(stderr, "lookup_bench: the inline floor disagrees with the called one\n");
    return false;
}

int run_race(const std::string& set, const std::vector<Way>& ways, const std::vector<bench::Key>& keys,
             const bench::Settings& s) {
    const int32_t null_slot = static_cast<int32_t>(floor_texts.size() - 1);
    std::vector<Arg> by_key, by_slot;
    for (const bench::Key& k : keys) {
        by_key.push_back({k.group, k.number});
        by_slot.push_back({k.entry >= 0 ? k.entry : null_slot, 0});
    }
    static Lookup volatile routines[8];
    std::vector<bench::Contender> contenders, latency;
    bool ok = check_inline_floor(by_slot);
    for (size_t i = 0; i < ways.size(); ++i) {
        const std::vector<Arg>* args = ways[i].slots ? &by_slot : &by_key;
        ok = check_way(ways[i], keys, *args, ways[0].lookup) && ok;
        routines[i] = ways[i].lookup;
        contenders.push_back({ways[i].name, pass_of(&routines[i], args)});
        latency.push_back({std::string(ways[i].name) + ".latency", latency_pass_of(&routines[i], args)});
    }
    if (!ok) return 1;
    contenders.push_back({"inline", inline_pass_of(&by_slot)});
    latency.push_back({"inline.latency", inline_latency_pass_of(&by_slot)});
    contenders.insert(contenders.end(), latency.begin(), latency.end());

    const bench::Rounds rounds = bench::race(std::move(contenders), keys.size(), s);
    const std::string latency_suffix = ".latency";
    for (const bench::Contender& c : rounds.contenders) {
        const size_t at = c.name.find(latency_suffix);
        const bool dependent = at != std::string::npos;
        bench::print_contender(dependent ? "latency" : "lookup", set, rounds, c, c.name.substr(0, at));
    }
    for (const std::string& suffix : {std::string(), latency_suffix}) {
        const std::string section = suffix.empty() ? "ratio" : "latency.ratio";
        auto ratio = [&](const std::string& a, const std::string& b) {
            bench::print_ratio(section, set, rounds, a + suffix, b + suffix, a + "/" + b);
        };
        ratio("ours", "floor");
        ratio("ours", "inline");
        ratio("floor", "inline");
        for (size_t i = 1; i + 1 < ways.size(); ++i) ratio(ways[i].name, "ours");
    }
    bench::print_clock(set, rounds);
    return 0;
}

bool read_dump(const char* path, catalog_dump::Dump& dump) {
    if (catalog_dump::read(path, dump)) return true;
    std::fprintf(stderr, "lookup_bench: cannot read %s\n", path);
    return false;
}

bool load(const char* path, host::Image& image) {
    static int context;
    std::string problem = host::load_image(path, &context, image);
    if (problem.empty()) return true;
    std::fprintf(stderr, "lookup_bench: %s\n", problem.c_str());
    return false;
}

void fill_floor(const catalog_dump::Dump& dump, Lookup ours) {
    floor_texts.clear();
    for (const auto& e : dump.entries) {
        const char* t = nullptr;
        ours(e.group, e.number, &t);
        floor_texts.push_back(t);
    }
    floor_texts.push_back(nullptr);
}

std::vector<Way> ways_of(Lookup ours, Lookup branching) {
    return {{"ours", ours, false, Way::same_address},
            {"branching", branching, false, Way::same_text},
            {"formatmessage", by_format_message, false, Way::found_only},
            {"blockwalk", by_blocks, false, Way::found_only},
            {"floor", by_index, true, Way::same_address}};
}

// LoadLibrary, the first lookup and FreeLibrary, of the image and of the
// message-table library, in turns. The image's first lookup includes the
// binding the host does first: mcn_main, the record, the descriptor.
int run_load(const std::string& set, const char* image_path, const char* table_path, const catalog_dump::Dump& dump,
             const bench::Settings& s) {
    const auto& e = dump.entries.front();
    std::vector<double> samples[6];
    const int reps = std::max(3, s.repetitions * 3);
    for (int r = 0; r < reps; ++r) {
        double t0 = bench::now_ns();
        HMODULE m = LoadLibraryA(image_path);
        double t1 = bench::now_ns();
        if (!m) return std::fprintf(stderr, "lookup_bench: cannot load %s\n", image_path), 1;
        auto mcn_main = reinterpret_cast<host::McnMain>(GetProcAddress(m, "mcn_main"));
        static int context;
        const char* text = nullptr;
        int32_t rc = mcn_main(&context, 0)->catalog_list[0]->lookup_routine(e.group, e.number, &text);
        double t2 = bench::now_ns();
        FreeLibrary(m);
        double t3 = bench::now_ns();
        if ((rc == 0) != (e.text_id >= 0)) return std::fprintf(stderr, "lookup_bench: wrong first lookup\n"), 1;
        samples[0].push_back((t1 - t0) / 1000);
        samples[1].push_back((t2 - t1) / 1000);
        samples[2].push_back((t3 - t2) / 1000);

        t0 = bench::now_ns();
        message_module = LoadLibraryA(table_path);
        t1 = bench::now_ns();
        if (!message_module) return std::fprintf(stderr, "lookup_bench: cannot load %s\n", table_path), 1;
        by_format_message(e.group, e.number, &text);
        t2 = bench::now_ns();
        FreeLibrary(message_module);
        t3 = bench::now_ns();
        samples[3].push_back((t1 - t0) / 1000);
        samples[4].push_back((t2 - t1) / 1000);
        samples[5].push_back((t3 - t2) / 1000);
    }
    const char* names[] = {"ours.load", "ours.first", "ours.free", "msgtable.load", "msgtable.first", "msgtable.free"};
    for (int i = 0; i < 6; ++i) bench::print_result("load", set, names[i], bench::figure(samples[i]), "us");
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: lookup_bench mixed SET IMAGE BRANCHING MSGTABLE DUMP [--group=G] [--keys=N] [settings]\n"
                 "       lookup_bench groups IMAGE BRANCHING MSGTABLE DUMP [--keys=N] [settings]\n"
                 "       lookup_bench load SET IMAGE MSGTABLE DUMP [settings]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::Args args = bench::parse_args(argc, argv);
    const bench::Settings& s = args.settings;
    const std::vector<std::string>& pos = args.words;
    const int only_group = args.only_group;
    const size_t nkeys = args.keys;
    if (pos.empty()) return usage();
    const std::string mode = pos[0];
    catalog_dump::Dump dump;
    std::string problem;
    if (mode == "mixed" && pos.size() == 6) {
        host::Image image, branching;
        if (!read_dump(pos[5].c_str(), dump) || !load(pos[2].c_str(), image) || !load(pos[3].c_str(), branching))
            return 1;
        if (!open_message_table(pos[4].c_str(), problem))
            return std::fprintf(stderr, "lookup_bench: %s\n", problem.c_str()), 1;
        fill_floor(dump, image.lookup);
        bench::KeyMaker maker(dump);
        return run_race(pos[1], ways_of(image.lookup, branching.lookup), maker.mixed(nkeys, 20160809, only_group), s);
    }
    if (mode == "groups" && pos.size() == 5) {
        host::Image image, branching;
        if (!read_dump(pos[4].c_str(), dump) || !load(pos[1].c_str(), image) || !load(pos[2].c_str(), branching))
            return 1;
        if (!open_message_table(pos[3].c_str(), problem))
            return std::fprintf(stderr, "lookup_bench: %s\n", problem.c_str()), 1;
        fill_floor(dump, image.lookup);
        bench::KeyMaker maker(dump);
        int rc = 0;
        for (auto [group, size] : maker.group_sizes())
            rc |= run_race("size." + std::to_string(size), ways_of(image.lookup, branching.lookup),
                           maker.in_group(group, nkeys, 4242 + group), s);
        return rc;
    }
    if (mode == "load" && pos.size() == 5) {
        if (!read_dump(pos[4].c_str(), dump)) return 1;
        return run_load(pos[1], pos[2].c_str(), pos[3].c_str(), dump, s);
    }
    return usage();
}
