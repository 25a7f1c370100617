#pragma once

/** The benchmark's --lock-holds mode: how long the state operations of the message thread keep
    the engine lock from the audio thread, with ten heavy slots placed and the editor open.
    Prints one line per operation: "lock hold, OPERATION: X ms", X the longest hold seen. */
int runLockHoldBenchmark();
