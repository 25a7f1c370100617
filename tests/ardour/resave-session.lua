-- Opens the session (Gyrafield restores its state), saves it again (Gyrafield writes its state anew).
local dir = os.getenv("SESSION_DIR")
ARDOUR.config():set_hide_dummy_backend(false)
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_device_name("Silence")
AudioEngine:set_sample_rate(48000)
AudioEngine:start(false)
assert(load_session(dir, "session"), "cannot load the session")
Session:save_state("", false, false, false, false, false)
-- The session is on disk now; closing it is Ardour's business and has been seen to stall under load.
print("GYRAFIELD_LUA_OK")
close_session()
