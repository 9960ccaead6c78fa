-- Drives Debian's Ardour headless (ardour7-lua, dummy backend at 48 kHz).
--   create DIR NAME          a session with one stereo track "Input" holding
--                            a 1.2 s stereo region (silence, overwritten by
--                            the test with its input); saved and closed
--   run DIR NAME OUT PARAMS [insert=vst3|insert=lv2|none] [set] [automate=LABEL:VALUE]
--                            [again=OUT2]
--                            opens the session; insert= puts Varnelle in that
--                            format on the track before the fader, at its
--                            defaults; none runs the track with no plug-in
--                            at all (PARAMS is left empty); set moves every
--                            parameter off its default; automate= writes an
--                            automation lane for the control called LABEL,
--                            VALUE over the whole region, and plays it;
--                            exports the master
--                            over the region as a 32-bit float WAV to OUT
--                            ("-" for none), and with again= a second time
--                            to OUT2 without reopening anything; writes the
--                            plug-in's parameter values to PARAMS; saves and
--                            closes
-- Every failure ends the process with a message and a non-zero status.

local regionFrames = 57600
local exportPresetId = "6c1f7d0e-2b7a-4c39-9a51-0e8b5f1d2a77"

local function say (...)
	local parts = {}
	for _, v in ipairs ({...}) do parts[#parts + 1] = tostring (v) end
	-- stderr: stdout is buffered and lost if the host crashes
	io.stderr:write (table.concat (parts, " ") .. "\n")
end

local function fail (message)
	say ("ardour-session: " .. message)
	os.exit (1)
end

local function startSession (dir, name, create)
	AudioEngine:set_backend ("None (Dummy)", "", "")
	local ok
	if create then
		ok = create_session (dir, name, 48000)
	else
		ok = load_session (dir, name)
	end
	if not ok or Session == nil then fail ("cannot open the session " .. dir) end
	if Session:nominal_sample_rate () ~= 48000 then fail ("session rate is not 48 kHz") end
end

-- Closes the session and stops the engine before the runner exits: exiting
-- with the engine's threads still processing lets the process's exit
-- handlers free what they use (seen as crashes inside lilv at exit).
local function finish ()
	Session:save_state ("", false, false, false)
	close_session ()
	AudioEngine:stop (false)
	say ("ardour-session: done")
end

local function theTrack ()
	local route = Session:route_by_name ("Input")
	if route:isnil () then fail ("no track \"Input\"") end
	return route
end

local function thePlugin (route)
	local proc = route:nth_plugin (0)
	if proc:isnil () then fail ("no plug-in on the track") end
	return proc
end

-- Ardour connects a new track to the master from its own auto-connect
-- thread; under heavy load the script saved the session before that ran,
-- and every later export of the session was pure silence. So the script
-- connects the track itself, and a run checks the connection.
local function connectToMaster (route)
	local master = Session:master_out ()
	for i = 0, 1 do
		local port = route:output ():audio (i)
		local masterPort = master:input ():audio (i):name ()
		if not port:connected_to (masterPort) and route:output ():connect (port, masterPort, nil) ~= 0 then
			fail ("cannot connect " .. port:name () .. " to " .. masterPort)
		end
	end
end

local function checkConnectedToMaster (route)
	local master = Session:master_out ()
	for i = 0, 1 do
		local port = route:output ():audio (i)
		if not port:connected_to (master:input ():audio (i):name ()) then
			fail ("the track's output " .. port:name () .. " is not connected to the master")
		end
	end
end

local function create (dir, name)
	startSession (dir, name, true)
	local tracks = Session:new_audio_track (2, 2, nil, 1, "Input", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	if tracks:size () ~= 1 then fail ("cannot add a track") end
	local track = tracks:front ()
	connectToMaster (track)

	-- Bouncing the empty track gives a stereo region backed by two session
	-- files of the right length and format; the test writes the input there.
	local region = track:to_track ():bounce_range (0, regionFrames, ARDOUR.InterThreadInfo (), track:main_outs (), false, "input")
	if region:isnil () then fail ("cannot make the region") end
	track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false)
end

local function insertPlugin (route, format)
	local proc
	if format == "vst3" then
		proc = ARDOUR.LuaAPI.new_plugin (Session, "Varnelle", ARDOUR.PluginType.VST3, "")
	elseif format == "lv2" then
		proc = ARDOUR.LuaAPI.new_plugin (Session, "https://ombrin-plugins.example/varnelle", ARDOUR.PluginType.LV2, "")
	else
		fail ("unknown format " .. tostring (format))
	end
	if proc:isnil () then fail ("Ardour does not find Varnelle as " .. format) end
	-- index 0 of a new track's processors: before the fader
	if not route:add_processor_by_index (proc, 0, nil, true) then fail ("cannot insert the plug-in") end
end

-- Control inputs the user sees: index for LuaAPI, label and descriptor.
local function controls (proc)
	local list = {}
	local plugin = proc:to_insert ():plugin (0)
	local n = 0
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (j) then
			local label = plugin:parameter_label (j)
			if plugin:parameter_is_input (j) and label ~= "hidden" and label:sub (1, 1) ~= "#" then
				local _, _, pd = ARDOUR.LuaAPI.plugin_automation (proc, n)
				list[#list + 1] = { index = n, label = label, pd = pd }
			end
			n = n + 1
		end
	end
	return list
end

-- A value off the default for each control: switches on, choices at their
-- second entry, everything else at a fraction of the range that differs per
-- control. The fractions are multiples of 0.05, which lie on every stepped
-- range's steps (1 ms of 720, 0.1 of 100 or of 30 dB), and choices go to
-- their nearest entry, so the plug-in keeps every value as given. The framework's bypass stays off: it is the host's, not ours.
local function setOffDefault (proc)
	for k, c in ipairs (controls (proc)) do
		if c.label:lower () ~= "bypass" then
			local pd = c.pd
			local value
			if pd.toggled then
				value = pd.upper
			elseif pd.enumeration or pd.integer_step then
				value = pd.lower + 1
			else
				local fraction = 0.05 * (k % 17 + 2)
				-- a choice the host sees as a number of steps: the nearest step
				local steps = pd.rangesteps
				if steps ~= nil and steps > 1 and steps < 20 then
					fraction = math.floor (fraction * (steps - 1) + 0.5) / (steps - 1)
				end
				value = pd.lower + fraction * (pd.upper - pd.lower)
			end
			if not ARDOUR.LuaAPI.set_processor_param (proc, c.index, value) then
				fail ("cannot set " .. c.label)
			end
		end
	end
end

-- The control's lane: VALUE from the region's start to its end, played.
local function automate (proc, setting)
	local label, value = setting:match ("^([^:]+):([-%d.]+)$")
	if not label then fail ("automate= wants LABEL:VALUE, got " .. setting) end
	for _, c in ipairs (controls (proc)) do
		if c.label == label then
			local list = ARDOUR.LuaAPI.plugin_automation (proc, c.index)
			if list:isnil () then fail ("no automation for " .. label) end
			list:clear_list ()
			list:add (Temporal.timepos_t (0), tonumber (value), false, false)
			list:add (Temporal.timepos_t (regionFrames), tonumber (value), false, false)
			-- The lane plays through the control of the plug-in's port.
			local port = proc:to_insert ():plugin (0):nth_parameter (c.index, true)
			local control = proc:to_automatable ():automation_control (
				Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, port), false)
			if control:isnil () then fail ("no control for " .. label) end
			control:set_automation_state (ARDOUR.AutoState.Play)
			return
		end
	end
	fail ("no control " .. label)
end

local function writeParameters (proc, path)
	local file = io.open (path, "w")
	if not file then fail ("cannot write " .. path) end
	for _, c in ipairs (controls (proc)) do
		file:write (string.format ("%d\t%s\t%.9g\n", c.index, c.label, ARDOUR.LuaAPI.get_processor_param (proc, c.index, true)))
	end
	file:close ()
end

local function exportMaster (out)
	local folder = out:match ("^(.*)/[^/]*$") or "."
	local base = out:match ("([^/]*)%.wav$")
	if not base then fail ("the export name must end in .wav") end
	local export = Session:simple_export ()
	export:set_name (base)
	export:set_folder (folder)
	export:set_range (0, regionFrames)
	if not export:set_preset (exportPresetId) then fail ("the export preset is missing") end
	if not export:check_outputs () then fail ("the master has no outputs to export") end
	if not export:run_export () then fail ("the export failed") end
	-- The file is complete and closed once run_export returns.
	say ("ardour-session: exported " .. out)
end

local function run (dir, name, out, params, options)
	startSession (dir, name, false)
	local route = theTrack ()
	checkConnectedToMaster (route)
	local set = false
	local bare = false
	local again = nil
	local automations = {}
	for _, option in ipairs (options) do
		if option:match ("^insert=") then
			insertPlugin (route, option:sub (8))
		elseif option:match ("^again=") then
			again = option:sub (7)
		elseif option:match ("^automate=") then
			automations[#automations + 1] = option:sub (10)
		elseif option == "set" then
			set = true
		elseif option == "none" then
			bare = true
		else
			fail ("unknown option " .. option)
		end
	end
	if bare then
		if not route:nth_plugin (0):isnil () then fail ("the track holds a plug-in") end
		local file = io.open (params, "w")
		if not file then fail ("cannot write " .. params) end
		file:close ()
	else
		local proc = thePlugin (route)
		if set then setOffDefault (proc) end
		for _, setting in ipairs (automations) do automate (proc, setting) end
		-- An LV2 takes its control ports' values on its next run, a period of
		-- the engine later; the state saved below is the plug-in's own.
		if set or #automations > 0 then ARDOUR.LuaAPI.usleep (200000) end
		writeParameters (proc, params)
	end
	Session:save_state ("", false, false, false)
	if out ~= "-" then exportMaster (out) end
	if again then exportMaster (again) end
end

local command = arg[1]
if command == "create" and #arg == 3 then
	create (arg[2], arg[3])
elseif command == "run" and #arg >= 5 then
	run (arg[2], arg[3], arg[4], arg[5], { table.unpack (arg, 6) })
else
	fail ("usage: create DIR NAME | run DIR NAME OUT PARAMS [insert=FORMAT|none] [set] [automate=LABEL:VALUE] [again=OUT2]")
end
-- The command's tracks, plug-ins and exports are out of scope now: let them
-- go while the session that owns them is open. Held until the runner's own
-- teardown, they were freed after the session (a track's destructor then
-- reads memory the closed session had freed, as valgrind shows).
collectgarbage ()
finish ()
