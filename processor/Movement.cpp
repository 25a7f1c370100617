#include "EngineMath.h"
#include "PluginProcessor.h"

#include "effects/RepeaterEffect.h"

namespace
{
enum MovementType
{
    sinusoidal = 2,
    bouncing = 3
};

/** A tempo the host may report as 0, negative, non-finite or beyond a float is not used. */
bool isUsableTempo (double bpm) noexcept
{
    const auto asFloat = (float) bpm;
    return std::isfinite (asFloat) && asFloat > 0.0f;
}

/** Keeps one coordinate of the moving point on the workspace; an edge turns the velocity. */
float reflect (float coordinate, std::atomic<float>& velocity) noexcept
{
    if (coordinate > 1.0f || coordinate < 0.0f)
        velocity.store (-velocity.load (std::memory_order_relaxed), std::memory_order_relaxed);

    return engine_math::clampUnit (coordinate);
}
} // namespace

void AudioPluginAudioProcessor::advanceMovement (int numSamples)
{
    // One unit per 512 samples at 44.1 kHz: the speed depends on neither block size nor rate.
    const auto increment = (float) ((numSamples * 44100.0) / (currentSampleRate * 512.0));
    const auto smoothness = autoMoveSmoothnessParam->load();

    autoMovePhaseX += smoothness * autoMoveHorizontalFreqParam->load() * increment;
    autoMovePhaseY += smoothness * autoMoveVerticvalFreqParam->load() * increment;

    const auto freeMove = freeMoveParam->load();
    if (freeMove != (lastFreeMove ? 1.0f : 0.0f))
        autoMovePhaseX = autoMovePhaseY = 0.0f;
    lastFreeMove = freeMove != 0.0f;

    const auto movement = (int) movementTypeParam->load();
    if (movement != sinusoidal && movement != bouncing)
        return;

    if (movement == bouncing)
    {
        autoMovePosition.x += bounceVelocity.x.load (std::memory_order_relaxed) * increment * smoothness;
        autoMovePosition.y += bounceVelocity.y.load (std::memory_order_relaxed) * increment * smoothness;
    }
    else
    {
        autoMovePosition.x =
            (float) (0.5 + std::cos (autoMovePhaseX * 0.1) * (autoMoveHorizontalAmpParam->load() * 0.5));
        autoMovePosition.y =
            (float) (0.5 + std::sin (autoMovePhaseY * 0.1) * (autoMoveVerticvalAmpParam->load() * 0.5));
    }

    autoMovePosition.x = reflect (autoMovePosition.x, bounceVelocity.x);
    autoMovePosition.y = reflect (autoMovePosition.y, bounceVelocity.y);

    writeListeningPoint (autoMovePosition);
}

AudioPluginAudioProcessor::Transport AudioPluginAudioProcessor::readPlayHead()
{
    // A block without a position (a seek, a loop jump) says nothing about the transport: the
    // whole engine goes on with the last one known, so the Repeaters keep looping and the
    // sequencer keeps stepping rather than restarting.
    auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>{};
    if (! position.hasValue())
        return lastTransport;

    lastTransport.isPlaying = position->getIsPlaying();

    // Each start of the transport restarts the Repeaters' loops, placed or not.
    for (auto& repeater : slotEffects.repeaterEffects)
        repeater->setPlaying (lastTransport.isPlaying);

    const auto bpm = position->getBpm().orFallback (120.0);
    if (isUsableTempo (bpm))
        lastTransport.bpm = bpm;

    hostBpm = (float) lastTransport.bpm;
    hostIsPlaying = lastTransport.isPlaying;
    return lastTransport;
}

void AudioPluginAudioProcessor::writeListeningPoint (juce::Point<float> point)
{
    // Straight into the values the engine and the workspace read, without a host notification.
    distanceControlXParam->store (engine_math::clampUnit (point.x));
    distanceControlYParam->store (engine_math::clampUnit (point.y));
}
