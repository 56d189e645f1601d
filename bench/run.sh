#!/usr/bin/env bash
# The benchmark suite: our catalog lookup and images against the usual
# alternatives, every figure beside the peers' and their ratio to ours.
#
#   bench/run.sh [--smoke] [BUILD_DIR]      (default: build, configured with -DTXC_TESTS=ON)
#
# Lookup under Wine in one process (the image's routine through its
# descriptor, the earlier branching search, the message-table DLL through
# FormatMessageW and by its blocks, two floors: a direct index inline and
# behind the lookup's own call), for throughput and for latency; GNU
# gettext natively; lookup time by group size; the catalog builder against
# msgfmt, source to linked-ready tables; sizes; load times; and the build
# of the ten images from a clean tree. Contenders are timed in interleaved
# rounds, a ratio is taken within each round, and the clock is read before
# every round and after the last (bench/race.h); each lookup program runs
# BENCH_RUNS times. Figures are medians with their lowest and highest.
# Writes BUILD_DIR/bench/report/: report.md, results.tsv and the charts.
# --smoke runs everything briefly, to show that it works; its figures mean
# nothing.
#
# Environment: BENCH_CPU, the processor that the lookups and builders run
# on (default: the last one); BENCH_BUILD_CPUS, the two that the clean
# build runs on (default: 0,1); BENCH_RUNS, how many times each lookup
# program runs (default: 3, at least 3 for figures worth quoting).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
smoke=0
if [ "${1:-}" = "--smoke" ]; then smoke=1; shift; fi
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/bench
work=$bench/work
report=$bench/report
results=$report/results.tsv
exe=$build/cross/bench
gen=$build/cross/gen
images=$(sed -n 's/^TXC_OUT_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
images=${images:-$build/out}
catalogs=$(cat "$build/catalogs.list" 2>/dev/null || true)  # the build's list (cmake/catalogs.cmake)

die() { echo "bench: $*" >&2; exit 1; }
[ -n "$catalogs" ] || die "no $build/catalogs.list: configure $build first"
for f in "$bench/txcbench" "$bench/gettext_bench" "$exe/lookup_bench.exe" "$exe/txcsizes.dll" "$build/txcbuild"; do
  [ -e "$f" ] || die "no $f: configure $build with -DTXC_TESTS=ON and build it first"
done
for t in i686-w64-mingw32-windmc i686-w64-mingw32-windres i686-w64-mingw32-gcc msgfmt gnuplot wine wineserver taskset; do
  command -v "$t" >/dev/null || die "$t is missing: scripts/setup.sh installs it"
done

if [ $smoke -eq 1 ]; then
  reps=2 sample_ms=0.5 keys=1024 builder_runs=2 scales="1 10" build_runs=1 runs=2
else
  reps=15 sample_ms=20 keys=16384 builder_runs=7 scales="1 10 100" build_runs=3 runs=${BENCH_RUNS:-3}
fi
settings="--repetitions=$reps --sample-ms=$sample_ms --keys=$keys"
# Groups of every size, one race each: shorter samples.
group_settings="--repetitions=$reps --sample-ms=$(awk -v m="$sample_ms" 'BEGIN { print m / 2 }') --keys=$keys"
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
build_cpus=${BENCH_BUILD_CPUS:-0,1}
pin() { taskset -c "$cpu" "$@"; }

mkdir -p "$work" "$report"
: > "$results"
note() { printf 'NOTE\t%s\t%s\n' "$1" "$2" >> "$results"; }
collect() { grep '^RESULT' | tee -a "$results" | cut -f2- | sed 's/^/  /'; }

# Our own Wine prefix and a persistent server for it, stopped again at the
# end unless it was running already.
prefix=$bench/wineprefix
wine=("$root/cmake/wine-run.sh" --prefix "$prefix")
if "${wine[@]}" --server; then trap '"${wine[@]}" --stop 2>/dev/null || true' EXIT; fi
if [ ! -f "$prefix/system.reg" ]; then
  echo "bench: making the Wine prefix $prefix (log in $prefix.log)"
  "${wine[@]}" --start
fi
# The prefix's services start with the first program: not on the pinned processor.
"${wine[@]}" "$exe/lookup_bench.exe" </dev/null >/dev/null 2>&1 || true
wine_run() { pin "${wine[@]}" "$@" </dev/null; }

dump_of() {
  case $1 in
    txcsizes) echo "$gen/txcsizes/messages.dump" ;;
    *) echo "$gen/$1/messages.dump" ;;
  esac
}
image_of() {
  case $1 in
    txcsizes) echo "$exe/txcsizes.dll" ;;
    *) echo "$images/$1.dll" ;;
  esac
}

