#!/usr/bin/env python3
"""Independent reference for the value noise: prints the C++ table used by NoiseTests.cpp.

Single-precision steps are emulated by rounding each double result to float32 with struct;
the lattice hash wraps in 32 bits by masking Python's unbounded integers.
Run: python3 noise_golden.py > table.inc, then paste the rows into the test.
"""
import math
import struct


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def s32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def lattice(n):
    n = s32(n)
    n = s32(n ^ (n << 13))
    m = (n * (n * n * 15731 + 789221) - 771171059) & 0x7FFFFFFF
    return f32(1.0 - m * 9.313225746154785e-10)


def rnd(seed, c):
    coeff = (1, 57, 349)
    return lattice(seed + sum(k * v for k, v in zip(coeff, c)))


def smooth(seed, c):
    # Weight by the number of coordinates that differ from the centre.
    weights = {1: (0.5, 0.25), 2: (0.25, 0.125, 0.0625), 3: (0.125, 0.0625, 0.03125, 0.015625)}[len(c)]
    total = 0.0
    def walk(prefix):
        nonlocal total
        if len(prefix) == len(c):
            off = sum(1 for d in prefix if d)
            total += weights[off] * rnd(seed, [a + d for a, d in zip(c, prefix)])
            return
        for d in (-1, 0, 1):
            walk(prefix + [d])
    walk([])
    return f32(total)


PI32 = f32(math.pi)


def weight(frac):
    return f32(f32(1.0 - f32(math.cos(f32(frac * PI32)))) * 0.5)


def blend(a, b, w):
    return f32(f32(a * f32(1.0 - w)) + f32(b * w))


def octave(seed, c):
    cells = [int(v) for v in c]  # truncation toward zero, the fraction keeps its sign
    ws = [weight(f32(v - i)) for v, i in zip(c, cells)]
    def rec(axis, corner):
        if axis < 0:
            return smooth(seed, corner)
        lo = corner[:]
        hi = corner[:]
        hi[axis] += 1
        return blend(rec(axis - 1, lo), rec(axis - 1, hi), ws[axis])
    return rec(len(c) - 1, cells)


def noise(params, seed, c):
    octaves, amp, freq, pers = params
    if octaves < 1:
        return 0.0
    total, f, a, s = 0.0, freq, amp, seed
    for _ in range(octaves):
        total = f32(total + f32(octave(s32(s), [f32(f * v) for v in c]) * a))
        a = f32(a / pers)
        s = s32(s + 520363)
        f = f32(f + f)
    return total


PARAMS = [(3, 1.0, 4.0, 2.0), (3, f32(0.2), 3.0, 2.0), (1, 1.0, 1.0, 2.0), (5, f32(0.75), f32(1.5), f32(1.7))]
POINTS = [
    (0, (0.0,)), (7, (0.3,)), (-12, (1.37,)), (123456, (-0.8,)), (2147483000, (5.5,)),
    (0, (0.0, 0.0)), (1, (0.25, 0.75)), (42, (1.2, 3.4)), (-9, (-0.6, 2.1)), (999, (10.01, 0.33)),
    (3, (0.0, 0.0, 0.0)), (11, (0.1, 0.2, 0.3)), (-5, (2.5, -0.4, 1.75)), (77, (3.3, 4.4, 5.5)),
]


def lit(v):
    text = repr(f32(v))
    return text + 'f' if ('.' in text or 'e' in text) else text + '.0f'


for params in PARAMS:
    for seed, c in POINTS:
        coords = ', '.join(lit(v) for v in c) + ', 0.0f' * (3 - len(c))
        print('    {{%d, %sf, %sf, %sf}, %d, %d, {%s}, %s},' % (
            params[0], repr(f32(params[1])), repr(f32(params[2])), repr(f32(params[3])),
            seed, len(c), coords, lit(noise(params, seed, c))))
