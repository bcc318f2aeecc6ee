-- One render through Ardour's headless Lua session host (ardour7-lua): the Dummy
-- backend, a MIDI track whose first processor is "Vorn Test Sequence"
-- (sequence.lua) feeding the instrument, and a WAV export of the first 4 s.
-- Environment: PLUGIN_TYPE (LV2 or VST3), PLUGIN_NAME (LV2 URI or VST3 name),
-- SESSION_DIR and OUT_DIR (fresh folders), PROBE_IDS (LV2 parameter ids whose
-- descriptors to print, as Ardour reads them for its generic controls).
local name = assert (os.getenv ("PLUGIN_NAME"), "PLUGIN_NAME")
local ptypes = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }
local ptype = assert (ptypes[os.getenv ("PLUGIN_TYPE") or ""], "PLUGIN_TYPE is LV2 or VST3")
local sessdir = assert (os.getenv ("SESSION_DIR"), "SESSION_DIR")
local outdir = assert (os.getenv ("OUT_DIR"), "OUT_DIR")
local seconds = 4
local sr = 48000

ARDOUR.config ():set_hide_dummy_backend (false)
assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
assert (create_session (sessdir, "render", sr), "create_session failed")

local found = false
for p in ARDOUR.LuaAPI.list_plugins ():iter () do
	if p.type == ptype and (p.name == name or p.unique_id == name) then found = true end
end
assert (found, "plug-in not in Ardour's list: " .. name)

local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                                   true, ARDOUR.LuaAPI.new_plugin_info (name, ptype), nil, nil, 1, "Synth",
                                   ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local track = assert (tl:front (), "no track")
local synth = track:nth_plugin (0)
assert (not synth:isnil (), "no instrument on the track")
print ("instrument:", synth:display_name ())

local seq = ARDOUR.LuaAPI.new_luaproc (Session, "Vorn Test Sequence")
assert (not seq:isnil (), "sequence script not found")
track:add_processor_by_index (seq, 0, nil, true)

-- LV2 parameters (patch:writable) become "property-<URI>" controls.
local probe = {}
for id in string.gmatch (os.getenv ("PROBE_IDS") or "", "[^%s,]+") do probe["property-" .. name .. ":" .. id] = id end
local automatable = synth:to_automatable ()
for p in automatable:all_automatable_params ():iter () do
	local c = automatable:automation_control (p, false)
	if not c:isnil () and probe[c:name ()] then
		local d = c:desc ()
		print (string.format ("descriptor id=%s lower=%.9g upper=%.9g normal=%.9g logarithmic=%s unit_format=[%s]",
		                      probe[c:name ()], d.lower, d.upper, d.normal, tostring (d.logarithmic), d.print_fmt))
	end
end
-- Ardour sometimes aborts while closing a session after a finished export:
-- what it printed must not stay in a buffer that the abort throws away.
if io and io.stdout then io.stdout:flush () end

Session:save_state ("", false, false, false, false, false)

local ex = Session:simple_export ()
ex:set_name ("render")
ex:set_folder (outdir)
ex:set_range (0, seconds * sr)
-- float-wav.preset (copied into Ardour's user folder): 32-bit float, no dither, no normalising
assert (ex:set_preset ("6baabe2d-2f9d-44e0-8b59-22be4e2b3bbb"), "no float WAV export preset")
assert (ex:check_outputs (), "no outputs to export")
print ("run_export:", ex:run_export ())
if io and io.stdout then io.stdout:flush () end
close_session ()
