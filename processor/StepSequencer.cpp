#include "PluginProcessor.h"

namespace
{
enum SequencerOrder
{
    forwardOrder = 0,
    backwardOrder = 1,
    mirrorOrder = 2,
    randomOrder = 3
};

/** The remainder in 0 to n - 1, for negative numbers too. */
int wrapIntoRange (int step, int n) noexcept
{
    return ((step % n) + n) % n;
}
} // namespace

int AudioPluginAudioProcessor::calculateNextStep (int step)
{
    const auto n = juce::jlimit (1, numSequencerSteps, (int) stepNumberParam->load());

    // Mirror with a single step, or a step count lowered below the playing step, would leave the
    // range that the step parameters exist for: such results wrap back into it.
    if (remainingRepeats != 0)
    {
        --remainingRepeats;
        return wrapIntoRange (step, n);
    }

    int next = 0;

    switch ((int) sequentialMoveTypeParam->load())
    {
    case backwardOrder:
        next = (step + n - 1) % n;
        break;
    case mirrorOrder:
    {
        const auto candidate = step + mirrorDirection;
        if (candidate >= 0 && candidate < n)
        {
            next = candidate;
        }
        else
        {
            mirrorDirection = -mirrorDirection;
            next = step + mirrorDirection;
        }
        break;
    }
    case randomOrder:
        next = sequencerRandom.nextInt (n);
        break;
    case forwardOrder:
    default:
        next = (step + 1) % n;
        break;
    }

    next = wrapIntoRange (next, n);

    const auto* repeat = sequencerStepParameters[(size_t) next].slotRepeat;
    remainingRepeats = juce::jmax (0, (repeat != nullptr ? (int) repeat->load() : 1) - 1);
    return next;
}

juce::Point<float> AudioPluginAudioProcessor::sequencerTargetFor (int step) const
{
    const auto& parameters = sequencerStepParameters[(size_t) step];
    const auto type = parameters.effectType != nullptr ? (int) parameters.effectType->load() : 0;
    const auto slot = parameters.slotIndex != nullptr ? juce::roundToInt (parameters.slotIndex->load()) : 0;

    // An empty step (type 0 or 14, or slot 3) keeps the point where it is.
    if (! isValidSlot (type, slot))
        return sequencerPosition;

    const auto corner = getEffectPositionNormalized ((EffectType) type, slot);
    return { juce::jlimit (0.05f, 0.95f, corner.x + 0.055f), juce::jlimit (0.05f, 0.95f, corner.y + 0.045f) };
}

void AudioPluginAudioProcessor::runSequencer (int numSamples, const Transport& transport)
{
    const auto noteLength = calculateNoteDivision ((int) noteUnitParam->load());

    if (! transport.isPlaying)
    {
        remainingRepeats = 0;
        currentStep = -1;
        lastStep = -1;
        mirrorDirection = 1;
        // One whole step length: the first sample after the transport starts begins a step.
        stepSampleCounter = noteLength / (transport.bpm / 60.0) * currentSampleRate;
        return;
    }

    const auto samplesPerStep = noteLength / (hostBpm.load() / 60.0) * currentSampleRate;
    const auto glideLength = (double) (autoMoveSmoothnessParam->load() / 5.0f) * samplesPerStep;

    // The records hold at most the prepared block: a longer host block is stepped through in
    // pieces of that size, which leaves the same state as one pass.
    const auto recordLength = (int) sampleAccurateStates.size();
    auto piece = 0;

    for (int start = 0; start < numSamples; start += piece)
    {
        piece = juce::jmin (recordLength, numSamples - start);
        stepThrough (piece, samplesPerStep, glideLength);
    }

    const auto& last = sampleAccurateStates[(size_t) piece - 1];
    writeListeningPoint ({ last.x, last.y });
}

void AudioPluginAudioProcessor::stepThrough (int numSamples, double samplesPerStep, double glideLength)
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (stepSampleCounter >= samplesPerStep && ! isTransitioning)
        {
            const auto next = juce::jmax (0, calculateNextStep (currentStep));

            transitionStart = sequencerPosition;
            transitionTarget = sequencerTargetFor (next);
            isTransitioning = true;
            transitionCounter = 0.0f;
            currentStep = next;
            lastStep = next;
            stepSampleCounter = 0.0;
        }

        auto& record = sampleAccurateStates[(size_t) i];
        record.step = currentStep;

        if (isTransitioning && glideLength > 0.0)
        {
            const auto progress = juce::jlimit (0.0f, 1.0f, (float) (transitionCounter / glideLength));
            const auto eased = (3.0f - 2.0f * progress) * progress * progress;
            sequencerPosition = transitionStart + (transitionTarget - transitionStart) * eased;

            transitionCounter += 1.0f;
            if (transitionCounter >= glideLength || eased >= 1.0f)
            {
                isTransitioning = false;
                transitionCounter = 0.0f;
                sequencerPosition = transitionTarget;
            }
        }
        else if (isTransitioning)
        {
            sequencerPosition = transitionTarget;
            isTransitioning = false;
            transitionCounter = 0.0f;
        }

        record.x = sequencerPosition.x;
        record.y = sequencerPosition.y;
        record.transitionCounter = transitionCounter;
        record.isTransitioning = isTransitioning;
        stepSampleCounter += 1.0;
    }
}
