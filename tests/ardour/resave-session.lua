-- Opens the session (Gyrafield restores its state), saves it again (Gyrafield writes its state anew).
dofile(os.getenv("SCRIPT_DIR") .. "/session-steps.lua")
start_engine("Silence")

step("load the session")
assert(load_session(os.getenv("SESSION_DIR"), "session"), "cannot load the session")

save_and_close()
