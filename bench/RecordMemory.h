#pragma once

/** The benchmark's --memory-thread mode: wake-ups per second of the background memory thread in
    a process holding 1 and then 4 prepared instances with no Repeater placed, then 1 instance with
    one Repeater placed and the transport stopped, counted from the voluntary context switches of
    every thread besides the main one over five seconds. */
int runMemoryThreadBenchmark();

/** The benchmark's --record-pages mode: what a stereo 360 s record buffer at 48 kHz costs where
    huge pages back every mapping (emulated by asking for them on a mapping that has not opted
    out), and with the system's own setting: the first write into each of 60 fresh regions
    (median and longest, in CPU time of the writing thread) and the resident memory one second committed ahead holds. */
int runRecordPagesBenchmark();

/** The benchmark's --first-take mode: minor page faults of the thread running the blocks (48 kHz
    stereo, 512-sample blocks at real-time pace) in the first and the second half second of a take,
    for a take after the Repeater is placed (the transport starting 10 ms later, or already
    playing), after prepareToPlay, and a later take; and how long placing and preparing take on the
    calling thread. Each case runs in a fresh instance, five times. */
int runFirstTakeBenchmark();
