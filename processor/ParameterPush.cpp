/*
 * Hands each placed slot's parameter values to its effect object, both on every block's push and
 * once when the slot is placed. rulesFor gives each effect type two row tables, one per path, and
 * flags saying when the effect is re-prepared first. handOnRows reads each row's parameter from
 * the slot's parameter set and calls the row's function only when the set holds a value, in table
 * order, so a later row sees the settings earlier ones made. PushContext carries the slot's other
 * parameters, the tempo and play state read once per push, and the sample rate, for rows whose
 * result depends on more than one value.
 */
#include "EngineMath.h"
#include "PluginProcessor.h"

#include "effects/ChorusEffect.h"
#include "effects/CompressorEffect.h"
#include "effects/DecimaterEffect.h"
#include "effects/DelayEffect.h"
#include "effects/DistortionEffect.h"
#include "effects/FilterEffect.h"
#include "effects/PhasorEffect.h"
#include "effects/PitchShifter.h"
#include "effects/RepeaterEffect.h"
#include "effects/ReverbEffect.h"
#include "effects/RingModEffect.h"
#include "effects/TremoloEffect.h"
#include "effects/VibratoEffect.h"

#include <optional>
#include <type_traits>

// Every effect type is described by a table of rows: which slot parameter to read and which
// setter (with which conversion) receives it. The per-block push and the load at placement
// walk these tables instead of carrying thirteen hand-written blocks each.

namespace
{
using SP = SlotParameter;

/** What a row may need besides its own value: the slot's other parameters and the tempo. */
struct PushContext
{
    // References only: a context lives for one handOnRows call.
    const SlotParameterSet& parameters;
    const AudioPluginAudioProcessor& processor;
    float hostBpm;
    bool hostIsPlaying;
    double sampleRate;

    // A parameter the slot lacks counts as off.
    bool isOn (SP parameter) const noexcept
    {
        const auto value = parameters.read (parameter);
        return value.has_value() && *value != 0.0f;
    }

