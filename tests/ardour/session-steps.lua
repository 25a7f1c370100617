-- Shared by the test's session scripts: each step is announced as it begins, so that a script that
-- fails or hangs shows where, and every wait for Ardour has a generous deadline, so that one that never
-- ends fails in its own step, saying what did not happen.

-- Ardour's own print is buffered: what the script says must reach the log even if it is killed.
function say(line)
    io.stdout:write(line, "\n")
    io.stdout:flush()
end

function step(name)
    say("GYRAFIELD_STEP " .. name)
end

-- Polls until the condition holds; fails the step, saying what did not happen, after the deadline.
function wait_until(condition, seconds, what)
    local deadline = os.time() + seconds
    while not condition() do
        assert(os.time() < deadline, what .. " within " .. seconds .. " s")
        ARDOUR.LuaAPI.usleep(50000)
    end
end

sample_rate = 48000

-- The dummy backend, with one of its generated inputs.
function start_engine(device)
    step("start Ardour's engine")
    ARDOUR.config():set_hide_dummy_backend(false)
    AudioEngine:set_backend("None (Dummy)", "", "")
    AudioEngine:set_device_name(device)
    AudioEngine:set_sample_rate(sample_rate)
    AudioEngine:start(false)
end

function save_and_close()
    step("save the session")
    Session:save_state("", false, false, false, false, false)
    -- The session is on disk now; closing it is Ardour's business and has been seen to stall under load.
    say("GYRAFIELD_LUA_OK")
    close_session()
end
