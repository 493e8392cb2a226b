#!/usr/bin/env python3
# Writes a small seed corpus for every fuzz target into OUT/<target>/, made from the authored
# assets (resources, levels, the studio catalog) and a few hand-written samples of the files the
# game writes itself. Corpora are scratch data: keep OUT outside the source tree.
import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ASSETS = ROOT / "assets"
RESOURCES = ASSETS / "resources"


def write(out, target, name, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    if not isinstance(data, (bytes, str)):
        data = json.dumps(data, indent=2)
    if isinstance(data, str):
        data = data.encode()
    (folder / name).write_bytes(data)


def copy(out, target, path):
    write(out, target, path.name, path.read_bytes())


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_seeds.py OUT")
    out = pathlib.Path(sys.argv[1])

    copy(out, "tsy_settings_fuzz", RESOURCES / "VelmarInteractive/Tessary/TSYSettings.json")
    copy(out, "pl_settings_fuzz", RESOURCES / "VelmarInteractive/Pallora/PLSettings.json")
    copy(out, "endpoints_fuzz", RESOURCES / "VelmarInteractive/Shared/Endpoints.json")
    copy(out, "ad_network_settings_fuzz", RESOURCES / "Platform/AdNetwork.json")
    copy(out, "analytics_settings_fuzz", RESOURCES / "Platform/Analytics.json")

    levels = ASSETS / "levels"
    for layout in sorted(levels.glob("level_*.json")):
        copy(out, "level_layout_fuzz", layout)
    copy(out, "skins_fuzz", levels / "skins.json")
    copy(out, "environments_fuzz", levels / "environments.json")
    copy(out, "level_index_fuzz", levels / "index.json")
    write(out, "level_index_fuzz", "reaches.json", {"layouts": ["good.json", "../outside.json", "missing.json"]})

    # The studio server's replies, as it builds them from its catalog.
    for project in sorted((ASSETS / "studio-catalog/projects").glob("*.json")):
        p = json.loads(project.read_text())
        stem = project.stem
        if "Project" in p:
            write(out, "project_reply_fuzz", stem + ".json", p["Project"])
        if "Placements" in p:
            write(out, "placements_reply_fuzz", stem + ".json", {"Data": p["Placements"]})
        for platform, override in p.get("PlatformOverrides", {}).items():
            if "Placements" in override:
                write(out, "placements_reply_fuzz", stem + "-" + platform + ".json", {"Data": override["Placements"]})
        if "MediationKeys" in p:
            write(out, "mediation_reply_fuzz", stem + ".json", {"Data": p["MediationKeys"]})
    write(out, "project_reply_fuzz", "sorry.txt", "Sorry, invalid signature")
    for eea in (True, False):
        write(out, "region_reply_fuzz", "eea-%s.json" % str(eea).lower(), {"is_request_in_eea_or_unknown": eea})
    write(out, "region_reply_fuzz", "empty.json", "{}")

    # Files the game writes itself.
    write(out, "save_file_fuzz", "SavedGame.json", {
        "MusicVolume": 0.7, "SFXVolume": 1.0, "Level": 3, "SubLevel": 1, "Coins": 55, "LastSelectedSkin": 2,
        "PlayersData": [{"isUnlocked": True}, {"isUnlocked": False}, {"isUnlocked": True}],
        "VelmarAdsCounter": 0, "VelmarAdsConditionalCounter": 4,
        "hashOfSaveData": "0" * 64,
    })
    write(out, "key_value_store_fuzz", "prefs.json", {"ConsentGiven": 2, "MusicVolume": 0.5, "Name": "Player"})
    write(out, "project_meta_fuzz", "ProjectMeta.asset", {
        "ProjectId": 1042, "ProjectVersion": "0.1.0",
        "CheckList": [{"Platform": "Google", "SyncType": "Project", "IsSynced": True}],
        "AdCompleted": [{"Platform": "Apple", "SyncType": "Interstitial", "IsSynced": True, "SyncCounter": 2,
                         "FileName": ["interstitial.png"]}],
    })

    # The golden recordings (the small ones: a fuzz input stays small).
    for recording in sorted((ROOT / "tests/golden").glob("*.pcrec")):
        if recording.stat().st_size <= 64 * 1024:
            copy(out, "recording_fuzz", recording)

    # Balance reports to compare with: one of every player type, and one from before there were any.
    layouts = [{"file": "level_01.json", "name": "Warm-up", "attempts": 20, "wins": 19},
               {"file": "level_02.json", "name": "Two Touches", "refused": "levels/level_02.json: chain: is missing"},
               {"file": "gone.json", "name": "Gone", "attempts": 20, "wins": 4}]
    write(out, "balance_compare_fuzz", "personas.json", {
        "seed": 1, "attempts": 20, "layouts": layouts,
        "personas": [{"name": n, "layouts": layouts} for n in ("new player", "casual", "veteran")]})
    write(out, "balance_compare_fuzz", "before-personas.json", {"seed": 1, "attempts": 20, "layouts": layouts})

    # Nesting far past any real file, as a whole file and inside a member: the depth that once
    # overflowed the stack when such a value was written back.
    deep = "[" * 200000 + "]" * 200000
    for target in sorted(p.name for p in out.iterdir() if p.name != "command_line_fuzz"):
        write(out, target, "deep-array.json", deep)
        write(out, target, "deep-member.json", '{"Data": ' + deep + ', "PlayersData": ' + deep + "}")

    lines = [
        ["--headless", "--seconds", "5", "--autoplay", "2", "--seed", "7"],
        ["--fixed-dt=0.02", "--realtime", "--orientation", "landscape", "--platform=UDP"],
        ["--studio-server", "http://127.0.0.1:8765/", "--region-server=https://example.test"],
        ["--screenshot", "shot.png@1.5", "--screenshot=last.png", "--log", "run.log", "--data-dir", "d"],
        ["--autoplay", "--assets", "assets", "--version", "--help"],
    ]
    for i, line in enumerate(lines):
        write(out, "command_line_fuzz", "line%d" % i, "\0".join(line))


if __name__ == "__main__":
    main()
