-- A project saved and reopened in Ardour's headless Lua host, as a musician
-- does it: a track with the instrument and the test sequence, a factory
-- preset chosen, parameters edited that the preset sets too, the plug-in's
-- sequencer switched on; a render, a save; then, in a new process, the
-- project opened again and rendered once more.
-- Environment (besides common.lua's): PHASE (create or reopen), SESSION_DIR,
-- OUT_DIR, PRESET (the factory preset's label).
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local phase = assert (os.getenv ("PHASE"), "PHASE")
local sessdir = assert (os.getenv ("SESSION_DIR"), "SESSION_DIR")
local outdir = assert (os.getenv ("OUT_DIR"), "OUT_DIR")
local seconds = 4

-- id, VST3 name, the LV2 value (plain), the VST3 value (normalised)
local edits = {
	{ "f_cutoff", "Cutoff", 1500, 0.55 },
	{ "f_type", "Filter Type", 1, 0.1 },     -- LP 24
	{ "f_res", "Resonance", 0.5, 0.5 },
	{ "seq_on", "Sequencer", 1, 1 },
	{ "s1_note", "Step 1 Note", 7, 7 / 12 }, -- G
}

vorn.start_engine ()
if phase == "create" then
	assert (create_session (sessdir, "vorn", vorn.rate), "create_session failed")
	local synth = vorn.new_synth_track (true)
	vorn.load_preset (synth, assert (os.getenv ("PRESET"), "PRESET"))
	for _, e in ipairs (edits) do
		assert (vorn.set_control (synth, e[1], e[2], vorn.format == "LV2" and e[3] or e[4]), "no control " .. e[1])
	end
	ARDOUR.LuaAPI.usleep (300000)
	vorn.export (outdir, "before", seconds)
	assert (Session:save_state ("", false, false, false, false, false) == 0, "save failed")
	print ("saved")
else
	assert (load_session (sessdir, "vorn"), "load_session failed")
	vorn.synth_insert ()
	-- The plug-in looks at its values again 3 s after a restore and logs what moved.
	ARDOUR.LuaAPI.usleep (4000000)
	assert (Session:save_state ("reopened", false, false, false, false, false) == 0, "snapshot failed")
	print ("saved the reopened state")
	vorn.export (outdir, "after", seconds)
end
vorn.flush ()
close_session ()
