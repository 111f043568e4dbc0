-- SPDX-License-Identifier: MIT
-- Makes an Ardour project with one MIDI track playing an LV2 instrument, on the Dummy backend
-- (no sound card), and saves it. The notes are added to the saved project file afterwards, as
-- Ardour 7's Lua cannot make a MIDI region.
--   ardour7-lua make_project.lua FOLDER NAME URI RATE
local dir, name, uri, rate = arg[1], arg[2], arg[3], tonumber(arg[4])
AudioEngine:set_backend("None (Dummy)", "", "")
assert(AudioEngine:start(false) == 0, "the Dummy backend did not start")
assert(create_session(dir, name, rate), "create_session failed")
-- Strict I/O off (the third argument). With it on, Ardour 7.3 makes the new track's outputs
-- follow its last processor, the one MIDI port of a track with no instrument yet, and then
-- the instrument's two audio ports again; on a busy machine the second "Synth/audio_out 1" is
-- now and then registered before Ardour's own thread has dropped the first, and ardour7-lua
-- aborts ("Port already exists"): on two cores with a busy loop on each, 16 times in 30 with
-- this instrument and 17 in 30 with mda JX10; with strict I/O off, none in 180 (this
-- instrument, mda JX10, Calf Monosynth). The track has the instrument's two outputs either way.
local tracks = Session:new_midi_track(
  ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  false, ARDOUR.LuaAPI.new_plugin_info(uri, ARDOUR.PluginType.LV2),
  nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
assert(tracks:size() == 1 and not tracks:front():the_instrument():isnil(),
  "no track with the instrument " .. uri)
-- Ardour connects the new track's outputs to the master bus from a thread of its own, which on
-- a busy machine had now and then not run when the project was saved (a track playing into
-- nothing, whose every export is silent: 8 projects in 90 with a busy loop on every core, 6 to
-- 14 in 30 on two busy cores), so they are connected here; connecting ports already connected
-- changes nothing.
local outputs, master = tracks:front():output(), Session:master_out():input()
assert(outputs:n_ports():n_audio() == 2, "the track has not two audio outputs")
for k = 0, 1 do
  local port, to = outputs:nth(k), master:audio(k):name()
  assert(outputs:connect(port, to, nil) == 0 and port:connected_to(to),
    "the track's output " .. port:name() .. " is not connected to " .. to)
end
Session:save_state("", false, false, false, false, false)
-- The script's references to the track and its ports go before the session does: freed after
-- it, at exit, Ardour's IO destructor reads memory the session has freed (valgrind).
tracks, outputs, master = nil, nil, nil
collectgarbage()
close_session()
print("PROJECT MADE")
