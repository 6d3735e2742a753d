-- Makes an Ardour session for the host-sound tests: a track "In" (stereo, or mono with INPUTS 1) whose first processor
-- is the plug-in, on Ardour's dummy back-end at 48 kHz, saved. The test puts the input's region and the plug-in's
-- state into the session file afterwards, and any automation.
--
--   ardour7-lua session.lua FOLDER NAME (LV2|VST3) PLUGIN-ID [INPUTS [STRICT-IO [PARAMETER]]]
--
-- A mono track runs with strict I/O as STRICT-IO says ("on" or "off"; Ardour's own default is on).
-- With PARAMETER, it prints the value Ardour shows for that parameter of the plug-in once it has played a few cycles.
local folder, name, format, id = arg[1], arg[2], arg[3], arg[4]
local inputs = tonumber(arg[5] or "2") or 2
local strictIo = arg[6] ~= "off"
local parameter = arg[7]
if parameter == "" then parameter = nil end
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy back-end")
local session = create_session(folder, name, 48000)
assert(session, "cannot create the session " .. folder)
local track = session:new_audio_track(inputs, 2, nil, 1, "In", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
track:set_strict_io(strictIo)
local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local plugin = ARDOUR.LuaAPI.new_plugin(session, id, kind, "")
assert(not plugin:isnil(), "Ardour has no " .. format .. " plug-in " .. id)
assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "the track refused the plug-in")
print("plug-in: " .. plugin:to_insert():plugin(0):name())

if parameter then
  -- What the host shows once the plug-in has played a few cycles: the value of the control it is bound to.
  ARDOUR.LuaAPI.wait_for_process_callback(8, 10000000)
  local insert = plugin:to_insert():plugin(0)
  local index = -1
  for i = 0, insert:parameter_count() - 1 do
    if insert:parameter_is_control(i) and insert:parameter_is_input(i) and insert:parameter_label(i) == parameter then
      index = i
    end
  end
  assert(index >= 0, "the plug-in has no parameter " .. parameter)
  print(string.format("%s reads %.3f", parameter, ARDOUR.LuaAPI.get_processor_param(plugin, index, false)))
end

session:save_state("", false, false, false, false, false)
close_session()
print("session made")