    /** Length in beats of the note unit a parameter selects. */
    std::optional<double> beats (SP noteUnit) const noexcept
    {
        // The value is truncated to a note unit index; calculateNoteDivision answers 0.5 for an
        // index outside its table.
        if (const auto value = parameters.read (noteUnit))
            return processor.calculateNoteDivision ((int) *value);
        return std::nullopt;
    }
};

using Apply = void (*) (BaseEffect&, float value, const PushContext&);

// A parameter and the function that receives its value.
struct Row
{
    SP parameter;
    Apply apply;
};

// Left undefined, so a setter not of the form void (Effect::*) (Arg) fails to compile in handOn.
template <typename Setter> struct SetterTraits;

template <typename Effect, typename Arg> struct SetterTraits<void (Effect::*) (Arg)>
{
    using Object = Effect;
    using Value = std::decay_t<Arg>;
};

// The noexcept form of a setter reuses the same object and value types.
template <typename Effect, typename Arg>
struct SetterTraits<void (Effect::*) (Arg) noexcept> : SetterTraits<void (Effect::*) (Arg)>
{
};

/** A row that hands the value straight to a setter; an int setter gets it truncated, a bool
    setter gets "not 0". */
template <auto setter> void handOn (BaseEffect& effect, float value, const PushContext&)
{
    using Traits = SetterTraits<decltype (setter)>;
    (static_cast<typename Traits::Object&> (effect).*setter) (static_cast<typename Traits::Value> (value));
}

//==============================================================================
float syncedDelayMs (double beats, float bpm)
{
    // One beat at 120 BPM: 1 × 60000 / 120 = 500 ms.
    return (float) (beats * 60000.0 / bpm);
}

float syncedRateHz (double beats, float bpm)
{
    // Half a beat at 120 BPM: 120 / 60 / 0.5 = 4 Hz.
    return (float) (bpm / 60.0 / beats);
}

// Free, the value is milliseconds as stored; synced, the note unit decides and the stored time is
// ignored; synced with no note unit parameter, nothing changes.
void delayTime (BaseEffect& effect, float ms, const PushContext& context)
{
    auto& delay = static_cast<DelayEffect&> (effect);

    if (! context.isOn (SP::sync))
        delay.setDelayTime (ms);
    else if (const auto beats = context.beats (SP::syncNoteUnit))
        delay.setDelayTime (syncedDelayMs (*beats, context.hostBpm));
}

/** The Vibrato's and the Tremolo's rate: free, or synced to the tempo. A synced LFO restarts
    every block while the host is stopped, so it starts in phase with the transport. */
template <typename LfoEffect> void lfoRate (BaseEffect& effect, float hz, const PushContext& context)
{
    auto& lfo = static_cast<LfoEffect&> (effect);

    // With sync off or absent, the stored rate is used as it is.
    if (! context.isOn (SP::sync))
    {
        lfo.setRate (hz);
        return;
    }

    if (! context.hostIsPlaying)
        lfo.resetPhase();

    if (const auto beats = context.beats (SP::syncNoteUnit))
        lfo.setRate (syncedRateHz (*beats, context.hostBpm));
}

void phasorStereoPhase (BaseEffect& effect, float lfoPhase, const PushContext&)
{
    // The parameter's -1 to 1 becomes -1.57 to 1.57.
    static_cast<PhasorEffect&> (effect).setStereoPhase ((float) (lfoPhase * 3.14 * 0.5));
}

// With musical on, the shift comes from octave, semitones and cents; otherwise it comes from the
// free pitch parameter in octaves.
void pitchShift (BaseEffect& effect, float musical, const PushContext& context)
{
    auto& shifter = static_cast<PitchShifterEffect&> (effect);
    const auto& parameters = context.parameters;

    // Only exactly 1 selects the musical law; a missing octave, semi or cent then leaves the shift
    // as it was.
    if (musical == 1.0f)
    {
        const auto octave = parameters.read (SP::octave);
        const auto semi = parameters.read (SP::semi);
        const auto cent = parameters.read (SP::cent);

        if (octave && semi && cent)
        {
            // Computed once, on first use.
            static const auto semitoneRatio = (float) std::pow (2.0, 1.0 / 12.0);
            // Exponent in semitones: octave 1, semi 0, cent 0 gives 12 and a ratio of 2.
            const auto ratio = std::pow (semitoneRatio, *octave * 12.0f + *semi + *cent / 100.0f);
            // Both laws use one scale: one octave up, ratio 2, gives (1 - 2) × 1000 / 100 = -10,
            // as does pitch 1 below.
            shifter.setShift ((1.0f - ratio) * 1000.0f / 100.0f);
        }
    }
    else if (const auto octaves = parameters.read (SP::pitch))
    {
        // Pitch 1 gives (1 - 2) × 10 = -10; pitch 0 gives 0.
        shifter.setShift ((1.0f - std::pow (2.0f, *octaves)) * 10.0f);
    }
}

/** The frequency of the note that a slot's note, octave and cent select (A of octave 4 is 220 Hz). */
std::optional<float> noteFrequency (const SlotParameterSet& parameters)
{
    const auto note = parameters.read (SP::note);
    const auto octave = parameters.read (SP::octave);
    const auto cent = parameters.read (SP::cent);

    if (! note || ! octave || ! cent)
        return std::nullopt;

    // Note and octave are truncated; A of octave 4 gives 9 + 48 - 69 = -12, one octave under 440
    // Hz.
    const int key = (int) *note + 12 * (int) *octave - 69;
    auto frequency = (float) (440.0 * std::pow (2.0, key / 12.0));

    // Cent 100 multiplies by 2^(100/1200), one semitone; a cent of 0 skips the power.
    if (*cent != 0.0f)
        frequency *= std::pow (2.0f, *cent / 1200.0f);

    return frequency;
}

//==============================================================================
int normalTriggerInterval (float ms, double objectSampleRate)
{
    // A zero or negative time becomes 0.1 ms. 200 ms at 44.1 kHz gives 8820 samples.
    const double m = ms > 0.0f ? (double) ms : 0.1;
    return engine_math::toSampleCount (m * (objectSampleRate * 0.001));
}

void repeaterRepeatNum (BaseEffect& effect, float count, const PushContext&)
{
    static_cast<RepeaterEffect&> (effect).setRepeatNum (count);
}

void repeaterNormalInterval (BaseEffect& effect, float ms, const PushContext&)
{
    auto& repeater = static_cast<RepeaterEffect&> (effect);
    // Converted at the repeater's own sample rate, not the context's.
    repeater.setTriggerInterval (normalTriggerInterval (ms, repeater.sampleRate));
}

// The Sync law: loop length from the note unit, trigger interval from the trigger unit and the
// tempo.
void repeaterSync (RepeaterEffect& repeater, const PushContext& context)
{
    const auto loopBeats = context.beats (SP::syncNoteUnit);
    if (loopBeats)
        repeater.setNoteDivision ((float) *loopBeats);

    if (const auto intervalBeats = context.beats (SP::syncTrigertUnit))
    {
        // 120 BPM, one beat, 44.1 kHz: 0.5 s × 44100 = 22050 samples.
        const auto interval = engine_math::toSampleCount (60.0 / context.hostBpm * *intervalBeats * context.sampleRate);
        repeater.setTriggerInterval (interval);

        // Set only when both units are present: half a beat on that interval gives 22050 × 0.5 / 6
        // = 1837.5 before the sample count is taken.
        if (loopBeats)
            repeater.setRepeatLength (engine_math::toSampleCount ((float) interval * (float) *loopBeats / 6.0f));
    }
}

// The Musical law: trigger interval from the trigger unit and the tempo, and a repeat length of
// one period of the note.
void repeaterMusical (RepeaterEffect& repeater, const PushContext& context)
{
    const auto frequency = noteFrequency (context.parameters);

    if (const auto intervalBeats = context.beats (SP::syncTrigertUnit))
    {
        const auto samples = (float) ((double) (float) *intervalBeats * (60.0 / context.hostBpm) * context.sampleRate);
        repeater.setTriggerInterval (engine_math::toSampleCount (samples));
    }

    // 220 Hz at 44.1 kHz gives about 200 samples per repeat.
    if (frequency)
        repeater.setRepeatLength (engine_math::toSampleCount (repeater.sampleRate / *frequency));
}

// Type 0 is Normal, 1 Sync and 2 Musical, in the order of the layout's choice; any other value
// changes nothing.
void repeaterMode (BaseEffect& effect, float type, const PushContext& context)
{
    auto& repeater = static_cast<RepeaterEffect&> (effect);
    const auto& parameters = context.parameters;

    switch ((int) type)
    {
    case 0:
        // Normal reads its own count and interval here, as the push table holds no row for them.
        if (const auto count = parameters.read (SP::repeatNum))
            repeaterRepeatNum (repeater, *count, context);
        if (const auto ms = parameters.read (SP::trigerInterval))
            repeaterNormalInterval (repeater, *ms, context);
        break;
    case 1:
        repeaterSync (repeater, context);
        break;
    case 2:
        repeaterMusical (repeater, context);
        break;
    default:
        break;
    }
}

/** Without its musical switch a RingMod slot receives nothing at all, so frequency, depth and
    waveform are handed on together behind it. */
void ringModSettings (BaseEffect& effect, float musical, const PushContext& context)
{
    auto& ringMod = static_cast<RingModEffect&> (effect);
    const auto& parameters = context.parameters;

    // Musical on: the note, octave and cent give the frequency, and the stored freq value only has
    // to exist.
    if (musical > 0.5f)
    {
        if (parameters.has (SP::freq))
            if (const auto frequency = noteFrequency (parameters))
                ringMod.setFrequency (*frequency);
    }
    else if (const auto hz = parameters.read (SP::freq))
    {
        ringMod.setFrequency (*hz);
    }

    if (const auto depth = parameters.read (SP::depth))
        ringMod.setDepth (*depth);
    if (const auto waveform = parameters.read (SP::waveform))
        ringMod.setWaveform ((int) *waveform);
}

//==============================================================================
struct RowList
{
    // A view over a static row table; it owns nothing.
    const Row* first = nullptr;
    size_t size = 0;

