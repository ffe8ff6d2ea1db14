#!/usr/bin/env python3
"""Reference model of the clipping kernel, written straight from its formulas in double
precision and independent of the C++ code. Prints ClipKernelReferenceTable.h, which the kernel
tests compare against:

    python3 tests/processor/reference/clip_kernel_reference.py > tests/processor/ClipKernelReferenceTable.h
"""
import math

MODES = ["Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush"]
AUTO_GAIN_DB = [-4.7, -4.9, -3.6, -6.8, -2.3, 0.7, -5.1, -4.7, -8.55, -0.3]
COLOUR = [  # g1, f1, q1, g2, f2, q2
    (0.8, 2800, 0.65, 0, 1000, 0.707), (0, 1000, 0.707, -0.4, 9000, 0.65),
    (1.55, 1500, 0.5, 0, 1000, 0.707), (2.1, 100, 0.5, -1.3, 10000, 0.5),
    (1.8, 1400, 0.45, 0.9, 3500, 0.55), (2.2, 1900, 0.3, 0, 1000, 0.707),
    (2.4, 80, 0.5, 0, 1000, 0.707), (1.4, 3200, 0.55, -0.6, 30, 0.7),
    (3.2, 94, 0.3, 2.8, 5000, 0.4), (2.4, 1100, 0.2, 0, 1000, 0.707)]
DC_GROUP = {4, 5, 6, 9}        # 15 Hz filter
DC_BLOCKER = {2, 4, 5, 9}      # per-mode DC blocker
EQ_SCALE = 2.0
PUSH = 2.5
EXCITER = 0.45
RECTIFIER = 0.18
TRANSIENT = 1.0


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def knee(x, t, p):
    c = clamp(x, 0.0, 1.0)
    t = clamp(t, 0.0, 1.0)
    if c <= 0.5:
        return 2.0 * c * t
    return t + (1.0 - t) * (2.0 * (c - 0.5)) ** max(p, 0.05)


class Section:
    def __init__(self):
        self.b = (1.0, 0.0, 0.0)
        self.a = (0.0, 0.0)
        self.s1 = self.s2 = 0.0

    def _prep(self, rate, f, q):
        rate = max(rate, 1.0)
        f = clamp(f, 5.0, 0.45 * rate)
        q = max(q, 0.05)
        w0 = 2 * math.pi * f / rate
        return math.cos(w0), math.sin(w0) / (2 * q)

    def high_pass(self, rate, f, q):
        c, al = self._prep(rate, f, q)
        n = 1 + al
        self.b = ((1 + c) / 2 / n, -(1 + c) / n, (1 + c) / 2 / n)
        self.a = (-2 * c / n, (1 - al) / n)
        return self

    def low_pass(self, rate, f, q):
        c, al = self._prep(rate, f, q)
        n = 1 + al
        self.b = ((1 - c) / 2 / n, (1 - c) / n, (1 - c) / 2 / n)
        self.a = (-2 * c / n, (1 - al) / n)
        return self

    def peaking(self, rate, f, q, g):
        c, al = self._prep(rate, f, q)
        A = 10 ** (g / 40)
        d = max(1 + al / A, 1e-9)
        self.b = ((1 + al * A) / d, -2 * c / d, (1 - al * A) / d)
        self.a = (-2 * c / d, (1 - al / A) / d)
        return self

    def run(self, x):
        b0, b1, b2 = self.b
        a1, a2 = self.a
        y = b0 * x + self.s1
        self.s1 = b1 * x - a1 * y + self.s2
        self.s2 = b2 * x - a2 * y
        return y


def asym(q, b, kp, kn):
    kp = max(kp, 0.05)
    kn = max(kn, 0.05)
    np_ = max(math.tanh(kp), 0.05)
    nn = max(math.tanh(kn), 0.05)
    a = q + b
    s = math.tanh(kp * a) / np_ if a >= 0 else math.tanh(kn * a) / nn
    return s - math.tanh(kp * b) / np_


