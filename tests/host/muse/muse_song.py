#!/usr/bin/env python3
"""Writes a MusE song for a scenario of ../jack/hostkit.py: a synth track
hosting the plug-in's LV2 with its state, a MIDI track playing it (a clip in
the clip scenario), the song's tempo map, and the master output.
usage: muse_song.py SCENARIO OUTDIR   -> OUTDIR/song.med, OUTDIR/scen.json;
prints "START_FRAME SECONDS"."""
import base64
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'jack'))
import hostkit as kit  # noqa: E402


def muse_tempo(bpm):
    """MusE keeps a tempo as whole microseconds per quarter note."""
    return round(60e6 / bpm)


def tempo_of(bpm):
    return 60e6 / muse_tempo(bpm)


# MusE keeps a plug-in's LV2 state as a Qt data stream of
# QMap<QString, QPair<QString, QVariant>> (key URI -> (type URI, value)),
# compressed with qCompress and written in base64.
def q_string(s):
    data = s.encode('utf-16-be')
    return struct.pack('>I', len(data)) + data


def q_variant_bytes(b):
    return struct.pack('>IB', 12, 0) + struct.pack('>I', len(b)) + b  # QMetaType::QByteArray, not null


def custom_data(chunk):
    text = kit.framework_base64(chunk).encode() + b'\0'
    stream = struct.pack('>I', 1) + q_string(kit.URI + ':StateString') \
        + q_string('http://lv2plug.in/ns/ext/atom#String') + q_variant_bytes(text)
    packed = base64.b64encode(struct.pack('>I', len(stream)) + zlib.compress(stream)).decode()
    return '\n'.join(packed[i:i + 150] for i in range(0, len(packed), 150))


def main():
    name, out = sys.argv[1], sys.argv[2]
    sc = kit.SCENARIOS[name]
    nodes = kit.tempo_nodes(sc, tempo_of)
    os.makedirs(out, exist_ok=True)

    # The tempo map: MusE keys each tempo by the tick it ends at.
    tempi = [(0, muse_tempo(sc['tempo']))]
    if sc['change']:
        tempi.append((sc['change'][0] * 4 * kit.TPQ, muse_tempo(sc['change'][1])))
    ends = [t for t, _ in tempi[1:]] + [21474837]
    tempolist = ''.join(f'<tempo at="{end}"><tick>{tick}</tick><val>{val}</val></tempo>'
                        for (tick, val), end in zip(tempi, ends))

    events = ''
    if not sc['seq']:
        for beat, note in kit.CLIP_NOTES:
            tick = beat * kit.TPQ
            events += (f'<event tick="{tick}" len="{kit.TPQ // 2}" a="{note}" b="100" c="0"/>')
    part_len = 64 * kit.TPQ
    song = f'''<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <info></info>
    <showinfo>0</showinfo>
    <automation>0</automation>
    <cpos>0</cpos>
    <rpos>0</rpos>
    <lpos>0</lpos>
    <master>1</master>
    <loop>0</loop>
    <punchin>0</punchin>
    <punchout>0</punchout>
    <record>0</record>
    <solo>0</solo>
    <type>1</type>
    <recmode>0</recmode>
    <cycle>0</cycle>
    <click>0</click>
    <quantize>0</quantize>
    <len>{part_len}</len>
    <follow>0</follow>
    <sampleRate>{kit.SR}</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <record>0</record><mute>0</mute><solo>0</solo><off>0</off><channels>2</channels><locked>0</locked>
      <prefader>0</prefader><sendMetronome>0</sendMetronome><automation>0</automation>
      <controller id="0" cur="1" color="#ff0000" visible="0"></controller>
      <controller id="1" cur="0" color="#ff0000" visible="0"></controller>
      </AudioOutput>
    <SynthI>
      <name>Vorn</name>
      <record>0</record><mute>0</mute><solo>0</solo><off>0</off><channels>2</channels><locked>0</locked>
      <prefader>0</prefader><sendMetronome>0</sendMetronome><automation>0</automation>
      <controller id="0" cur="1" color="#ff0000" visible="0"></controller>
      <controller id="1" cur="0" color="#ff0000" visible="0"></controller>
      <synthType>LV2</synthType>
      <uri>{kit.URI}</uri>
      <label>VornSynth</label>
      <port>0</port>
      <customData>{custom_data(kit.state_chunk(sc['seq']))}</customData>
      </SynthI>
    <miditrack>
      <name>Track 1</name>
      <record>0</record><mute>0</mute><solo>0</solo><off>0</off><channels>0</channels><locked>0</locked>
      <selected>1</selected>
      <device>0</device>
      <channel>0</channel>
      <echo>0</echo>
      <transposition>0</transposition><velocity>0</velocity><delay>0</delay><len>100</len><compression>100</compression>
      <automation>1</automation>
      <clef>0</clef>
      <part>
        <name>Track 1</name>
        <poslen tick="0" len="{part_len}" />
        <selected>0</selected>
        <color>0</color>
        {events}
        </part>
      </miditrack>
    <Route channel="0" channels="2">
      <source name="Vorn"/>
      <dest name="Out 1"/>
      </Route>
    <tempolist fix="{muse_tempo(sc['tempo'])}">{tempolist}</tempolist>
    <siglist><sig at="21474836"><tick>0</tick><nom>4</nom><denom>4</denom></sig></siglist>
    </song>
  </muse>
'''
    kit.write_song(out, 'song.med', song, 'MusE', name, nodes)


if __name__ == '__main__':
    main()
