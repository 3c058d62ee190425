#!/usr/bin/env python3
"""Writes the frame-rate tables of the driver (camera/rate_tables_data.h and .cpp).

Each table lists, by ascending size (a row count; a column count in the two J6
width tables), the highest frame rate a model reaches at that size (in the two
J6 width tables a factor x 10000). For every table the camera documentation
gives the sizes, the first rate and the last rate. The rows in between follow
one rule:

    the frame period 1/rate grows linearly with the size between the first and
    the last row, and a row's rate is the integer part of 1 / period;
    the first and the last row keep their rates exactly.

So rates never rise with the size, and no row promises more than the straight
line between the two documented ends. The arithmetic is exact (fractions).

The eight QV tables are 256 rows long: their rows, then an end row of size 0 and
rate 0, then zero rows. Every other table is exactly as long as its rows.

Usage: gen_rate_tables.py [--check] [OUTPUT_DIR]
  OUTPUT_DIR defaults to the camera folder beside this script's folder.
  --check writes nothing and exits 1 when a file differs from what it would write.
"""

import sys
from fractions import Fraction
from pathlib import Path


def by(first, last, step):
    """first, first + step, ..., last."""
    return list(range(first, last + 1, step))


def plus(sizes, *extra):
    """sizes with extra rows inserted in order."""
    return sorted(sizes + list(extra))


QV_ROWS = 256  # array length of the QV tables, end row and zero rows included

J4_12 = [12] + by(16, 1024, 8)
J4_4 = by(4, 16, 4) + by(24, 1024, 8)
J5 = [4] + by(8, 1728, 8)
P7_1 = [12] + by(16, 600, 8)
P7_1X = plus(P7_1, 36, 44, 60, 92, 108, 164, 308, 396, 468)
P8 = [12] + by(16, 768, 8)
P8_92 = plus(P8, 92)

