// SPDX-License-Identifier: MIT
// Basic types, result codes, class ids and event codes of the handset platform,
// as the module and the simulator both see them. Our own declarations: every
// value here is one the game relies on, nothing more.
#pragma once

#include <cstdint>

typedef uint32_t AEECLSID;
typedef uint16_t AEEEvent;
typedef uint8_t boolean;

// Platform calls report 0 for success.
constexpr int AEE_SUCCESS = 0;
constexpr int EFAILED = 1;
constexpr int ENOMEMORY = 2;

// Class ids.
constexpr AEECLSID AEECLSID_DISPLAY = 0x01001001;
constexpr AEECLSID AEECLSID_FILEMGR = 0x01001003;
constexpr AEECLSID AEECLSID_MEDIAUTIL = 0x0100550D;
constexpr AEECLSID AEECLSID_GL = 0x01014BC3;
constexpr AEECLSID AEECLSID_EGL = 0x01014BC4;
constexpr AEECLSID AEECLSID_ZORVANE = 0xA0000002;

// Interface id the device bitmap answers with EGL's native window.
constexpr AEECLSID AEEIID_NATIVEWINDOW = 0x01001045;

// Applet events.
constexpr AEEEvent EVT_APP_START = 0x0000;
constexpr AEEEvent EVT_APP_STOP = 0x0001;
constexpr AEEEvent EVT_APP_SUSPEND = 0x0002;
constexpr AEEEvent EVT_APP_RESUME = 0x0003;
constexpr AEEEvent EVT_APP_MESSAGE = 0x0008;
constexpr AEEEvent EVT_KEY = 0x0100;
constexpr AEEEvent EVT_KEY_PRESS = 0x0101;
constexpr AEEEvent EVT_KEY_RELEASE = 0x0102;
// From here on the codes are the applications' own (the race status, RaceStatus.h).
constexpr AEEEvent EVT_USER = 0x7000;

// An event's long parameter: as wide as an address, as it is on the handset, so that an
// event can carry one on a 64-bit host too.
typedef uintptr_t AEELongParam;

// Key codes the game reads.
constexpr uint16_t AVK_UP = 0xE031;
constexpr uint16_t AVK_DOWN = 0xE032;
constexpr uint16_t AVK_LEFT = 0xE033;
constexpr uint16_t AVK_RIGHT = 0xE034;
constexpr uint16_t AVK_SELECT = 0xE035;

// Resource type of every resource the game loads.
constexpr int RESTYPE_IMAGE = 6;

// File open modes.
constexpr int _OFM_READ = 1;
constexpr int _OFM_READWRITE = 2;
constexpr int _OFM_CREATE = 4;

// Media notification codes: command 4 with status 2 is the end of playback.
constexpr int MM_CMD_PLAY = 4;
constexpr int MM_STATUS_DONE = 2;
constexpr int MMD_FILE_NAME = 0;

typedef void (*PFNNOTIFY)(void* user);
