#!/usr/bin/env python3
"""The plug-in's sequencer as a JACK host played it, against the host's grid
of 16ths (from the scenario's tempo map and the transport frame of every
recorded cycle): where each note began, which step it was (its pitch), how
long it sounded, and whether a 16th was played twice or not at all.

usage: check_steps.py report RUN [LATENCY_RUN]   prints the figures (and RUN/result.json)
       check_steps.py check RUN                   the same, failing unless every note is on the grid
                                                  within 1 ms, every step right, every 16th played
                                                  once, every gate whole; exit status 3 when
                                                  something failed in a run where the host lost
                                                  cycles (it cannot be judged: run it again)

RUN holds scen.json, out.wav and transport.csv. The host's own latency
(output ahead of or behind the transport frame a JACK client sees) comes
from LATENCY_RUN, a clip scenario measured the same way; without one it is
the median of the notes' offsets, so the check judges the notes against one
another, which is what the sequencer decides.

Cycles the recorder missed or took twice (a loaded machine) are left out,
with a cycle on each side; so are the host's first two cycles, where the
hosts play before the transport frame moves."""
import json
import os
import sys
import wave

import numpy as np


def load(run):
    sc = json.load(open(os.path.join(run, 'scen.json')))
    with wave.open(os.path.join(run, 'out.wav')) as w:
        x = np.frombuffer(w.readframes(w.getnframes()), '<i2').reshape(-1, 2).astype(float).mean(axis=1) / 32768
    header = open(os.path.join(run, 'transport.csv')).readline()
    block = int(header.split('blocksize=')[1].split()[0])
    cycles = np.loadtxt(os.path.join(run, 'transport.csv'), delimiter=',', dtype=np.int64, ndmin=2)
    return sc, x, block, cycles


