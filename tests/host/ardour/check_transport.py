#!/usr/bin/env python3
"""Judges the plug-in's sequencer against Ardour's own grid (standard library only).

  check_transport.py run OUT           the plays the tap recorded and the bounce, as transport.lua wrote them
  check_transport.py agree OUT_A OUT_B both heard the same step at every 16th of the plays whose steps are known

A run's notes must each start within 1 ms of one of Ardour's 16ths, every 16th of a play must sound exactly once
(nothing skipped, doubled or flammed), and each note's step (told by its pitch) must be the one the song's beats
give (the 16th's index since beat 0, modulo 16), or, in a play marked "grid", the step after the one before.
The onsets are read where the signal rises after a quiet stretch; that reading lags a note's true start by a
fixed time (the sound's attack and the plug-in's own delay), taken as the median over the song's first two bars
and subtracted.
"""
import array
import bisect
import math
import operator
import os
import struct
import sys

RATE = 48000
TOLERANCE_MS = 1.0
THRESHOLD, QUIET = 2e-3, 480  # an onset: |x| above THRESHOLD after QUIET samples below it
STEP_OF_MIDI = {48 + j: j + 1 for j in range(13)}
STEP_OF_MIDI.update({45: 14, 46: 15, 47: 16})


def read_wav_left(path):
    data = open(path, 'rb').read()
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if cid == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[pos + 8:pos + 24])
        elif cid == b'data':
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    if fmt is None or body is None or fmt[5] != 32:
        raise SystemExit(f'{path}: not a 32-bit float WAV')
    return array.array('f', body)[0::fmt[1]]


def onsets(x):
    found, quiet = [], QUIET
    for i, v in enumerate(x):
        if abs(v) < THRESHOLD:
            quiet += 1
        else:
            if quiet >= QUIET:
                found.append(i)
            quiet = 0
    return found


def step_heard(x, at):
    """The step whose pitch sounds from `at`: the shortest period that repeats nearly as well as the best."""
    w = x[at:at + 1300]
    if len(w) < 1300:
        return None
    scores = []
    for lag in range(150, 520):
        a, b = w[:len(w) - lag], w[lag:]
        num = sum(map(operator.mul, a, b))
        e = math.sqrt(sum(map(operator.mul, a, a)) * sum(map(operator.mul, b, b))) + 1e-20
        scores.append((num / e, lag))
    best = max(r for r, _ in scores)
    lag = min(l for r, l in scores if r >= 0.92 * best)
    midi = round(69 + 12 * math.log2(RATE / lag / 440.0))
    return STEP_OF_MIDI.get(midi)


class Grid:
    def __init__(self, out):
        rows = [line.split('\t') for line in open(os.path.join(out, 'grid.tsv'))]
        self.samples = [int(r[1]) for r in rows]
        self.bbt = [r[2].strip() for r in rows]

    def nearest(self, pos):
        j = bisect.bisect_left(self.samples, pos)
        return min((c for c in (j - 1, j) if 0 <= c < len(self.samples)), key=lambda c: abs(self.samples[c] - pos))


def heard(x, starts, ends, grid, timeline_of):
    """Every onset of x in [starts, ends) as (timeline sample, nearest 16th, error in samples, step heard)."""
    notes = []
    for i in onsets(x):
        if not starts <= i < ends:
            continue
        pos = timeline_of(i)
        if pos is None:
            continue
        k = grid.nearest(pos)
        notes.append((pos, k, pos - grid.samples[k], step_heard(x, i)))
    return notes


def plays_of(out, x, grid):
    """The tap's rolling stretches, each matched to the play transport.lua started there."""
    blocks = [tuple(map(int, line.split())) for line in open(os.path.join(out, 'blocks.tsv'))]
    plays = [line.split('\t') for line in open(os.path.join(out, 'plays.tsv'))]
    stretches = []
    for ts, rolling, n, idx in blocks:
        if not rolling:
            continue
        if stretches and stretches[-1]['end'] == idx and stretches[-1]['to'] == ts:
            stretches[-1]['end'] += n
            stretches[-1]['to'] += n
            stretches[-1]['blocks'].append((idx, ts))
        else:
            stretches.append(dict(start=idx, end=idx + n, frm=ts, to=ts + n, blocks=[(idx, ts)]))
    result = []
    for s in stretches:
        kind = next((p[1].strip() for p in plays if abs(int(p[0]) - s['frm']) < 4096), None)
        if kind is None:
            continue
        starts = [b[0] for b in s['blocks']]

        def timeline_of(i, s=s, starts=starts):
            j = bisect.bisect_right(starts, i) - 1
            return s['blocks'][j][1] + (i - s['blocks'][j][0])

        result.append((f'played from {grid.bbt[grid.nearest(s["frm"])]}', kind, s['frm'], s['to'],
                       heard(x, s['start'], s['end'], grid, timeline_of)))
    return result


