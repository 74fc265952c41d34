#!/usr/bin/env python3
"""Every include of the program's own headers goes to a layer below the including file's, or to
its own; the parts (rank 4) may include each other. The layers are the table of src/README.md."""
import pathlib
import re
import sys

src = pathlib.Path(__file__).resolve().parent.parent / "src"
rank = {}
for line in (src / "README.md").read_text(encoding="utf-8").splitlines():
    m = re.match(r"\|\s*(\d+)\s*\|([^|]+)\|", line)
    if m:
        for folder in m.group(2).split(","):
            rank[folder.strip()] = int(m.group(1))
parts = {f for f, r in rank.items() if r == 4}

missing = sorted(d.name for d in src.iterdir() if d.is_dir() and d.name not in rank)
faults = [f"src/{name}/ is in no layer of src/README.md" for name in missing]
for path in sorted(src.rglob("*")):
    if path.suffix not in {".h", ".cpp"}:
        continue
    here = path.relative_to(src).parts[0]
    for number, text in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        m = re.match(r'\s*#\s*include\s+"([^/"]+)/', text)
        if not m or m.group(1) not in rank or m.group(1) == here:
            continue
        there = m.group(1)
        if rank[there] < rank[here] or (there in parts and here in parts):
            continue
        faults.append(f"{path.relative_to(src.parent)}:{number}: {here} (rank {rank[here]}) includes {there} (rank {rank[there]})")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