# (name, sizes, first rate, last rate, QV table with end row)
TABLES = [
    ("g_afdQV3B", by(8, 1024, 8), 78000, 625, True),
    ("g_afdQV3C", by(8, 1024, 8), 68000, 610, True),
    ("g_afdQV3D90", by(8, 1024, 8), 74700, 660, True),
    ("g_afdQV3D85", by(8, 1024, 8), 70500, 625, True),
    ("g_afdQV4", by(8, 512, 8), 200000, 5130, True),
    ("g_afdQV5", by(8, 1024, 8), 116500, 1040, True),
    ("g_afdQV7", by(8, 1024, 8), 100300, 895, True),
    ("g_afdQV6", [8] + by(16, 1728, 16), 36100, 185, True),
    ("g_afdJ4_S1", J4_12, 130000, 3000, False),
    ("g_afdJ4_S2", J4_12, 200000, 4500, False),
    ("g_afdJ4_S3", [20] + by(24, 1024, 8), 165000, 5100, False),
    ("g_afdJ4_S4", by(8, 24, 4) + by(32, 1024, 8), 330000, 6000, False),
    ("g_afdJ4_S5", by(8, 24, 4) + by(32, 1024, 8), 385000, 7000, False),
    ("g_afdJ4", J4_4, 224000, 4090, False),
    ("g_afdP3L", by(8, 1024, 8), 64000, 500, False),
    ("g_afdP4_S1", J4_12, 50000, 1000, False),
    ("g_afdP4_S2", J4_12, 94000, 2000, False),
    ("g_afdP4_S3", J4_4, 200000, 3000, False),
    ("g_afdP4_S4", J4_4, 260000, 4000, False),
    ("g_afdJ6_1", by(16, 1104, 16) + [1128], 52000, 1200, False),
    ("g_afdJ6_2", by(16, 1104, 16) + [1128], 48000, 1150, False),
    ("g_afdJ6_3", by(8, 1128, 8), 40000, 1000, False),
    ("g_afdJ6_Ex", by(32, 1504, 32), 63335, 10000, False),
    ("g_afdJ6_Ey", by(32, 1504, 32), 42400, 10000, False),
    ("g_afdJ5O1", plus(J5, 540), 148000, 500, False),
    ("g_afdJ5_S1", J5, 90000, 325, False),
    ("g_afdJ5_S2", J5, 130000, 545, False),
    ("g_afdJ5_S3", J5, 180000, 730, False),
    ("g_afdJ5_H2", J5, 140567, 465, False),
    ("g_afdJ5_H3", J5, 160000, 640, False),
    ("g_afdJ3_S1", J4_12, 110000, 2400, False),
    ("g_afdJ3_S2", J4_12, 200000, 4800, False),
    ("g_afdP5_S1", J5, 75000, 325, False),
    ("g_afdP5_S2", J5, 170000, 730, False),
    ("g_afdP5_HD", J5, 165000, 689, False),
    ("g_afdJ3_CL", [4] + by(8, 1024, 8), 205000, 1030, False),
    ("g_afdD3", [4] + by(8, 1024, 8), 100000, 520, False),
    ("g_afdD5", [8] + by(16, 1728, 16), 28000, 170, False),
    ("g_afdP7_1", P7_1, 50000, 1715, False),
    ("g_afdP7_1x", P7_1X, 78300, 2370, False),
    ("g_afdP7_2", P7_1X, 94000, 2850, False),
    ("g_afdP7_3", [4, 8] + P7_1X, 200000, 4800, False),
    ("g_afdP8_1", P8, 50000, 1345, False),
    ("g_afdiP8_S1", P8, 25000, 500, False),
    ("g_afdiP8_S2", P8, 50000, 1000, False),
    ("g_afdZ8_S1", P8_92, 110000, 2000, False),
    ("g_afdP8_1x", P8_92, 75200, 2000, False),
    ("g_afdP8_2", P8_92, 94000, 2500, False),
    ("g_afdiP8_S3", P8_92, 75000, 2000, False),
    ("g_afdP8_3", plus(by(4, 16, 4) + by(24, 768, 8), 92), 200000, 4000, False),
    ("g_afdZ10_S1", [12] + by(16, 1608, 8), 93000, 1000, False),
    ("g_afdZ7_TR10", by(4, 864, 4), 96000, 1020, False),
    ("g_afdZ7_TRM11", by(4, 864, 4), 103530, 1100, False),
    ("g_afdZ7_S1", by(4, 864, 4), 72000, 1350, False),
    ("g_afdZ7_TR20", by(4, 864, 4), 111000, 2000, False),
    ("g_afdZ7_TRM21", by(4, 864, 4), 116550, 2100, False),
    ("g_afdZ7_S2", by(4, 864, 4), 145000, 2700, False),
    ("g_afdZ7_S3", by(4, 864, 4), 210000, 3900, False),
    ("g_afdZ7_TR40", by(4, 864, 4), 222000, 4000, False),
    ("g_afdZ7_S4", by(4, 864, 4), 240000, 4200, False),
    ("g_afdZ7_S5", by(4, 864, 4), 250000, 4500, False),
    ("g_afdZ7_TRM40", by(4, 864, 4), 222000, 4000, False),
    ("g_afdZ4_S1A", [8, 12] + by(16, 1032, 8), 64000, 1195, False),
    ("g_afdZ8_S1A", [8, 12] + by(16, 768, 8), 60000, 1500, False),
    ("g_afdPCX07", by(8, 720, 8), 153545, 1700, False),
    ("g_afdPCX14", by(8, 1440, 8), 72044, 400, False),
    ("g_afdZ3_S1", by(4, 1024, 4), 164000, 2400, False),
    ("g_afdZ3_S2", by(4, 1024, 4), 274000, 4000, False),
    ("g_afdZ3_S3", by(4, 1024, 4), 383165, 5600, False),
    ("g_afdZ9_S1", by(8, 1080, 8), 110000, 2000, False),
    ("g_afdZ9_S2", by(8, 1080, 8), 140000, 2500, False),
    ("g_afdZ9_S3", by(8, 1080, 8), 168000, 3000, False),
    ("g_afdZ9_TR10", by(8, 1080, 8), 55000, 1000, False),
    ("g_afdZ9_TR10pov", by(8, 1080, 8), 54450, 990, False),
    ("g_afdZ9_TR20", by(8, 1080, 8), 110000, 2000, False),
    ("g_afdZ9_TRM25", by(8, 1080, 8), 121000, 2200, False),
]


