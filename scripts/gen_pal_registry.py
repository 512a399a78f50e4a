#!/usr/bin/env python3
"""Writes src/pal/ka_pal_registry_table.h, the parameter layer's one registry of inputs and kernels.

Usage: scripts/gen_pal_registry.py DOCS_DIR [--out FILE] [--names FILE]

DOCS_DIR holds the design documents (Markdown). The tables are found by their column headings, never by
their place, and cross-checked against each other; any disagreement stops the run. The build never runs
this script: the table it writes is committed, and a second run over the same documents writes the same bytes.
--names writes, per input id, every structure name the documents use, for translating kernel texts.
"""

import argparse
import glob
import os
import re
import sys

INPUT_HEAD = ["Slot", "Input id", "Structure", "Required size", "Structure size"]
OWNER_HEAD = ["#", "Input id", "Size", "Accepted size", "Structure", "Fields", "Read by", "Same layout", "Part"]
DEFAULTS_HEAD = ["#", "Input id", "Structure", "Size (bytes)", "Record payload (bytes)", "Defaults in"]
RECORD_HEAD = ["Slot", "Kernel", "Record size", "uuid"]
KERNEL_HEAD = ["Records", "Kernel", "Arguments between the run-kernel pointer and the output pointer"]
SYSAPI_HEAD = ["Kernel", "Expected blob size", "System-API uuid"]
PAC_LENGTHS = {"No table": 0, "One entry": 1, "Two entries": 2, "Three entries": 3, "Four entries": 4}

INPUTS = 193
KERNELS = 277
RECORDS = 381
COMPLETE = 10300720


def fail(message):
    sys.exit("gen_pal_registry: " + message)


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def load_docs(folder):
    docs = []
    for path in sorted(glob.glob(os.path.join(folder, "*.md"))):
        with open(path, encoding="utf-8") as f:
            docs.append((os.path.basename(path), f.read().splitlines()))
    if not docs:
        fail("no documents in " + folder)
    return docs


def find_tables(docs, head):
    """Every table whose heading row is exactly `head`, as lists of rows of cells."""
    found = []
    for name, lines in docs:
        i = 0
        while i < len(lines):
            if lines[i].startswith("|") and cells(lines[i]) == head:
                rows = []
                i += 2
                while i < len(lines) and lines[i].startswith("|"):
                    rows.append(cells(lines[i]))
                    i += 1
                found.append((name, rows))
            else:
                i += 1
    return found


def one_table(docs, head, rows_expected=None):
    tables = find_tables(docs, head)
    if rows_expected is not None:
        tables = [t for t in tables if len(t[1]) == rows_expected]
    if not tables:
        fail("no table headed " + " | ".join(head))
    first = tables[0][1]
    for _, other in tables[1:]:
        if other != first:
            fail("two tables headed " + " | ".join(head) + " disagree")
    return first


def tick(text):
    m = re.fullmatch(r"`([A-Za-z0-9_]+)`", text)
    if not m:
        fail("not a name: " + text)
    return m.group(1)


def stem(structure):
    m = re.fullmatch(r"ka_pal_([a-z0-9_]+)_input", structure)
    if not m:
        fail("not an input structure name: " + structure)
    return m.group(1)


def number(text):
    return int(text.replace(",", ""))


def slot_range(text):
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", text)
    if not m:
        fail("not a slot range: " + text)
    lo = int(m.group(1))
    return lo, int(m.group(2) or lo)


def read_inputs(docs):
    rows = one_table(docs, INPUT_HEAD, INPUTS)
    owners = {number(r[1]): r for r in one_table(docs, OWNER_HEAD, INPUTS)}
    defaults = {number(r[1]): r for r in one_table(docs, DEFAULTS_HEAD, INPUTS)}
    inputs = []
    for slot, r in enumerate(rows):
        if int(r[0]) != slot:
            fail("input slots out of order at " + r[0])
        ident, required, size = number(r[1]), number(r[3]), number(r[4])
        owner = owners.get(ident)
        alt = defaults.get(ident)
        if owner is None or alt is None:
            fail("input %d is missing from a structure index" % ident)
        if int(owner[0]) != slot or number(owner[2]) != size or number(owner[3]) != required:
            fail("input %d: slot or sizes differ between the catalogue and the structure index" % ident)
        if int(alt[0]) != slot + 1 or number(alt[3]) != size or number(alt[4]) != required:
            fail("input %d: slot or sizes differ between the catalogue and the defaults index" % ident)
        inputs.append(
            {
                "slot": slot,
                "id": ident,
                "name": stem(tick(owner[4])),
                "names": [tick(r[2]), tick(owner[4]), tick(alt[2])],
                "required": required,
                "size": size,
            }
        )
    return inputs