    const Row* begin() const noexcept { return first; }
    const Row* end() const noexcept { return first + size; }
};

// Takes the table's length from its type, so no count is written by hand.
template <size_t N> constexpr RowList rows (const Row (&table)[N])
{
    return { table, N };
}

/** How one effect type takes its parameters: every block, and once when a slot is placed. */
struct EffectRules
{
    // Rows handed on every block.
    RowList push;
    // Rows handed on once when a slot is placed; empty for the Pitch Shifter, whose shift waits
    // for the next push.
    RowList load;
    // Re-prepare before the load rows.
    bool preparedOnLoad = false;
    // Re-prepare before every push; only the Ring Mod sets it.
    bool preparedOnPush = false;
};

const Row distortionRows[] = {
    { SP::drive, handOn<&DistortionEffect::setDrive> },
    { SP::cutoff, handOn<&DistortionEffect::setCutoffFrequency> },
    { SP::resonance, handOn<&DistortionEffect::setResonance> },
    { SP::mix, handOn<&DistortionEffect::setMix> },
    { SP::mode, handOn<&DistortionEffect::setMode> },
    { SP::tone, handOn<&DistortionEffect::setTone> },
};

const Row reverbRows[] = {
    { SP::room, handOn<&ReverbEffect::setRoomSize> }, { SP::damping, handOn<&ReverbEffect::setDamping> },
    { SP::wet, handOn<&ReverbEffect::setWetLevel> },  { SP::dry, handOn<&ReverbEffect::setDryLevel> },
    { SP::tone, handOn<&ReverbEffect::setTone> },
};

// The push honours sync; the load hands the stored time on in milliseconds.
const Row delayPushRows[] = {
    { SP::time, delayTime },
    { SP::feedback, handOn<&DelayEffect::setFeedback> },
    { SP::mix, handOn<&DelayEffect::setMix> },
    { SP::tone, handOn<&DelayEffect::setTone> },
};

const Row delayLoadRows[] = {
    { SP::time, handOn<&DelayEffect::setDelayTime> },
    { SP::feedback, handOn<&DelayEffect::setFeedback> },
    { SP::mix, handOn<&DelayEffect::setMix> },
    { SP::tone, handOn<&DelayEffect::setTone> },
};

const Row chorusRows[] = {
    { SP::rate, handOn<&ChorusEffect::setRate> },         { SP::depth, handOn<&ChorusEffect::setDepth> },
    { SP::mix, handOn<&ChorusEffect::setMix> },           { SP::tone, handOn<&ChorusEffect::setTone> },
    { SP::delay, handOn<&ChorusEffect::setCentreDelay> }, { SP::feedback, handOn<&ChorusEffect::setFeedback> },
};

// The type comes last: it redesigns the filter from the cutoff and resonance stored before it.
const Row filterRows[] = {
    { SP::cutoff, handOn<&FilterEffect::setCutoffFrequency> },
    { SP::resonance, handOn<&FilterEffect::setResonance> },
    { SP::type, handOn<&FilterEffect::setFilterType> },
};

const Row compressorRows[] = {
    { SP::threshold, handOn<&CompressorEffect::setThreshold> },
    { SP::ratio, handOn<&CompressorEffect::setRatio> },
    { SP::attack, handOn<&CompressorEffect::setAttack> },
    { SP::release, handOn<&CompressorEffect::setRelease> },
};

const Row pitchShifterPushRows[] = {
    { SP::musical, pitchShift },
};

const Row decimaterRows[] = {
    { SP::bitDepth, handOn<&DecimaterEffect::setBitDepth> },
    { SP::sampleRate, handOn<&DecimaterEffect::setRateReduction> },
    { SP::mix, handOn<&DecimaterEffect::setMix> },
    { SP::cutoff, handOn<&DecimaterEffect::setCutoffFrequency> },
    { SP::resonance, handOn<&DecimaterEffect::setResonance> },
    { SP::tone, handOn<&DecimaterEffect::setTone> },
};

const Row phasorPushRows[] = {
    { SP::rate, handOn<&PhasorEffect::setRate> },         { SP::depth, handOn<&PhasorEffect::setDepth> },
    { SP::feedback, handOn<&PhasorEffect::setFeedback> }, { SP::mix, handOn<&PhasorEffect::setMix> },
    { SP::tone, handOn<&PhasorEffect::setTone> },         { SP::lfoPhase, phasorStereoPhase },
};

// The load leaves out the stereo phase, which the next push sets.
const Row phasorLoadRows[] = {
    { SP::rate, handOn<&PhasorEffect::setRate> },         { SP::depth, handOn<&PhasorEffect::setDepth> },
    { SP::feedback, handOn<&PhasorEffect::setFeedback> }, { SP::mix, handOn<&PhasorEffect::setMix> },
    { SP::tone, handOn<&PhasorEffect::setTone> },
};

const Row vibratoPushRows[] = {
    { SP::depth, handOn<&VibratoEffect::setDepth> },
    { SP::mix, handOn<&VibratoEffect::setMix> },
    { SP::rate, lfoRate<VibratoEffect> },
};

// Placement sets the free rate; sync takes over at the next push.
const Row vibratoLoadRows[] = {
    { SP::depth, handOn<&VibratoEffect::setDepth> },
    { SP::mix, handOn<&VibratoEffect::setMix> },
    { SP::rate, handOn<&VibratoEffect::setRate> },
};

const Row tremoloPushRows[] = {
    { SP::depth, handOn<&TremoloEffect::setDepth> },
    { SP::waveform, handOn<&TremoloEffect::setWaveform> },
    { SP::rate, lfoRate<TremoloEffect> },
};

const Row tremoloLoadRows[] = {
    { SP::depth, handOn<&TremoloEffect::setDepth> },
    { SP::waveform, handOn<&TremoloEffect::setWaveform> },
    { SP::rate, handOn<&TremoloEffect::setRate> },
};

// Reverse is set before the law's rows.
const Row repeaterPushRows[] = {
    { SP::reverse, handOn<&RepeaterEffect::setReverse> },
    { SP::type, repeaterMode },
};

// Placing a Repeater always starts it in the Normal law; its own law follows with the next push.
const Row repeaterLoadRows[] = {
    { SP::repeatNum, repeaterRepeatNum },
    { SP::trigerInterval, repeaterNormalInterval },
};

const Row ringModPushRows[] = {
    { SP::musical, ringModSettings },
};

// Placement hands the stored frequency on whatever the musical switch says; the push then applies
// the switch.
const Row ringModLoadRows[] = {
    { SP::freq, handOn<&RingModEffect::setFrequency> },
    { SP::depth, handOn<&RingModEffect::setDepth> },
    { SP::waveform, handOn<&RingModEffect::setWaveform> },
};

const EffectRules& rulesFor (AudioPluginAudioProcessor::EffectType type)
{
    // Indexed by the effect type's value; entry 0 holds no rows and no flags.
    static const EffectRules byType[] = {
        {},
        { rows (distortionRows), rows (distortionRows) },
        { rows (reverbRows), rows (reverbRows) },
        { rows (delayPushRows), rows (delayLoadRows) },
        { rows (chorusRows), rows (chorusRows) },
        { rows (filterRows), rows (filterRows) },
        { rows (compressorRows), rows (compressorRows) },
        { rows (pitchShifterPushRows), {} },
        { rows (decimaterRows), rows (decimaterRows), true },
        { rows (phasorPushRows), rows (phasorLoadRows), true },
        { rows (vibratoPushRows), rows (vibratoLoadRows), true },
        { rows (tremoloPushRows), rows (tremoloLoadRows), true },
        { rows (repeaterPushRows), rows (repeaterLoadRows) },
        { rows (ringModPushRows), rows (ringModLoadRows), true, true },
    };
    // Adding an effect type without a row here fails to compile.
    static_assert (std::size (byType) == numEffectTypes + 1);

    // Precondition: type lies in 0 to numEffectTypes.
    return byType[(size_t) type];
}

// A parameter missing from the slot's set skips its row and leaves the effect's setting as it was.
void handOnRows (RowList rowList, BaseEffect& effect, const PushContext& context)
{
    for (const auto& row : rowList)
        if (const auto value = context.parameters.read (row.parameter))
            row.apply (effect, *value, context);
}

// Re-preparing gives these effects fresh per-channel state at a fixed size, whatever the host's
// block size and layout; the effects split longer blocks themselves.
constexpr int restartBlockSize = 512;
constexpr int restartChannels = 2;
} // namespace