def rates(sizes, first, last):
    """The rule of the module comment."""
    s0, s1 = sizes[0], sizes[-1]
    p0, p1 = Fraction(1, first), Fraction(1, last)
    out = []
    for s in sizes:
        if s == s0:
            out.append(first)
        elif s == s1:
            out.append(last)
        else:
            period = p0 + (p1 - p0) * Fraction(s - s0, s1 - s0)
            out.append(int(1 / period))  # floor: the rate the period allows
    return out


def check_tables():
    names = [t[0] for t in TABLES]
    assert len(names) == 76 and len(set(names)) == 76, "76 distinct tables"
    for name, sizes, first, last, _ in TABLES:
        assert sizes == sorted(set(sizes)), name + ": sizes ascend"
        assert first >= last > 0, name + ": rates fall"


HEAD = "// Generated by scripts/gen_rate_tables.py from the documented ends of each\n" \
       "// table; edit the script, not this file. The format check leaves it as\n" \
       "// the script writes it.\n" \
       "// clang-format off\n"


def header_text():
    lines = [HEAD,
             "// The frame-rate tables: highest frame rate by size, one table per model,\n"
             "// sensor clock and mode. Exported data of the driver.\n",
             "#pragma once\n\n#include <cstddef>\n\n#include \"QvExport.h\"\n"
             "#include \"camera/frame_rate_row.h\"\n\n",
             "// Rows of a QV table: its data rows, an end row of size 0, then zero rows.\n",
             "constexpr size_t kQvRateTableRows = %d;\n" % QV_ROWS,
             "constexpr size_t kRateTableCount = %d;\n\n" % len(TABLES),
             "QV_BEGIN_C\n"]
    for name, sizes, _, _, qv in TABLES:
        n = "kQvRateTableRows" if qv else str(len(sizes))
        lines.append("QV_EXPORT extern const _FRQ_DESCR %s[%s];\n" % (name, n))
    lines.append("QV_END_C\n\n")
    lines.append("// Every table by name, in the documented order, with its full length.\n"
                 "struct RateTableEntry {\n"
                 "    const char* name;\n"
                 "    const _FRQ_DESCR* rows;\n"
                 "    size_t count;\n"
                 "};\n"
                 "extern const RateTableEntry kRateTables[kRateTableCount];\n")
    return "".join(lines)


def source_text():
    lines = [HEAD, "#include \"camera/rate_tables_data.h\"\n\n"]
    for name, sizes, first, last, qv in TABLES:
        rows = list(zip(sizes, rates(sizes, first, last)))
        n = "kQvRateTableRows" if qv else str(len(sizes))
        lines.append("const _FRQ_DESCR %s[%s] = {\n" % (name, n))
        cells = ["{%d, %d}" % r for r in rows]
        if qv:
            cells.append("{0, 0}")  # end row; the rest of the array is zero
        for i in range(0, len(cells), 8):
            lines.append("    " + ", ".join(cells[i:i + 8]) + ",\n")
        lines.append("};\n\n")
    lines.append("const RateTableEntry kRateTables[kRateTableCount] = {\n")
    for name, _, _, _, _ in TABLES:
        lines.append("    {\"%s\", %s, sizeof(%s) / sizeof(%s[0])},\n" % (name, name, name, name))
    lines.append("};\n")
    return "".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    out_dir = Path(args[0]) if args else Path(__file__).resolve().parent.parent / "camera"
    check_tables()
    files = {out_dir / "rate_tables_data.h": header_text(), out_dir / "rate_tables_data.cpp": source_text()}
    stale = []
    for path, text in files.items():
        old = path.read_text() if path.exists() else None
        if old == text:
            continue
        if check:
            stale.append(str(path))
        else:
            path.write_text(text)
    if stale:
        print("out of date, run scripts/gen_rate_tables.py: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
