// SPDX-License-Identifier: MIT
// FakeMediaUtil and FakeMedia: the media layer for unit tests. Plug the utility
// into a FakeShell and it answers AEECLSID_MEDIAUTIL; it creates a clip for each
// file name it was told exists and refuses every other name.
//
//   zvtest::FakeMediaUtil media;
//   shell.mediaUtil = &media.iface;          // FakeShell AddRefs it per create-instance
//   media.AddFile("assets/3.wav");
//   ... module code creates and plays clips ...
//   zvtest::FakeMedia* clip = media.clips[0].get();
//   media.Notify(clip, 4, 2);                // end of playback, as the platform sends it
//   EXPECT_EQ(media.refs, 0);                // no utility left behind
//
// A clip's last Release cancels its notification: Notify then delivers nothing.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/AEEMedia.h"

namespace zvtest {

struct FakeMedia {
    IMedia iface;                   // first, so the IMedia* is the FakeMedia*
    std::string file;
    int refs = 1;                   // the creator's reference
    PFNMEDIANOTIFY callback = nullptr;
    void* user = nullptr;
    int plays = 0;
    int stops = 0;
    FakeMedia();
};

struct FakeMediaUtil {
    IMediaUtil iface;               // first, so the IMediaUtil* is the FakeMediaUtil*
    int refs = 0;                   // references others hold
    std::set<std::string> files;    // names create-media accepts
    std::vector<std::unique_ptr<FakeMedia>> clips;  // every clip made, in order
    FakeMediaUtil();

    void AddFile(const std::string& name) { files.insert(name); }
    // Delivers one notification to the clip's registered callback, unless its last
    // reference is gone. True when it was delivered.
    bool Notify(FakeMedia* clip, int cmd, int status);
};

}  // namespace zvtest
