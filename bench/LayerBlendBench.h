#pragma once

/** The benchmark's --layer-blend mode: what one step of a dragged circle costs a pixel at display
    scale 2, where the bench's 200-unit circles cover an 801-pixel square. It times the workspace's
    composition of the circle between the layers below and above it, and, over the same square,
    the framework's own share of every repaint: clearing the window's ARGB image and copying the
    workspace's picture into it. Nanoseconds a pixel, median of 9 runs. */
int runLayerBlendBenchmark();
