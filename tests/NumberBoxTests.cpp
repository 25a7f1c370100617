/*
 * Tests NumberBox, an integer box held within 1 to 8 that steps by vertical mouse drag and by the
 * wheel, and NumberBoxAttachment, which binds a box to a parameter in the processor's apvts.
 * HostNotificationCounter counts every value reported to the parameter's listeners, which
 * separates the attachment's own writes from values it only displays. Values set from a spawned
 * thread stand in for automation arriving off the message thread, and waitUntilShown then lets
 * posted messages arrive before the counts are read.
 */
#include "TestHelpers.h"
#include "processor/PluginProcessor.h"
#include "ui/NumberBox.h"
#include "ui/NumberBoxAttachment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Builds an event at x 5 and height y, with the press at pressY, which the drag is measured from.
juce::MouseEvent mouseAt (juce::Component& target, float y, float pressY)
{
    return testing_helpers::makeMouseEvent (target, { 5.0f, y }, { 5.0f, pressY });
}

// Only deltaY is set; its sign chooses the direction.
void wheel (NumberBox& box, float deltaY)
{
    juce::MouseWheelDetails details{};
    details.deltaY = deltaY;
    box.mouseWheelMove (mouseAt (box, 10.0f, 10.0f), details);
}

/** Counts every value the host is told of for one parameter. */
struct HostNotificationCounter final : juce::AudioProcessorParameter::Listener
{
    // Listens from construction until destruction, so the counter must not outlive the parameter;
    // in the fixture tests the processor outlives every local counter.
    explicit HostNotificationCounter (juce::AudioProcessorParameter& p) : parameter (p)
    {
        parameter.addListener (this);
    }
    ~HostNotificationCounter() override { parameter.removeListener (this); }

    // The count is atomic because setValueNotifyingHost on the spawned thread calls this listener
    // on that thread.
    void parameterValueChanged (int, float) override { ++count; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::atomic<int> count{0};
};

/** Waits for the box to show a value that comes through the message loop, then lets the loop run a
    while more, in which anything written back to the host would arrive too. */
bool waitUntilShown (const NumberBox& box, int value)
{
    return testing_helpers::waitForThenRun ([&] { return box.getValue() == value; }, 50);
}
} // namespace

// Each full 15 px of vertical travel from the press is one step, upward increases the value, and
// the result is clamped to 1 to 8. For example, 44 px up from 1 is two steps, giving 3; 200 px up
// from 7 clamps to 8. Dragging back to the press point restores the start value, so the value
// follows total travel, not accumulated moves.
TEST (NumberBox, DragStepsEveryFifteenPixelsWithinOneToEight)
{
    struct Case
    {
        int startValue;
        int dragUpPixels; // negative: downward
        int expected;
    };

    for (const auto& c : {Case{1, 44, 3}, Case{1, 14, 1}, Case{1, 15, 2}, Case{2, -100, 1}, Case{5, -15, 4},
                          Case{5, -14, 5}, Case{7, 200, 8}, Case{4, 0, 4}})
    {
        NumberBox box;
        box.setBounds (0, 0, 26, 25);
        box.setValue (c.startValue, juce::dontSendNotification);
        int notifications = 0;
        box.onValueChange = [&] (int) { ++notifications; };

        const float pressY = 200.0f;
        box.mouseDown (mouseAt (box, pressY, pressY));
        // Screen y grows downward, so a smaller y is an upward drag.
        box.mouseDrag (mouseAt (box, pressY - (float)c.dragUpPixels, pressY));

        SCOPED_TRACE (testing::Message() << "start " << c.startValue << ", up " << c.dragUpPixels);
        EXPECT_EQ (box.getValue(), c.expected);
        EXPECT_EQ (notifications, c.expected != c.startValue ? 1 : 0) << "only a change notifies";

        box.mouseDrag (mouseAt (box, pressY, pressY));
        EXPECT_EQ (box.getValue(), c.startValue) << "back at the press point";
    }
}

// Any nonzero delta steps by exactly one in its direction, 0.2 included. A step clamped at 1 or 8
// still notifies, with the unchanged value, while a zero delta neither moves nor notifies.
TEST (NumberBox, WheelStepsByOneAndNotifiesEvenAtTheLimits)
{
    struct Case
    {
        int startValue;
        float deltaY;
        int expected;
        int notifications;
    };

    for (const auto& c :
         {Case{3, 0.2f, 4, 1}, Case{3, -0.2f, 2, 1}, Case{8, 0.5f, 8, 1}, Case{1, -0.5f, 1, 1}, Case{5, 0.0f, 5, 0}})
    {
        NumberBox box;
        box.setValue (c.startValue, juce::dontSendNotification);
        std::vector<int> notified;
        box.onValueChange = [&] (int v) { notified.push_back (v); };

        wheel (box, c.deltaY);

        EXPECT_EQ (box.getValue(), c.expected);
        ASSERT_EQ ((int)notified.size(), c.notifications);
        if (c.notifications > 0)
        {
            EXPECT_EQ (notified.front(), c.expected);
        }
    }
}

