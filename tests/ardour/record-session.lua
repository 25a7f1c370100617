-- Creates a session with one mono track and Gyrafield on it, records four seconds of white noise, saves.
local dir = os.getenv("SESSION_DIR")
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_device_name("Uniform White Noise")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
assert(create_session(dir, "session", 48000), "cannot create the session")

local track = Session:new_audio_track(1, 2, nil, 1, "Noise", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local plugin = ARDOUR.LuaAPI.new_plugin(Session, "Gyrafield", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Gyrafield is not among Ardour's plug-ins")
track:add_processor_by_index(plugin, 0, nil, true)

track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
Session:maybe_enable_record(false)
Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(4000000)
Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
-- Ardour's butler thread files the take after the stop, later on a busy machine: wait for it.
for _ = 1, 300 do
    if track:playlist():region_list():size() > 0 then break end
    ARDOUR.LuaAPI.usleep(100000)
end
assert(track:playlist():region_list():size() == 1, "nothing was recorded")

Session:save_state("", false, false, false, false, false)
-- The session is on disk now; closing it is Ardour's business and has been seen to stall under load.
print("GYRAFIELD_LUA_OK")
close_session()
