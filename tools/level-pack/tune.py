#!/usr/bin/env python3
"""Fits each generated layout's speed factor to its target win rate with the balance report.

    python3 tools/level-pack/tune.py --game build/passchain [--rounds 6] [--attempts 400] [--seed 7]

Each round writes the pack with the current factors into a scratch copy of the assets, has the
game's own report play every layout (`--headless --balance N`), and moves each factor towards its
target: a secant step on the logit of the win rate through the last two rounds (a fixed step in
the first), at most --step of the log factor at a time. The factors end in tuning.json; run
make_pack.py afterwards to write the shipped files. The tuning seed differs from the report's
default seed, so the figures `make balance` shows were not what the fit saw.
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import make_pack  # noqa: E402


def logit(p):
    p = min(max(p, 0.01), 0.995)
    return math.log(p / (1 - p))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", required=True)
    ap.add_argument("--rounds", type=int, default=6)
    ap.add_argument("--attempts", type=int, default=400)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--step", type=float, default=0.3, help="the largest change of the log factor in a round")
    ap.add_argument("--skip", help="comma-separated file names that keep their factors")
    ap.add_argument("--only", help="comma-separated file names to move (the others keep their factors)")
    args = ap.parse_args()
    state_path = os.path.join(HERE, "tuning.json")
    state = {"factors": {}}
    if os.path.exists(state_path):
        with open(state_path) as f:
            state = json.load(f)
    factors = state["factors"]
    history = {}
    scratch = tempfile.mkdtemp(prefix="level-pack-")
    assets = os.path.join(scratch, "assets")
    shutil.copytree(os.path.join(ROOT, "assets"), assets)
    only = set(args.only.split(",")) if args.only else None
    skip = set(args.skip.split(",")) if args.skip else set()
    targets = {"level_%02d.json" % (i + 1): entry[2] for i, entry in enumerate(make_pack.LEVELS) if entry[3] is not None}
    for rnd in range(args.rounds):
        with open(os.path.join(scratch, "factors.json"), "w") as f:
            json.dump(factors, f)
        subprocess.run([sys.executable, os.path.join(HERE, "make_pack.py"), "--assets", assets, "--factors",
                        os.path.join(scratch, "factors.json")], check=True)
        report = os.path.join(scratch, "report")
        subprocess.run([args.game, "--headless", "--balance", str(args.attempts), "--seed", str(args.seed + rnd),
                        "--assets", assets, "--report", report], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        with open(os.path.join(report, "balance.json")) as f:
            figures = {l["file"]: l for l in json.load(f)["layouts"]}
        print("round %d" % (rnd + 1))
        for name, target in targets.items():
            fig = figures.get(name)
            if not fig or "winRate" not in fig:
                print("  %s: no figures" % name)
                continue
            k = float(factors.get(name, 1.0))
            w = fig["winRate"]
            obstacle = fig["lossCauses"]["obstacle"] / max(1, fig["attempts"])
            print("  %s factor %.3f win %.3f target %.2f obstacle %.3f" % (name, k, w, target, obstacle))
            if (only and name not in only) or name in skip:
                continue
            h = history.setdefault(name, [])
            h.append((k, logit(w)))
            err = logit(w) - logit(target)
            slope = -1.6  # logit per unit of log factor, a first guess
            if len(h) >= 2 and abs(math.log(h[-1][0]) - math.log(h[-2][0])) > 1e-3:
                s = (h[-1][1] - h[-2][1]) / (math.log(h[-1][0]) - math.log(h[-2][0]))
                if s < -0.2:
                    slope = max(s, -6.0)
            step = max(-args.step, min(args.step, -err / slope))
            factors[name] = round(k * math.exp(step), 3)
        state["factors"] = factors
        with open(state_path, "w") as f:
            json.dump(state, f, indent=1, sort_keys=True)
            f.write("\n")
    shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