def run_reference(mode, drive, ceiling, rate, left, right, dual_mono=False, mismatch=0.0):
    """One chunk from a freshly prepared kernel at constant drive and ceiling, factor 1."""
    n = len(left)
    stereo = right is not None
    chans = 2 if stereo else 1
    wet = knee(drive, 0.45, 1.35)
    U = knee(drive, 0.28, 1.85)
    scale = (lambda p: p ** (44100.0 / rate)) if rate != 44100 else (lambda p: p)

    k = k2 = 1.0
    p1 = p2 = ls = 0.0
    if mode == 1: k = 1.15 + 2.35 * U
    if mode == 3:
        k = 2.15 + 4 * U
        p1 = scale(0.965 - 0.045 * U)
        p2 = scale(0.9975 - 0.006 * U)
        ls = scale(math.exp(-(0.5 * (1 - U) + 0.18)) * (0.1 + 0.35 * U))
    if mode == 4: k, k2 = 5 + 5.5 * U, 7.5 + 7 * U
    if mode == 6: p2 = scale(0.998 - 0.006 * U)
    if mode == 7: k, p2 = 3.6 + 3.2 * U, scale(0.992 - 0.01 * U)
    if mode == 8: k, p1 = 4.5 + 4 * U, scale(0.985 - 0.04 * U)
    if mode == 9: k, k2, p2 = 5 + 7 * U, 8 + 9 * U, scale(0.99 - 0.03 * U)
    if mode == 3:
        nk = math.atan(k)
    else:
        k, k2 = max(k, 0.05), max(k2, 0.05)
        nk = max(math.tanh(k), 0.05)
    nk2 = max(math.tanh(k2), 0.05)

    gain_db = knee(drive, 0.45, 1.35) * AUTO_GAIN_DB[mode]
    g = 10 ** (gain_db / 20) if gain_db > -100 else 0.0

    e = knee(drive, 0.38, 1.45)
    g1, f1, q1, g2, f2, q2 = COLOUR[mode]
    fl = min(0.45 * rate, 20000.0)
    if mode == 3:
        fl = max(20.0, min(fl, fl + (min(fl, 10000.0) - fl) * e))
    peak1 = [Section().peaking(rate, f1, q1, EQ_SCALE * g1 * e) for _ in range(2)]
    peak2 = [Section().peaking(rate, f2, q2, EQ_SCALE * g2 * e) for _ in range(2)]
    lowpass = [Section().low_pass(rate, fl, 0.707) for _ in range(2)]
    dc15 = [Section().high_pass(rate, 15.0, 0.707) for _ in range(2)]
    dc_mix = 1.0 if mode in DC_GROUP else 0.0

    dc_coef = math.exp(-1 / (0.0045 * rate))
    att = math.exp(-1 / (0.002 * rate))
    rel = math.exp(-1 / (0.080 * rate))
    E = clamp(int(math.floor(rate / 44100.0 + 0.5)), 1, 4)
    S = rate / (E * 44100.0)

    env = [0.0, 0.0]
    history = [[0.0] * E, [0.0] * E]   # the last E inputs per channel, oldest first
    st = [dict(slew=0.0, w=0.0, v=0.0, dcin=0.0, dcout=0.0) for _ in range(2)]
    ratio = [1.0, 1.0]
    out_l, out_r = [], []

    def dc_stage(v, ch):
        h = dc15[ch].run(v)
        return v + dc_mix * (h - v)

    def curve(x, R, s, ch):
        R = clamp(R, 0.0, 1.0)
        if wet <= 1e-8 and U <= 1e-8:
            return clamp(dc_stage(x, ch), -1, 1)
        sign = 1.0 if ch == 0 else -1.0
        Q = clamp(x * (1 + sign * mismatch) * (1 + U * PUSH), -3, 3)
        Z = clamp(Q, -1, 1)
        c = st[ch]
        if mode == 0:
            Y = Z
        elif mode == 1:
            h = math.tanh(k * Q) / nk
            Y = 0.25 * math.tanh((1.05 + 0.75 * U) * h) + 0.75 * h
        elif mode == 2:
            o = (0.12 + 0.25 * U) * R
            b = 0.045 + (0.025 + 0.075 * U) * R
            Y = asym(Q, b, 2 + 2.4 * U + o, 2.8 + 3.6 * U + 1.35 * o)
        elif mode == 3:
            c['v'] = (1 - p1) * Q + p1 * c['v']
            u = Q + (0.12 + 0.35 * U) * (Q - c['v'])
            c['w'] = (1 - p2) * u + p2 * c['w']
            u = u + (0.025 + 0.12 * U) * c['w']
            t = math.atan(k * u) / nk
            t = (1 - ls) * t + ls * c['slew']
            c['slew'] = t
            Y = clamp(t - (0.05 + 0.12 * U) * (Q - c['v']), -1, 1)
        elif mode == 4:
            b = 0.018 + 0.035 * U + (0.015 + 0.045 * U) * R
            a = Q + b
            sp = (math.tanh(k * a) / nk if a >= 0 else math.tanh(k2 * a) / nk2) - math.tanh(k * b) / nk
            mix = 0.18 + 0.22 * U
            Y = (1 - mix) * sp + mix * Z
        elif mode == 5:
            P = clamp((3 + 5 * U) * s * TRANSIENT, 0, 1)
            kp = 3 + 5 * P + 4 * U + (0.35 + 0.35 * U) * R
            b = 0.025 + 0.045 * U + (0.01 + 0.035 * U) * R
            Y = asym(Q, b, kp, (1 + 0.25 * U) * kp)
        elif mode == 6:
            N = clamp((1.4 + 1.8 * U) * R, 0, 1)
            c['w'] = (1 - p2) * (Q + 0.25 * N) + p2 * c['w']
            D = c['w']
            C = max(2.1 + 2.5 * U + 0.35 * N, 0.05)
            B = math.tanh((Q + (0.08 + 0.18 * U) * D) * C) / max(math.tanh(C), 0.05)
            B = B + (1 - abs(B)) * (0.025 + 0.1 * U) * D
            Y = clamp(B, -1, 1)
        elif mode == 7:
            cc = math.tanh(k * Q) / nk
            M = clamp((2 + 4 * U) * s * TRANSIENT, 0, 1)
            L = clamp(0.42 + 0.28 * U + 0.18 * M, 0, 1)
            G = (1 - L) * cc + L * Z
            c['w'] = (1 - p2) * G + p2 * c['w']
            G = G + (1 - abs(G)) * (0.012 + 0.045 * U) * c['w']
            Y = clamp(G, -1, 1)
        elif mode == 8:
            c['v'] = (1 - p1) * Q + p1 * c['v']
            X = clamp(EXCITER, 0, 1)
            Y = clamp(math.tanh(k * (Q + (0.15 + 0.45 * X + 0.65 * U) * (Q - c['v']))) / nk
                      - (0.08 + 0.31 * X + 0.28 * U) * (Q - c['v']), -1, 1)
        else:
            b = 0.09 + 0.12 * U + (0.02 + 0.055 * U) * R
            r = (0.08 + 0.18 * U) * R
            H = clamp(RECTIFIER, 0, 0.5)
            a = Q + b + abs(Q) * (0.38 * U + H + r)
            c['w'] = (1 - p2) * a + p2 * c['w']
            a = a + (0.05 + 0.18 * U) * c['w']
            cc = (math.tanh(k * a) / nk if a >= 0 else math.tanh(k2 * a) / nk2) - math.tanh(k * b) / nk
            mix = 0.2 + 0.35 * U
            Y = (1 - mix) * cc + mix * Z
        if mode in DC_BLOCKER:
            Y = clamp(Y, -1, 1)
            o = Y - c['dcin'] + dc_coef * c['dcout']
            c['dcin'], c['dcout'] = Y, o
            Y = o
        Y = peak2[ch].run(peak1[ch].run(Y))
        if mode == 3 and drive > 1e-6:
            Y = lowpass[ch].run(Y)
        o = (x + wet * (Y - x)) * g
        return clamp(dc_stage(o, ch), -1, 1)

    K = max(ceiling, 1e-7)
    for j in range(n):
        x = [left[j], right[j] if stereo else 0.0]
        if stereo and not dual_mono:
            lv = [math.sqrt((x[0] ** 2 + x[1] ** 2) / 2)] * 2
        else:
            lv = [abs(x[0]), abs(x[1])]
        for ch in range(chans):
            cf = att if lv[ch] > env[ch] else rel
            env[ch] = (1 - cf) * lv[ch] + cf * env[ch]
        s = [abs(x[ch] - history[ch][0]) * S for ch in range(2)]
        if not stereo:
            s[1] = s[0]
        for ch in range(2):
            history[ch] = history[ch][1:] + [x[ch]]
        slews = [s[0], s[1]] if dual_mono else [max(s), max(s)]
        for ch in range(chans):
            xn = x[ch] / K
            y = curve(xn, env[ch], slews[ch], ch)
            if abs(xn) > 1:
                ratio[ch] = min(ratio[ch], (abs(y) + 1e-9) / (abs(xn) + 1e-9))
            y = clamp(y * K, -K, K)
            (out_l if ch == 0 else out_r).append(y)
    gr = [max(20 * math.log10(r), -60.0) if r > 0 else -60.0 for r in ratio]
    return out_l, out_r, g, gr


