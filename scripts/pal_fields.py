#!/usr/bin/env python3
"""Transcription aid for src/pal/ka_pal_input_fields.h, run by hand (never by the build).

Reads the input-structure descriptions (layouts and ranges, and separately the defaults) from the written
documents given on the command line and prints, for the input ids asked for, the F(type, name, count, lo, hi,
default) rows in the header's form. Cells it cannot turn into a default kind are printed as a comment to settle by
hand. Usage: pal_fields.py LAYOUTS.md DEFAULTS.md [--report] [id ...]
"""
import re
import sys

ID_RE = re.compile(r"`ka_pal_(\w+?)_input`[^`]*?\(input id (\d+)")
TYPE_WORDS = {"int32": "int32_t", "i32": "int32_t", "uint32": "uint32_t", "u32": "uint32_t", "float": "float",
              "f32": "float"}
NUM = r"-?[0-9][0-9,]*(?:\.[0-9]+)?(?:e-?[0-9]+)?"


def num(text):
    text = text.replace(",", "").replace("\u2212", "-").strip()
    return float(text) if re.search(r"[.e]", text) else int(text)


def parse_range(cell):
    cell = cell.replace("\u2212", "-").replace("`", "")
    m = re.search(r"\[\s*(%s)\s*,\s*(%s)\s*\]" % (NUM, NUM), cell) or \
        re.search(r"(%s)\s*(?:\.\.|to)\s*(%s)" % (NUM, NUM), cell)
    return (num(m.group(1)), num(m.group(2))) if m else None


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def tables(lines, names=None):
    """Yields (header, rows, ids of the nearest structure introduction above, default type) per table."""
    intro_ids, intro_type, i = [], None, 0
    names = names or {}
    while i < len(lines):
        line = lines[i]
        if line.startswith("|") and i + 1 < len(lines) and re.match(r"^\|[-| ]+\|$", lines[i + 1].strip()):
            header = [h.lower() for h in cells(line)]
            rows = []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            yield header, rows, intro_ids, intro_type
            continue
        found = ID_RE.findall(line)
        named = re.match(r"^`ka_pal_(\w+)_input`(?: has|,|:)", line)
        if not found and named and named.group(1) in names:
            found = [(named.group(1), str(names[named.group(1)]))]
        if found and not line.startswith("|"):
            intro_ids = [int(n) for _, n in found]
            intro_type = "float_t" if "32-bit float" in line else ("int32_t" if "32-bit signed" in line else None)
            if "all fields float" in line:
                intro_type = "float"
        i += 1


def layouts(path, names):
    """Field rows per input id: [(type, name, count, lo, hi)]."""
    out = {}
    for header, rows, ids, deftype in tables(open(path, encoding="utf-8").read().splitlines(), names):
        if any(h.startswith("fields in order") for h in header):
            col = next(k for k, h in enumerate(header) if h.startswith("fields in order"))
            last = []
            for r in rows:
                sm = re.search(r"`ka_pal_(\w+)_input`", r[0])
                if not sm or sm.group(1) not in names:
                    continue
                cell = r[col]
                found = [("int32_t", n, 1, num(a), num(b)) for n, a, b in
                         re.findall(r"`(\w+)` \[(%s), (%s)\]" % (NUM, NUM), cell)]
                arr = re.match(r"`(\w+)`, (\d+) elements in \[(%s), (%s)\]" % (NUM, NUM), cell)
                if arr:
                    found = [("int32_t", arr.group(1), int(arr.group(2)), num(arr.group(3)), num(arr.group(4)))]
                if cell.startswith("same as above"):
                    found = last
                last = found
                out[names[sm.group(1)]] = list(found)
            continue
        if "field" not in header or "range" not in " ".join(header):
            continue
        col = {h: k for k, h in enumerate(header)}
        rcol = next(k for k, h in enumerate(header) if h.startswith("range"))
        for r in rows:
            if len(r) != len(header):
                continue
            m = re.search(r"`(\w+)`", r[col["field"]])
            rng = parse_range(r[rcol])
            if not m or not rng:
                continue
            if "structure" in col:
                sm = re.search(r"`ka_pal_(\w+)_input`", r[col["structure"]])
                targets = [names[sm.group(1)]] if sm and sm.group(1) in names else []
            else:
                targets = ids
            t = TYPE_WORDS.get(r[col["type"]].strip("` "), None) if "type" in col else None
            t = t or (deftype if deftype in ("int32_t", "float") else "int32_t")
            count = num(r[col["count"]]) if "count" in col else 1
            for target in targets:
                out.setdefault(target, []).append((t, m.group(1), count, rng[0], rng[1]))
    # Small structures told in one sentence: "`ka_pal_x_input` (input id N, ...): `a` [lo, hi], `b` [lo, hi]."
    for line in open(path, encoding="utf-8").read().splitlines():
        found = ID_RE.findall(line)
        if len(found) != 1 or line.startswith("|") or int(found[0][1]) in out:
            continue
        t = "float" if "32-bit float" in line else "int32_t"
        rows = [(t, n, 1, num(a), num(b)) for n, a, b in
                re.findall(r"`(\w+)` \[(%s), (%s)\]" % (NUM, NUM), line.split("):", 1)[-1])]
        if rows:
            out[int(found[0][1])] = rows
    return out