# --- the peers: message-table DLLs and .mo files from the same dumps --------
echo "== peers: message tables (windmc, windres) and .mo files (msgfmt)"
mkdir -p "$work/mc" "$work/locale/C.UTF-8/LC_MESSAGES"
for name in $catalogs txcsizes; do
  d=$(dump_of $name)
  [ -f "$d" ] || die "no dump $d"
  m=$work/mc/$name
  rm -rf "$m" && mkdir -p "$m"
  "$bench/txcbench" mc "$d" "$m/$name.mc"
  (cd "$m" && i686-w64-mingw32-windmc -U -C 65001 "$name.mc" &&
    i686-w64-mingw32-windres -i "$name.rc" -o "$name.res.o" -O coff &&
    i686-w64-mingw32-gcc -shared -nostdlib -s -Wl,--entry=0 -Wl,--no-insert-timestamp \
      -o "$work/mc/${name}_msg.dll" "$name.res.o")
  "$bench/txcbench" po "$d" "$work/mc/$name.po"
  msgfmt -o "$work/locale/C.UTF-8/LC_MESSAGES/$name.mo" "$work/mc/$name.po"
done

# --- lookup, mixed keys ----------------------------------------------------
for ((run = 1; run <= runs; run++)); do
  echo "== lookup: mixed keys, ns a lookup (run $run of $runs)"
  wine_run "$exe/lookup_bench.exe" mixed txc004en "$(image_of txc004en)" "$exe/txc004en_branching.dll" \
    "$work/mc/txc004en_msg.dll" "$(dump_of txc004en)" $settings | collect
  pin "$bench/gettext_bench" mixed txc004en "$work/locale" txc004en "$(dump_of txc004en)" $settings | collect
  wine_run "$exe/lookup_bench.exe" mixed txc054en.542 "$(image_of txc054en)" "$exe/txc054en_branching.dll" \
    "$work/mc/txc054en_msg.dll" "$(dump_of txc054en)" --group=542 $settings | collect
  pin "$bench/gettext_bench" mixed txc054en.542 "$work/locale" txc054en "$(dump_of txc054en)" --group=542 $settings | collect
done

# --- lookup by group size ----------------------------------------------------
for ((run = 1; run <= runs; run++)); do
  echo "== lookup by group size, ns a lookup (run $run of $runs)"
  wine_run "$exe/lookup_bench.exe" groups "$(image_of txcsizes)" "$exe/txcsizes_branching.dll" \
    "$work/mc/txcsizes_msg.dll" "$(dump_of txcsizes)" $group_settings | collect
  pin "$bench/gettext_bench" groups "$work/locale" txcsizes "$(dump_of txcsizes)" $group_settings | collect
done

# --- load --------------------------------------------------------------------
echo "== load: LoadLibrary, first lookup, FreeLibrary, us"
for name in $catalogs; do
  wine_run "$exe/lookup_bench.exe" load $name "$(image_of $name)" "$work/mc/${name}_msg.dll" "$(dump_of $name)" \
    $settings | collect
done

# --- size ----------------------------------------------------------------------
echo "== size, bytes"
size_line() { printf 'RESULT\tsize\t%s\t%s\t%s\t%s\t%s\t1\tbytes\n' "$1" "$2" "$3" "$3" "$3"; }
for name in $catalogs; do
  {
    "$bench/txcbench" size "$(image_of $name)" "$(dump_of $name)"
    size_line $name msgtable "$(stat -c %s "$work/mc/${name}_msg.dll")"
    size_line $name mo "$(stat -c %s "$work/locale/C.UTF-8/LC_MESSAGES/$name.mo")"
  } | collect
done