// The slot's prefix, type and index select its set within the source.
const SlotParameterSet& AudioPluginAudioProcessor::parametersFor (const EffectSlot& slot,
                                                                  const ParameterSource& source) noexcept
{
    return source.slots->forPrefix (slot.parameterPrefix, slot.type, slot.slotIndex);
}

void AudioPluginAudioProcessor::updateEffectParameters()
{
    // Pushes the live parameter values.
    updateEffectParameters (liveParameters);
}

void AudioPluginAudioProcessor::updateEffectParameters (const ParameterSource& source)
{
    // Read once, so every slot in one push sees the same tempo and play state.
    const auto bpm = hostBpm.load();
    const auto playing = hostIsPlaying.load();

    for (const auto& entry : activeSlots)
    {
        // Entries marked inactive and slots without an effect object are skipped.
        if (! entry.isActive)
            continue;

        auto* effect = slotEffects.get (entry.type, entry.slotIndex);
        if (effect == nullptr)
            continue;

        const auto& rules = rulesFor (entry.type);
        // Types flagged for it (only the Ring Mod) start from fresh state before their rows on
        // every push.
        if (rules.preparedOnPush)
            effect->prepare (currentSampleRate, restartBlockSize, restartChannels);

        handOnRows (rules.push, *effect, { parametersFor (entry, source), *this, bpm, playing, currentSampleRate });
    }
}