def default_kind(cell, count, ctype):
    cell = cell.replace("\u2212", "-").replace("`", "").strip()
    fl = ctype == "float"

    def lit(v):
        if fl:
            s = repr(float(v))
            return s + "f"
        if ctype == "uint32_t":
            return "%du" % int(v)
        return "%d" % int(v)

    m = re.fullmatch(r"the \d+ values (.*), repeated \d+ times", cell)
    if m:
        cell = m.group(1)
        count = len(m.group(1).split(","))
    if re.fullmatch(NUM, cell):
        return "KA_PAL_ALL(%s)" % lit(num(cell))
    m = re.fullmatch(r"all (%s)" % NUM, cell)
    if m:
        return "KA_PAL_ALL(%s)" % lit(num(m.group(1)))
    parts = [p.strip() for p in cell.split(",")]
    if all(re.fullmatch(r"-?[0-9]+(?:\.[0-9]+)?(?:e-?[0-9]+)?", p) for p in parts) and len(parts) == count:
        if len(set(parts)) == 1:
            return "KA_PAL_ALL(%s)" % lit(num(parts[0]))
        return "KA_PAL_VALUES(%s)" % ", ".join(lit(num(p)) for p in parts)
    return None


BULLET_RE = re.compile(r"^- (`ka_pal_\w+_input` \(input id \d+\)(?:, `ka_pal_\w+_input` \(input id \d+\))*): (.*)$")


def bullet_defaults(lines):
    """The one-line forms: `name` type = value, ..., or "every field 0" followed by the field list."""
    out = {}
    for line in lines:
        m = BULLET_RE.match(line)
        if not m:
            continue
        ids = [int(n) for n in re.findall(r"\(input id (\d+)\)", m.group(1))]
        rest = m.group(2)
        if rest.startswith("every field 0"):
            pairs = [(n, "0") for n in re.findall(r"`(\w+)` \w+", rest.split("):", 1)[-1])]
        else:
            pairs = re.findall(r"`(\w+)` \w+ = (%s)" % NUM, rest)
        if pairs:
            for i in ids:
                out[i] = pairs
    return out


def defaults(path):
    out = bullet_defaults(open(path, encoding="utf-8").read().splitlines())
    for header, rows, ids, _ in tables(open(path, encoding="utf-8").read().splitlines()):
        if header[:2] != ["#", "field"] or "default" not in header:
            continue
        col = {h: k for k, h in enumerate(header)}
        for target in ids:
            out.setdefault(target, []).extend([(re.search(r"`(\w+)`", r[1]).group(1) if "`" in r[1] else r[1], r[col["default"]])
                           for r in rows if len(r) == len(header)])
    return out


def main():
    lay_path, def_path = sys.argv[1], sys.argv[2]
    args = sys.argv[3:]
    report = "--report" in args
    ids = [int(a) for a in args if a.isdigit()]
    text = open(lay_path, encoding="utf-8").read().splitlines()
    index = {}
    for line in text:
        m = re.match(r"^\| (\d+) \| (\d+) \| (\d+) \| (\d+) \| `ka_pal_(\w+)_input` \| (\d+) \| [^|]* \| (\w?) \| ([\d.]+) \|", line)
        if m:
            index[int(m.group(2))] = dict(pos=int(m.group(1)), size=int(m.group(3)), name=m.group(5),
                                          fields=int(m.group(6)), letter=m.group(7), source=m.group(8))
    names = {v["name"]: k for k, v in index.items()}
    lay = layouts(lay_path, names)
    dfl = defaults(def_path)
    if report:
        for i, v in sorted(index.items(), key=lambda kv: kv[1]["pos"]):
            rows = lay.get(i, [])
            size = sum(4 * r[2] for r in rows)
            print("%3d %5d %-32s %s fields %d/%d size %d/%d defaults %s" % (
                v["pos"], i, v["name"], v["source"], len(rows), v["fields"], size, v["size"],
                len(dfl.get(i, []))))
        return
    done = {}
    for i in ids:
        v = index[i]
        d = dict(dfl.get(i, []))
        key = (tuple(lay.get(i, [])), tuple(sorted(d.items())))
        if v["letter"] and key in done:
            print("// ka_pal_%s_input (input id %d) has the fields and defaults of input id %d." % (
                v["name"], i, done[key]))
            print("#define KA_PAL_FIELDS_%d(F) KA_PAL_FIELDS_%d(F)" % (i, done[key]))
            print()
            continue
        if v["letter"]:
            done[key] = i
        print("// ka_pal_%s_input (input id %d)%s" % (v["name"], i, " layout " + v["letter"] if v["letter"] else ""))
        print("#define KA_PAL_FIELDS_%d(F) \\" % i)
        for t, name, count, lo, hi in lay.get(i, []):
            cell = d.get(name)
            kind = default_kind(cell, count, t) if cell is not None else None
            lit = (lambda x: (repr(float(x)) + "f") if t == "float" else ("%du" % x if t == "uint32_t" else "%d" % x))
            line = "    F(%s, %s, %d, %s, %s, %s) \\" % (t, name, count, lit(lo), lit(hi), kind or "KA_PAL_ALL(0)")
            if kind is None:
                line += "  /* TODO default: %s */" % cell
            print(line)
        print()


if __name__ == "__main__":
    main()
