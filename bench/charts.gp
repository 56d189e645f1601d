# The suite's charts, from the data files that report.awk writes; run by
# bench/run.sh in the report folder.
set terminal pngcairo size 900,560 font "sans,10" noenhanced
set datafile missing "?"
set logscale xy
set grid
set key top left

set output "lookup_by_group_size.png"
set xrange [0.8:30000]
set title "Lookup time by group size"
set xlabel "entries in the group"
set ylabel "ns a lookup"
plot "lookup_by_group_size.dat" using 1:2 with linespoints lw 2 title "catalog_lookup (Wine)", \
     "" using 1:3 with linespoints title "earlier branching search (Wine)", \
     "" using 1:4 with linespoints title "FormatMessageW, message table (Wine)", \
     "" using 1:5 with linespoints title "message-table blocks walked (Wine)", \
     "" using 1:6 with linespoints title "floor: direct index behind the lookup's call (Wine)", \
     "" using 1:7 with linespoints title "floor: direct index inline (Wine)", \
     "" using 1:8 with linespoints title "gettext pgettext (native)"

set output "builder.png"
set autoscale x
set title "Catalog builder against msgfmt, sources to tables: the ten catalogs, 1, 10 and 100 times over"
set xlabel "messages"
set ylabel "ms, one core"
plot "builder.dat" using 1:2 with linespoints lw 2 title "txcbuild", \
     "" using 1:3 with linespoints title "msgfmt"
