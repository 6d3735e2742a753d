-- Exports the session range of an Ardour session made by session.lua, offline, as a 32-bit float WAV without
-- dither or normalisation, into the session's "export" folder.
--
--   ardour7-lua export.lua FOLDER NAME EXPORT-PRESET-ID [PLUG-IN-PRESET]
--
-- With PLUG-IN-PRESET, the plug-in loads that preset (by its label) while the engine runs, before the export.
local folder, name, exportPreset, pluginPreset = arg[1], arg[2], arg[3], arg[4]
-- Each line is written as it is printed, so that a test watching the output sees how far the tool got.
io.stdout:setvbuf("line")
assert(AudioEngine:set_backend("None (Dummy)", "", ""), "no dummy back-end")
local session = load_session(folder, name)
assert(session, "cannot load the session " .. folder)
local plugin = session:route_by_name("In"):nth_plugin(0):to_insert():plugin(0)
print("plug-in: " .. plugin:name())
print("samples per cycle: " .. session:get_block_size())

-- With HOSTSOUND_FIND_PRESETS (a file of preset labels, one a line), it prints each label Ardour finds a preset of
-- the plug-in for, among the presets it offers.
local wanted = os.getenv("HOSTSOUND_FIND_PRESETS")
if wanted then
  for label in io.lines(wanted) do
    local preset = plugin:preset_by_label(label)
    if preset and preset.valid then
      print("offered preset: " .. preset.label)
    end
  end
end

if pluginPreset then
  local preset = plugin:preset_by_label(pluginPreset)
  assert(preset and preset.valid, "the plug-in has no preset " .. pluginPreset)
  assert(plugin:load_preset(preset), "the plug-in did not load the preset " .. pluginPreset)
  print("preset loaded: " .. preset.uri)
end

-- With HOSTSOUND_READY and HOSTSOUND_GO in the environment, it writes the first file once the session is loaded and
-- waits (up to a minute) for the second before it exports, so a test can change the world in between.
local ready, go = os.getenv("HOSTSOUND_READY"), os.getenv("HOSTSOUND_GO")
if ready and go then
  local f = io.open(ready, "w")
  f:write("loaded\n")
  f:close()
  local waited = 0
  while waited < 600 do
    local g = io.open(go, "r")
    if g then
      g:close()
      break
    end
    os.execute("sleep 0.1")
    waited = waited + 1
  end
  print("go after " .. waited .. " waits")
end

-- With HOSTSOUND_USER_PRESET, the plug-in's state is saved as a user preset of that name through Ardour's preset
-- handling, and loaded back, before the export.
local userPreset = os.getenv("HOSTSOUND_USER_PRESET")
if userPreset then
  assert(plugin:save_preset(userPreset), "Ardour did not save the preset " .. userPreset)
  print("preset saved: " .. userPreset)
  local saved = plugin:preset_by_label(userPreset)
  assert(saved and saved.valid, "Ardour does not list the saved preset " .. userPreset)
  assert(plugin:load_preset(saved), "the plug-in did not load the preset " .. userPreset)
  print("user preset loaded: " .. saved.uri)
end

-- With HOSTSOUND_PARAMETER_NAMES, it prints the name Ardour shows for each of the plug-in's input parameters.
if os.getenv("HOSTSOUND_PARAMETER_NAMES") then
  for i = 0, plugin:parameter_count() - 1 do
    if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
      print(string.format("parameter %d: %s", i, plugin:parameter_label(i)))
    end
  end
end

-- With HOSTSOUND_RESET, every parameter of the plug-in goes to its default, as Ardour's "Reset to default" does.
if os.getenv("HOSTSOUND_RESET") then
  assert(ARDOUR.LuaAPI.reset_processor_to_default(session:route_by_name("In"):nth_plugin(0)),
         "Ardour did not reset the plug-in")
  print("reset to default")
end

local export = session:simple_export()
export:set_folder(folder .. "/export")
export:set_range(session:current_start_sample(), session:current_end_sample())
assert(export:set_preset(exportPreset), "no export preset " .. exportPreset)
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "the export failed")
print("exported " .. session:current_start_sample() .. " to " .. session:current_end_sample())
close_session()
