// SPDX-License-Identifier: MIT
// Sound clips: an IMedia held in a scene slot, played at most once, which stops,
// releases itself and empties its slot when playback ends.
#pragma once

#include "platform/AEEMedia.h"
#include "platform/AEEShell.h"

// A clip of the named sound file through a media utility made for the purpose, or
// null when the shell, the utility or the file fails.
IMedia* CreateClip(IShell* shell, const char* file);
// Starts the clip in slot (if any) and registers the slot for its end.
void PlayClip(IMedia** slot);
// The media layer's notification handler; user is the clip's slot (IMedia**).
void OnClipNotify(void* user, AEEMediaCmdNotify* notify);
// The owner's release of a slot: releases a held or playing clip and empties the
// slot, which cancels its notification; an empty slot is left alone.
void ReleaseClip(IMedia** slot);
