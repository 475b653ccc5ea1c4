#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target from the project's own fixtures.

make-seeds.py --root <checkout> --out <folder> [--signing-key <PEM file>]

Each target gets <out>/<target>/: inputs built from the golden wire vectors, the diagnostics
fixtures and the starter security lists, and the regression inputs kept in
fuzz/regressions/<target>/. The signing key (the build's throw-away lexicon key) signs the
signature target's lexicons, so that they verify in that build; without one they stay unsigned.
"""
import argparse
import base64
import csv
import json
import pathlib
import shutil
import subprocess

PREFIX = b"NEREVO-LEXICON\nSIGNED-CONTENT\n"


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def http(start, headers, body=b""):
    lines = [start] + [f"{name}: {value}" for name, value in sorted(headers.items())]
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def read_tsv(path):
    with open(path, encoding="utf-8", newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def lexicon_document(rows, nicknames, version="2026.1.1"):
    items = [{"code": r["code"], "name": r["name"], "market": r["market"], "kind": r["kind"]}
             for r in rows]
    codes = {r["code"] for r in rows}
    nicks = [{"alias": n["alias"], "code": n["code"], "strength": n["strength"]}
             for n in nicknames if n["code"] in codes]
    return {"version": version, "count": len(items), "items": items, "nicknames": nicks}


def raw_signature(der):
    """r‖s, 32 bytes each, of a DER ECDSA signature."""
    def integer(at):
        assert der[at] == 0x02
        length = der[at + 1]
        value = der[at + 2:at + 2 + length]
        return value.lstrip(b"\0").rjust(32, b"\0"), at + 2 + length
    start = 2 if der[1] < 0x80 else 3
    r, at = integer(start)
    s, _ = integer(at)
    return r + s


def sign(key, lexicon):
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=PREFIX + lexicon,
                         capture_output=True, check=True).stdout
    return base64.b64encode(raw_signature(der)).decode()


def seeds(root, signing_key):
    golden = json.loads((root / "tests/data/remote/golden-vectors.json").read_text("utf-8"))
    envelopes = golden["envelopes"]
    pairing = golden["pairing"]
    hello = json.loads(pairing["hello"])
    challenge = json.loads(pairing["challenge"])
    revoke = json.loads(envelopes[1]["body"])
    sender, receiver = revoke["from"], revoke["to"]
    stocks = golden["codeHashes"]
    settings = json.loads(
        (root / "tests/data/maintenance/diagnostics-golden/settings.diff.json").read_text("utf-8"))
    settings.pop("_note", None)
    starter = root / "tests/data/lexicon-starter"
    securities = read_tsv(starter / "securities.tsv")
    nicknames = read_tsv(starter / "nicknames.tsv")
    logs = (root / "tests/data/maintenance/diagnostics-logs/log.txt").read_text("utf-8")
    out = {}

    # Settings record and the preferences file that holds it.
    full = dict(settings, appearance="dark", webSite="tencent", jumpPreference="peer",
                returnHotkeyBinding="Ctrl+Alt+Q", ocrRegionHotkeyBinding="Alt+S",
                kindPriority=["etf", "a", "hk"], enabledKinds=["a", "us"],
                hiddenApps=["ths"], remoteDeviceName=hello["from"]["name"],
                remoteManualEndpoint="192.168.1.20:25181",
                falsePositiveMarks=[{"text": "平安", "code": "000001", "name": "平安银行",
                                     "scope": "global", "left": "", "right": ""}],
                customApps=[{"bundleID": "com.example.quotes", "title": "行情",
                             "path": "/usr/bin/quotes", "verified": True, "trialFailed": False}],
                excludedApps=[{"bundleID": "com.example.broker", "name": "某券商交易端"}])
    older = dict(settings, uiScale=6, uiScaleSixStep=False)
    out["app_settings"] = [compact(settings), compact(full), compact(older), "[]", "{}"]
    record = base64.b64encode(compact(full).encode()).decode()
    values = {"Nerevo.settings": {"base64": record}, "Nerevo.text": hello["from"]["name"],
              "Nerevo.list": [s["code"] for s in stocks], "Nerevo.count": pairing["code"],
              "Nerevo.number": -9007199254740993, "Nerevo.flag": True}
    out["preferences"] = [json.dumps(values, ensure_ascii=False, indent="\t") + "\n",
                          compact({"ok": 1, "bad": [1, 2], "f": 1.5, "d": {"base64": "!"}}),
                          "{not json", ""]

    # Lexicon files, and each with its signature file.
    by_market = {}
    for row in securities:
        by_market.setdefault(row["market"], []).append(row)
    rows = [row for market in sorted(by_market) for row in by_market[market][:4]]
    small = lexicon_document(rows, nicknames)
    detailed = json.loads(compact(small))
    detailed["items"][0].update(pinyin="PFYH", aliases=[rows[0]["name"][:2]], prelisting=False,
                                etf_type=None, apply_code="730000", listing_date="2026-01-05",
                                connect=["sh"])
    miscounted = dict(small, count=small["count"] + 1)
    lexicons = [compact(small), compact(detailed), compact(dict(small, nicknames=None)),
                compact(miscounted)]
    out["lexicon_document"] = lexicons
    signatures = []
    for text in lexicons[:2]:
        lexicon = text.encode()
        if signing_key:
            sig = sign(signing_key, lexicon)
            signatures += [lexicon + b"\0" + compact({"alg": "ecdsa-p256-sha256", "sig": sig,
                                                      "sig2": sig}).encode(),
                           lexicon + b"\0" + compact({"alg": "ecdsa-p256-sha256", "sig": sig,
                                                      "sig2": ""}).encode()]
        signatures.append(lexicon + b"\0" + compact({"alg": "rsa", "sig": "AAAA"}).encode())
    out["lexicon_signature"] = signatures

    # Cross-device messages.
    out["remote_envelope"] = [e["envelope"] for e in envelopes]
    base = {"v": 1, "minSupportedVersion": 1, "id": revoke["id"], "ts": revoke["ts"]}
    opened = {"app": "com.example.quotes", "window_title": "行情"}
    reason = {"code": "E_APP_NOT_RUNNING", "message": "行情软件没有运行", "retryable": True}
    out["remote_open"] = [
        compact(dict(base, **{"from": sender, "to": receiver, "origin": sender,
                              "code": s["code"], "market": s["market"], "name": "示例",
                              "action": action}))
        for s, action in zip(stocks, ["open", "hint", "open"])] + [
        compact(dict(base, **{"from": sender, "to": receiver, "ok": True,
                              "effective_action": "open", "opened": opened, "deduped": False})),
        compact(dict(base, **{"from": sender, "to": receiver, "ok": False, "reason": reason,
                              "deduped": True, "dedupe_of": revoke["id"]}))]
    state = {"delivery": "app", "running": True, "installed": True, "app": "com.example.quotes"}
    out["remote_state"] = [
        compact(dict(base, **{"from": sender, "to": receiver})),
        compact(dict(base, **{"from": sender, "to": receiver, "ok": True, "state": state})),
        compact(dict(base, **{"from": sender, "to": receiver, "ok": False, "reason": reason}))]
    out["remote_pairing"] = [pairing["hello"], pairing["challenge"], pairing["finish"],
                             compact(dict(hello, auto=True, arb=1)),
                             compact({"session": hello["session"]}),
                             compact({"session": hello["session"], "approved": True,
                                      "rejected": False}),
                             compact({"ok": True, "paired": True, "pair_id": pairing["pairId"]})]
    out["remote_revoke"] = [envelopes[1]["body"], envelopes[0]["body"]]
    out["remote_info"] = [
        compact({"v": 1, "min": 1, "id": challenge["from"]["id"],
                 "name": challenge["from"]["name"], "platform": "win", "pairing": False}),
        compact({"ok": False, "v": 1, "error": dict(reason, code="E_VERSION_TOO_OLD",
                                                    retryable=False),
                 "id": revoke["id"], "current": 1, "minSupported": 2})]
    txt = {"v": "1", "min": "1", "id": hello["from"]["id"], "name": hello["from"]["name"],
           "platform": "mac", "caps": "open,hint", "state": "1", "pairing": "0",
           "r": "1767225600", "ips": "192.168.1.20,10.0.0.7"}
    record_bytes = b"".join(bytes([len(e)]) + e
                            for e in (f"{k}={v}".encode() for k, v in sorted(txt.items())))
    out["remote_txt"] = [record_bytes, record_bytes[:40]]

    # HTTP framing around those messages.
    sealed = envelopes[1]["envelope"].encode()
    out["http_request"] = [
        http("POST /v1/open HTTP/1.1", {"Content-Type": "application/x-nerevo-aead",
                                        "Content-Length": len(sealed), "Host": "nerevo",
                                        "Connection": "close"}, sealed),
        http("GET /v1/info HTTP/1.1", {"Host": "nerevo"}),
        http("POST /v1/pair/hello HTTP/1.1",
             {"Content-Type": "application/json", "Content-Length":
              len(pairing["hello"].encode())}, pairing["hello"].encode()),
        b"POST /a HTTP/1.1\r\n \t Content-Type \t:  text \t\r\nno colon\r\n\r\n",
        b"POST /a\r\nContent-Length: +5\r\n\r\n12345"]
    answer = envelopes[0]["envelope"].encode()
    refusal = out["remote_info"][1].encode()
    out["http_response"] = [
        http("HTTP/1.1 200 OK", {"Cache-Control": "no-store", "Connection": "close",
                                 "Content-Length": len(answer),
                                 "Content-Type": "application/x-nerevo-aead"}, answer),
        http("HTTP/1.1 426 Upgrade Required", {"Content-Length": len(refusal),
                                               "Content-Type": "application/json"}, refusal),
        http("HTTP/1.1 204 Error", {"Content-Length": 0}),
        b"HTTP/1.1 abc\r\n\r\n"]

    # Text from other applications: sentences naming starter securities, and log lines.
    texts = []
    for i, row in enumerate(rows):
        texts.append(f"今天{row['name']}（{row['code']}.{row['market']}）涨了多少")
    texts += [f"{n['alias']}怎么样" for n in nicknames[:4]]
    texts += [line.split('msg="', 1)[1].rstrip('"') for line in logs.splitlines()
              if 'msg="' in line]
    out["recognition"] = [bytes([i % 8]) + t.encode() for i, t in enumerate(texts)]
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    parser.add_argument("--signing-key", default="")
    args = parser.parse_args()
    shutil.rmtree(args.out, ignore_errors=True)
    for target, inputs in seeds(args.root, args.signing_key).items():
        folder = args.out / target
        folder.mkdir(parents=True)
        for i, data in enumerate(inputs):
            (folder / f"seed-{i:02d}").write_bytes(data if isinstance(data, bytes)
                                                   else data.encode())
        kept = args.root / "fuzz/regressions" / target
        if kept.is_dir():
            for path in sorted(kept.iterdir()):
                shutil.copyfile(path, folder / path.name)


if __name__ == "__main__":
    main()
