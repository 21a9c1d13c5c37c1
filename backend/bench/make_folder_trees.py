#!/usr/bin/env python3
"""Writes two folder trees for the large-folder benchmark: LEFT and RIGHT under
ROOT, FILES files in FOLDERS folders, about MB megabytes a side. The right tree
is a real copy of the left (no hard links: a tool may skip a file it sees twice)
with 1 % of the files edited (half in place at the same size, half grown), and
some removed, added and moved. Fixed seed; a tree already written with the
same parameters is kept."""
import argparse
import os
import random
import shutil


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--files", type=int, default=100_000)
    parser.add_argument("--folders", type=int, default=5_500)
    parser.add_argument("--mb", type=int, default=2_000)
    args = parser.parse_args()
    stamp = os.path.join(args.root, f"made-{args.files}-{args.folders}-{args.mb}")
    if os.path.exists(stamp):
        return
    shutil.rmtree(args.root, ignore_errors=True)
    left, right = os.path.join(args.root, "left"), os.path.join(args.root, "right")
    rng = random.Random(20261230)
    words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))) for _ in range(2000)]
    block = "\n".join(" ".join(rng.choice(words) for _ in range(12)) for _ in range(40_000)).encode()
    folders = []
    for i in range(args.folders):
        depth = 1 + i % 4
        parts = [f"d{(i * 7 + k * 131) % 997:03d}_{k}" for k in range(depth - 1)] + [f"f{i:05d}"]
        folders.append("/".join(parts))
    mean = args.mb * 1024 * 1024 // args.files
    sizes = []
    for i in range(args.files):
        # Mostly small files and a few large ones, as in a source tree with assets.
        size = int(rng.expovariate(1 / mean))
        sizes.append(max(16, min(size, len(block) - 64)))
    paths = []
    for i in range(args.files):
        rel = f"{folders[i % args.folders]}/file{i:06d}.txt"
        assert not os.path.isabs(rel)
        paths.append(rel)
        full = os.path.join(left, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        start = (i * 7919) % (len(block) - sizes[i])
        with open(full, "wb") as out:
            out.write(f"{i}\n".encode() + block[start:start + sizes[i]])
    shutil.copytree(left, right)
    picked = rng.sample(range(args.files), args.files // 100 + args.files // 250 * 3)
    edits = picked[: args.files // 100]
    removed = picked[args.files // 100: args.files // 100 + args.files // 250]
    moved = picked[args.files // 100 + args.files // 250: args.files // 100 + 2 * (args.files // 250)]
    for n, i in enumerate(edits):
        full = os.path.join(right, paths[i])
        with open(full, "r+b") as f:
            if n % 2 == 0:
                f.seek(sizes[i] // 2)
                f.write(b"#")
            else:
                f.seek(0, 2)
                f.write(b"\nedited line\n")
    for i in removed:
        os.remove(os.path.join(right, paths[i]))
    for i in moved:
        target = os.path.join(right, "moved", paths[i])
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.rename(os.path.join(right, paths[i]), target)
    for n in range(args.files // 250):
        full = os.path.join(right, "added", f"new{n:05d}.txt")
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as out:
            out.write(block[n * 100: n * 100 + 4000])
    open(stamp, "w").close()


if __name__ == "__main__":
    main()
