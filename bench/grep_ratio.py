#!/usr/bin/env python3
"""Recognition against a plain literal search: the CPU time the recognition harness takes over a
large file of market texts, divided by the CPU time of `grep -F -o` with the lexicon's names,
nicknames and codes as patterns over the same file.

    bench/grep_ratio.py [--build build] [--megabytes 7.5] [--lexicon build/resources/lexicon.json]

The file is made from the recognition corpus (tests/data/recognition/corpus.tsv): its texts, drawn
with a fixed seed, are joined into lines of at most 200 characters, the most the program hands to
recognition at once (a capture is cut there), until the size is reached. The two programs run in
turn, five times each, so that a busy spell of the machine falls on both; the best run of each
counts.
"""

import argparse
import json
import os
import random
import resource
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def corpus_texts(path):
    texts = []
    with open(path, encoding="utf-8") as corpus:
        for line in corpus:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) == 3 and fields[2].strip():
                texts.append(fields[2])
    return texts


CAPTURE_LIMIT = 200


def write_texts(path, texts, size):
    chooser = random.Random(20261231)
    written = 0
    with open(path, "w", encoding="utf-8") as out:
        while written < size:
            line = ""
            while len(line) < CAPTURE_LIMIT:
                line += chooser.choice(texts) + chooser.choice(("，", "。", " ", "；"))
            line = line[:CAPTURE_LIMIT] + "\n"
            out.write(line)
            written += len(line.encode("utf-8"))
    return written


def write_patterns(path, lexicon):
    with open(lexicon, encoding="utf-8") as source:
        document = json.load(source)
    keys = set()
    for item in document["items"]:
        keys.update((item["code"], item["name"]))
        keys.update(item.get("aliases") or [])
    for nickname in document.get("nicknames") or []:
        keys.add(nickname["alias"])
    keys.discard("")
    with open(path, "w", encoding="utf-8") as out:
        out.writelines(key + "\n" for key in sorted(keys))
    return len(keys)


def cpu_seconds(commands, output, runs=5):
    """The best of `runs` runs of each command, taken in turn: user plus system time of the
    child. The output goes to a file: grep stops at the first match when it writes to
    /dev/null."""
    best = [None] * len(commands)
    for _ in range(runs):
        for i, command in enumerate(commands):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            with open(output, "wb") as sink:
                subprocess.run(command, stdout=sink, stderr=subprocess.DEVNULL, check=True)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            spent = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            best[i] = spent if best[i] is None else min(best[i], spent)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--megabytes", type=float, default=7.5)
    parser.add_argument("--lexicon", help="default: the build's bundled lexicon")
    args = parser.parse_args()

    harness = os.path.join(args.build, "bench", "recognition_harness")
    lexicon = args.lexicon or os.path.join(args.build, "resources", "lexicon.json")
    for needed in (harness, lexicon):
        if not os.path.exists(needed):
            sys.exit(f"grep_ratio: {needed} is missing; build first (make build)")

    with tempfile.TemporaryDirectory() as folder:
        texts_path = os.path.join(folder, "texts.txt")
        patterns_path = os.path.join(folder, "patterns.txt")
        size = write_texts(texts_path, corpus_texts(os.path.join(ROOT, "tests", "data",
                                                                 "recognition", "corpus.tsv")),
                           int(args.megabytes * 1024 * 1024))
        patterns = write_patterns(patterns_path, lexicon)
        os.environ["NEREVO_BENCH_LEXICON"] = lexicon
        output = os.path.join(folder, "output")
        harness_cpu, grep_cpu = cpu_seconds(
            [[harness, texts_path], ["grep", "-F", "-o", "-f", patterns_path, texts_path]], output)

    print(f"texts: {size / 1048576:.2f} MB; patterns: {patterns}")
    print(f"recognition_harness: {harness_cpu:.3f} s CPU")
    print(f"grep -F -o:          {grep_cpu:.3f} s CPU")
    print(f"ratio: {harness_cpu / grep_cpu:.2f} (target at most 1.0)")


if __name__ == "__main__":
    main()
