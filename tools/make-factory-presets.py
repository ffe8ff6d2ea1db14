#!/usr/bin/env python3
"""Writes the 16 factory presets into resources/ (run from anywhere)."""
import os

ORDER = ["Bypass", "Input", "Output", "MidVolume", "SideVolume", "MSPostClip",
         "SafeLimiterMode", "Oversampling", "Ceiling", "Drive", "ClipMode",
         "DualMono", "OutputHPF", "OutputLPF"]

COMMON = {"Bypass": "0.0", "Input": "0.0", "Output": "0.0", "MSPostClip": "0.0",
          "SafeLimiterMode": "1.0", "OutputLPF": "20000.0"}

COLUMNS = ["Ceiling", "Drive", "ClipMode", "Oversampling", "DualMono",
           "MidVolume", "SideVolume", "OutputHPF"]

# Values are written exactly as text: they are what a float parameter prints.
PRESETS = [
    ("808 & Bass Smasher", "-2.265186309814453", "49.95999908447266", "6.0", "0.0", "0.0", "0.0", "0.0", "0.0"),
    ("808 Juice", "-2.265186309814453", "9.739999771118164", "2.0", "0.0", "0.0", "0.0", "0.0", "0.0"),
    ("A Taste Of Diode", "-2.265186309814453", "14.65999984741211", "4.0", "0.0", "0.0", "0.0", "0.0", "0.0"),
    ("A Taste Of Tube", "-2.265186309814453", "14.65999984741211", "2.0", "0.0", "0.0", "0.0", "0.0", "0.0"),
    ("Default", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "0.0"),
    ("Dirty Sides", "-1.03593635559082", "14.67999935150146", "4.0", "0.0", "0.0", "0.0", "2.045436859130859", "0.0"),
    ("Get That Loop Singing", "-0.5235013961791992", "50.36999893188477", "4.0", "2.0", "1.0", "0.0", "1.229062557220459", "0.0"),
    ("Kick Clip", "-0.9907464981079102", "25.1299991607666", "3.0", "0.0", "0.0", "0.0", "0.0", "99.61915588378906"),
    ("Master Push", "-0.9909353256225586", "9.949999809265137", "6.0", "2.0", "0.0", "0.0", "0.9631862640380859", "0.0"),
    ("Mix Bus Centre Focus", "-0.9909353256225586", "9.949999809265137", "1.0", "2.0", "0.0", "1.986937522888184", "0.0", "0.0"),
    ("Sample Revitalised", "-0.9903745651245117", "20.02000045776367", "2.0", "2.0", "1.0", "0.0", "1.229062557220459", "0.0"),
    ("Smashed Rooms", "-4.016439914703369", "89.63999938964844", "9.0", "2.0", "1.0", "0.0", "0.0", "0.0"),
    ("Snare Crack", "-0.9761209487915039", "49.62999725341797", "5.0", "0.0", "0.0", "0.0", "0.0", "99.61915588378906"),
    ("Subtle Tube Colour", "-1.038376808166504", "5.119999885559082", "2.0", "0.0", "0.0", "0.0", "0.0", "0.0"),
    ("Tracking Drums", "-0.9890642166137695", "20.43999862670898", "2.0", "2.0", "0.0", "0.0", "0.0", "0.0"),
    ("Very Excited Bass", "-2.97824764251709", "69.83000183105469", "8.0", "0.0", "0.0", "0.0", "0.0", "99.61915588378906"),
]


def preset_text(values):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<TROVANELLOParams>"]
    lines += ['  <PARAM id="%s" value="%s"/>' % (pid, values[pid]) for pid in ORDER]
    lines.append("</TROVANELLOParams>")
    return "\n".join(lines) + "\n"


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for row in PRESETS:
        values = dict(COMMON)
        values.update(zip(COLUMNS, row[1:]))
        data = preset_text(values).encode("utf-8")
        with open(os.path.join(out_dir, row[0] + ".kov"), "wb") as f:
            f.write(data)
        print("%-24s %d bytes" % (row[0], len(data)))


if __name__ == "__main__":
    main()
