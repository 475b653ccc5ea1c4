#pragma once

// The X11 backends of the input facilities. Each opens its own connection to $DISPLAY; without
// a display they are still created and report every operation as failed. The monitors of raw
// input open theirs when they are made and keep it, so that starting one never waits.

#include "platform/ButtonMonitor.h"
#include "platform/GlobalHotkeys.h"
#include "platform/GlobalMouseButtons.h"
#include "platform/GrabbedKeyMonitor.h"
#include "platform/IdleTime.h"
#include "platform/InputActivity.h"
#include "platform/KeyForwarder.h"
#include "platform/KeyInput.h"
#include "platform/PointerMonitor.h"
#include "platform/Queues.h"
#include "platform/Screens.h"
#include "platform/linux/x11/PostedKeyJournal.h"

#include <memory>

namespace nerevo::platform::x11 {

// Grabs on the root window, with the Num Lock and Caps Lock variants of each combination so
// that the hot key works whatever those locks say. A combination another client has grabbed
// fails with HotkeyStatus::grabDenied.
std::unique_ptr<GlobalHotkeys> createGlobalHotkeys(MainQueue& mainQueue);

// Button grabs on the root window likewise (X buttons 2, 8 and 9), taking the press and the
// release; a combination another client has grabbed fails with HotkeyStatus::grabDenied.
std::unique_ptr<GlobalMouseButtons> createGlobalMouseButtons(MainQueue& mainQueue);

// Posts through the XTest extension and notes each event in the journal first. A character
// goes on the key and level of its keysym on the current map, or on a spare key given the
// keysym for the moment (the map is restored 100 ms after the release). The held modifiers
// are the modifier map's keys the display shows down.
std::unique_ptr<KeyPoster>
createKeyPoster(std::shared_ptr<PostedKeyJournal> journal = PostedKeyJournal::shared());

// Watches the raw key events of XInput 2 on the root window; each is matched against the
// journal to recover the user data of this program's own posted keys.
std::unique_ptr<KeyMonitor>
createKeyMonitor(MainQueue& mainQueue,
                 std::shared_ptr<PostedKeyJournal> journal = PostedKeyJournal::shared());

// Watches the raw button presses of XInput 2 on the root window, and the raw key events to know
// the modifiers held at each press. It never grabs.
std::unique_ptr<ButtonMonitor> createButtonMonitor(MainQueue& mainQueue);

// Watches the left button's raw presses and releases of XInput 2 on the root window; where the
// pointer is comes from the display, turned into global points by the screens' layout, and the
// click count from the desktop's double-click time (XSETTINGS Net/DoubleClickTime, else 400 ms)
// and a distance of 4 pixels. Presses over this process's windows are left out. It never grabs.
// With withRightButton the right button's presses are reported too (no releases, count 1).
std::unique_ptr<PointerMonitor> createPointerMonitor(MainQueue& mainQueue, const Screens& screens,
                                                     bool withRightButton = false);

// Sends keys to the noted window with XSendEvent, on a connection and a thread of its own.
std::unique_ptr<KeyForwarder> createKeyForwarder();

// Watches the raw key events of XInput 2 and the focus of the root window: a press followed by a
// grab that activates on the root is a press a global hot key took. It never grabs.
std::unique_ptr<GrabbedKeyMonitor> createGrabbedKeyMonitor(MainQueue& mainQueue);

// The raw key presses and button presses and releases of XInput 2, selected only while it waits
// for the next one.
std::unique_ptr<InputActivity> createInputActivity(MainQueue& mainQueue);

// The idle time the X server counts (MIT-SCREEN-SAVER); 0 without a display or the extension.
std::unique_ptr<IdleTime> createIdleTime(MainQueue& mainQueue);

} // namespace nerevo::platform::x11
