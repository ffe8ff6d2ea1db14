#!/usr/bin/env python3
"""Writes the small seed corpus of the state-blob and preset-file fuzz targets."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def base64(data: bytes) -> str:
    # The framework's form: byte count, a dot, then six bits at a time from the lowest bit up.
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return f"{len(data)}." + "".join(ALPHABET[(value >> (6 * i)) & 63] for i in range(chars))


def binary_xml(text: str) -> bytes:
    body = text.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(body)) + body + b"\0"


def baseline(values) -> bytes:
    ids = ["Input", "Ceiling", "Output", "Drive", "ClipMode", "Oversampling", "DualMono", "MSPostClip",
           "SafeLimiterMode", "MidVolume", "SideVolume", "OutputHPF", "OutputLPF", "Bypass"]
    out = b"1BVK" + struct.pack("<HH", 1, len(ids))
    for i, name in enumerate(ids):
        out += struct.pack("<H", len(name)) + name.encode() + struct.pack("<f", values.get(name, 0.0))
    return out


def tree(entries, root="TROVANELLOParams") -> str:
    return f"<{root}>" + "".join(f'<PARAM id="{i}" value="{v}"/>' for i, v in entries) + f"</{root}>"


FULL = [("Input", "0.0"), ("Output", "0.0"), ("MidVolume", "0.0"), ("SideVolume", "0.0"), ("MSPostClip", "0.0"),
        ("SafeLimiterMode", "1.0"), ("Oversampling", "0.0"), ("Ceiling", "0.0"), ("Drive", "0.0"),
        ("ClipMode", "0.0"), ("DualMono", "0.0"), ("OutputHPF", "0.0"), ("OutputLPF", "20000.0")]


def state(attrs, children) -> bytes:
    a = "".join(f' {k}="{v}"' for k, v in attrs)
    c = "".join(f"<{k}>{v}</{k}>" for k, v in children)
    return binary_xml(f"<TrovanelloState{a}>{c}</TrovanelloState>")


slot_a = binary_xml(tree([(i, "25.0" if i == "Drive" else v) for i, v in FULL]))
slot_b = binary_xml(tree([(i, "3.0" if i == "ClipMode" else v) for i, v in FULL]))
attrs = [("PluginStateVersion", "3"), ("ProductLine", "TROVANELLO"), ("isStateA", "0"), ("globalBypassOn", "1"),
         ("uiAdvPanelOpen", "1"), ("uiShortcutsEnabled", "0"), ("presetAPath", "User/A"), ("presetBPath", "Factory/Default"),
         ("presetKeyA", "User/A"), ("presetKeyB", "Factory/Default"), ("dirtyA", "1"), ("dirtyB", "0"),
         ("dirtyMaskA", "8"), ("dirtyMaskB", "0")]

seeds = {
    "state-blob/full": state(attrs, [("STATE_A", base64(slot_a)), ("STATE_B", base64(slot_b)),
                                     ("BASELINE_A", base64(baseline({"Drive": 0.1}))),
                                     ("BASELINE_B", base64(baseline({"ClipMode": 0.33})))]),
    "state-blob/bare": binary_xml(tree(FULL + [("Bypass", "1.0"), ("Clipper", "1")])),
    "state-blob/only-a": state([("isStateA", "0")], [("STATE_A", base64(slot_a))]),
    "state-blob/hostile-count": state([], [("STATE_A", "-1.AAAA"), ("BASELINE_A", "2000000000."),
                                           ("STATE_B", base64(slot_b))]),
    "state-blob/upper-case": binary_xml(f"<TROVANELLOSTATE><state_a>{base64(slot_a)}</state_a></TROVANELLOSTATE>"),
    "preset-file/default": ('<?xml version="1.0" encoding="UTF-8"?>\n\n' + tree([("Bypass", "0.0")] + FULL) + "\n").encode(),
    "preset-file/drive-only": tree([("Drive", "12.5")]).encode(),
    "preset-file/clipper": tree([("Clipper", "0.7"), ("SafeLimiterMode", "2")]).encode(),
    "preset-file/duplicates": tree([("Drive", "1"), ("Drive", "1.0"), ("Input", "-1e3")]).encode(),
    "preset-file/comments": b'<?xml version="1.0"?>\n<!-- a note -->\n<TROVANELLOParams note="x"><![CDATA[x]]><PARAM id="Ceiling" value="-3"/></TROVANELLOParams>',
    # A preset key longer than any preset's: read with the key dropped, and what is written reads back.
    "state-blob/oversized-preset-key": state([(k, "A" * 5000 if k == "presetAPath" else v) for k, v in attrs],
                                             [("STATE_A", base64(slot_a)), ("STATE_B", base64(slot_b))]),
    # Character references past the per-value cap, which the parser once copied the value for one by one.
    "state-blob/timeout-references-in-preset-key": state([("presetAPath", "xxx&#65;" * 5000)], [("STATE_A", base64(slot_a))]),
    "preset-file/timeout-references-in-one-value": (
        '<TROVANELLOParams note="' + "xxx&#65;" * 5000 + '"><PARAM id="Drive" value="7"/></TROVANELLOParams>').encode(),
    # Within the caps, decoded by the reader: references in values of a preset file's root and PARAMs.
    "preset-file/references": '<TROVANELLOParams note="Rock &amp; Roll &#233;&#x1F3B8; &lt;3"><PARAM id="Drive" value="7" by="&quot;A&apos;"/></TROVANELLOParams>'.encode(),
    # An exponent past any double's, which overflowed the framework's number parser.
    "preset-file/crash-exponent-overflow": tree([("Drive", "1e3888888888")]).encode(),
}

for name, data in seeds.items():
    with open(os.path.join(here, "corpus", name), "wb") as f:
        f.write(data)
