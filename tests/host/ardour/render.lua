-- One render through Ardour's headless Lua session host (ardour7-lua): the Dummy
-- backend, a MIDI track whose first processor is "Vorn Test Sequence"
-- (sequence.lua) feeding the instrument, and a WAV export of the first 4 s.
-- Environment (besides common.lua's): SESSION_DIR and OUT_DIR (fresh
-- folders), PROBE_IDS (LV2 parameter ids whose descriptors to print, as Ardour
-- reads them for its generic controls), PRESET (a factory preset to choose
-- first), SEQUENCER=1 (the plug-in's own sequencer plays its pattern on the
-- host's clock, and no notes come from the track), EXPORTS=2 (a second export
-- of the same range, "render-again", as a user exports a project twice).
dofile (debug.getinfo (1, "S").source:match ("^@(.*/)") .. "common.lua")
local sessdir = assert (os.getenv ("SESSION_DIR"), "SESSION_DIR")
local outdir = assert (os.getenv ("OUT_DIR"), "OUT_DIR")
local sequencer = os.getenv ("SEQUENCER") == "1"

vorn.start_engine ()
assert (create_session (sessdir, "render", vorn.rate), "create_session failed")
local synth = vorn.new_synth_track (not sequencer)

local preset = os.getenv ("PRESET") or ""
if preset ~= "" then vorn.load_preset (synth, preset) end
if sequencer then assert (vorn.set_control (synth, "seq_on", "Sequencer", 1), "no sequencer switch") end

-- LV2 parameters (patch:writable) become "property-<URI>" controls.
local probe = {}
for id in string.gmatch (os.getenv ("PROBE_IDS") or "", "[^%s,]+") do probe["property-" .. vorn.name .. ":" .. id] = id end
local automatable = synth:to_automatable ()
for p in automatable:all_automatable_params ():iter () do
	local c = automatable:automation_control (p, false)
	if not c:isnil () and probe[c:name ()] then
		local d = c:desc ()
		print (string.format ("descriptor id=%s lower=%.9g upper=%.9g normal=%.9g logarithmic=%s unit_format=[%s]",
		                      probe[c:name ()], d.lower, d.upper, d.normal, tostring (d.logarithmic), d.print_fmt))
	end
end
vorn.flush ()

Session:save_state ("", false, false, false, false, false)
vorn.export (outdir, "render", 4)
if os.getenv ("EXPORTS") == "2" then vorn.export (outdir, "render-again", 4) end
close_session ()
