-- Run by check-host-presets.sh in Ardour's headless Lua session runner
-- (ardour7-lua): on the dummy backend, lists Varnelle's presets as the VST3
-- and as the LV2 and, for the LV2, loads one into an instance on a track.
-- Prints one line per finding for the shell script to check; the script
-- passes EXPECTED_PRESET and SESSION_FOLDER through the environment.
local preset = os.getenv ("EXPECTED_PRESET")
local folder = os.getenv ("SESSION_FOLDER")

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:start (false)
local session = create_session (folder, "presets", 48000)
assert (session, "no session")

for _, kind in ipairs ({ { "VST3", ARDOUR.PluginType.VST3 }, { "LV2", ARDOUR.PluginType.LV2 } }) do
  local name, type = kind[1], kind[2]
  local info = ARDOUR.LuaAPI.new_plugin_info ("Varnelle", type)
  if info:isnil () then
    print (name .. " plugin: missing")
  else
    for record in info:get_presets (false):iter () do
      print (name .. " preset: " .. record.label)
    end
  end
end

-- Ardour 7.3 hangs when it loads a VST3 preset into a plug-in whose
-- controller announces the new values while its state is set (the
-- framework's controller does), so only the LV2 is loaded here.
local processor = ARDOUR.LuaAPI.new_plugin (session, "Varnelle", ARDOUR.PluginType.LV2, "")
local track = session:new_audio_track (2, 2, nil, 1, "echo", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:add_processor_by_index (processor, 0, nil, true)
local plugin = processor:to_insert ():plugin (0)
local record = plugin:preset_by_label (preset)
if record == nil then
  print ("LV2 load: no preset " .. preset)
else
  print ("LV2 load: " .. tostring (plugin:load_preset (record)))
  print ("LV2 last preset: " .. plugin:last_preset ().label)
end

close_session ()