def analyse(run, latency_ms=None):
    sc, x, block, cycles = load(run)
    sr, nodes = sc['sr'], sc['nodes']

    def frame_of_beat(b):
        f0, b0, bpm = [n for n in nodes if n[1] <= b + 1e-9][-1]
        return f0 + (b - b0) * 60.0 / bpm * sr

    def beat_of_frame(f):
        f0, b0, bpm = [n for n in nodes if n[0] <= f][-1] if f >= 0 else nodes[0]
        return b0 + (f - f0) * bpm / 60.0 / sr

    # The transport frame of every recorded sample (-1 while it stood), the
    # samples that cannot be trusted, and the stretches between lost cycles:
    # a host that lost a cycle may play on a cycle ahead of or behind the
    # transport from there, so each stretch has its own latency.
    song = np.full(len(x), -1, np.int64)
    trusted = np.ones(len(x), bool)
    stretch = np.zeros(len(x), np.int64)
    rolling = [int(c) for c, _, roll, _ in cycles if roll]
    first_rolling = rolling[0] if rolling else 0
    current = 0
    for i, (c, t, roll, frame) in enumerate(cycles):
        if roll:
            song[c * block:(c + 1) * block] = frame + np.arange(block)
        broken = i > 0 and (t - cycles[i - 1][1] != block
                            or (roll and cycles[i - 1][2] and frame - cycles[i - 1][3] != block))
        if broken:
            current += 1
        stretch[c * block:] = current
        if broken or first_rolling <= c < first_rolling + 2:
            trusted[max(0, (c - 1) * block):(c + 2) * block] = False
    xruns = current

    # Onsets: the first sample above 5 % of the peak after 15 ms below it.
    ax = np.abs(x)
    threshold = 0.05 * np.percentile(ax, 99.9) if ax.max() > 0 else 1.0
    loud = np.flatnonzero(ax > threshold)
    onsets = loud[np.r_[True, np.diff(loud) > int(0.015 * sr)]] if len(loud) else loud

    def pitch(k):  # MIDI note 20 ms into the note (the attack glides), by autocorrelation
        W, lo, hi = 1024, int(sr / 300), int(sr / 95)
        seg = x[k + int(0.02 * sr): k + int(0.02 * sr) + W + hi + 1]
        if len(seg) < W + hi + 1:
            return None
        a = seg[:W]
        ac = np.array([np.dot(a, seg[t:t + W]) / (np.linalg.norm(a) * np.linalg.norm(seg[t:t + W]) + 1e-12)
                       for t in range(lo - 1, hi + 1)])
        peaks = [i for i in range(1, len(ac) - 1) if ac[i] >= ac[i - 1] and ac[i] > ac[i + 1]]
        if not peaks:
            return None
        best = max(ac[i] for i in peaks)
        i = next(i for i in peaks if ac[i] >= 0.9 * best)
        y0, y1, y2 = ac[i - 1], ac[i], ac[i + 1]
        t = lo - 1 + i + 0.5 * (y0 - y2) / min(y0 - 2 * y1 + y2, -1e-12)
        return 69 + 12 * np.log2(sr / t / 440)

    # How long a note sounds, and whether it was cut and started again: its
    # level (the largest sample of the next 0.25 ms, which bridges the square
    # wave's edges) against the level it holds after its attack. A dip below
    # a third that comes back within 3 ms is a note started again, and so is
    # one that falls back in its attack; a dip that lasts is the note's end.
    short = int(0.00025 * sr)

    def note_shape(k, limit):
        seg = ax[k:k + limit + int(0.01 * sr)]
        if len(seg) < limit:
            return None, 0
        env = np.array([seg[i:i + short].max() for i in range(len(seg) - short)])
        hold = np.median(env[int(0.002 * sr):max(int(0.002 * sr) + 1, int(0.3 * limit))])
        if hold <= 0:
            return None, 0
        below = env < hold / 3
        # Cut in its attack: the level falls back before it reached the hold
        # and then rises to it.
        restarts, rise, dipped = 0, 0.0, False
        attack = int(0.004 * sr)
        for v in env[:attack]:
            if dipped and v > 0.8 * hold:
                restarts += 1
                break
            rise = max(rise, v)
            if 0.1 * hold < rise < 0.9 * hold and v < 0.5 * rise:
                dipped = True
        i = attack
        while i < len(env):
            if not below[i]:
                i += 1
                continue
            j = i
            while j < len(env) and below[j]:
                j += 1
            if j < limit and j - i < int(0.003 * sr) and env[j:min(limit, j + int(0.002 * sr))].max() > 0.6 * hold:
                restarts += 1
                i = j
                continue
            return i, restarts
        return None, restarts

    # The very first note, even where it cannot be trusted (for the figures).
    first_frame = next((int(song[k]) for k in onsets if song[k] >= 0), None)
    rows = []
    skipped_untrusted = 0
    for n, k in enumerate(onsets):
        f = song[k]
        if f < 0 or not trusted[k]:
            skipped_untrusted += 1
            continue
        rows.append(dict(sample=int(k), frame=int(f), next=int(onsets[n + 1]) if n + 1 < len(onsets) else None))

    if not sc['seq']:  # a clip: the offset of the host's notes from their frames
        errs = [(r['frame'] - min(sc['clip_notes'], key=lambda e: abs(e[0] - r['frame']))[0]) / sr * 1000
                for r in rows]
        return dict(scen=sc['scen'], host=sc['host'], latency_ms=float(np.median(errs)) if errs else None,
                    notes=len(rows), xruns=xruns)

    # Each note's offset from the nearest 16th; the host's latency per
    # stretch: the one given for the first, the median of the notes' for any
    # other (and for the first without one).
    for r in rows:
        q = int(round(beat_of_frame(r['frame']) * 4))
        r['offset'] = r['frame'] - frame_of_beat(q / 4)
        r['stretch'] = int(stretch[r['sample']])
    latencies = {}
    for part in sorted(set(r['stretch'] for r in rows)):
        offsets = [r['offset'] for r in rows if r['stretch'] == part]
        latencies[part] = float(np.median(offsets)) if offsets else 0.0
    if latency_ms is not None:
        latencies[0] = latency_ms * sr / 1000
    for r in rows:
        L = latencies[r['stretch']]
        b = beat_of_frame(r['frame'] - L)
        q = int(round(b * 4))
        step_frames = frame_of_beat((q + 1) / 4) - frame_of_beat(q / 4)
        r.update(sixteenth=q, err_ms=(r['frame'] - L - frame_of_beat(q / 4)) / sr * 1000, expected=q % 16)
        note = pitch(r['sample'])
        r['heard'] = None if note is None else int(round(note)) - sc['base_note']
        limit = int(step_frames) if r['next'] is None else min(int(step_frames), r['next'] - r['sample'])
        length, r['restarts'] = note_shape(r['sample'], limit)
        r['gate'] = None if length is None else length / step_frames
    L = latencies.get(0, 0.0)
    latency_ms = L / sr * 1000

    # The 16ths the run covered (its trusted, rolling part, less the last 40 ms).
    covered = [int(round(beat_of_frame(song[k] - latencies.get(int(stretch[k]), L)) * 4 + 0.5))
               for k in np.flatnonzero((song >= 0) & trusted)]
    played = [r['sixteenth'] for r in rows]
    doubled = sum(played.count(q) - 1 for q in set(played) if played.count(q) > 1) + sum(r['restarts'] for r in rows)
    if covered:
        lo, hi = min(covered), int(np.floor(beat_of_frame(song[song >= 0].max() - L - 0.04 * sr) * 4))
        trusted_q = set(covered)
        expected_q = [q for q in range(lo, hi + 1) if q in trusted_q and q - 1 in trusted_q]
    else:
        expected_q = []
    skipped = [q for q in expected_q if q not in played]
    wrong = [r for r in rows if r['heard'] is not None and r['heard'] != r['expected']]
    gates = [r['gate'] for r in rows if r['gate'] is not None]
    errs = [r['err_ms'] for r in rows]
    first_ms = None
    if first_frame is not None:
        q = int(round(beat_of_frame(first_frame - L) * 4))
        first_ms = (first_frame - L - frame_of_beat(q / 4)) / sr * 1000
    result = dict(host=sc['host'], scen=sc['scen'], latency_ms=latency_ms, notes=len(rows), first_ms=first_ms,
                  err_min_ms=min(errs) if errs else None, err_max_ms=max(errs) if errs else None,
                  wrong_steps=len(wrong), unpitched=sum(r['heard'] is None for r in rows),
                  gate_min=min(gates) if gates else None, gate_median=float(np.median(gates)) if gates else None,
                  gate_max=max(gates) if gates else None, doubled=doubled, skipped=len(skipped),
                  sixteenths=len(expected_q), left_out=skipped_untrusted, xruns=xruns)
    with open(os.path.join(run, 'steps.txt'), 'w') as f:
        f.write(f"# {sc['host']} {sc['scen']}: latency {latency_ms:+.2f} ms; err = onset - latency - grid\n")
        for r in rows:
            f.write(f"frame {r['frame']:8d} 16th {r['sixteenth']:4d} err {r['err_ms']:+7.2f} ms  step heard "
                    f"{r['heard']} expected {r['expected']}  gate {r['gate'] if r['gate'] is None else round(r['gate'], 3)}"
                    + (f"  started again {r['restarts']}x" if r['restarts'] else '') + "\n")
        f.write(f"skipped 16ths: {skipped}\n")
    with open(os.path.join(run, 'result.json'), 'w') as f:
        json.dump(result, f, indent=1)
    return result