def judge(name, kind, frm, to, notes, bias, grid):
    problems = []
    tolerance = TOLERANCE_MS * RATE / 1000.0
    late = [(p, k, e) for p, k, e, _ in notes if abs(e - bias) > tolerance]
    for p, k, e in late[:5]:
        problems.append(f'{name}: the note at {grid.bbt[k]} is {(e - bias) / RATE * 1000:+.2f} ms off the grid')
    # Every 16th from the first whole one to the last that had time to sound, once.
    due = [k for k, s in enumerate(grid.samples) if frm + 0.01 * RATE < s < to - 0.15 * RATE]
    counts = {}
    for _, k, _, _ in notes:
        counts[k] = counts.get(k, 0) + 1
    missing = [k for k in due if counts.get(k, 0) == 0]
    doubled = [k for k in due if counts.get(k, 0) > 1]
    if missing:
        problems.append(f'{name}: no note at ' + ' '.join(grid.bbt[k] for k in missing[:8]))
    if doubled:
        problems.append(f'{name}: more than one note at ' + ' '.join(grid.bbt[k] for k in doubled[:8]))
    wrong = []
    steps = [(k, st) for _, k, _, st in notes if k in due]
    for j, (k, st) in enumerate(steps):
        if kind == 'right':
            expected = k % 16 + 1
        elif j > 0 and steps[j - 1][0] == k - 1 and steps[j - 1][1] is not None:
            expected = steps[j - 1][1] % 16 + 1
        else:
            continue
        if st != expected:
            wrong.append(f'{grid.bbt[k]} step {st} (not {expected})')
    if wrong:
        problems.append(f'{name}: {len(wrong)} notes on the wrong step: ' + ', '.join(wrong[:6]))
    errors = [(e - bias) / RATE * 1000 for _, _, e, _ in notes]
    print(f'{name} ({kind} steps): {len(notes)} notes, {len(due)} 16ths due, error against the grid '
          + (f'{min(errors):+.2f} .. {max(errors):+.2f} ms' if errors else '-')
          + f', {len(missing)} missing, {len(doubled)} doubled, {len(wrong)} on the wrong step')
    return problems


def run(out):
    grid = Grid(out)
    tap = array.array('f')
    tap.frombytes(open(os.path.join(out, 'audio.f32'), 'rb').read())
    plays = plays_of(out, tap, grid)
    bounce = read_wav_left(os.path.join(out, 'bounce.wav'))
    bounced = ('bounced', 'right', 0, len(bounce), heard(bounce, 0, len(bounce), grid, lambda i: i))
    # The reading's lag, from the song's first two bars (before any change).
    first_bars = [e for _, k, e, _ in bounced[4] if k < 32]
    if len(first_bars) < 16:
        return [f'only {len(first_bars)} notes in the bounce\'s first two bars']
    bias = sorted(first_bars)[len(first_bars) // 2]
    print(f'{out}: the onsets lag the notes by {bias / RATE * 1000:.2f} ms (median of the first two bars)')
    problems = []
    if not 0 <= bias < 0.01 * RATE:
        problems.append(f'the notes lag their 16ths by {bias / RATE * 1000:.2f} ms')
    if not plays:
        problems.append('the tap recorded no play')
    for name, kind, frm, to, notes in plays + [bounced]:
        problems += judge(name, kind, frm, to, notes, bias, grid)
    return problems


def steps_by_16th(out):
    grid = Grid(out)
    tap = array.array('f')
    tap.frombytes(open(os.path.join(out, 'audio.f32'), 'rb').read())
    result = {}
    for name, kind, frm, to, notes in plays_of(out, tap, grid):
        if kind != 'right':
            continue  # where the steps stand there is the host's to tell, and the LV2's host does not
        for _, k, _, st in notes:
            result[(name, k)] = st
    return result, grid


def agree(out_a, out_b):
    a, grid = steps_by_16th(out_a)
    b, _ = steps_by_16th(out_b)
    both = sorted(set(a) & set(b), key=lambda key: (key[0], key[1]))
    differ = [key for key in both if a[key] != b[key]]
    print(f'{len(both)} 16ths heard in both, {len(differ)} on different steps')
    problems = [f'{name}: at {grid.bbt[k]} step {a[(name, k)]} and step {b[(name, k)]}' for name, k in differ[:8]]
    if len(both) < 0.9 * max(len(a), len(b), 1):
        problems.append(f'only {len(both)} of {len(a)} and {len(b)} 16ths heard in both')
    return problems


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'run':
        problems = run(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == 'agree':
        problems = agree(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)
    for p in problems:
        print('FAIL:', p)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()