# --- the catalog builder against msgfmt ---------------------------------------
# From sources to tables that the program can use: txcbuild writes the object
# file that the image links as it is, msgfmt the .mo that gettext reads.
# Rounds alternate which of the two goes first; the ratio is taken within
# each round.
echo "== catalog builder against msgfmt, ms, one core"
seconds() { date +%s.%N; }
elapsed_ms() { awk -v a="$(seconds)" -v b="$1" 'BEGIN { printf "%.3f\n", (a - b) * 1000 }'; }
figure() { sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f\t%.3f\t%.3f\t%d", m, v[1], v[NR], NR }'; }
time_txcbuild() {
  local t
  rm -rf "$set_dir/out"
  t=$(seconds)
  while read -r src; do
    taskset -c "$cpu" "$build/txcbuild" "$src" --out-dir "$set_dir/out/$(basename "$src")" >/dev/null
  done < "$set_dir/sources"
  elapsed_ms "$t" >> "$set_dir/txcbuild.ms"
}
time_msgfmt() {
  local t
  mkdir -p "$set_dir/mo"
  t=$(seconds)
  for name in $catalogs; do
    taskset -c "$cpu" msgfmt -o "$set_dir/mo/$name.mo" "$set_dir/po/$name.po"
  done
  elapsed_ms "$t" >> "$set_dir/msgfmt.ms"
}
for scale in $scales; do
  set_dir=$work/scaled/x$scale
  rm -rf "$set_dir" && mkdir -p "$set_dir/src" "$set_dir/dump" "$set_dir/po"
  messages=0
  for name in $catalogs; do
    if [ "$scale" = 1 ]; then src=$root/catalogs/$name; else
      "$bench/txcbench" scale "$root/catalogs/$name" "$scale" "$set_dir/src"
      src=$set_dir/src/$name
    fi
    "$build/txcbuild" "$src" --out-dir "$set_dir/dump/$name" --dump "$set_dir/dump/$name.dump" >/dev/null
    "$bench/txcbench" po "$set_dir/dump/$name.dump" "$set_dir/po/$name.po"
    messages=$((messages + $(wc -l < "$set_dir/dump/$name.dump") - 1))
    echo "$src" >> "$set_dir/sources"
  done
  runs_here=$builder_runs
  [ "$scale" = 100 ] && runs_here=$(( (builder_runs + 1) / 2 ))
  : > "$set_dir/txcbuild.ms"; : > "$set_dir/msgfmt.ms"
  pin "$bench/txcbench" clock "builder.x$scale" before | collect
  for ((r = 0; r < runs_here; r++)); do
    if [ $((r % 2)) = 0 ]; then time_txcbuild; time_msgfmt; else time_msgfmt; time_txcbuild; fi
  done
  pin "$bench/txcbench" clock "builder.x$scale" after | collect
  if [ "$scale" = 1 ]; then
    # What was timed is what the images link: the same object, byte for byte.
    for name in $catalogs; do
      cmp -s "$set_dir/out/$name/catalog_data.obj" "$gen/$name/catalog_data.obj" ||
        die "txcbuild's tables of $name differ from those that the image build linked"
    done
  fi
  {
    printf 'RESULT\tbuilder\tx%s\ttxcbuild\t%s\tms\n' "$scale" "$(figure < "$set_dir/txcbuild.ms")"
    printf 'RESULT\tbuilder\tx%s\tmsgfmt\t%s\tms\n' "$scale" "$(figure < "$set_dir/msgfmt.ms")"
    printf 'RESULT\tbuilder.ratio\tx%s\tmsgfmt/txcbuild\t%s\tx\n' "$scale" \
      "$(paste "$set_dir/msgfmt.ms" "$set_dir/txcbuild.ms" | awk '{ printf "%.6f\n", $1 / $2 }' | figure)"
    printf 'RESULT\tbuilder\tx%s\tmessages\t%s\t%s\t%s\t1\tmessages\n' "$scale" $messages $messages $messages
  } | collect
  [ "$scale" = 1 ] || rm -rf "$set_dir"
done

# --- the ten images from a clean tree -----------------------------------------
echo "== the ten images from a clean tree, on two cores ($build_cpus), s"
: > "$work/build.images"; : > "$work/build.all"
TIMEFORMAT='%R %U %S'
clean_build() {  # TARGET -> "wall cpu" seconds
  local dir=$work/clean-tree
  rm -rf "$dir"
  local t
  t=$( { time (taskset -c "$build_cpus" cmake -S "$root" -B "$dir" -DTXC_TESTS=OFF >/dev/null &&
               taskset -c "$build_cpus" cmake --build "$dir" -j2 $1 >"$work/clean-build.log" 2>&1) ; } 2>&1 ) ||
    die "the clean build failed: $work/clean-build.log"
  ls "$dir"/out/txc*.dll | wc -l | grep -qx 10 || die "the clean build made no ten images"
  rm -rf "$dir"
  echo "$t" | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
}
for ((r = 0; r < build_runs; r++)); do clean_build "--target images" >> "$work/build.images"; done
[ $smoke -eq 1 ] || clean_build "" >> "$work/build.all"
{
  for what in images all; do
    [ -s "$work/build.$what" ] || continue
    printf 'RESULT\tbuild\t%s\twall\t%s\ts\n' "$what" "$(cut -d' ' -f1 < "$work/build.$what" | figure)"
    printf 'RESULT\tbuild\t%s\tcpu\t%s\ts\n' "$what" "$(cut -d' ' -f2 < "$work/build.$what" | figure)"
  done
} | collect

# --- the report ------------------------------------------------------------------
note machine "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) processors; lookups on processor $cpu"
note runs "$runs"
note rounds "$reps"
note load "$(cut -d' ' -f1-3 /proc/loadavg) at the end (1, 5, 15 minutes)"
note wine "$(wine --version 2>/dev/null || echo unknown)"
note gettext "$(msgfmt --version | head -1)"
note mode "$([ $smoke -eq 1 ] && echo smoke || echo full)"
awk -f "$root/bench/report.awk" -v chart_dir="$report" "$results" > "$report/report.md"
(cd "$report" && gnuplot "$root/bench/charts.gp")
echo
cat "$report/report.md"
echo
echo "bench: report in $report/report.md, charts $report/lookup_by_group_size.png, $report/builder.png"