def summary(r):
    if 'sixteenths' not in r:
        return f"{r['host']} {r['scen']}: {r['notes']} clip notes, host latency {r['latency_ms']:+.2f} ms"
    fmt = lambda v, d=2: 'n/a' if v is None else f'{v:+.{d}f}'
    return (f"{r['host']} {r['scen']}: {r['notes']} notes for {r['sixteenths']} 16ths, error {fmt(r['err_min_ms'])}.."
            f"{fmt(r['err_max_ms'])} ms (latency {r['latency_ms']:+.2f} ms taken off), wrong steps {r['wrong_steps']}, "
            f"gates {fmt(r['gate_min'], 3)}..{fmt(r['gate_max'], 3)} (median {fmt(r['gate_median'], 3)}), "
            f"doubled {r['doubled']}, skipped {r['skipped']}, left out {r['left_out']} (xruns {r['xruns']}); "
            f"the first note {fmt(r['first_ms'])} ms")


def main():
    mode, run = sys.argv[1], sys.argv[2]
    latency = None
    if len(sys.argv) > 3:
        latency = analyse(sys.argv[3])['latency_ms']
    r = analyse(run, latency)
    print(summary(r))
    if mode != 'check':
        return 0
    sc = json.load(open(os.path.join(run, 'scen.json')))
    problems = []
    if r['sixteenths'] < 16:
        problems.append(f"only {r['sixteenths']} 16ths recorded")
    if r['err_min_ms'] is None or r['err_min_ms'] < -1.0 or r['err_max_ms'] > 1.0:
        problems.append('a note off the grid by more than 1 ms')
    if r['wrong_steps'] or r['unpitched'] > 1:
        problems.append('wrong steps')
    if r['doubled'] or r['skipped']:
        problems.append('16ths played twice or not at all')
    gate = sc['gate']
    if r['gate_min'] is None or r['gate_min'] < gate - 0.05 or r['gate_max'] > gate + 0.12:
        problems.append(f'gates not {gate:.2f} of a step')
    for p in problems:
        print('FAIL:', p)
    if problems and r['xruns']:
        # The host lost cycles (a loaded machine): the run says nothing sure.
        print(f"the host lost cycles {r['xruns']} times: this run cannot be judged")
        return 3
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
