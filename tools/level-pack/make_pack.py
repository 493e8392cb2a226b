#!/usr/bin/env python3
"""Writes the level pack: assets/levels/level_NN.json and index.json from the table below.

Each level is a list of passes; a pass names its length, where the receiver stands, the
defenders near either end of it (a "keeper" in front of the receiver, a "marker" behind the
kicker) and what stands still on it (a gate, a wall, posts). Every defender's walking rate is
its base rate times the level's speed factor, which tools/level-pack/tune.py fits to the level's
target win rate with the balance report and keeps in tools/level-pack/tuning.json.

    python3 tools/level-pack/make_pack.py [--assets DIR]

Standard-library Python; the output is deterministic.
"""
import argparse
import json
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

DIVE = [{"side": "left", "center": [-1.5, 1.2, 0], "size": [1.4, 2.4, 1.4]},
        {"side": "right", "center": [1.5, 1.2, 0], "size": [1.4, 2.4, 1.4]}]


def P(length=13.0, dx=0.0, keeper=None, marker=None, gate=None, wall=None, posts=None, coin=True):
    """One pass. keeper/marker: (base speed, half width of the walk, dives). gate: (gap, offset of
    its middle from the lane). wall: the side (-1 or +1) the wall covers, with the lane's edge at
    the given offset: (side, edge). posts: (side, count) posts a fifth of the way along, beside the line."""
    return dict(length=length, dx=dx, keeper=keeper, marker=marker, gate=gate, wall=wall, posts=posts, coin=coin)


K = lambda s, w=4.0, d=False: (s, w, d)  # noqa: E731