// Prepares every slot of each type flagged for re-preparing, at the fixed block size and two
// channels.
void AudioPluginAudioProcessor::prepareEffectsInTheirFixedLayout()
{
    // The types that every preset load or push prepares afresh start in that layout, so that the
    // audio thread never grows them (in a mono host, from one channel to two).
    for (int type = 1; type <= numEffectTypes; ++type)
    {
        // Starts at 1, as entry 0 of the rules has no effect type.
        const auto& rules = rulesFor ((EffectType) type);

        if (rules.preparedOnLoad || rules.preparedOnPush)
            for (int slot = 0; slot < numSlotsPerType; ++slot)
                if (auto* effect = slotEffects.get ((EffectType) type, slot))
                    effect->prepare (currentSampleRate, restartBlockSize, restartChannels);
    }
}

void AudioPluginAudioProcessor::initializeEffectParameters (const EffectSlot& slot)
{
    initializeEffectParameters (slot, liveParameters);
}

void AudioPluginAudioProcessor::initializeEffectParameters (const EffectSlot& slot, const ParameterSource& source)
{
    // An inactive slot or a missing effect object receives nothing.
    if (! slot.isActive)
        return;

    auto* effect = slotEffects.get (slot.type, slot.slotIndex);
    if (effect == nullptr)
        return;

    const auto& rules = rulesFor (slot.type);
    // Only the load flag is checked here; the push flag acts in updateEffectParameters.
    if (rules.preparedOnLoad)
        effect->prepare (currentSampleRate, restartBlockSize, restartChannels);

    // Uses the tempo and play state as they stand.
    handOnRows (rules.load, *effect,
                { parametersFor (slot, source), *this, hostBpm.load(), hostIsPlaying.load(), currentSampleRate });
}
