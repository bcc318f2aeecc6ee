#!/usr/bin/env python3
"""Writes a Qtractor session for a scenario of ../jack/hostkit.py: one MIDI
track hosting the plug-in's LV2 with its state (as Qtractor keeps an LV2's
state: base64 of Qt's qCompress of the state's Turtle), a MIDI clip in the
clip scenario, and the song's tempo map.
usage: qtractor_session.py SCENARIO OUTDIR   -> OUTDIR/song.qtr, OUTDIR/scen.json;
prints "START_FRAME SECONDS"."""
import base64
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'jack'))
import hostkit as kit  # noqa: E402


def qt_compressed_base64(raw):
    packed = base64.b64encode(struct.pack('>I', len(raw)) + zlib.compress(raw)).decode()
    return '\n'.join(packed[i:i + 72] for i in range(0, len(packed), 72))


def plugin_xml(seq):
    turtle = ('<urn:qtractor:state>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\tlv2:port [\n'
              '\t\tlv2:symbol "enabled" ;\n\t\tpset:value 1.0\n\t] , [\n\t\tlv2:symbol "freeWheeling" ;\n'
              '\t\tpset:value 0.0\n\t] ;\n\tstate:state [\n\t\t<%s:StateString> "%s"\n\t] .\n\n'
              ) % (kit.URI, kit.URI, kit.framework_base64(kit.state_chunk(seq)))
    config = (f'<config key="urn:qtractor:state#key" type="urn:qtractor:state#type">'
              f'{qt_compressed_base64(turtle.encode())}</config>')
    return (f'<plugins><plugin type="LV2"><filename>{kit.URI}</filename><index>0</index><label>VornSynth</label>'
            f'<preset></preset><activated>1</activated><configs>{config}</configs></plugin>'
            f'<audio-output-bus>0</audio-output-bus></plugins>')


def main():
    name, out = sys.argv[1], sys.argv[2]
    sc = kit.SCENARIOS[name]
    nodes = kit.tempo_nodes(sc)
    os.makedirs(out, exist_ok=True)
    clip = ''
    if not sc['seq']:
        first = kit.CLIP_NOTES[0][0]
        kit.write_midi_file(os.path.join(out, 'notes.mid'),
                            [((b - first) * kit.TPQ, kit.TPQ // 2, n) for b, n in kit.CLIP_NOTES])
        start = round(kit.frame_of_beat(nodes, first))
        length = round(kit.frame_of_beat(nodes, first + len(kit.CLIP_NOTES))) - start
        clip = (f'<clips><clip name="notes"><properties><name>notes</name><start>{start}</start><offset>0</offset>'
                f'<length>{length}</length><gain>1</gain><panning>0</panning></properties><midi-clip>'
                f'<filename>notes.mid</filename><track-channel>0</track-channel><revision>1</revision>'
                f'</midi-clip></clip></clips>')
    tempo_map = ''
    if sc['change']:
        bar0, bpm = sc['change']
        tempo_map = (f'<tempo-map><tempo-node bar="{bar0}" frame="{round(nodes[1][0])}"><tempo>{bpm}</tempo>'
                     f'<beat-type>2</beat-type><beats-per-bar>4</beats-per-bar><beat-divisor>2</beat-divisor>'
                     f'</tempo-node></tempo-map>')
    session = f'''<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="{name}">
<properties><directory>{out}</directory><description></description><sample-rate>{kit.SR}</sample-rate><tempo>{sc['tempo']}</tempo><ticks-per-beat>{kit.TPQ}</ticks-per-beat><beats-per-bar>4</beats-per-bar><beat-divisor>2</beat-divisor></properties>
<state><loop-start>0</loop-start><loop-end>0</loop-end><punch-in>0</punch-in><punch-out>0</punch-out></state>
{tempo_map}
<tracks><view><pixels-per-beat>32</pixels-per-beat><horizontal-zoom>100</horizontal-zoom><vertical-zoom>100</vertical-zoom><snap-per-beat>4</snap-per-beat><edit-head>0</edit-head><edit-tail>0</edit-tail></view>
<track name="Synth" type="midi"><properties><input-bus>Master</input-bus><output-bus>Master</output-bus><midi-omni>1</midi-omni><midi-channel>0</midi-channel></properties>
<state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor><gain>1</gain><panning>0</panning></state><view><height>96</height></view>
{clip}
{plugin_xml(sc['seq'])}
</track>
</tracks>
</session>
'''
    kit.write_song(out, 'song.qtr', session, 'Qtractor', name, nodes)


if __name__ == '__main__':
    main()