# name, character, target win rate of the default bot, passes, a presser (pass index) or None
LEVELS = [
    ("Warm-up", "two easy passes past two slow walkers", 0.97, None, None),  # kept as it was authored
    ("Two Touches", "two passes, brisker walkers, no dives", 0.87,
     [P(keeper=K(1.6)), P(dx=1, keeper=K(1.4), marker=K(1.2, 3.5))], None),
    ("Side Step", "two passes; the receivers stand off the line, so every pass bends", 0.85,
     [P(dx=2.5, keeper=K(1.6, 4.5)), P(dx=-3, keeper=K(1.6, 4.5), marker=K(1.4))], None),
    ("Keeper Wakes", "three passes; the last keeper dives", 0.80,
     [P(keeper=K(1.7)), P(dx=1.5, keeper=K(1.8), marker=K(1.5)), P(dx=-1.5, keeper=K(1.7, 4, True))], None),
    ("First Gate", "a breather: two passes, the second through a gate in a wall", 0.86,
     [P(keeper=K(1.5)), P(dx=-1, keeper=K(1.2), gate=(4.0, 0.0))], None),
    ("Early Pressure", "three passes; markers crowd the kicker and every keeper dives", 0.75,
     [P(keeper=K(2.0, 4, True), marker=K(1.8)), P(dx=2, keeper=K(2.0, 4, True), marker=K(1.8)),
      P(dx=-2, keeper=K(2.0, 4, True))], None),
    ("Posts", "three passes with posts in front of the kicker, so the aim must bend early", 0.71,
     [P(keeper=K(1.8), posts=(1, 2)), P(dx=-1.5, keeper=K(1.9, 4, True), posts=(-1, 2)),
      P(dx=1.5, keeper=K(1.9), marker=K(1.6), posts=(1, 2))], None),
    ("Long Ball", "four passes, some of them long", 0.67,
     [P(length=15, keeper=K(1.9)), P(dx=2, keeper=K(2.0, 4, True), marker=K(1.8)),
      P(length=15, dx=-2, keeper=K(2.0)), P(dx=1, keeper=K(2.1, 4, True))], None),
    ("Quiet Corner", "a breather: three passes, wide slow walkers", 0.74,
     [P(keeper=K(1.6, 5)), P(dx=2, keeper=K(1.7, 5, True)), P(dx=-1, keeper=K(1.7, 5), marker=K(1.4, 5))], None),
    ("Pressing", "three passes and a presser walking in on the second receiver: a clock", 0.63,
     [P(keeper=K(2.2, 4, True)), P(dx=2, keeper=K(2.3), marker=K(2.0)), P(dx=-1, keeper=K(2.3, 4, True))], 1),
    ("The Wall", "three passes; a wall covers one side of the middle pass", 0.59,
     [P(keeper=K(2.1, 4, True)), P(dx=-1, keeper=K(2.0), wall=(1, 0.6)), P(dx=1, keeper=K(2.2, 4, True), marker=K(2.0))],
     None),
    ("Wide Open", "four passes, every keeper dives", 0.55,
     [P(keeper=K(2.2, 4, True)), P(dx=2, keeper=K(2.3, 4, True)), P(dx=-2, keeper=K(2.3, 4, True), marker=K(2.0)),
      P(keeper=K(2.4, 4, True))], None),
    ("Sunday League", "a breather: three passes, one gate, slow markers", 0.63,
     [P(keeper=K(2.0)), P(dx=1.5, keeper=K(1.9, 4, True), gate=(3.6, -0.5)), P(dx=-1, keeper=K(2.0), marker=K(1.6))],
     None),
    ("Five Passes", "five passes down a narrow lane", 0.51,
     [P(keeper=K(2.2)), P(dx=1, keeper=K(2.3, 4, True)), P(dx=-1, keeper=K(2.3), marker=K(2.0)),
      P(dx=1, keeper=K(2.4, 4, True)), P(dx=-1, keeper=K(2.4, 4, True))], None),
    ("Double Gate", "three passes, two of them through gates", 0.48,
     [P(keeper=K(2.2, 4, True), gate=(3.4, 0.5)), P(dx=1.5, keeper=K(2.2)), P(dx=-1.5, keeper=K(2.3, 4, True),
                                                                           gate=(3.4, -0.5))], None),
    ("Crowded Midfield", "four passes, markers at every kicker and a presser", 0.45,
     [P(keeper=K(2.4, 4, True), marker=K(2.2)), P(dx=2, keeper=K(2.4), marker=K(2.2)),
      P(dx=-2, keeper=K(2.5, 4, True), marker=K(2.2)), P(keeper=K(2.5, 4, True))], 2),
    ("Counter", "a breather: three quick short passes", 0.53,
     [P(length=11, keeper=K(2.3, 4, True)), P(length=11, dx=1.5, keeper=K(2.3)),
      P(length=11, dx=-1.5, keeper=K(2.4, 4, True), marker=K(2.0))], None),
    ("Slalom", "five passes zig-zagging between posts", 0.43,
     [P(dx=2, keeper=K(2.3), posts=(-1, 2)), P(dx=-2, keeper=K(2.4, 4, True), posts=(1, 2)),
      P(dx=2, keeper=K(2.4), posts=(-1, 2)), P(dx=-2, keeper=K(2.5, 4, True), posts=(1, 2)),
      P(dx=1, keeper=K(2.5, 4, True))], None),
    ("Night Shift", "four passes, fast keepers that all dive", 0.40,
     [P(keeper=K(2.6, 4, True)), P(dx=1.5, keeper=K(2.6, 4, True), marker=K(2.3)),
      P(dx=-1.5, keeper=K(2.7, 4, True)), P(dx=1, keeper=K(2.7, 4, True), marker=K(2.3))], None),
    ("High Line", "four passes with walls on alternate sides", 0.37,
     [P(keeper=K(2.4, 4, True), wall=(-1, 0.8)), P(dx=1.5, keeper=K(2.5, 4, True)),
      P(dx=-1.5, keeper=K(2.5, 4, True), wall=(1, 0.8)), P(keeper=K(2.6, 4, True), marker=K(2.2))], None),
    ("Training Ground", "a breather: three passes and a gate, walkers on a wide beat", 0.45,
     [P(keeper=K(2.2, 5)), P(dx=-2, keeper=K(2.2, 5, True), gate=(3.6, 0.0)), P(dx=2, keeper=K(2.3, 5, True))], None),
    ("Fortress", "four passes; two gates in front of diving keepers", 0.36,
     [P(keeper=K(2.5, 4, True), gate=(3.4, 0.0)), P(dx=2, keeper=K(2.6, 4, True), marker=K(2.3)),
      P(dx=-2, keeper=K(2.6, 4, True), gate=(3.4, 0.5)), P(keeper=K(2.7, 4, True))], None),
    ("Chase", "five passes and a presser on the third receiver", 0.33,
     [P(keeper=K(2.6, 4, True)), P(dx=1.5, keeper=K(2.6)), P(dx=-1.5, keeper=K(2.7, 4, True), marker=K(2.3)),
      P(dx=1, keeper=K(2.7, 4, True)), P(dx=-1, keeper=K(2.8, 4, True))], 2),
    ("Maze", "four passes between walls, gates and posts", 0.31,
     [P(keeper=K(2.5, 4, True), wall=(1, 0.6)), P(dx=-2, keeper=K(2.5), gate=(3.4, 0.0), posts=(1, 1)),
      P(dx=2, keeper=K(2.6, 4, True), wall=(-1, 0.6)), P(keeper=K(2.7, 4, True), marker=K(2.3))], None),
    ("Half-time", "a breather: four passes, slower keepers", 0.38,
     [P(keeper=K(2.4, 4, True)), P(dx=1.5, keeper=K(2.4)), P(dx=-1.5, keeper=K(2.5, 4, True)),
      P(keeper=K(2.5, 4, True), marker=K(2.1))], None),
    ("Derby", "five passes, markers and diving keepers on every one", 0.31,
     [P(keeper=K(2.7, 4, True), marker=K(2.4)), P(dx=1.5, keeper=K(2.7, 4, True), marker=K(2.4)),
      P(dx=-1.5, keeper=K(2.8, 4, True), marker=K(2.4)), P(dx=1, keeper=K(2.8, 4, True)),
      P(dx=-1, keeper=K(2.9, 4, True))], None),
    ("Storm", "five passes through two gates, with a presser", 0.28,
     [P(keeper=K(2.7, 4, True)), P(dx=2, keeper=K(2.7, 4, True), gate=(3.4, 0.0)),
      P(dx=-2, keeper=K(2.8, 4, True), marker=K(2.4)), P(keeper=K(2.8, 4, True), gate=(3.4, -0.5)),
      P(dx=1, keeper=K(2.9, 4, True))], 3),
    ("Iron Curtain", "five passes; walls, posts and the fastest keepers", 0.26,
     [P(keeper=K(2.8, 4, True), wall=(-1, 0.6)), P(dx=2, keeper=K(2.9, 4, True), posts=(-1, 2)),
      P(dx=-2, keeper=K(2.9, 4, True), wall=(1, 0.6)), P(keeper=K(3.0, 4, True), marker=K(2.6)),
      P(dx=-1, keeper=K(3.0, 4, True))], None),
    ("Extra Time", "a breather: four passes, one gate", 0.32,
     [P(keeper=K(2.6, 4, True)), P(dx=1.5, keeper=K(2.6, 4, True), gate=(3.6, 0.0)),
      P(dx=-1.5, keeper=K(2.7, 4, True)), P(keeper=K(2.7, 4, True), marker=K(2.3))], None),
    ("Final Whistle", "six passes: everything at once", 0.25,
     [P(keeper=K(2.8, 4, True), marker=K(2.5)), P(dx=1.5, keeper=K(2.9, 4, True), gate=(3.4, 0.0)),
      P(dx=-1.5, keeper=K(2.9, 4, True), marker=K(2.5)), P(dx=1, keeper=K(3.0, 4, True), posts=(-1, 1)),
      P(dx=-1, keeper=K(3.0, 4, True), wall=(1, 0.8)), P(keeper=K(3.1, 4, True))], 3),
]

