#!/usr/bin/env python3
"""Reference coefficients for the filter designer tests (genfilter_test.cpp).

Written apart from the C++ designer from the design rules: biquads of the audio EQ cookbook with 6.283 for 2 pi,
the shelf slope term, and the first-order companions with their single-precision roundings. Prints C++ table rows:
    { "type", gainDb, { p, g, z, b0, b1, b2, a1, a2 } }   for double and for float.
Run: python3 tests/digital/genfilter_reference.py
"""
import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def lin(db):
    return math.exp(db / 8.656)


FS, F, Q, OUT = 48000.0, 1000.0, 0.707, -3.0
TYPES = ["eq", "ls", "hs", "lp", "hp", "n", "bp", "lsm", "hsm", "lpm", "hpm"]


def design(code, G, single):
    r = f32 if single else (lambda v: v)
    t = math.exp(OUT / 8.656)
    A = math.sqrt(10 ** (max(-64, min(64, G)) / 20))
    w0 = max(0.1, min(1e6, F)) * 6.283 / FS
    sn, cs = math.sin(w0), math.cos(w0)
    al = sn / (2 * max(0.01, min(100, Q)))
    beta = math.sqrt(max(0.0, (A * A + 1) / Q - (A - 1) ** 2))
    S = sn * beta
    base = code[:2] if code in ("lsm", "hsm", "lpm", "hpm") else code
    if base == "eq":
        b = (1 + al * A, -2 * cs, 1 - al * A); a = (1 + al / A, -2 * cs, 1 - al / A)
    elif base == "ls":
        b = (A * ((A + 1) - (A - 1) * cs + S), 2 * A * ((A - 1) - (A + 1) * cs), A * ((A + 1) - (A - 1) * cs - S))
        a = ((A + 1) + (A - 1) * cs + S, -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - S)
    elif base == "hs":
        b = (A * ((A + 1) + (A - 1) * cs + S), -2 * A * ((A - 1) + (A + 1) * cs), A * ((A + 1) + (A - 1) * cs - S))
        a = ((A + 1) - (A - 1) * cs + S, 2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - S)
    elif base == "lp":
        b = ((1 - cs) / 2, 1 - cs, (1 - cs) / 2); a = (1 + al, -2 * cs, 1 - al)
    elif base == "hp":
        b = ((1 + cs) / 2, -(1 + cs), (1 + cs) / 2); a = (1 + al, -2 * cs, 1 - al)
    elif base == "n":
        b = (1, -2 * cs, 1); a = (1 + al, -2 * cs, 1 - al)
    elif base == "bp":
        b = (al, 0, -al); a = (1 + al, -2 * cs, 1 - al)
    bq = [r(b[0] * t / a[0]), r(b[1] * t / a[0]), r(b[2] * t / a[0]), r(a[1] / a[0]), r(a[2] / a[0])]

    p, g, z = 0.0, 1.0, 0.0
    def shelf(zero, pole, scale):
        pr, zr = r(pole), r(zero)
        gg = r(scale * r(1 - pr) / r(abs(zr - 1)))
        return pr, gg, r(-gg * zr)
    if code in ("lp", "lpm"):
        fac = f32(0.12)
        div = f32(1.12) if single else 1 + fac
        p = r(math.exp(-w0)); g = r(r(1 - p) * t / div); z = r(fac * g)
    elif code in ("hp", "hpm"):
        p = r(math.exp(-w0)); g = r(t * r(1 + p) / 2); z = r(-g)
    elif code == "ls":
        K = lin(-G); fz, fp = F / K, F
        if G < 0: fz, fp = fz * K, fp * K
        k = f32(6.283)
        p, g, z = shelf(math.exp(-fz * k / FS), math.exp(-fp * k / FS), t / K)
    elif code == "lsm":
        K = lin(-G / 2)
        p, g, z = shelf(math.exp(-(F / K) * 6.283 / FS), math.exp(-(6.283 * K * F) / FS), t / (K * K))
    elif code == "hs":
        E = lin(G); fz, fp = F / E, F
        if G < 0: fz, fp = fz * E, fp * E
        p, g, z = shelf(math.exp(-fz * 6.283 / FS), math.exp(-fp * 6.283 / FS), t)
    elif code == "hsm":
        E = lin(G / 2)
        p, g, z = shelf(math.exp(-(F / E) * 6.283 / FS), math.exp(-(6.283 * E * F) / FS), t)
    return [p, g, z] + bq


for single in (False, True):
    print("// %s" % ("float" if single else "double"))
    for code in TYPES:
        for G in (6.0, -9.0):
            c = design(code, G, single)
            print('{ "%s", %.1f, { %s } },' % (code, G, ", ".join("%.17g" % v for v in c)))