def read_class_kernels(docs):
    """Pac-table length of every class kernel, from the bullets that group them by length."""
    lengths = {}
    for _, lines in docs:
        for line in lines:
            m = re.match(r"- (No table|One entry|Two entries|Three entries|Four entries)(?: \((\d+) classes\))?(?: \(length 0\))?: (.*)", line)
            if not m:
                continue
            found = re.findall(r"`([a-z0-9_]+)` \(([^)]*)\)", m.group(3))
            if m.group(2) and len(found) != int(m.group(2)):
                fail("class group '%s' lists %d names, says %s" % (m.group(1), len(found), m.group(2)))
            for n, served in found:
                if n in lengths:
                    fail("class kernel %s in two groups" % n)
                many = re.fullmatch(r"(\d+) uuids, below", served)
                uuids = int(many.group(1)) if many else sorted(number(u) for u in served.split(","))
                lengths[n] = (PAC_LENGTHS[m.group(1)], uuids)
    return lengths


def read_arguments(text, input_names):
    if text == "none":
        return []
    args = []
    for a in [x.strip() for x in text.split(",")]:
        if a == "S":
            args.append("KA_PAL_S")
        elif re.fullmatch(r"w\d+", a):
            w = int(a[1:])
            if w > 21:
                fail("run-information word out of range: " + a)
            args.append("KA_PAL_W(%d)" % w)
        elif re.fullmatch(r"\d+", a):
            if int(a) not in input_names:
                fail("argument %s is not an input id" % a)
            args.append("KA_PAL_IN(%s, %s)" % (a, input_names[int(a)]))
        else:
            fail("unknown argument " + a)
    return args


def read_kernels(docs, inputs):
    input_names = {i["id"]: i["name"] for i in inputs}
    records = one_table(docs, RECORD_HEAD)
    arguments = one_table(docs, KERNEL_HEAD)
    sysapi = {r[0]: (number(r[1]), number(r[2])) for r in one_table(docs, SYSAPI_HEAD)}
    classes = read_class_kernels(docs)
    if len(records) != KERNELS or len(arguments) != KERNELS:
        fail("expected %d kernel rows, found %d and %d" % (KERNELS, len(records), len(arguments)))
    kernels = []
    next_slot = 0
    for rec, arg in zip(records, arguments):
        lo, hi = slot_range(rec[0])
        if (lo, hi) != slot_range(arg[0]) or rec[1] != arg[1]:
            fail("record and kernel tables differ at " + rec[0])
        if lo != next_slot:
            fail("record slots not consecutive at " + rec[0])
        uuids = [number(u) for u in rec[3].split(",")]
        if len(uuids) != hi - lo + 1:
            fail("%s: %d slots, %d uuids" % (rec[1], hi - lo + 1, len(uuids)))
        next_slot = hi + 1
        name = rec[1]
        if not re.fullmatch(r"[a-z0-9_]+", name):
            fail("not a kernel name: " + name)
        args = read_arguments(arg[2], input_names)
        has_s = "KA_PAL_S" in args
        if has_s != (name in sysapi):
            fail("%s: system-API argument and system-API table disagree" % name)
        pac, served = classes.get(name, (-1, None))
        if served is not None and served != (len(uuids) if isinstance(served, int) else sorted(uuids)):
            fail("class kernel %s serves other uuids than its records" % name)
        kernels.append(
            {
                "name": name,
                "pac": pac,
                "size": number(rec[2]),
                "uuids": uuids,
                "args": args,
                "sysapi": sysapi.get(name, (0, 0)),
            }
        )
    unknown = set(classes) - {k["name"] for k in kernels}
    if unknown:
        fail("class kernels without a record: " + ", ".join(sorted(unknown)))
    return kernels