WALL_HEIGHT = 3.6  # above the ball at the top of its flight (3 m, radius 0.25)
WALL_DEPTH = 0.4
WALL_REACH = 8.0
POST_HEIGHT = 2.4  # the ball flies about 1.9 m up a fifth of the way along a pass   # how far to the side a wall or the half of a gate runs


def r2(v):
    return round(v, 2)


def build(index, entry, factor):
    name, character, _target, passes, presser = entry
    rng = random.Random(1000 + index)
    chain = [{"name": "Player1", "position": [0, 0, 0.0]}]
    defenders, coins, obstacles = [], [], []
    x, z = 0.0, 0.0
    for i, p in enumerate(passes):
        nx, nz = x + p["dx"], z - p["length"]
        last = i == len(passes) - 1
        chain.append({"name": "Goal" if last else "Player%d" % (i + 2), "position": [r2(nx), 0, r2(nz)]})

        def lane(f):
            return x + (nx - x) * f, z + (nz - z) * f

        def walker(label, f, base):
            speed, width, dives = base
            lx, lz = lane(f)
            d = {"name": "%s%d" % (label, len(defenders) + 1),
                 "position": [r2(lx + rng.uniform(-0.6, 0.6) * width), 0, r2(lz)],
                 "canMoveLeftRight": True, "canDive": bool(dives),
                 "leftMovePoint": [r2(lx - width), 0, r2(lz)], "rightMovePoint": [r2(lx + width), 0, r2(lz)],
                 "moveSpeed": r2(speed * factor)}
            if dives:
                d["diveZones"] = DIVE
            defenders.append(d)

        if p["keeper"]:
            walker("Keeper", 0.85, p["keeper"])
        if p["marker"]:
            walker("Marker", 0.21, p["marker"])
        mx, mz = lane(0.5)
        if p["gate"]:
            gap, offset = p["gate"]
            centre = mx + offset
            for side, label in ((-1, "GateLeft"), (1, "GateRight")):
                inner = centre + side * gap / 2
                obstacles.append({"name": "%s%d" % (label, i + 1), "shape": "box",
                                  "position": [r2(inner + side * WALL_REACH / 2), 0, r2(mz)],
                                  "size": [WALL_REACH, WALL_HEIGHT, WALL_DEPTH]})
        if p["wall"]:
            side, edge = p["wall"]
            inner = mx + side * edge
            obstacles.append({"name": "Wall%d" % (i + 1), "shape": "box",
                              "position": [r2(inner + side * WALL_REACH / 2), 0, r2(mz)],
                              "size": [WALL_REACH, WALL_HEIGHT, WALL_DEPTH]})
        if p["posts"]:
            side, count = p["posts"]
            for c in range(count):
                cx, cz = lane(0.2 + 0.07 * c)
                obstacles.append({"name": "Post%d_%d" % (i + 1, c + 1), "shape": "capsule",
                                  "position": [r2(cx + side * (0.3 + 0.5 * c)), 0, r2(cz)], "size": [0.6, POST_HEIGHT, 0.6]})
        if p["coin"]:
            side = -1 if i % 2 == 0 else 1
            if p["gate"]:
                coins.append([r2(mx + p["gate"][1]), 2.9, r2(mz + 0.8)])
            elif p["wall"]:
                coins.append([r2(mx - p["wall"][0] * 2.0), 2.9, r2(mz - 0.8)])
            else:
                coins.append([r2(mx + side * rng.uniform(2.0, 3.0)), 2.9, r2(mz + 1.1)])
        if presser is not None and i == presser:
            # Walks in from behind the keeper of this pass towards its receiver: the level's clock.
            lx, lz = lane(0.85)
            defenders.append({"name": "Presser%d" % (len(defenders) + 1),
                              "position": [r2(nx - 0.6), 0, r2(nz - 6.9)], "canMoveLeftRight": False,
                              "canDive": False, "canMoveFarword": True,
                              "farwordPoint": [r2(nx - 0.6), 0, r2(nz - 2.0)], "moveSpeed": 0.6})
        x, z = nx, nz
    return {"name": name, "multipler": 0.2, "firstKickSpeed": 18, "autostart": False, "ballSpin": 540,
            "chain": chain,
            "parabolaRoot": [{"name": "EndPoint", "role": "kicker"}, {"name": "MidPoint", "role": "aim"},
                             {"name": "StartPoint", "role": "receiver"}],
            "defenders": defenders, "coins": coins, "obstacles": obstacles}


