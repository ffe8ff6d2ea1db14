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


# The VST3 layer's component state: the plug-in's state, then its trailer: a zero int64, the
# wrapper's private data (its bypass, in the framework's value-tree stream form), the private
# data's size as a little-endian int64 and the text "JUCEPrivateData".
IDENTIFIER = b"JUCEPrivateData"


def compressed_int(value: int) -> bytes:
    digits = value.to_bytes((value.bit_length() + 7) // 8, "little") if value else b""
    return bytes([len(digits)]) + digits


def private_data(bypass_value: bytes, property_count: int = 1, children: bytes = b"\0") -> bytes:
    return IDENTIFIER + b"\0" + compressed_int(property_count) + b"Bypass\0" + bypass_value + children


def chunk(plugin_state: bytes, private: bytes, size=None) -> bytes:
    return plugin_state + bytes(8) + private + struct.pack("<Q", len(private) if size is None else size) + IDENTIFIER


BYPASS_ON, BYPASS_OFF = compressed_int(1) + b"\x02", compressed_int(1) + b"\x03"
HUGE = compressed_int(0x7FFFFFFF)
full = seeds["state-blob/full"]
intact = chunk(full, private_data(BYPASS_ON))
written_size = len(private_data(BYPASS_ON))

seeds.update({
    "vst3-chunk/intact": intact,
    "vst3-chunk/bypass-off": chunk(full, private_data(BYPASS_OFF)),
    "vst3-chunk/no-trailer": full,
    "vst3-chunk/trailer-on-empty-state": chunk(b"", private_data(BYPASS_ON)),
    # Sizes that do not fit, which the layer once subtracted unchecked and read the private data at.
    "vst3-chunk/crash-size-bit-21": chunk(full, private_data(BYPASS_ON), written_size ^ (1 << 21)),
    "vst3-chunk/crash-size-bit-63": chunk(full, private_data(BYPASS_ON), written_size ^ (1 << 63)),
    "vst3-chunk/crash-size-chunk-length-and-one": chunk(full, private_data(BYPASS_ON), len(intact) + 1),
    "vst3-chunk/crash-trailer-alone": struct.pack("<Q", written_size) + IDENTIFIER,
    # Private data the framework's value-tree reader trusted: counts and sizes it looped over,
    # allocated or recursed into.
    "vst3-chunk/timeout-private-property-count": chunk(full, private_data(BYPASS_OFF, 0x7FFFFFFF)),
    "vst3-chunk/crash-private-child-count": chunk(full, private_data(BYPASS_OFF, 1, HUGE + IDENTIFIER + b"\0\0\0")),
    "vst3-chunk/private-binary-size": chunk(full, private_data(HUGE + b"\x08\0")),
    "vst3-chunk/crash-private-array-count": chunk(full, private_data(compressed_int(3) + b"\x07" + HUGE)),
    "vst3-chunk/private-nested-arrays": chunk(full, private_data((compressed_int(5) + b"\x07" + compressed_int(1)) * 12000)),
})

for name, data in seeds.items():
    with open(os.path.join(here, "corpus", name), "wb") as f:
        f.write(data)
