#pragma once

/** The benchmark's --lock-holds mode: how long the state operations of the message thread keep
    the engine lock from the audio thread, with ten heavy slots placed and the editor open.
    Prints one line per operation: "lock hold, OPERATION: longest X ms, median Y ms", X the longest
    hold of all runs of the operation, Y the median over the runs of each run's longest hold. */
int runLockHoldBenchmark();
