ardour {
	["type"]    = "dsp",
	name        = "Vorn Test Sequence",
	category    = "Utility",
	license     = "MIT",
	author      = "VornSynth tests",
	description = [[Notes for the render tests: 120 BPM, a four-note chord each bar (held 3.5 beats) under a 16th-note bass line.]]
}

function dsp_ioconfig () return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } } end

local ev = {}

function dsp_init (rate)
	local bars = 2 -- 4 s; render.lua exports the same span
	local beat, sixteenth = 0.5, 0.125
	local chords = { {57,60,64,69}, {53,57,60,65}, {55,60,64,67}, {55,59,62,67} }
	local roots = { 45, 41, 36, 43 }
	local function add (t, status, d1, d2) ev[#ev + 1] = { math.floor (t * rate + 0.5), status, d1, d2 } end
	for b = 0, bars - 1 do
		local t0 = b * 2.0
		for _, n in ipairs (chords[b % 4 + 1]) do add (t0, 0x90, n, 90); add (t0 + 3.5 * beat, 0x80, n, 0) end
		for s = 0, 15 do
			local note = roots[b % 4 + 1] + ((s % 4 == 3) and 12 or 0)
			local t = t0 + s * sixteenth
			add (t, 0x90, note, (s % 4 == 0) and 118 or 84)
			add (t + sixteenth * 0.5, 0x80, note, 0)
		end
	end
	-- note-offs before note-ons at the same sample, so a repeated note retriggers
	table.sort (ev, function (a, b) if a[1] ~= b[1] then return a[1] < b[1] end return a[2] < b[2] end)
end

function dsp_run (_, _, n_samples)
	assert (type (midiout) == "table")
	if not Session:transport_rolling () then return end
	local pos = Session:transport_sample ()
	local cnt = 1
	for _, e in ipairs (ev) do
		if e[1] >= pos and e[1] < pos + n_samples then
			midiout[cnt] = { ["time"] = e[1] - pos + 1, ["data"] = { e[2], e[3], e[4] } }
			cnt = cnt + 1
		end
	end
end
