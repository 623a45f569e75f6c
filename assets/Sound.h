// Sound clips: an IMedia held in a scene slot, played at most once, which stops,
// releases itself and empties its slot when playback ends.
#pragma once

#include "platform/AEEMedia.h"

// The media layer's notification handler; user is the clip's slot (IMedia**).
void OnClipNotify(void* user, AEEMediaCmdNotify* notify);
// The owner's release of a slot: releases a held or playing clip and empties the
// slot, which cancels its notification; an empty slot is left alone.
void ReleaseClip(IMedia** slot);
