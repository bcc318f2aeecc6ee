-- The plug-in's sequencer through a song's tempo or meter changes in Ardour's
-- headless Lua host (ardour7-lua), played in real time on the Dummy backend
-- and bounced. A MIDI track without notes feeds the instrument, whose
-- sequencer plays a plain pluck, every step at a pitch of its own (steps 1 to
-- 13: MIDI 48 to 60, 14 to 16: 45 to 47), into "Vorn Tap" (tap.lua), which
-- records what the transport plays.
-- Environment (besides common.lua's): SESSION_DIR and OUT_DIR (fresh
-- folders), SONG ("tempo" or "meter"), REGISTRY (tests/data/registry.tsv: the
-- parameters' names, which are the VST3's labels).
-- Writes OUT_DIR/audio.f32 and blocks.tsv (what the tap heard), grid.tsv
-- (Ardour's own 16ths: index, sample, BBT), plays.tsv (each play's first
-- sample and what its steps must be) and bounce.wav (the export).
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local sessdir = assert (os.getenv ("SESSION_DIR"), "SESSION_DIR")
local outdir = assert (os.getenv ("OUT_DIR"), "OUT_DIR")
local song = assert (os.getenv ("SONG"), "SONG")
local TPB = Temporal.ticks_per_beat -- ticks per quarter note

vorn.start_engine ()
assert (create_session (sessdir, "transport", vorn.rate), "create_session failed")

-- The song's tempo map. tempo: 120 BPM, 140 from bar 3, 100 from bar 7 (both
-- changes fall within a 1024-sample cycle). meter: 120 BPM, 4/4, 3/4 from bar 3.
local function quarters (q) return Temporal.timepos_t.from_ticks (math.floor (q * TPB + 0.5)) end
do
	local tm = Temporal.TempoMap.fetch_writable ()
	if song == "tempo" then
		tm:set_tempo (Temporal.Tempo (140, 140, 4), quarters (8))
		tm:set_tempo (Temporal.Tempo (100, 100, 4), quarters (24))
	elseif song == "meter" then
		tm:set_meter (Temporal.Meter (3, 4), quarters (8))
	else
		error ("unknown SONG " .. song)
	end
	Temporal.TempoMap.update (tm)
end
local function sample_of (q) return quarters (q):samples () end

-- Ardour's 16ths, for the first 30 s.
do
	local f = io.open (outdir .. "/grid.tsv", "w")
	local tm = Temporal.TempoMap.read ()
	for k = 0, 4 * 200 do
		local s = sample_of (k / 4)
		if s > 30 * vorn.rate then break end
		local bbt = tm:bbt_at (quarters (k / 4))
		f:write (string.format ("%d\t%d\t%d|%d|%d\n", k, s, bbt.bars, bbt.beats, bbt.ticks))
	end
	f:close ()
end

local synth = vorn.new_synth_track (false)
local track = Session:route_by_name ("Synth")
local tap = ARDOUR.LuaAPI.new_luaproc (Session, "Vorn Tap")
assert (not tap:isnil (), "tap script not found")
track:add_processor_by_index (tap, 1, nil, true)
local shm = tap:to_insert ():plugin (0):to_luaproc ():shmem ()

-- The parameters' names from the registry: the VST3's controls by label.
local label = {}
do
	local path = assert (os.getenv ("REGISTRY"), "REGISTRY")
	local f = assert (io.open (path), "no registry at " .. path)
	local text = f:read ("a")
	f:close ()
	for id, name in text:gmatch ("\n%d+\t([%w_]+)\t([^\t]+)\t") do label[id] = name end
end