def check(inputs, kernels):
    ids = [i["id"] for i in inputs]
    if len(set(ids)) != INPUTS or len({i["name"] for i in inputs}) != INPUTS:
        fail("input ids or names repeat")
    for i in inputs:
        if i["required"] != (i["size"] + 7) // 8 * 8:
            fail("input %d: required size is not the structure size rounded up to 8" % i["id"])
    uuids = [u for k in kernels for u in k["uuids"]]
    if len(uuids) != RECORDS or len(set(uuids)) != RECORDS:
        fail("expected %d distinct uuids, found %d of %d" % (RECORDS, len(set(uuids)), len(uuids)))
    if len({k["name"] for k in kernels}) != KERNELS:
        fail("kernel names repeat")
    for k in kernels:
        if k["size"] % 8 or k["size"] < 32:
            fail("%s: record size %d" % (k["name"], k["size"]))
    total = sum(k["size"] * len(k["uuids"]) for k in kernels)
    if total != COMPLETE:
        fail("record sizes sum to %d" % total)
    return total


def render(inputs, kernels):
    out = [
        "// The parameter layer's registry: every input structure and every kernel entry with its instances.",
        "// Written by scripts/gen_pal_registry.py; edit the rows there, not here. Everything else the layer",
        "// knows about inputs, records and kernels is derived from these two tables.",
        "#pragma once",
        "",
        "// clang-format off",
        "",
        "// X(slot, input id, structure name k of ka_pal_<k>_input, required payload size, structure size)",
        "#define KA_PAL_INPUT_TABLE(X) \\",
    ]
    for i in inputs:
        out.append("    X(%d, %d, %s, %d, %d) \\" % (i["slot"], i["id"], i["name"], i["required"], i["size"]))
    out[-1] = out[-1][: -len(" \\")]
    out.append("")
    out += [
        "// The arguments of every kernel entry between the run-kernel pointer and the output pointer:",
        "// KA_PAL_IN(input id, structure name k of ka_pal_<k>_input), KA_PAL_W(run-information word),",
        "// KA_PAL_S (the system-API payload).",
    ]
    for k in kernels:
        out.append("#define KA_PAL_ARGS_%s (%s)" % (k["name"], ", ".join(k["args"])))
    out += [
        "",
        "// K(kernel k of ka_pal_compute_<k>, kind, pac-table length (-1 for a plain kernel), record size,",
        "//   system-API blob size, system-API uuid, (instance uuids in record order), arguments)",
        "#define KA_PAL_KERNEL_TABLE(K) \\",
    ]
    for k in kernels:
        out.append(
            "    K(%s, %s, %d, %d, %d, %d, (%s), KA_PAL_ARGS_%s) \\"
            % (
                k["name"],
                "class" if k["pac"] >= 0 else "plain",
                k["pac"],
                k["size"],
                k["sysapi"][0],
                k["sysapi"][1],
                ", ".join(str(u) for u in k["uuids"]),
                k["name"],
            )
        )
    out[-1] = out[-1][: -len(" \\")]
    out.append("")
    out.append("// clang-format on")
    out.append("")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("docs")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "src", "pal", "ka_pal_registry_table.h"))
    parser.add_argument("--names")
    a = parser.parse_args()
    docs = load_docs(a.docs)
    inputs = read_inputs(docs)
    kernels = read_kernels(docs, inputs)
    total = check(inputs, kernels)
    text = render(inputs, kernels)
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(text)
    if a.names:
        with open(a.names, "w", encoding="utf-8") as f:
            f.write("slot id required size | catalogue name | structure owner's name (holds) | defaults name\n")
            for i in inputs:
                f.write("%d %d %d %d | %s\n" % (i["slot"], i["id"], i["required"], i["size"], " | ".join(i["names"])))
    records = sum(len(k["uuids"]) for k in kernels)
    classes = sum(1 for k in kernels if k["pac"] >= 0)
    print("inputs %d" % len(inputs))
    print("kernels %d (class %d, plain %d)" % (len(kernels), classes, len(kernels) - classes))
    print("records %d" % records)
    print("complete %s" % format(total, ","))


if __name__ == "__main__":
    main()
