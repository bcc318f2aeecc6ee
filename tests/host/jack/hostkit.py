"""What the JACK host runs (Qtractor, MusE) share: the scenarios, the plug-in
state they load, the song's tempo map, and a MIDI file for a clip.

A scenario is a song (a tempo, perhaps a second from a bar on, 4/4) played
from a bar for some seconds, with the plug-in's sequencer on (or a MIDI clip
instead, which measures the host's own latency). The sequencer plays pattern
A1 at 1/16 whose step k plays MIDI note BASE_NOTE + k, so the pitch heard
tells which step played."""
import json
import os
import struct

SR = 48000
TPQ = 384                 # ticks per quarter note in the hosts' files
BASE_NOTE = 45            # step k (0..15) plays 45 + k (A2..C4)
GATE = 0.8
URI = 'http://plumora.audio/plugins/vornsynth'

# name: tempo, (0-based bar, new tempo) or None, start bar (1-based), seconds played, sequencer on
SCENARIOS = {
    'const':    dict(tempo=120.0, change=None,       start_bar=1, secs=8.0,  seq=True),
    'const140': dict(tempo=140.0, change=None,       start_bar=1, secs=8.0,  seq=True),
    'tempo':    dict(tempo=120.0, change=(2, 140.0), start_bar=1, secs=10.0, seq=True),
    'start5':   dict(tempo=120.0, change=None,       start_bar=5, secs=6.0,  seq=True),
    # from bar 5, after a tempo change the host never played through
    'tempo5':   dict(tempo=120.0, change=(2, 140.0), start_bar=5, secs=6.0,  seq=True),
    'clip':     dict(tempo=120.0, change=None,       start_bar=1, secs=7.0,  seq=False),
}
# (beat, note) of the clip: beats 4..11, bars 2 and 3
CLIP_NOTES = [(4 + i, BASE_NOTE + [0, 3, 7, 12][i % 4]) for i in range(8)]


def tempo_nodes(sc, tempo_of=lambda bpm: bpm):
    """[(frame, beat, bpm)] of the song's tempo map (4/4); tempo_of gives the
    tempo a host really keeps for a nominal one."""
    first = tempo_of(sc['tempo'])
    nodes = [(0.0, 0.0, first)]
    if sc['change']:
        bar0, bpm = sc['change']
        nodes.append((bar0 * 4 * 60.0 / first * SR, bar0 * 4.0, tempo_of(bpm)))
    return nodes


def frame_of_beat(nodes, beat):
    f0, b0, bpm = [n for n in nodes if n[1] <= beat + 1e-9][-1]
    return f0 + (beat - b0) * 60.0 / bpm * SR


def beat_of_frame(nodes, frame):
    f0, b0, bpm = [n for n in nodes if n[0] <= frame][-1] if frame >= 0 else nodes[0]
    return b0 + (frame - f0) * bpm / 60.0 / SR


def state_xml(seq):
    """The plug-in's state: one plain square wave (its level is flat, so a
    note's length and a note cut and started again show sample by sample),
    the shortest attack and release, no effects, pattern A1 at 1/16 with each
    step its own pitch."""
    p = dict(o1_wave=2, o1_level=0.9, ae_a=0.001, ae_d=0.2, ae_s=0.8, ae_r=0.001, f_cutoff=4000, f_res=0, f_env=0,
             f_key=0, glide=0, master=1.0, seq_on=1 if seq else 0, seq_len=16, seq_rate=1, seq_gate=GATE,
             seq_swing=0, seq_root=0, seq_scale=0, seq_chrom=0, seq_keys=0, sub_level=0, drift=0, uni_voices=1,
             chorus_on=0, dly_on=0, rev_on=0, ph_on=0, dist_on=0, comp_on=0, eq_on=0, pump_on=0, bass_mono=0,
             **{f'o{i}_level': 0 for i in range(2, 9)}, **{f'x{i}_amt': 0 for i in range(1, 17)})
    for k in range(16):  # the written note is 24 + 12 x octave + note
        w = BASE_NOTE + k - 24
        octave = min(2, w // 12)
        p.update({f's{k+1}_oct': octave, f's{k+1}_note': w - 12 * octave, f's{k+1}_gate': 0, f's{k+1}_acc': 0,
                  f's{k+1}_slide': 0, f's{k+1}_mod': 0})
    params = ''.join(f'<PARAM id="{k}" value="{float(v)}"/>' for k, v in sorted(p.items()))
    col = lambda f: ' '.join(str(int(p[f's{k+1}_{f}'])) for k in range(16))
    patterns = (f'<PATTERNS edit="0" viewBank="0" chainOn="0" chain=""><PATTERN index="0" len="16" '
                f'note="{col("note")}" oct="{col("oct")}" gate="{col("gate")}" acc="{col("acc")}" '
                f'slide="{col("slide")}" mod="{col("mod")}"/></PATTERNS>')
    return (f'<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="3" program="3" presetName="hostkit" '
            f'presetCategory="" presetModified="1" viewScale="0.85" freeTempo="120.0">{params}{patterns}</STATE>')


def state_chunk(seq):
    """The state as the plug-in's framework frames it: magic, length, text."""
    text = state_xml(seq).encode() + b'\0'
    return b'VC2!' + struct.pack('<I', len(text)) + text


def framework_base64(data):
    """The framework's own base64 ("size.chars"), as its LV2 state holds it."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    chars = (len(data) * 8 + 5) // 6
    bits = int.from_bytes(data, 'little')
    return f'{len(data)}.' + ''.join(alphabet[(bits >> (6 * i)) & 63] for i in range(chars))


def _vlq(n):
    out = [n & 0x7f]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7f))
        n >>= 7
    return bytes(out)


def write_midi_file(path, notes, tpq=TPQ):
    """A format-0 Standard MIDI File of (tick, length, pitch) notes."""
    events = sorted([(t, 1, bytes([0x90, p, 100])) for t, d, p in notes]
                    + [(t + d, 0, bytes([0x80, p, 0])) for t, d, p in notes], key=lambda e: (e[0], e[1]))
    track, last = b'', 0
    for t, _, message in events:
        track += _vlq(t - last) + message
        last = t
    track += b'\x00\xff\x2f\x00'
    with open(path, 'wb') as f:
        f.write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, tpq) + b'MTrk' + struct.pack('>I', len(track)) + track)


def write_song(out, file_name, text, host, name, nodes):
    """Writes a host's song file into OUT with the scenario beside it, and
    prints where the recording starts (a frame) and how long it lasts (s)."""
    sc = SCENARIOS[name]
    with open(os.path.join(out, file_name), 'w') as f:
        f.write(text)
    start = round(frame_of_beat(nodes, (sc['start_bar'] - 1) * 4))
    write_scenario(os.path.join(out, 'scen.json'), host, name, nodes, start)
    print(start, sc['secs'])


def write_scenario(path, fmt, name, nodes, start_frame):
    sc = SCENARIOS[name]
    with open(path, 'w') as f:
        json.dump(dict(host=fmt, scen=name, sr=SR, nodes=nodes, seq=sc['seq'], base_note=BASE_NOTE, gate=GATE,
                       start_frame=start_frame, secs=sc['secs'],
                       clip_notes=[] if sc['seq'] else [(frame_of_beat(nodes, b), n) for b, n in CLIP_NOTES]),
                  f, indent=1)