def lit(v):
    text = f"{v:.9g}"
    if "." not in text and "e" not in text and "n" not in text:
        text += ".0"
    return text + "f"


def f32(v):
    import struct
    return struct.unpack('f', struct.pack('f', v))[0]


def test_signal(n, rate):
    # Loud, asymmetric material with a step and fast edges, so envelopes, slew and clipping all act.
    left, right = [], []
    # The level then drops, so the detectors release.
    for j in range(n):
        t = j / rate
        level = 1.0 if j < 200 else 0.15
        left.append(f32(level * (1.1 * math.sin(2 * math.pi * 997.0 * t) + 0.35 * math.sin(2 * math.pi * 5100.0 * t) + (0.25 if j >= 40 else 0.0))))
        right.append(f32(level * (0.6 * math.sin(2 * math.pi * 1503.0 * t + 0.3) - 0.45 * math.sin(2 * math.pi * 7300.0 * t))))
    return left, right


CASES = [  # rate, drive, ceiling, dual mono, mismatch
    (48000.0, 1.0, 0.8, False, 0.0),
    (48000.0, 0.5, 0.8, False, 0.0),
    (96000.0, 0.8, 0.5, True, 0.03),
]
N = 480
PICKS = list(range(0, N, 13)) + [N - 1]

if __name__ == "__main__":
    print("// Generated by tests/processor/reference/clip_kernel_reference.py from the kernel's formulas;")
    print("// do not edit by hand.")
    print("#pragma once\n")
    print("namespace clip_kernel_reference\n{")
    print(f"constexpr int kNumSamples = {N};")
    print(f"constexpr int kNumPicks = {len(PICKS)};")
    print("constexpr int kPicks[kNumPicks] { " + ", ".join(map(str, PICKS)) + " };")
    print("struct Case { double rate; float drive, ceiling; bool dualMono; float mismatch; };")
    print(f"constexpr Case kCases[{len(CASES)}] {{")
    for c in CASES:
        print(f"    {{ {c[0]!r}, {c[1]!r}f, {c[2]!r}f, {'true' if c[3] else 'false'}, {c[4]!r}f }},")
    print("};")
    print("struct Expected { float autoGain, grLeftDb, grRightDb; float left[kNumPicks], right[kNumPicks]; };")
    print(f"constexpr Expected kExpected[{len(CASES)}][10] {{")
    for (rate, drive, ceil, dual, mis) in CASES:
        left, right = test_signal(N, rate)
        print("    {")
        for m in range(10):
            ol, orr, g, gr = run_reference(m, drive, ceil, rate, left, right, dual, mis)
            fl = ", ".join(lit(ol[p]) for p in PICKS)
            fr = ", ".join(lit(orr[p]) for p in PICKS)
            print(f"        {{ {lit(g)}, {lit(gr[0])}, {lit(gr[1])}, // {MODES[m]}")
            print(f"          {{ {fl} }},")
            print(f"          {{ {fr} }} }},")
        print("    },")
    print("};")
    print("} // namespace clip_kernel_reference")
