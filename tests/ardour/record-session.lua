-- Creates a session with one mono track and Gyrafield on it, records four seconds of white noise, saves.
dofile(os.getenv("SCRIPT_DIR") .. "/session-steps.lua")
local dir = os.getenv("SESSION_DIR")
start_engine("Uniform White Noise")

step("create the session")
assert(create_session(dir, "session", sample_rate), "cannot create the session")

step("add a track with Gyrafield")
local track = Session:new_audio_track(1, 2, nil, 1, "Noise", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Gyrafield", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Gyrafield is not among Ardour's plug-ins")
track:add_processor_by_index(plugin, 0, nil, true)

-- The engine's thread takes up the requests in its own time, later on a busy machine, and the dummy
-- backend keeps time only as well as its thread is scheduled: the take is measured on the transport,
-- not in wall-clock time.
step("start recording")
track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
wait_until(function() return Session:actively_recording() end, 30, "the transport did not start recording")

step("record four seconds")
local take_length = 4 * sample_rate
local from = Session:transport_sample()
wait_until(function() return Session:transport_sample() >= from + take_length end, 60,
           "the transport did not record four seconds")

-- Ardour's butler thread files the take after the stop, later on a busy machine.
step("stop and file the take")
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until(function() return not Session:transport_rolling() end, 30, "the transport did not stop")
wait_until(function() return track:playlist():region_list():size() > 0 end, 60, "no take was filed")
assert(track:playlist():region_list():size() == 1, "more than one take was filed")
for region in track:playlist():region_list():iter() do
    local length = region:length():samples()
    say("GYRAFIELD_TAKE " .. length .. " samples")
    assert(length >= take_length, "the take is shorter than four seconds: " .. length .. " samples")
end

save_and_close()