-- id, value, lowest, highest (a choice: 0 .. count - 1), skew of a knob's range
local edits = { { "seq_on", 1, 0, 1 }, { "seq_rate", 1, 0, 5 }, { "seq_len", 16, 1, 16 }, { "seq_swing", 0, 0, 1 },
                { "seq_gate", 0.5, 0.1, 1 }, { "seq_scale", 0, 0, 9 }, { "seq_keys", 0, 0, 2 }, { "voice_mode", 0, 0, 2 },
                -- a plain pluck: one saw, no sub, no pitch modulation, no drift, 40 ms to silence
                { "o2_level", 0, 0, 1 }, { "o1_cents", 0, -100, 100 }, { "sub_level", 0, 0, 1 }, { "drift", 0, 0, 1 },
                { "x1_amt", 0, -1, 1 }, { "x2_amt", 0, -1, 1 }, { "x3_amt", 0, -1, 1 },
                { "ae_a", 0.001, 0.001, 10, 0.35 }, { "ae_d", 0.04, 0.001, 10, 0.35 }, { "ae_s", 0, 0, 1 },
                { "ae_r", 0.01, 0.001, 10, 0.35 } }
for n = 1, 16 do
	local note, oct = (n <= 13) and (n - 1) or (n - 5), (n <= 13) and 2 or 1
	for _, e in ipairs ({ { "note", note, 12 }, { "oct", oct, 2 }, { "gate", 0, 2 }, { "acc", 0, 1 }, { "slide", 0, 1 } }) do
		edits[#edits + 1] = { "s" .. n .. "_" .. e[1], e[2], 0, e[3] or e[2] }
	end
end
for _, e in ipairs (edits) do
	local id, v, lo, hi, skew = e[1], e[2], e[3], e[4], e[5]
	local value = v
	if vorn.format == "VST3" then
		value = hi > lo and (v - lo) / (hi - lo) or 0
		if skew then value = value ^ skew end
	end
	assert (vorn.set_control (synth, id, label[id], value), "no control " .. id)
end
ARDOUR.LuaAPI.usleep (500000)
print ("parameters set:", #edits)

-- ---------------------------------------------------------------- the transport
local TRS = ARDOUR.TransportRequestSource.TRS_UI
local function wait (sec) ARDOUR.LuaAPI.usleep (math.floor (sec * 1e6)) end
local hdr = shm:to_int (0):array ()
local plays = io.open (outdir .. "/plays.tsv", "w")

-- Plays `secs` from quarter `q`; `steps`: "right" (the steps the song's
-- beats say) or "grid" (on the grid, the steps running on in turn).
local function play (q, secs, steps)
	local s = sample_of (q)
	Session:request_locate (s, false, ARDOUR.LocateTransportDisposition.MustStop, TRS)
	wait (0.5)
	plays:write (string.format ("%d\t%s\n", s, steps)); plays:flush ()
	Session:request_roll (TRS)
	wait (secs)
	Session:request_stop (false, false, TRS)
	for _ = 1, 50 do if not Session:transport_rolling () then break end wait (0.05) end
	wait (0.5)
	print ("played from", s, secs, steps)
end

hdr[3] = 1
local bounce
if song == "tempo" then
	play (0, 12, "right")
	play (29.5, 3, "right") -- a start after both changes: bar 8, beat 2.5
	bounce = 12
else
	-- A start after the change before it was ever played through: such a host
	-- never says how many beats the bars before held.
	play (15.5, 3, "grid") -- bar 5, beat 2.5
	play (0, 11, "right")
	bounce = 11
end
hdr[3] = 0
plays:close ()

-- ---------------------------------------------------------------- what the tap heard
local MAXB = 12000
local nb, ns = hdr[1], hdr[2]
print ("captured blocks", nb, "samples", ns)
local bf = io.open (outdir .. "/blocks.tsv", "w")
for b = 0, nb - 1 do
	local m = shm:to_int (4 + b * 4):array ()
	bf:write (string.format ("%d\t%d\t%d\t%d\n", m[1], m[2], m[3], m[4]))
end
bf:close ()
local af = io.open (outdir .. "/audio.f32", "wb")
local i = 0
while i < ns do
	local n = math.min (4096, ns - i)
	local t = shm:to_float (4 + MAXB * 4 + i):get_table (n)
	af:write (string.pack ("<" .. string.rep ("f", n), table.unpack (t, 1, n)))
	i = i + n
end
af:close ()
vorn.flush ()

vorn.export (outdir, "bounce", bounce)
print ("DONE")
vorn.flush ()
close_session ()
