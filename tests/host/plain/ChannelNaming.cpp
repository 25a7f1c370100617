/*
 * Tells an edit controller the name of its mixer channel. nameChannel asks the controller for its
 * channel-context listener and, if it has one, hands it an attribute list that answers only the
 * channel-name string and refuses every other get or set. The list lives on the caller's stack for
 * that one call.
 */
#include "ChannelNaming.h"

#include "PlainVst3Host.h"

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"

#include <cstring>

namespace plain_host
{
namespace
{
/** What a host tells an instance about the mixer channel it sits on: only the channel's name. */
class ChannelInfos final : public Unowned<Vst::IAttributeList>
{
public:
    explicit ChannelInfos (std::u16string nameToGive) : name (std::move (nameToGive)) {}

    tresult PLUGIN_API getString (AttrID id, Vst::TChar* string, uint32 sizeInBytes) override
    {
        // The size counts the terminating zero: a name of 5 UTF-16 units needs (5 + 1) * 2 = 12
        // bytes, so a 12-byte buffer takes it, and a 10-byte buffer gets kResultFalse with nothing
        // written.
        const auto bytes = (name.size() + 1) * sizeof (Vst::TChar);

        if (std::strcmp (id, Vst::ChannelContext::kChannelNameKey) != 0 || bytes > sizeInBytes)
            return kResultFalse;

        std::memcpy (string, name.c_str(), bytes);
        return kResultTrue;
    }

    tresult PLUGIN_API setInt (AttrID, int64) override { return kResultFalse; }
    tresult PLUGIN_API getInt (AttrID, int64&) override { return kResultFalse; }
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kResultFalse; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }

private:
    std::u16string name;
};
} // namespace

bool nameChannel (Vst::IEditController& controller, std::u16string name)
{
    Vst::ChannelContext::IInfoListener* listener = nullptr;

    // A successful query adds a reference to the listener, which the release below gives back.
    if (controller.queryInterface (Vst::ChannelContext::IInfoListener::iid, reinterpret_cast<void**> (&listener))
        != kResultOk)
        return false;

    ChannelInfos infos (std::move (name));
    const auto named = listener->setChannelContextInfos (&infos) == kResultOk;
    listener->release();
    return named;
}
} // namespace plain_host
