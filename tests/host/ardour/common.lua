-- What the Ardour host tests share: the plug-in from the environment, a
-- session on the Dummy backend, a MIDI track with the instrument, parameter
-- edits as a user makes them, factory presets, and exports.
-- Environment: PLUGIN_TYPE (LV2 or VST3), PLUGIN_NAME (LV2 URI or VST3 name).
vorn = {}
vorn.name = assert (os.getenv ("PLUGIN_NAME"), "PLUGIN_NAME")
vorn.format = os.getenv ("PLUGIN_TYPE") or ""
vorn.ptype = assert (({ LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 })[vorn.format],
                     "PLUGIN_TYPE is LV2 or VST3")
vorn.rate = 48000

function vorn.start_engine ()
	ARDOUR.config ():set_hide_dummy_backend (false)
	assert (AudioEngine:set_backend ("None (Dummy)", "", ""))
end

-- Ardour sometimes aborts while closing a session after a finished export:
-- what was printed must not stay in a buffer that the abort throws away.
function vorn.flush ()
	if io and io.stdout then io.stdout:flush () end
end

-- A MIDI track "Synth" with the instrument; `with_notes` puts the test
-- sequence (sequence.lua) in front of it. Returns the instrument's insert.
function vorn.new_synth_track (with_notes)
	local found = false
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.type == vorn.ptype and (p.name == vorn.name or p.unique_id == vorn.name) then found = true end
	end
	assert (found, "plug-in not in Ardour's list: " .. vorn.name)
	local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                                   true, ARDOUR.LuaAPI.new_plugin_info (vorn.name, vorn.ptype), nil, nil, 1, "Synth",
	                                   ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	local track = assert (tl:front (), "no track")
	local synth = track:nth_plugin (0)
	assert (not synth:isnil (), "no instrument on the track")
	print ("instrument:", synth:display_name ())
	if with_notes then
		local seq = ARDOUR.LuaAPI.new_luaproc (Session, "Vorn Test Sequence")
		assert (not seq:isnil (), "sequence script not found")
		track:add_processor_by_index (seq, 0, nil, true)
	end
	return synth:to_insert ()
end

-- The instrument of the track "Synth" of a loaded session.
function vorn.synth_insert ()
	local track = Session:route_by_name ("Synth")
	assert (not track:isnil (), "no Synth track")
	for i = 0, 8 do
		local proc = track:nth_plugin (i)
		if proc:isnil () then break end
		if proc:display_name () ~= "Vorn Test Sequence" then return proc:to_insert () end
	end
	error ("no instrument on the Synth track")
end

-- Sets one of the plug-in's parameters as a user would in Ardour's generic
-- controls: an LV2 parameter is a "property-<URI>:<id>" control in its own
-- units, a VST3 parameter a plug-in control by its name, normalised.
function vorn.set_control (insert, id, label, value)
	local plug = insert:plugin (0)
	local k = 0
	for j = 0, plug:parameter_count () - 1 do
		if plug:parameter_is_control (j) and plug:parameter_is_input (j) then
			if plug:parameter_label (j) == label then
				return ARDOUR.LuaAPI.set_plugin_insert_param (insert, k, value)
			end
			k = k + 1
		end
	end
	-- An LV2 property's control: Ardour makes it when first asked for it, and
	-- may not list the property yet right after the plug-in was added.
	local automatable = insert:to_automatable ()
	for _ = 1, 5 do
		for p in automatable:all_automatable_params ():iter () do
			if p:type () == ARDOUR.AutomationType.PluginAutomation + 1 then -- a property (Lua knows no name for it)
				local c = automatable:automation_control (p, true)
				if not c:isnil () and c:name () == "property-" .. vorn.name .. ":" .. id then
					c:set_value (value, PBD.GroupControlDisposition.NoGroup)
					return true
				end
			end
		end
		ARDOUR.LuaAPI.usleep (300000)
	end
	return false
end

-- A factory preset from Ardour's list: a VST3 program, an LV2 preset.
function vorn.load_preset (insert, label)
	local plug = insert:plugin (0)
	local record = plug:preset_by_label (label)
	assert (record and record.valid, "no preset " .. label)
	assert (plug:load_preset (record), "preset not loaded: " .. label)
	ARDOUR.LuaAPI.usleep (200000)
end

-- Exports the first `seconds` of the session as 32-bit float WAV
-- (float-wav.preset, copied into Ardour's user folder) into `folder`.
function vorn.export (folder, name, seconds)
	local ex = Session:simple_export ()
	ex:set_name (name)
	ex:set_folder (folder)
	ex:set_range (0, seconds * vorn.rate)
	assert (ex:set_preset ("6baabe2d-2f9d-44e0-8b59-22be4e2b3bbb"), "no float WAV export preset")
	assert (ex:check_outputs (), "no outputs to export")
	print ("run_export " .. name .. ":", ex:run_export ())
	Session:goto_start (false)
	vorn.flush ()
end