def dump(layout):
    # One chain entry, coin or obstacle a line; defenders spelt out as the hand-made layouts are.
    out = ['{', '  "name": %s,' % json.dumps(layout["name"])]
    for key in ("multipler", "firstKickSpeed", "autostart", "ballSpin"):
        out.append('  "%s": %s,' % (key, json.dumps(layout[key])))
    out.append('  "chain": [')
    out.append(",\n".join("    " + json.dumps(e) for e in layout["chain"]))
    out.append('  ],')
    out.append('  "parabolaRoot": [')
    out.append(",\n".join("    " + json.dumps(e) for e in layout["parabolaRoot"]))
    out.append('  ],')
    out.append('  "defenders": [')
    blocks = []
    for d in layout["defenders"]:
        lines = ["    {"]
        items = []
        for k, v in d.items():
            if k == "diveZones":
                items.append('      "diveZones": [\n' + ",\n".join("        " + json.dumps(z) for z in v) + "\n      ]")
            else:
                items.append('      "%s": %s' % (k, json.dumps(v)))
        lines.append(",\n".join(items))
        lines.append("    }")
        blocks.append("\n".join(lines))
    out.append(",\n".join(blocks))
    out.append('  ],')
    out.append('  "coins": [')
    out.append(",\n".join("    " + json.dumps(c) for c in layout["coins"]))
    out.append('  ],')
    if layout["obstacles"]:
        out.append('  "obstacles": [')
        out.append(",\n".join("    " + json.dumps(o) for o in layout["obstacles"]))
        out.append('  ]')
    else:
        out.append('  "obstacles": []')
    out.append('}')
    return "\n".join(out) + "\n"


def tuning():
    path = os.path.join(HERE, "tuning.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        return json.load(f).get("factors", {})


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--assets", default=os.path.join(ROOT, "assets"))
    ap.add_argument("--factors", help="a JSON file of speed factors by file name (default: tuning.json)")
    args = ap.parse_args()
    factors = tuning()
    if args.factors:
        with open(args.factors) as f:
            factors = json.load(f)
    levels = os.path.join(args.assets, "levels")
    files = []
    for i, entry in enumerate(LEVELS):
        name = "level_%02d.json" % (i + 1)
        files.append(name)
        if entry[3] is None:
            continue  # hand-made: left as it is
        with open(os.path.join(levels, name), "w") as f:
            f.write(dump(build(i, entry, float(factors.get(name, 1.0)))))
    with open(os.path.join(levels, "index.json"), "w") as f:
        f.write('{\n  "layouts": [\n' + ",\n".join('    "%s"' % n for n in files) + "\n  ]\n}\n")


if __name__ == "__main__":
    main()
