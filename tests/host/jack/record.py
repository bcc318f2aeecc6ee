#!/usr/bin/env python3
"""Rolls the JACK transport from START_FRAME for SECONDS and records two ports.
Writes OUT/out.wav (16-bit stereo) and OUT/transport.csv (per JACK cycle: its
index, the cycle's first frame time, whether the transport rolled, the
transport frame).
usage: record.py OUT START_FRAME SECONDS SOURCE_LEFT SOURCE_RIGHT"""
import sys
import threading
import time
import wave

import jack
import numpy as np

out, start, secs, left, right = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
BEFORE = 1.0  # seconds recorded before the transport starts
client = jack.Client('vornrec', no_start_server=True)
rate, block = client.samplerate, client.blocksize
cycles = int((secs + BEFORE + 0.5) * rate) // block + 1
audio = np.zeros((cycles * block, 2), np.float32)
clock = np.zeros((cycles, 3), np.int64)
done = threading.Event()
count = [0]
in_left, in_right = client.inports.register('in_l'), client.inports.register('in_r')


@client.set_process_callback
def process(frames):
    i = count[0]
    if i >= cycles:
        done.set()
        return
    audio[i * block:(i + 1) * block, 0] = in_left.get_array()
    audio[i * block:(i + 1) * block, 1] = in_right.get_array()
    state, position = client.transport_query()
    clock[i] = (client.last_frame_time, 1 if state == jack.ROLLING else 0, position['frame'])
    count[0] = i + 1


with client:
    in_left.connect(left)
    in_right.connect(right)
    client.transport_stop()
    client.transport_locate(start)
    time.sleep(BEFORE)
    client.transport_start()
    complete = done.wait(secs + BEFORE + 10)
    client.transport_stop()
n = count[0]
samples = np.clip(audio[:n * block] * 32767, -32768, 32767).astype('<i2')
with wave.open(out + '/out.wav', 'wb') as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(samples.tobytes())
np.savetxt(out + '/transport.csv', np.c_[np.arange(n), clock[:n]], fmt='%d', delimiter=',',
           header=f'blocksize={block} samplerate={rate}\ncycle,jack_frame_time,rolling,transport_frame')
print(f'recorded {n} cycles of {block}, {int(clock[:n, 1].sum())} rolling, peak '
      f'{float(np.abs(audio[:n * block]).max()):.4f}, complete {complete}')
sys.exit(0 if complete else 3)