// A new box shows 1, and values below 1 or above 8 become the nearest limit.
TEST (NumberBox, ClampsEverySetValue)
{
    NumberBox box;
    EXPECT_EQ (box.getValue(), 1);

    for (const auto& [input, shown] : std::vector<std::pair<int, int>>{{0, 1}, {-5, 1}, {9, 8}, {6, 6}})
    {
        box.setValue (input, juce::dontSendNotification);
        EXPECT_EQ (box.getValue(), shown);
    }
}

// Works on the repeat parameter of sequencer step slot 3. setFromAnotherThread joins its thread
// before returning, so all its changes have been made, though their display may still be queued
// for the message thread.
class NumberBoxAttachmentTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& repeatParameter() { return *processor.apvts.getParameter (paramID); }

    void setFromThisThread (float realValue)
    {
        // setValueNotifyingHost takes a normalised value, so the real value goes through
        // convertTo0to1 first.
        repeatParameter().setValueNotifyingHost (repeatParameter().convertTo0to1 (realValue));
    }

    void setFromAnotherThread (std::initializer_list<float> realValues)
    {
        std::thread audioThread (
            [&]
            {
                for (auto v : realValues)
                    setFromThisThread (v);
            });
        audioThread.join();
    }

    float parameterValue() { return processor.apvts.getRawParameterValue (paramID)->load(); }

    AudioPluginAudioProcessor processor;
    const juce::String paramID = AudioPluginAudioProcessor::getSequencerStepSlotRepeatParamID (3);
};

// The counter starts after the value 6 is set, so a zero count means the attachment showed 6
// without writing it back.
TEST_F (NumberBoxAttachmentTest, ShowsTheParameterWithoutWritingIt)
{
    setFromThisThread (6.0f);
    HostNotificationCounter counter (repeatParameter());

    NumberBox box;
    NumberBoxAttachment attachment (processor.apvts, paramID, box);

    EXPECT_EQ (box.getValue(), 6);
    EXPECT_EQ (counter.count, 0);
}

// Wheel up from the default 1 writes 2, one notification. setValue with a synchronous notification
// writes 8, the second, and the clamped wheel at 8 writes 8 again, the third.
TEST_F (NumberBoxAttachmentTest, BoxChangesReachTheHost)
{
    NumberBox box;
    NumberBoxAttachment attachment (processor.apvts, paramID, box);
    HostNotificationCounter counter (repeatParameter());

    wheel (box, 1.0f);
    EXPECT_EQ (parameterValue(), 2.0f);
    EXPECT_EQ (counter.count, 1);

    // The unchanged value at the top of the range is still written, as the wheel notifies.
    box.setValue (8, juce::sendNotificationSync);
    wheel (box, 1.0f);
    EXPECT_EQ (parameterValue(), 8.0f);
    EXPECT_EQ (counter.count, 3);
}

// Each count here comes only from setFromAnotherThread or setFromThisThread itself: 1 after the
// value 5, 3 after 2 and 7, and 4 after 4. The attachment never writes back what it shows.
TEST_F (NumberBoxAttachmentTest, FollowsAutomationFromAnotherThreadWithoutWritingBack)
{
    NumberBox box;
    NumberBoxAttachment attachment (processor.apvts, paramID, box);
    HostNotificationCounter counter (repeatParameter());

    setFromAnotherThread ({5.0f});
    EXPECT_TRUE (waitUntilShown (box, 5));
    EXPECT_EQ (counter.count, 1) << "only the automation's own change";

    // Two values before the message thread runs: the box ends on the second, nothing is written.
    setFromAnotherThread ({2.0f, 7.0f});
    EXPECT_TRUE (waitUntilShown (box, 7));
    EXPECT_EQ (parameterValue(), 7.0f);
    EXPECT_EQ (counter.count, 3);

    // A change on the message thread is shown at once.
    setFromThisThread (4.0f);
    EXPECT_EQ (box.getValue(), 4);
    EXPECT_EQ (counter.count, 4);
}

// Both objects are destroyed while the update posted for the value 3 may still be queued, and only
// afterward are posted messages delivered.
TEST_F (NumberBoxAttachmentTest, DestroyingWithAnUpdatePendingIsSafe)
{
    {
        auto box = std::make_unique<NumberBox>();
        auto attachment = std::make_unique<NumberBoxAttachment> (processor.apvts, paramID, *box);
        setFromAnotherThread ({3.0f});
        // The attachment was given the box by reference, so it goes first.
        attachment.reset();
        box.reset();
    }
    ASSERT_TRUE (testing_helpers::deliverPostedMessages());

    // The parameter still works and reaches a new attachment.
    NumberBox box;
    NumberBoxAttachment attachment (processor.apvts, paramID, box);
    EXPECT_EQ (box.getValue(), 3);
}

// With no parameter of that name, the box still steps on its own, from 4 to 5.
TEST_F (NumberBoxAttachmentTest, UnknownParameterLeavesTheBoxUnbound)
{
    NumberBox box;
    box.setValue (4, juce::dontSendNotification);
    NumberBoxAttachment attachment (processor.apvts, "noSuchParameter", box);

    wheel (box, 1.0f);
    EXPECT_EQ (box.getValue(), 5);
}
