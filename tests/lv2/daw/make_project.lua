-- SPDX-License-Identifier: MIT
-- Makes an Ardour project with one MIDI track playing an LV2 instrument, on the Dummy backend
-- (no sound card), and saves it. The notes are added to the saved project file afterwards, as
-- Ardour 7's Lua cannot make a MIDI region.
--   ardour7-lua make_project.lua FOLDER NAME URI RATE
local dir, name, uri, rate = arg[1], arg[2], arg[3], tonumber(arg[4])
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")
assert(create_session(dir, name, rate), "create_session failed")
local tracks = Session:new_midi_track(
  ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2),
  nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1 and not tracks:front():the_instrument():isnil(),
  "no track with the instrument " .. uri)
Session:save_state("", false, false, false, false, false)
close_session()
print("PROJECT MADE")
