#pragma once

// How the plain host's programs tell an instance the name of the mixer channel it sits on.
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

namespace plain_host
{
/** Names the instance's channel through its edit controller, as a host does when it places a plug-in
    on a channel or the user renames the channel; false if the controller takes no channel context. */
bool nameChannel (Steinberg::Vst::IEditController& controller, std::u16string name);
} // namespace plain_host
